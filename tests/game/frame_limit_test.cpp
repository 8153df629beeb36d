// A frame that never reaches the frame hook: small programs of our own that loop by each way
// control can go back, each stopped with the fatal line once the frame has run past its limit.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fixed_window_program.h"
#include "game/translator.h"
#include "machine/machine.h"
#include "machine/power_on.h"
#include "machine/rom_file.h"
#include "machine/run_loop.h"

namespace {

bool always(Machine&) { return true; }

// For a death test's child: a loop that the stop misses ends there instead of hanging the suite.
uint16_t run_to_the_stop(FixedWindowProgram& program) {
#ifndef _WIN32
  alarm(20);
#endif
  return program.run();
}

HookSite always_taken_branch(uint16_t pc, uint16_t target) {
  HookSite site;
  site.pc = pc;
  site.kind = SiteKind::Branch;
  site.instruction = {0xEA};
  site.branch = always;
  site.branch_target = target;
  return site;
}

TEST(FrameLimit, ALoopThatNeverReachesTheFrameHookStopsTheProgram) {
  struct Row {
    const char* name;
    std::vector<uint8_t> code;
    uint16_t pc;  // where the stop is found: the instruction that goes back
    std::vector<std::pair<uint16_t, uint8_t>> bytes = {};
    std::vector<HookSite> sites = {};
  };
  const Row rows[] = {
      // LDA #1 / BNE *
      {"a taken branch", {0xA9, 0x01, 0xD0, 0xFE}, 0xC002},
      // LDA #0 / CMP #1 / BNE to the CMP: the two run as one block
      {"a branch behind a flag-setting instruction", {0xA9, 0x00, 0xC9, 0x01, 0xD0, 0xFC}, 0xC004},
      // JMP *
      {"a jump", {0x4C, 0x00, 0xC0}, 0xC000},
      // JSR *: the stack wraps in page 1
      {"a call", {0x20, 0x00, 0xC0}, 0xC000},
      // LDA #$BF / PHA / LDA #$FF / PHA / RTS to $C000
      {"a return", {0xA9, 0xBF, 0x48, 0xA9, 0xFF, 0x48, 0x60}, 0xC006},
      // LDA #$C0 / PHA / LDA #0 / PHA / PHP / RTI to $C000
      {"a return from interrupt", {0xA9, 0xC0, 0x48, 0xA9, 0x00, 0x48, 0x08, 0x40}, 0xC007},
      // LDA #0 / STA $10 / LDA #$C0 / STA $11 / JMP ($0010)
      {"an indirect jump through RAM", {0xA9, 0x00, 0x85, 0x10, 0xA9, 0xC0, 0x85, 0x11, 0x6C, 0x10, 0x00}, 0xC008},
      // JMP ($C003), which holds $C000
      {"an indirect jump through the bus", {0x6C, 0x03, 0xC0, 0x00, 0xC0}, 0xC000},
      // BRK, its vector $C000
      {"a break", {0x00}, 0xC000, {{0xFFFE, 0x00}, {0xFFFF, 0xC0}}},
      // NOP / a branch site that always goes back to it
      {"a branch site", {0xEA, 0xEA}, 0xC001, {}, {always_taken_branch(0xC001, 0xC000)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FixedWindowProgram program(row.code, row.sites, {0xC000}, row.bytes);
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "^fatal: the frame hasn't ended after .+ cycles, at \\$%04X "
                  "\\(bank 7, PRG bank at \\$8000 = %d\\)\n$",
                  row.pc, program.machine->prg_bank);
    EXPECT_EXIT(run_to_the_stop(program), ::testing::ExitedWithCode(2), expected);
  }
}

// Fixed bank JMP $8000, bank 4 JMP $C000: each routine leaves at once, and the run loop takes the
// loop on. The 595,620th jump, bank 4's, brings the count to the limit.
TEST(FrameLimit, ALoopBetweenTwoRoutinesStopsTheProgram) {
  std::vector<uint8_t> fixed(0x4000, 0xFF), bank4(0x4000, 0xFF);
  const std::vector<uint8_t> to_bank4 = {0x4C, 0x00, 0x80}, to_fixed = {0x4C, 0x00, 0xC0};
  std::copy(to_bank4.begin(), to_bank4.end(), fixed.begin());
  std::copy(to_fixed.begin(), to_fixed.end(), bank4.begin());
  const RoutineSpec specs[] = {{fixed, 0xC000, 7, true, {0xC000}, {}, {}}, {bank4, 0x8000, 4, false, {0x8000}, {}, {}}};
  std::vector<TranslatedRoutine> routines;
  std::string error;
  ASSERT_TRUE(translate_program(specs, routines, error)) << error;
  MachinePtr machine = machine_new();
  machine->prg_rom.assign(kPrgRomSize, 0xFF);
  machine->chr_rom.assign(kChrRomSize, 0);
  machine_power_on(*machine);
  machine->prg_bank = 4;
  auto run_loop = [&] {
#ifndef _WIN32
    alarm(20);
#endif
    for (uint16_t pc = 0xC000;;) pc = run_routine(routines[pc >= 0xC000 ? 0 : 1], *machine, pc);
  };
  EXPECT_EXIT(run_loop(), ::testing::ExitedWithCode(2),
              "fatal: the frame hasn't ended after 1786860 cycles, at \\$8000 \\(bank 4, PRG bank at \\$8000 = 4\\)");
}

// The limit counts the frame's cycles, however many passes they take: LDX #10 / DEX / BNE /
// JMP $8000 spends 54, and reaches the limit only when the frame began 54 short of it.
TEST(FrameLimit, ALoopThatEndsWithinTheLimitRunsToItsEnd) {
  const std::vector<uint8_t> loop = {0xA2, 0x0A, 0xCA, 0xD0, 0xFD, 0x4C, 0x00, 0x80};
  FixedWindowProgram within(loop, {});
  within.machine->cycle_count = kFrameCycleLimit - 55;
  EXPECT_EQ(within.run(), 0x8000);
  EXPECT_EQ(within.machine->cycle_count, kFrameCycleLimit - 1);

  FixedWindowProgram past(loop, {});
  past.machine->cycle_count = kFrameCycleLimit - 54;
  EXPECT_EXIT(run_to_the_stop(past), ::testing::ExitedWithCode(2),
              "fatal: the frame hasn't ended after 1786860 cycles, at \\$C005 ");
}

}  // namespace
