/*
 * Tests the work done between game frames. frame_hook is given the address of the game's wait
 * loop; it replays passes of that loop until the frame's cycle budget is used up, counts the
 * frame, carries surplus cycles over and returns the address to run next. That is the wait loop
 * itself, the target of the NMI or reset vector, or 0 when the callback ends the run.
 * sprite0_wait_hook saves the split state and sets a flag that frame_hook clears.
 */
#include "machine/run_loop.h"

#include <gtest/gtest.h>

#include <vector>

#include "machine_fixture.h"

namespace {

// Puts a vector into the fixture cartridge's fixed bank (bank 7 at $C000).
void set_vector(Machine& machine, uint16_t address, uint16_t target) {
  machine.prg_rom[0x1C000 + (address - 0xC000)] = static_cast<uint8_t>(target);
  machine.prg_rom[0x1C000 + (address - 0xC000) + 1] = static_cast<uint8_t>(target >> 8);
}

MachinePtr make_frame_machine() {
  MachinePtr machine = make_powered_machine();
  // $FFFA is the NMI vector and $FFFC the reset vector; two distinct targets let a test tell from
  // the returned PC which path was taken.
  set_vector(*machine, 0xFFFA, 0xC250);
  set_vector(*machine, 0xFFFC, 0xFFD8);
  return machine;
}

// The game's routine at $C66E as it runs, for comparing the replay with the real thing.
struct IdlePass {
  uint8_t a, scratch, carry, n, z;
  uint32_t cycles;
};
// The eight bytes form one shift register. Bit 1 of the first two bytes is XORed into the carry,
// which enters a byte at bit 7 while that byte's bit 0 becomes the next carry. With 0x5A and 0x13
// both bits are set, so the carry starts at 0: 0x5A becomes 0x2D, 0x13 becomes 0x09 with carry 1,
// and a following 0xC4 becomes 0xE2.
IdlePass run_game_idle_pass(std::array<uint8_t, 8>& bytes) {
  IdlePass pass{};
  pass.scratch = bytes[0] & 2;
  pass.a = (bytes[1] & 2) ^ pass.scratch;
  uint8_t carry = pass.a != 0;  // CLC, then SEC unless the BEQ skips it
  for (uint8_t& byte : bytes) {
    const uint8_t out = byte & 1;
    byte = static_cast<uint8_t>(byte >> 1 | carry << 7);
    carry = out;
  }
  pass.carry = carry;
  pass.n = bytes[7] >> 7;
  pass.z = bytes[7] == 0;
  // An untaken BEQ costs 2 and the SEC another 2, against 3 for the taken branch, hence the one
  // extra cycle.
  pass.cycles = pass.a ? 90 : 89;  // JSR 6, the routine, RTS 6, LDA $36 3, BEQ taken 3
  return pass;
}

// The two lengths average 29780.5 CPU cycles, the length of an NTSC frame.
TEST(FrameBudget, AlternatesStartingWithTheLongFrame) {
  EXPECT_EQ(frame_budget(0), 29781u);
  EXPECT_EQ(frame_budget(1), 29780u);
  EXPECT_EQ(frame_budget(2), 29781u);
}

TEST(FrameHook, ReplaysTheIdleLoopLikeTheGame) {
  MachinePtr machine = make_frame_machine();
  const std::array<uint8_t, 8> start = {0x5A, 0x13, 0xC4, 0x01, 0x80, 0x7E, 0x22, 0x91};
  std::copy(start.begin(), start.end(), machine->ram.begin() + 0x045F);
  machine->cycle_count = 29000;
  machine->x = 0x33;
  machine->y = 0x44;
  machine->flag_v = 1;

  std::array<uint8_t, 8> expected = start;
  uint32_t cycles = 29000;
  int iterations = 0;
  IdlePass last{};
  uint8_t last_scratch = 0;
  // A pass that starts below the budget runs to its end. From 29000, 781 cycles are left; at 89 or
  // 90 a pass that takes nine passes and overshoots by 20 to 29.
  while (cycles < 29781) {
    last = run_game_idle_pass(expected);
    last_scratch = last.scratch;
    cycles += last.cycles;
    ++iterations;
  }
  EXPECT_EQ(iterations, 9);

  EXPECT_EQ(frame_hook(*machine, 0xC06D), 0xC06D);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), machine->ram.begin() + 0x045F));
  // The counter ends one above the number of passes replayed; without a replay it is 1.
  EXPECT_EQ(machine->idle_iterations, 10);
  EXPECT_EQ(machine->a, last.a);
  EXPECT_EQ(machine->ram[0x18], last_scratch);
  EXPECT_EQ(machine->flag_c, last.carry);
  EXPECT_EQ(machine->flag_n, last.n);
  EXPECT_EQ(machine->flag_z, last.z);
  EXPECT_EQ(machine->x, 0x33);
  EXPECT_EQ(machine->y, 0x44);
  EXPECT_EQ(machine->flag_v, 1);
  EXPECT_EQ(machine->cycle_count, cycles - 29781 + 7);
}

TEST(FrameHook, CarriesTheOvershoot) {
  struct Case {
    const char* name;
    uint32_t count;
    uint64_t frame;
    uint32_t next;
  };
  // The count is reduced modulo the frame's budget, then 7 is added: 30000 - 29781 + 7 = 226. For
  // 65000 two budgets come off, leaving 5438 + 7 = 5445.
  const Case cases[] = {
      {"already past the budget: no pass", 30000, 0, 226},
      {"the game ran long: the missed frame is not made up", 65000, 0, 5445},
      {"exactly at the budget", 29781, 0, 7},
      {"odd frame budget", 29780, 1, 7},
  };
  for (const Case& row : cases) {
    MachinePtr machine = make_frame_machine();
    // These markers would not survive a single pass: 0xAA would shift to 0x55 or 0xD5, and a would
    // end as 0 or 2.
    machine->ram[0x045F] = 0xAA;
    machine->a = 0x77;
    machine->cycle_count = row.count;
    machine->frame_count = row.frame;
    frame_hook(*machine, 0xC06D);
    EXPECT_EQ(machine->cycle_count, row.next) << row.name;
    EXPECT_EQ(machine->idle_iterations, 1) << row.name;
    EXPECT_EQ(machine->ram[0x045F], 0xAA) << row.name;
    EXPECT_EQ(machine->a, 0x77) << row.name;
  }
}

TEST(FrameHook, CountsTheFrameAndHandsOverItsSamples) {
  MachinePtr machine = make_frame_machine();
  machine->split_active = 1;
  frame_hook(*machine, 0xC06D);
  EXPECT_EQ(machine->frame_count, 1u);
  ASSERT_NE(machine->frame_samples, nullptr);
  EXPECT_EQ(machine->frame_samples->size(), 733u);
  EXPECT_EQ(machine->split_active, 0);
}

TEST(FrameHook, NmiDisabledResumesTheWait) {
  MachinePtr machine = make_frame_machine();
  machine->ppuctrl = 0x00;
  const uint8_t s = machine->s;
  EXPECT_EQ(frame_hook(*machine, 0xC06D), 0xC06D);
  EXPECT_EQ(machine->s, s);
  EXPECT_EQ(machine->frame_count, 1u);
}

TEST(FrameHook, NmiPushesTheResumePcAndStatus) {
  MachinePtr machine = make_frame_machine();
  machine->ppuctrl = 0x80;
  // With S at 1 the pushes cross the bottom of the stack page: PC high goes to $0101, PC low to
  // $0100 and the status to $01FF, leaving S at 0xFE.
  machine->s = 0x01;
  machine->cycle_count = 40000;  // no replay, so the flags stay as set here
  machine->flag_n = 1;
  machine->flag_v = 0;
  machine->flag_d = 0;
  machine->flag_i = 0;
  machine->flag_z = 1;
  machine->flag_c = 1;
  machine->vblank_toggle = 0;
  EXPECT_EQ(frame_hook(*machine, 0xC06D), 0xC250);
  EXPECT_EQ(machine->ram[0x101], 0xC0);
  EXPECT_EQ(machine->ram[0x100], 0x6D);
  // N is 0x80, the unused bit 0x20, Z 0x02 and C 0x01. The break bit is clear, and so is I,
  // because the status is pushed before that flag is set.
  EXPECT_EQ(machine->ram[0x1FF], 0xA3);
  EXPECT_EQ(machine->s, 0xFE);
  EXPECT_EQ(machine->flag_i, 1);
  EXPECT_EQ(machine->vblank_toggle, 1);
}

TEST(FrameHook, ResetComesBeforeTheNmi) {
  MachinePtr machine = make_frame_machine();
  machine->ppuctrl = 0x80;
  machine->reset_requested = 1;
  machine->ram[0x1FD] = 0x99;
  const uint8_t s = machine->s;
  EXPECT_EQ(frame_hook(*machine, 0xC06D), 0xFFD8);
  EXPECT_EQ(machine->reset_requested, 0);
  EXPECT_EQ(machine->s, static_cast<uint8_t>(s - 3)) << "the reset's own stack step, nothing pushed";
  EXPECT_EQ(machine->ram[0x1FD], 0x99);
}

// Kept outside the test because the callback receives only the machine. The test clears it first,
// so entries from an earlier run can't add up.
std::vector<uint64_t> callback_frames;
bool record_and_stop_at_three(Machine& machine) {
  callback_frames.push_back(machine.frame_count);
  return machine.frame_count < 3;
}

TEST(FrameHook, CallbackSeesTheCountedFrameAndEndsTheRun) {
  MachinePtr machine = make_frame_machine();
  machine->ppuctrl = 0x80;
  machine->frame_callback = record_and_stop_at_three;
  callback_frames.clear();
  EXPECT_EQ(frame_hook(*machine, 0xC06D), 0xC250);
  EXPECT_EQ(frame_hook(*machine, 0xC06D), 0xC250);
  // The false returned at frame 3 puts 0 in place of the NMI target and sets quit.
  EXPECT_EQ(frame_hook(*machine, 0xC06D), 0);
  EXPECT_EQ(machine->quit, 1);
  EXPECT_EQ(callback_frames, (std::vector<uint64_t>{1, 2, 3}));
}

TEST(FrameHook, AlwaysGlorpKeepsTheTimerWhileGlorp) {
  MachinePtr machine = make_frame_machine();
  machine->trainer_always_glorp = 1;
  machine->ram[0x5E] = 0x80;
  machine->ram[0x54] = 9;
  frame_hook(*machine, 0xC06D);
  EXPECT_EQ(machine->ram[0x54], 1);
  machine->ram[0x5E] = 0x00;
  machine->ram[0x54] = 9;
  frame_hook(*machine, 0xC06D);
  EXPECT_EQ(machine->ram[0x54], 9);
}

TEST(Sprite0WaitHook, RaisesTheCountAndSavesTheSplitState) {
  struct Case {
    uint32_t before, after;
  };
  // The count becomes the larger of itself and 23983, so a late arrival isn't set back.
  for (const Case& row : {Case{25000, 25000}, Case{23982, 23983}, Case{100, 23983}, Case{23983, 23983}}) {
    MachinePtr machine = make_frame_machine();
    machine->cycle_count = row.before;
    sprite0_wait_hook(*machine);
    EXPECT_EQ(machine->cycle_count, row.after) << row.before;
  }
  MachinePtr machine = make_frame_machine();
  machine->ppuctrl = 0x91;
  machine->ppumask = 0x1E;
  machine->scroll_x = 0x12;
  machine->scroll_y = 0x34;
  machine->mmc1_chr_bank0 = 6;
  machine->mmc1_chr_bank1 = 7;
  sprite0_wait_hook(*machine);
  // Packed from the low byte up: control, mask, X scroll, Y scroll.
  EXPECT_EQ(machine->split_ppu_state, 0x34121E91u);
  EXPECT_EQ(machine->split_chr_banks[0], 6);
  EXPECT_EQ(machine->split_chr_banks[1], 7);
  EXPECT_EQ(machine->split_active, 1);
}

TEST(RunLoopDeathTest, PcWithoutARoutineIsFatal) {
  MachinePtr machine = make_frame_machine();
  set_vector(*machine, 0xFFFC, 0x9000);
  machine->prg_bank = 0;
  EXPECT_EXIT(run_machine(*machine), ::testing::ExitedWithCode(2),
              "fatal: no translated code for \\$9000 \\(bank -1, PRG bank at \\$8000 = 0\\)");
  // EXPECT_EXIT runs its statement in a child process, so this machine is still usable with a
  // second vector.
  set_vector(*machine, 0xFFFC, 0x0000);
  EXPECT_EXIT(run_machine(*machine), ::testing::ExitedWithCode(2),
              "fatal: no translated code for \\$0000 \\(bank -1, PRG bank at \\$8000 = 0\\)");
}

}  // namespace
