// A frame that never reaches the frame hook: small programs of our own that loop by each way
// control can go back, each stopped with the fatal line once the frame has run past its limit;
// and the check itself, which leaves a frame within the limit exactly as it would have run.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fixed_window_program.h"
#include "game/frame_watch.h"
#include "game/instruction_blocks.h"
#include "game/translator.h"
#include "machine/machine.h"
#include "machine/power_on.h"
#include "machine/rom_file.h"
#include "machine/run_loop.h"

namespace {

bool always(Machine&) { return true; }

// For a death test's child: a loop that the stop misses ends there instead of hanging the suite.
void end_a_missed_stop() {
#ifndef _WIN32
  alarm(20);
#endif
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

// The stop's line as a pattern, the cycles and the PC patterns too: only what both the POSIX
// patterns and the simple ones of the death tests on Windows take.
std::string stop_line(const char* cycles, const char* pc, int bank, int prg_bank) {
  char line[160];
  std::snprintf(line, sizeof line,
                "^fatal: the frame hasn't ended after %s cycles, at \\$%s \\(bank %d, PRG bank at \\$8000 = %d\\)\n$",
                cycles, pc, bank, prg_bank);
  return line;
}

// The watch's thread runs in the process that loops: each child starts afresh rather than as a
// fork of a parent whose threads it wouldn't have.
class FrameLimit : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FrameLimit, ALoopThatNeverReachesTheFrameHookStopsTheProgram) {
  struct Row {
    const char* name;
    std::vector<uint8_t> code;
    std::vector<std::pair<uint16_t, uint8_t>> bytes = {};
    std::vector<HookSite> sites = {};
  };
  const Row rows[] = {
      // LDA #1 / BNE *
      {"a taken branch", {0xA9, 0x01, 0xD0, 0xFE}},
      // LDA #0 / CMP #1 / BNE to the CMP: the two run as one block
      {"a branch behind a flag-setting instruction", {0xA9, 0x00, 0xC9, 0x01, 0xD0, 0xFC}},
      // JMP *
      {"a jump", {0x4C, 0x00, 0xC0}},
      // JSR *: the stack wraps in page 1
      {"a call", {0x20, 0x00, 0xC0}},
      // LDA #$BF / PHA / LDA #$FF / PHA / RTS to $C000
      {"a return", {0xA9, 0xBF, 0x48, 0xA9, 0xFF, 0x48, 0x60}},
      // LDA #$C0 / PHA / LDA #0 / PHA / PHP / RTI to $C000
      {"a return from interrupt", {0xA9, 0xC0, 0x48, 0xA9, 0x00, 0x48, 0x08, 0x40}},
      // LDA #0 / STA $10 / LDA #$C0 / STA $11 / JMP ($0010)
      {"an indirect jump through RAM", {0xA9, 0x00, 0x85, 0x10, 0xA9, 0xC0, 0x85, 0x11, 0x6C, 0x10, 0x00}},
      // JMP ($C003), which holds $C000
      {"an indirect jump through the bus", {0x6C, 0x03, 0xC0, 0x00, 0xC0}},
      // BRK, its vector $C000
      {"a break", {0x00}, {{0xFFFE, 0x00}, {0xFFFF, 0xC0}}},
      // NOP / a branch site that always goes back to it
      {"a branch site", {0xEA, 0xEA}, {}, {always_taken_branch(0xC001, 0xC000)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FixedWindowProgram program(row.code, row.sites, {0xC000}, row.bytes);
    auto loop = [&] {
      end_a_missed_stop();
      const FrameWatch watch(program.routines);
      program.run();
    };
    // Wherever in its loop the watch's look finds it.
    EXPECT_EXIT(loop(), ::testing::ExitedWithCode(2), stop_line(".+", "C00.", 7, program.machine->prg_bank));
  }
}

// Fixed bank JMP $8000, bank 4 JMP $C000: each routine leaves at once, and the run loop takes the
// loop on. Only bank 4 is watched, so that the stop is found there.
TEST_F(FrameLimit, ALoopBetweenTwoRoutinesStopsTheProgram) {
  std::vector<uint8_t> fixed(0x4000, 0xFF), bank4(0x4000, 0xFF);
  const std::vector<uint8_t> to_bank4 = {0x4C, 0x00, 0x80}, to_fixed = {0x4C, 0x00, 0xC0};
  std::copy(to_bank4.begin(), to_bank4.end(), fixed.begin());
  std::copy(to_fixed.begin(), to_fixed.end(), bank4.begin());
  RoutineSpec specs[2];
  specs[0] = {fixed, 0xC000, 7, true, {0xC000}, {}, {}, nullptr, nullptr, {}};
  specs[1] = {bank4, 0x8000, 4, false, {0x8000}, {}, {}, nullptr, nullptr, {}};
  std::vector<TranslatedRoutine> routines;
  std::string error;
  ASSERT_TRUE(translate_program(specs, routines, error)) << error;
  MachinePtr machine = machine_new();
  machine->prg_rom.assign(kPrgRomSize, 0xFF);
  machine->chr_rom.assign(kChrRomSize, 0);
  machine_power_on(*machine);
  machine->prg_bank = 4;
  auto run_loop = [&] {
    end_a_missed_stop();
    const FrameWatch watch{std::span<const TranslatedRoutine>(routines).subspan(1)};
    for (uint16_t pc = 0xC000;;) pc = run_routine(routines[pc >= 0xC000 ? 0 : 1], *machine, pc);
  };
  EXPECT_EXIT(run_loop(), ::testing::ExitedWithCode(2), stop_line(".+", "8000", 4, 4));
}

// LDX #10 / DEX / BNE / JMP $8000: 54 cycles, six blocks entered.
const std::vector<uint8_t> kCountedLoop = {0xA2, 0x0A, 0xCA, 0xD0, 0xFD, 0x4C, 0x00, 0x80};

// The check runs in a frame's code at any moment, so it must leave a frame within the limit as
// it would have run, and give each block back the code it was built with.
TEST_F(FrameLimit, AFrameWithinTheLimitRunsAsItWouldUnchecked) {
  FixedWindowProgram plain(kCountedLoop, {});
  FixedWindowProgram checked(kCountedLoop, {});
  for (FixedWindowProgram* program : {&plain, &checked}) program->machine->cycle_count = kFrameCycleLimit - 55;
  arm_frame_checks(checked.routines);
  EXPECT_EQ(plain.run(), 0x8000);
  EXPECT_EQ(checked.run(), 0x8000);
  EXPECT_EQ(checked.machine->cycle_count, kFrameCycleLimit - 1);
  EXPECT_EQ(checked.machine->cycle_count, plain.machine->cycle_count);
  EXPECT_EQ(checked.machine->x, plain.machine->x);
  EXPECT_EQ(checked.machine->flag_z, plain.machine->flag_z);
  EXPECT_EQ(std::memcmp(checked.machine->ram.data(), plain.machine->ram.data(), checked.machine->ram.size()), 0);
  const TranslatedRoutine& routine = checked.routines[0];
  // LDX, the DEX that runs as one block with the BNE behind it, and the JMP.
  for (const uint16_t pc : {0xC000, 0xC002, 0xC005}) {
    const uint32_t index = routine.jump_table[pc - 0xC000];
    EXPECT_EQ(routine.blocks[index].handler, own_handler(routine, index)) << std::hex << pc;
  }
  // Run again, unarmed, it goes straight through.
  checked.machine->cycle_count = 0;
  EXPECT_EQ(checked.run(), 0x8000);
  EXPECT_EQ(checked.machine->cycle_count, 54u);
}

TEST_F(FrameLimit, AFramePastTheLimitStopsAtTheFirstCheckedBlock) {
  FixedWindowProgram past(kCountedLoop, {});
  past.machine->cycle_count = kFrameCycleLimit;
  arm_frame_checks(past.routines);
  EXPECT_EXIT(past.run(), ::testing::ExitedWithCode(2), stop_line("1786860", "C000", 7, past.machine->prg_bank));
}

// A frame that ends after all, but past the limit, stops at the frame hook: whether a look of the
// watch fell within it or not, the outcome is the same.
TEST_F(FrameLimit, AFrameThatEndsPastTheLimitStopsAtTheFrameHook) {
  FixedWindowProgram within(kCountedLoop, {});
  within.machine->cycle_count = kFrameCycleLimit - 1;
  EXPECT_EQ(frame_hook(*within.machine, 0xC066), 0xC066);
  EXPECT_EQ(within.machine->frame_count, 1u);

  FixedWindowProgram past(kCountedLoop, {});
  past.machine->cycle_count = kFrameCycleLimit;
  EXPECT_EXIT(frame_hook(*past.machine, 0xC066), ::testing::ExitedWithCode(2),
              stop_line("1786860", "C066", 7, past.machine->prg_bank));
}

}  // namespace
