#pragma once
// The US release's program: its three windows, their seed PCs, its 36 hook sites and the code
// the port relies on at fixed places, and the three routines run over its translation.

#include <cstdint>
#include <string>
#include <vector>

#include "game/translator.h"

struct Machine;

struct UsHookSites {
  std::vector<HookSite> fixed_bank;
  std::vector<HookSite> bank4;
  std::vector<HookSite> bank5;
};

// The sites with the port's own hooks; tests build tables of the same shape with other hooks.
UsHookSites us_hook_sites();

// Translates banks 7, 4 and 5 of the PRG bytes into routines in RoutineSlot order. Fails with a
// text when the bytes at the sites or the particulars are not the US release's instructions.
bool translate_us_program(const std::vector<uint8_t>& prg_rom, const UsHookSites& sites,
                          std::vector<TranslatedRoutine>& routines, std::string& error);

// The closure over the release's own ROM gives each routine a known number of entries and last
// entry; only the player's dump can meet them, and a smaller program (a test cartridge) has
// smaller sets. This is the log line, without its line break, that names each routine (in
// RoutineSlot order) whose count or last entry differs; empty when all three agree.
std::string us_entry_set_differences(const std::vector<TranslatedRoutine>& routines);

uint16_t exec_us_fixed_bank(Machine& machine, uint16_t pc);
uint16_t exec_us_bank4(Machine& machine, uint16_t pc);
uint16_t exec_us_bank5(Machine& machine, uint16_t pc);
