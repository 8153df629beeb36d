/*
 * Fills in the hook sites and bank specs that a game version's tables hand to the translator, and
 * words the log line on entry sets that differ from a dump's.
 */
#include "game/program_tables.h"

#include <cstdio>

namespace {

constexpr size_t kBankSize = 0x4000;

}  // namespace

HookSite before_site(uint16_t pc, std::vector<uint8_t> instruction, BeforeHook hook) {
  HookSite site;
  site.pc = pc;
  site.kind = SiteKind::Before;
  site.instruction = std::move(instruction);
  site.before = hook;
  return site;
}

HookSite filter_site(uint16_t pc, std::vector<uint8_t> instruction, FilterHook hook) {
  HookSite site;
  site.pc = pc;
  site.kind = SiteKind::Filter;
  site.instruction = std::move(instruction);
  site.filter = hook;
  return site;
}

// With calls set, the target runs as a subroutine that returns to this site; without it, control
// moves on to the target for good.
HookSite branch_site(uint16_t pc, std::vector<uint8_t> instruction, BranchHook hook, uint16_t target, bool calls) {
  HookSite site;
  site.pc = pc;
  site.kind = SiteKind::Branch;
  site.instruction = std::move(instruction);
  site.branch = hook;
  site.branch_target = target;
  site.branch_calls = calls;
  return site;
}

RoutineSpec bank_spec(const std::vector<uint8_t>& prg_rom, int bank, const std::vector<uint16_t>& seeds,
                      const std::vector<HookSite>& sites, const std::vector<ExpectedCode>& expected) {
  RoutineSpec spec;
  // A view, not a copy, so prg_rom must outlive the spec. It must also hold the whole bank, as
  // subspan doesn't check: bank 5 covers offsets 0x14000 to 0x17FFF.
  spec.image = std::span(prg_rom).subspan(bank * kBankSize, kBankSize);
  spec.window_base = bank == 7 ? 0xC000 : 0x8000;
  spec.bank = bank;
  spec.fixed = bank == 7;
  spec.seeds = seeds;
  spec.sites = sites;
  spec.expected = expected;
  return spec;
}

std::string entry_set_differences(const std::vector<TranslatedRoutine>& routines,
                                  std::span<const EntrySetCheck> dump, const char* dump_name) {
  std::string line;
  // Slots are matched by position, and one present on only one side is passed over.
  for (size_t slot = 0; slot < dump.size() && slot < routines.size(); ++slot) {
    const EntrySetCheck& expected = dump[slot];
    const TranslatedRoutine& routine = routines[slot];
    if (routine.entry_count == expected.entries && routine.last_entry == expected.last_entry) continue;
    char text[160];
    // The first difference opens the line and later ones follow a semicolon, as in "entry sets:
    // exec_proto_bank4 has 1995 entries, last $9F81, where the prototype has 1996, last $9F81".
    // Text beyond the buffer is cut off, not overrun.
    std::snprintf(text, sizeof text, "%s %s has %zu entries, last $%04X, where %s has %zu, last $%04X",
                  line.empty() ? "entry sets:" : ";", expected.routine, routine.entry_count, routine.last_entry,
                  dump_name, expected.entries, expected.last_entry);
    line += text;
  }
  return line;
}
