#pragma once
// What the game versions' tables are built from: hook sites of each kind, the spec of one PRG
// bank's window, and the log line that compares the entry sets a ROM gives with its dump's.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "game/translator.h"

HookSite before_site(uint16_t pc, std::vector<uint8_t> instruction, BeforeHook hook);
HookSite filter_site(uint16_t pc, std::vector<uint8_t> instruction, FilterHook hook);
HookSite branch_site(uint16_t pc, std::vector<uint8_t> instruction, BranchHook hook, uint16_t target, bool calls);

// Bank 7 is the fixed window at $C000, any other bank the window at $8000.
RoutineSpec bank_spec(const std::vector<uint8_t>& prg_rom, int bank, const std::vector<uint16_t>& seeds,
                      const std::vector<HookSite>& sites, const std::vector<ExpectedCode>& expected);

// What the closure of a version's seeds gives over its own dump, per routine in RoutineSlot order.
struct EntrySetCheck {
  const char* routine;
  size_t entries;
  uint16_t last_entry;
};

// "entry sets: " and, for each routine whose count or last entry differs, what it has against
// what `dump_name` has; empty when all agree.
std::string entry_set_differences(const std::vector<TranslatedRoutine>& routines,
                                  std::span<const EntrySetCheck> dump, const char* dump_name);
