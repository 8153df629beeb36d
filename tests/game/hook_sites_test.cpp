// Hook sites on small programs of our own: each site runs its hook with its shape and in its
// order (hook, then A, then the instruction's cycles and effect), however execution arrives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixed_window_program.h"
#include "game/translator.h"
#include "machine/machine.h"
#include "machine/power_on.h"
#include "machine/rom_file.h"

namespace {

struct HookCall {
  std::string hook;
  uint32_t cycle_count;
  uint8_t a;
};
std::vector<HookCall> calls;

void record_before(Machine& machine) { calls.push_back({"before", machine.cycle_count, machine.a}); }
uint8_t record_filter(Machine& machine, uint8_t a) {
  calls.push_back({"filter", machine.cycle_count, a});
  return static_cast<uint8_t>(a ^ 0xFF);
}
bool answer = false;
bool record_branch(Machine& machine) {
  calls.push_back({"branch", machine.cycle_count, machine.a});
  return answer;
}
uint16_t record_frame(Machine& machine, uint16_t resume_pc) {
  calls.push_back({"frame", machine.cycle_count, machine.a});
  machine.ram[0x36] = 1;  // as the NMI handler would
  return resume_pc;
}
void record_store(Machine& machine) { calls.push_back({"store", machine.cycle_count, machine.a}); }

// Each program starts with no hook called yet.
struct Program : FixedWindowProgram {
  Program(std::vector<uint8_t> code, std::vector<HookSite> sites, std::vector<uint16_t> seeds = {0xC000})
      : FixedWindowProgram(code, std::move(sites), std::move(seeds)) {
    calls.clear();
  }
};

HookSite site_at(uint16_t pc, SiteKind kind, std::vector<uint8_t> instruction) {
  HookSite site;
  site.pc = pc;
  site.kind = kind;
  site.instruction = std::move(instruction);
  site.before = kind == SiteKind::NativeStore ? record_store : record_before;
  site.filter = record_filter;
  site.branch = record_branch;
  site.frame = record_frame;
  return site;
}

// Every way of arriving at $C010, where the site LDA #$42 stands, then JMP $8000 leaves.
TEST(HookSites, BeforeHookRunsOnEveryArrival) {
  const std::vector<uint8_t> tail = {0xA9, 0x42, 0x4C, 0x00, 0x80};  // $C010: LDA #$42 / JMP $8000
  struct Case {
    const char* name;
    std::vector<uint8_t> lead;  // from $C000 up to $C010
    uint32_t cycles_at_hook;
  };
  const Case cases[] = {
      // NOP x 16 falls through
      {"fall-through", std::vector<uint8_t>(16, 0xEA), 32},
      // CLC / BCC +12 / 12 bytes of $FF
      {"branch", {0x18, 0x90, 0x0D}, 2 + 3},
      // JMP $C010
      {"jump", {0x4C, 0x10, 0xC0}, 3},
      // JSR $C00A / ... / $C00A: RTS, returning to $C003 = JMP $C010
      {"return", {0x20, 0x0A, 0xC0, 0x4C, 0x10, 0xC0}, 6 + 6 + 3},
  };
  for (const Case& row : cases) {
    std::vector<uint8_t> code = row.lead;
    code.resize(16, 0xFF);
    if (std::string(row.name) == "return") code[0x0A] = 0x60;
    code.insert(code.end(), tail.begin(), tail.end());
    Program program(code, {site_at(0xC010, SiteKind::Before, {0xA9, 0x42})});
    EXPECT_EQ(program.run(), 0x8000) << row.name;
    ASSERT_EQ(calls.size(), 1u) << row.name;
    EXPECT_EQ(calls[0].cycle_count, row.cycles_at_hook) << row.name << ": the hook sees the count before its instruction";
    EXPECT_EQ(program.machine->a, 0x42) << row.name;
    EXPECT_EQ(program.machine->cycle_count, row.cycles_at_hook + 2 + 3) << row.name;
  }
}

TEST(HookSites, DispatchFromTheRunLoopRunsTheHookToo) {
  Program program({0xA9, 0x42, 0x4C, 0x00, 0x80}, {site_at(0xC000, SiteKind::Before, {0xA9, 0x42})});
  program.run();
  EXPECT_EQ(calls.size(), 1u);
}

TEST(HookSites, FilterReplacesABeforeTheInstructionWithoutFlags) {
  // LDA #0 (Z = 1, N = 0) / site: STA $20 / JMP $8000
  Program program({0xA9, 0x00, 0x85, 0x20, 0x4C, 0x00, 0x80},
                  {site_at(0xC002, SiteKind::Filter, {0x85, 0x20})});
  program.run();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].a, 0x00);
  EXPECT_EQ(program.machine->a, 0xFF);
  EXPECT_EQ(program.machine->ram[0x20], 0xFF);
  EXPECT_EQ(program.machine->flag_z, 1) << "no flag comes from the filtered A";
  EXPECT_EQ(program.machine->flag_n, 0);
}

TEST(HookSites, FilterBeforeAnAccumulatorShiftFeedsItsFlags) {
  // LDA #$7F / site: ASL A / JMP $8000: the shift sees $80, so C = 1, Z = 1
  Program program({0xA9, 0x7F, 0x0A, 0x4C, 0x00, 0x80}, {site_at(0xC002, SiteKind::Filter, {0x0A})});
  program.run();
  EXPECT_EQ(program.machine->a, 0x00);
  EXPECT_EQ(program.machine->flag_c, 1);
  EXPECT_EQ(program.machine->flag_z, 1);
}

TEST(HookSites, BranchSiteFalseRunsTheInstruction) {
  HookSite site = site_at(0xC000, SiteKind::Branch, {0xA9, 0x02});
  site.branch_target = 0x9000;
  Program program({0xA9, 0x02, 0x4C, 0x00, 0x80}, {site});
  answer = false;
  EXPECT_EQ(program.run(), 0x8000);
  EXPECT_EQ(program.machine->a, 2);
  EXPECT_EQ(program.machine->cycle_count, 5u);
}

TEST(HookSites, BranchSiteTrueGoesOnAtItsTargetWithoutCycles) {
  HookSite site = site_at(0xC000, SiteKind::Branch, {0xA9, 0x02});
  site.branch_target = 0x9000;
  Program program({0xA9, 0x02, 0x4C, 0x00, 0x80}, {site});
  answer = true;
  const uint8_t s = program.machine->s;
  EXPECT_EQ(program.run(), 0x9000);
  EXPECT_EQ(program.machine->a, 0);
  EXPECT_EQ(program.machine->cycle_count, 0u);
  EXPECT_EQ(program.machine->s, s);
}

TEST(HookSites, BranchSiteTrueAsACallComesBackToTheSite) {
  HookSite site = site_at(0xC005, SiteKind::Branch, {0xA9, 0x02});  // LDA #2 at $C005
  site.branch_target = 0xC010;
  site.branch_calls = true;
  std::vector<uint8_t> code = {0xA2, 0x00, 0x4C, 0x05, 0xC0, 0xA9, 0x02, 0x4C, 0x00, 0x80};
  code.resize(0x10, 0xFF);
  code.insert(code.end(), {0xE8, 0x60});  // $C010: INX / RTS
  // Only the site leads to $C010, so it is a seed, as such targets are in the game.
  Program program(code, {site}, {0xC000, 0xC010});
  // The called routine's RTS comes back to the site, which asks again; let the second answer be false.
  struct Flip {
    static bool once(Machine& machine) {
      calls.push_back({"branch", machine.cycle_count, machine.a});
      return calls.size() == 1;
    }
  };
  program.routines[0].sites[0].branch = Flip::once;
  EXPECT_EQ(program.run(), 0x8000);
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(program.machine->x, 1);
  EXPECT_EQ(program.machine->a, 2);
  EXPECT_EQ(program.machine->s, 0xFD) << "the pushed return address was pulled again";
}

TEST(HookSites, YieldCallsTheFrameHookOnlyWhileItsByteIsZero) {
  // $C000: LDA $36 (site) / BEQ $C000 / JMP $8000
  Program program({0xA5, 0x36, 0xF0, 0xFC, 0x4C, 0x00, 0x80}, {site_at(0xC000, SiteKind::Yield, {0xA5, 0x36})});
  EXPECT_EQ(program.run(), 0x8000);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].hook, "frame");
  EXPECT_EQ(calls[0].cycle_count, 0u) << "a yield adds no cycles for the LDA";
  EXPECT_EQ(program.machine->a, 1);
  EXPECT_EQ(program.machine->cycle_count, 3u + 2u + 3u);
}

TEST(HookSites, NativeStoreCountsItsCyclesFirstThenReturns) {
  // $C000: JSR $C010 / JMP $8000;  $C010: site JMP $0191
  std::vector<uint8_t> code = {0x20, 0x10, 0xC0, 0x4C, 0x00, 0x80};
  code.resize(0x10, 0xFF);
  code.insert(code.end(), {0x4C, 0x91, 0x01});
  HookSite site = site_at(0xC010, SiteKind::NativeStore, {0x4C, 0x91, 0x01});
  site.cycles = 13;
  Program program(code, {site});
  EXPECT_EQ(program.run(), 0x8000);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].hook, "store");
  EXPECT_EQ(calls[0].cycle_count, 6u + 13u);
  EXPECT_EQ(program.machine->cycle_count, 6u + 13u + 3u);
}

// A program that would run without a site's hook, or past the code it relies on, is refused.
TEST(HookSites, ProgramsThatCantKeepTheirSitesAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;  // at $C000; the rest of the window is NOPs
    std::vector<HookSite> sites;
    std::vector<ExpectedCode> expected;
    std::string message;
  };
  const std::vector<uint8_t> leave = {0x4C, 0x00, 0x80};  // JMP $8000
  std::vector<uint8_t> unreached = leave;
  unreached.resize(0x10, 0xEA);
  unreached.insert(unreached.end(), {0xA9, 0x42});  // $C010: LDA #$42, behind the JMP
  const Case cases[] = {
      {"the site's instruction is not in the ROM", {}, {site_at(0xC123, SiteKind::Before, {0xA5, 0x36})}, {},
       "the ROM doesn't hold the expected instruction at $C123 (bank 7)"},
      {"the expected code runs past the window's end", {}, {}, {{0xFFFE, {0xEA, 0xEA, 0xEA}}},
       "the ROM doesn't hold the expected code at $FFFE (bank 7)"},
      {"no instruction leads to the site", unreached, {site_at(0xC010, SiteKind::Before, {0xA9, 0x42})}, {},
       "the hook site at $C010 (bank 7) isn't an instruction start the program reaches"},
      // LDA #$A9 / JMP $8000: the site's bytes A9 4C are the LDA's operand and the JMP's opcode.
      {"the site lies inside another instruction", {0xA9, 0xA9, 0x4C, 0x00, 0x80},
       {site_at(0xC001, SiteKind::Filter, {0xA9, 0x4C})}, {},
       "the hook site at $C001 (bank 7) isn't an instruction start the program reaches"},
  };
  for (const Case& row : cases) {
    std::vector<uint8_t> image(0x4000, 0xEA);
    std::copy(row.code.begin(), row.code.end(), image.begin());
    RoutineSpec spec;
    spec.image = image;
    spec.window_base = 0xC000;
    spec.bank = 7;
    spec.fixed = true;
    spec.seeds = {0xC000};
    spec.sites = row.sites;
    spec.expected = row.expected;
    std::vector<TranslatedRoutine> routines(1);
    routines[0].last_entry = 0x1234;
    std::string error;
    EXPECT_FALSE(translate_program(std::span(&spec, 1), routines, error)) << row.name;
    EXPECT_EQ(error, row.message) << row.name;
    ASSERT_EQ(routines.size(), 1u) << row.name << ": the caller's routines are kept";
    EXPECT_EQ(routines[0].last_entry, 0x1234) << row.name;
  }
}

}  // namespace
