#pragma once
// The Japanese prototype's program: its three windows, the runs of code of its fixed bank and
// the seed PCs of its two banks, its 37 hook sites and the code the port relies on at fixed
// places, and the three routines run over its translation.

#include <cstdint>
#include <string>
#include <vector>

#include "game/translator.h"

struct Machine;

struct PrototypeHookSites {
  std::vector<HookSite> fixed_bank;
  std::vector<HookSite> bank4;
  std::vector<HookSite> bank5;
};

// The sites with the port's own hooks; tests build tables of the same shape with other hooks.
PrototypeHookSites prototype_hook_sites();

// Translates banks 7, 4 and 5 of the PRG bytes into routines in RoutineSlot order. Fails with a
// text, leaving routines as they were, when a run of the fixed bank doesn't decode, when the
// sites or the particulars don't hold the prototype's instructions, or when its routine at $C665
// doesn't do what the frame hook replays.
bool translate_prototype_program(const std::vector<uint8_t>& prg_rom, const PrototypeHookSites& sites,
                                 std::vector<TranslatedRoutine>& routines, std::string& error);

// As for the US release: the log line, without its line break, naming each routine whose entry
// count or last entry differs from what the prototype's own ROM gives; empty when all agree.
std::string prototype_entry_set_differences(const std::vector<TranslatedRoutine>& routines);

uint16_t exec_proto_fixed_bank(Machine& machine, uint16_t pc);
uint16_t exec_proto_bank4(Machine& machine, uint16_t pc);
uint16_t exec_proto_bank5(Machine& machine, uint16_t pc);
