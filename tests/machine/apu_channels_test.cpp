/*
 * Tests the sound chip emulation by setting registers or channel fields, clocking some part of it
 * and comparing the resulting state with worked-out values. The early tests go through apu_write,
 * apu_run and apu_end_frame, which share one Apu holding a cycle clock, a write clock and a
 * sequencer position. The middle ones call the clock and output functions of a single envelope,
 * sweep, timer or shift register, mostly from tables of cases. The last test feeds the same random
 * writes to apu_run and to a plain loop that does one cycle at a time, and demands equal samples
 * and equal state after each frame.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "machine/apu.h"
#include "support/apu_reference.h"

namespace {

struct ApuTest : testing::Test {
  Apu apu{};
  void SetUp() override { apu_reset(apu); }

  // apu_run takes an absolute cycle to run up to, so the distance is added to the current cycle.
  // The write clock stays where it was: a write after a long run lands at the cycle already
  // reached.
  void run_cycles(int32_t cycles) { apu_run(apu, apu.cycle + cycles); }
};

// An audible channel setup: pulse 1 at duty 2, constant volume 9, period 8; all enabled.
void start_all_channels(Apu& apu) {
  // The enable write has to come first, because a length is loaded only into a channel that is
  // already enabled. With this line last, the lengths below would stay 0 and the channels silent.
  apu_write(apu, 0x4015, 0x0F);
  // 0xB9 is binary 10 1 1 1001: duty 2, halt (which is also envelope loop), constant volume,
  // volume 9.
  apu_write(apu, 0x4000, 0xB9);
  apu_write(apu, 0x4002, 0x08);
  // The low three bits are the high bits of the period, here 0, and the upper five are the length
  // index: 0x08 gives index 1, a length of 254.
  apu_write(apu, 0x4003, 0x08);
  apu_write(apu, 0x4004, 0x76);
  apu_write(apu, 0x4006, 0x40);
  // 0x09 is length index 1 with period high bits 1, so together with the 0x40 before it the period
  // is 0x140.
  apu_write(apu, 0x4007, 0x09);
  // Bit 7 is clear, so the triangle's length is not halted and its linear counter reloads with 127
  // and then runs down.
  apu_write(apu, 0x4008, 0x7F);
  apu_write(apu, 0x400A, 0x20);
  apu_write(apu, 0x400B, 0x08);
  apu_write(apu, 0x400C, 0x3C);
  apu_write(apu, 0x400E, 0x02);
  apu_write(apu, 0x400F, 0x08);
}

// --- Construction and reset. ---

TEST(ApuConstruction, FieldsStartAtTheirPowerOnValues) {
  // Built without apu_reset, so these are the values of the member initialisers alone.
  const Apu apu{};
  EXPECT_EQ(apu.pulse1.second, 0);
  // This flag is what sets the two pulse channels apart: the negated sweep of pulse 1 subtracts
  // one more than that of pulse 2.
  EXPECT_EQ(apu.pulse2.second, 1);
  EXPECT_EQ(apu.noise.period, 4);
  EXPECT_EQ(apu.noise.shift, 1);
  // EXPECT_EQ compares doubles exactly, so a differently rounded constant fails here.
  EXPECT_EQ(apu.cycles_per_sample, 40.584421768707486);
  EXPECT_EQ(apu.clear_samples, 1);
  EXPECT_TRUE(apu.samples.empty());
  EXPECT_EQ(apu.pulse1, PulseChannel{});
  EXPECT_EQ(apu.triangle, TriangleChannel{});
  EXPECT_EQ(apu.level, 0.0);
  EXPECT_EQ(apu.hp_in, 0.0);
}

// Every channel is given state other than its default first, so that a field the reset forgets
// shows up. half_toggle and frame_parity are read beforehand because they must come through
// unchanged.
TEST_F(ApuTest, ResetRestoresChannelsButKeepsToggleAndParity) {
  start_all_channels(apu);
  apu_write(apu, 0x4017, 0x80);
  apu_write(apu, 0x4011, 0x33);
  run_cycles(1001);
  apu_end_frame(apu);
  const uint8_t toggle = apu.half_toggle;
  const uint8_t parity = apu.frame_parity;

  apu_reset(apu);

  EXPECT_EQ(apu.pulse1, PulseChannel{});
  EXPECT_EQ(apu.pulse2, PulseChannel{.second = 1});
  EXPECT_EQ(apu.triangle, TriangleChannel{});
  EXPECT_EQ(apu.noise, NoiseChannel{});
  EXPECT_EQ(apu.dmc_level, 0);
  EXPECT_EQ(apu.frame_mode, 0);
  EXPECT_EQ(apu.sequencer_cycle, 0);
  EXPECT_EQ(apu.cycle, 0);
  EXPECT_EQ(apu.write_cycle, 0);
  EXPECT_EQ(apu.clear_samples, 1);
  EXPECT_EQ(apu.half_toggle, toggle);
  EXPECT_EQ(apu.frame_parity, parity);
}

// --- The write clock. ---

TEST_F(ApuTest, ThreeWritesLandAtCycles0And8And16) {
  // A write first runs the chip up to write_cycle, then takes effect, then moves write_cycle on by
  // 8. So the first lands at 0, and cycle stays 8 behind write_cycle afterwards.
  const std::array<int32_t, 3> landing = {0, 8, 16};
  for (int32_t expected : landing) {
    apu_write(apu, 0x4011, 0x10);
    EXPECT_EQ(apu.cycle, expected);
    EXPECT_EQ(apu.write_cycle, expected + 8);
  }
}

TEST_F(ApuTest, WriteClockRestartsEachFrameWhileTheSequencerRunsOn) {
  apu_write(apu, 0x4011, 1);
  apu_write(apu, 0x4011, 2);
  apu_end_frame(apu);
  // The first frame is 29,780 cycles long. That is short of position 29828, where the four-step
  // sequence ends, so the position has not wrapped yet.
  EXPECT_EQ(apu.sequencer_cycle, 29780);

  // Both clocks went back to 0 at the end of the frame, so this write runs no cycles and the
  // sequencer stays at 29780.
  apu_write(apu, 0x4011, 3);
  EXPECT_EQ(apu.cycle, 0);
  EXPECT_EQ(apu.write_cycle, 8);
  EXPECT_EQ(apu.sequencer_cycle, 29780);
}

TEST_F(ApuTest, WriteClockStopsAt29000FromThe3626thWrite) {
  // The 3625th write lands at 3624 * 8 = 28992 and leaves the write clock at 29000. Register
  // 0x4009 has no effect, so nothing but the clock moves.
  for (int i = 0; i < 3625; ++i) apu_write(apu, 0x4009, 0);
  EXPECT_EQ(apu.cycle, 28992);
  EXPECT_EQ(apu.write_cycle, 29000);

  for (int i = 0; i < 3; ++i) {
    apu_write(apu, 0x4011, static_cast<uint8_t>(i));
    EXPECT_EQ(apu.cycle, 29000);
    EXPECT_EQ(apu.write_cycle, 29000);
    // Writes past the limit all land on the same cycle but still take effect, in order.
    EXPECT_EQ(apu.dmc_level, i);
  }
}

TEST_F(ApuTest, WritesWithoutAnEffectOnlyMoveTheClock) {
  start_all_channels(apu);
  for (uint16_t address : {0x4009, 0x400D, 0x4010, 0x4012, 0x4013}) {
    SCOPED_TRACE(address);
    // The expected state is a copy run up to the write's landing cycle, with only the write clock
    // moved on. Comparing the whole Apu then catches a change in any compared field. The channels
    // are sounding, so there is live state to disturb.
    Apu expected = apu;
    apu_run(expected, expected.write_cycle);
    expected.write_cycle += 8;
    apu_write(apu, address, 0xFF);
    EXPECT_TRUE(apu == expected);
  }
}

// --- Register decoding. ---

struct RegisterCase {
  const char* name;
  uint16_t address;
  uint8_t value;
  // Makes the expected change on a copy of the chip. A plain function pointer, so the lambdas in
  // the table can't capture anything.
  void (*apply)(Apu& expected);
};

// The expected values build on what RegisterWrite sets up before the write: periods of 0x2CD,
// pulse steps of 5 and every channel disabled.
const RegisterCase kRegisterCases[] = {
    {"pulse1_control", 0x4000, 0xB5,
     [](Apu& a) {
       // 0xB5 is binary 10 1 1 0101. Bit 5 is stored twice, as the length counter's halt and as
       // the envelope's loop.
       a.pulse1.duty = 2;
       a.pulse1.halt = 1;
       a.pulse1.envelope.loop = 1;
       a.pulse1.envelope.constant = 1;
       a.pulse1.envelope.volume = 5;
     }},
    {"pulse2_control_duty_only", 0x4004, 0xC0, [](Apu& a) { a.pulse2.duty = 3; }},
    {"pulse1_sweep", 0x4001, 0xAB,
     [](Apu& a) {
       // 0xAB is binary 1 010 1 011: enable, period 2, negate, shift 3. The reload flag is set by
       // the write itself, whatever the value, as the next row shows.
       a.pulse1.sweep_enable = 1;
       a.pulse1.sweep_period = 2;
       a.pulse1.sweep_negate = 1;
       a.pulse1.sweep_shift = 3;
       a.pulse1.sweep_reload = 1;
     }},
    {"pulse2_sweep_off_still_reloads", 0x4005, 0x00, [](Apu& a) { a.pulse2.sweep_reload = 1; }},
    {"pulse1_period_low_keeps_high_bits", 0x4002, 0xAB, [](Apu& a) { a.pulse1.period = 0x2AB; }},
    {"pulse2_period_low_keeps_high_bits", 0x4006, 0x01, [](Apu& a) { a.pulse2.period = 0x201; }},
    {"pulse1_high_while_disabled_restarts_but_loads_no_length", 0x4003, 0xFF,
     [](Apu& a) {
       // The low three bits replace bits 8-10 of the period: 0x2CD with 7 on top becomes 0x7CD.
       // The channel is disabled, so length index 31 is ignored, yet the step and the envelope
       // still restart.
       a.pulse1.period = 0x7CD;
       a.pulse1.step = 0;
       a.pulse1.envelope.start = 1;
     }},
    {"pulse2_high_while_disabled", 0x4007, 0x08,
     [](Apu& a) {
       a.pulse2.period = 0x0CD;
       a.pulse2.step = 0;
       a.pulse2.envelope.start = 1;
     }},
    {"triangle_linear", 0x4008, 0xFF,
     [](Apu& a) {
       a.triangle.control = 1;
       a.triangle.linear_reload = 0x7F;
     }},
    {"triangle_period_low", 0x400A, 0x34, [](Apu& a) { a.triangle.period = 0x234; }},
    {"triangle_high_while_disabled", 0x400B, 0x0D,
     [](Apu& a) {
       // 0x0D holds length index 1 and period high bits 5, which makes 0x2CD into 0x5CD.
       a.triangle.period = 0x5CD;
       a.triangle.linear_reload_flag = 1;
     }},
    {"noise_control", 0x400C, 0x3A,
     [](Apu& a) {
       a.noise.halt = 1;
       a.noise.envelope.loop = 1;
       a.noise.envelope.constant = 1;
       a.noise.envelope.volume = 10;
     }},
    {"noise_mode_and_longest_period", 0x400E, 0x8F,
     [](Apu& a) {
       // Bit 7 is the mode and the low four bits pick the period from a table whose last entry is
       // 4068.
       a.noise.mode = 1;
       a.noise.period = 4068;
     }},
    {"noise_shortest_period_ignores_bits_4_to_6", 0x400E, 0x70, [](Apu& a) { a.noise.period = 4; }},
    {"noise_length_while_disabled", 0x400F, 0xF8, [](Apu& a) { a.noise.envelope.start = 1; }},
    {"dmc_level_keeps_seven_bits", 0x4011, 0xFF, [](Apu& a) { a.dmc_level = 0x7F; }},
    {"status_enables_four_channels", 0x4015, 0x0F,
     [](Apu& a) {
       // Enabling a channel loads no length: the lengths stay 0 until a write to the channel's own
       // length register.
       a.pulse1.enabled = 1;
       a.pulse2.enabled = 1;
       a.triangle.enabled = 1;
       a.noise.enabled = 1;
     }},
    {"status_dmc_bit_does_nothing", 0x4015, 0x10, [](Apu&) {}},
    {"frame_counter_interrupt_bit_does_nothing", 0x4017, 0x40, [](Apu&) {}},
};

class RegisterWrite : public testing::TestWithParam<RegisterCase> {};

TEST_P(RegisterWrite, ChangesExactlyTheDocumentedFields) {
  Apu apu{};
  apu_reset(apu);
  // Values other than 0 make it visible which period bits a write keeps and whether it restarts
  // the step.
  apu.pulse1.period = apu.pulse2.period = apu.triangle.period = 0x2CD;
  apu.pulse1.step = apu.pulse2.step = 5;

  Apu expected = apu;
  // A write runs the chip up to its landing cycle before it applies. Here that is cycle 0, so no
  // cycle passes, but a run may still use up clear_samples, as reference_run does, and the copy
  // has to match in that too.
  apu_run(expected, 0);
  expected.write_cycle = 8;
  GetParam().apply(expected);

  apu_write(apu, GetParam().address, GetParam().value);
  EXPECT_TRUE(apu == expected);
}

// The row's name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Apu, RegisterWrite, testing::ValuesIn(kRegisterCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LengthCase {
  const char* name;
  uint8_t index;  // bits 3-7 of the write
  uint8_t length;
};

class LengthLoad : public testing::TestWithParam<LengthCase> {};

TEST_P(LengthLoad, EveryEnabledChannelLoadsFromTheTable) {
  Apu apu{};
  apu_reset(apu);
  apu_write(apu, 0x4015, 0x0F);
  // The low bits are 5 to show that the period bits don't disturb the index: index 31 gives 31 * 8
  // + 5 = 253, and 253 / 8 is 31 again.
  const uint8_t value = static_cast<uint8_t>(GetParam().index << 3 | 5);
  // These land at cycles 8 to 32, long before the first half frame at position 14912, so no length
  // has counted down when it is checked.
  for (uint16_t address : {0x4003, 0x4007, 0x400B, 0x400F}) apu_write(apu, address, value);
  EXPECT_EQ(apu.pulse1.length, GetParam().length);
  EXPECT_EQ(apu.pulse2.length, GetParam().length);
  EXPECT_EQ(apu.triangle.length, GetParam().length);
  EXPECT_EQ(apu.noise.length, GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(Apu, LengthLoad,
                         testing::Values(LengthCase{"first", 0, 10}, LengthCase{"longest", 1, 254},
                                         LengthCase{"shortest", 3, 2},
                                         LengthCase{"index_24", 24, 192},
                                         LengthCase{"last", 31, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApuTest, StatusZeroSilencesEveryChannelButTheTriangleHoldsItsStep) {
  start_all_channels(apu);
  run_cycles(3000);
  // Step 20 is on the rising half of the wave, where the output is the step less 16, here 4. A
  // value above 0 shows that the triangle holds its level instead of dropping to 0.
  apu.triangle.step = 20;
  ASSERT_GT(apu.pulse1.length, 0);
  ASSERT_GT(apu.triangle.length, 0);

  apu_write(apu, 0x4015, 0x00);
  EXPECT_EQ(apu.pulse1.length, 0);
  EXPECT_EQ(apu.pulse2.length, 0);
  EXPECT_EQ(apu.triangle.length, 0);
  EXPECT_EQ(apu.noise.length, 0);

  // Long enough to pass the half frame at 14912, so the silence and the held step have to survive
  // the sequencer too.
  run_cycles(20000);
  EXPECT_EQ(pulse_output(apu.pulse1), 0);
  EXPECT_EQ(pulse_output(apu.pulse2), 0);
  EXPECT_EQ(noise_output(apu.noise), 0);
  EXPECT_EQ(apu.triangle.step, 20);
  EXPECT_EQ(triangle_output(apu.triangle), 4);
  // With the pulses, the noise and the DMC level at 0, the triangle's held 4 is all that is left
  // in the mix, at index 3 * 4 = 12.
  EXPECT_EQ(apu.level, tnd_mix_table[3 * 4]);
}

TEST_F(ApuTest, LengthIsKeptWhileTheChannelStaysEnabled) {
  apu_write(apu, 0x4015, 0x0F);
  apu_write(apu, 0x4003, 0x08);
  // Clears only pulse 1's bit, which drops its length to 0 at once.
  apu_write(apu, 0x4015, 0x0E);
  EXPECT_EQ(apu.pulse1.length, 0);
  apu_write(apu, 0x4007, 0x08);
  // Pulse 2's bit was set before and is set again, which must not touch the 254 it loaded.
  apu_write(apu, 0x4015, 0x0F);
  EXPECT_EQ(apu.pulse2.length, 254);
}

// --- Frame sequencer. ---

struct SequencerCase {
  const char* name;
  uint8_t frame_mode;
  // The sequencer position that the one cycle run by the test will handle, not the position after
  // it.
  int32_t position;
  bool quarter;
  bool half;
  bool restarts;
};

class FrameSequencer : public testing::TestWithParam<SequencerCase> {};

TEST_P(FrameSequencer, ClocksAtItsPositions) {
  const SequencerCase& row = GetParam();
  Apu apu{};
  apu_reset(apu);
  apu.pulse1.length = 10;
  // A pending start turns the decay from 0 into 15 at the next quarter frame, which makes a single
  // quarter clock easy to see. In the same way a half frame shows as the length going from 10 to
  // 9.
  apu.pulse1.envelope.start = 1;
  apu.frame_mode = row.frame_mode;
  apu.sequencer_cycle = row.position;

  apu_run(apu, 1);

  EXPECT_EQ(apu.pulse1.envelope.decay, row.quarter ? 15 : 0);
  EXPECT_EQ(apu.pulse1.length, row.half ? 9 : 10);
  EXPECT_EQ(apu.sequencer_cycle, row.restarts ? 0 : row.position + 1);
}

// The rows sit on and just before the clocking positions. Position 29828 ends the sequence in mode
// 0 but does nothing in mode 1, which runs on to 37280.
INSTANTIATE_TEST_SUITE_P(
    Apu, FrameSequencer,
    testing::Values(SequencerCase{"before_first_quarter", 0, 7455, false, false, false},
                    SequencerCase{"first_quarter", 0, 7456, true, false, false},
                    SequencerCase{"half", 0, 14912, true, true, false},
                    SequencerCase{"third_quarter", 0, 22370, true, false, false},
                    SequencerCase{"before_four_step_end", 0, 29827, false, false, false},
                    SequencerCase{"four_step_end", 0, 29828, true, true, true},
                    SequencerCase{"five_step_skips_29828", 1, 29828, false, false, false},
                    SequencerCase{"five_step_half", 1, 14912, true, true, false},
                    SequencerCase{"five_step_end", 1, 37280, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApuTest, FiveStepWriteClocksAtOnceThenHalvesAt14912) {
  apu.pulse1.length = 10;
  apu.pulse1.envelope.start = 1;
  // Moves the sequencer away from 0, so that the restart by the write can be seen.
  run_cycles(5000);

  // Bit 7 selects the five-step mode and also clocks a quarter and a half frame immediately: the
  // decay becomes 15 and the length goes from 10 to 9.
  apu_write(apu, 0x4017, 0x80);
  EXPECT_EQ(apu.frame_mode, 1);
  EXPECT_EQ(apu.sequencer_cycle, 0);
  EXPECT_EQ(apu.pulse1.envelope.decay, 15);
  EXPECT_EQ(apu.pulse1.length, 9);

  run_cycles(14912);  // positions 0-14911
  EXPECT_EQ(apu.pulse1.length, 9);
  run_cycles(1);
  EXPECT_EQ(apu.pulse1.length, 8);

  // Covers positions 14913 to 37280. The clock at 22370 is a quarter frame only, so the length
  // drops just once, at the end.
  run_cycles(37280 - 14912);  // through 37280, where the sequence restarts
  EXPECT_EQ(apu.pulse1.length, 7);
  EXPECT_EQ(apu.sequencer_cycle, 0);
}

TEST_F(ApuTest, FourStepWriteDoesNotClockAtOnce) {
  apu.pulse1.length = 10;
  apu.pulse1.envelope.start = 1;
  // Starts in the other mode so that the write has something to change. An envelope start still
  // pending afterwards proves that no quarter frame was clocked.
  apu.frame_mode = 1;
  apu_write(apu, 0x4017, 0x00);
  EXPECT_EQ(apu.frame_mode, 0);
  EXPECT_EQ(apu.pulse1.length, 10);
  EXPECT_EQ(apu.pulse1.envelope.start, 1);
}

TEST_F(ApuTest, FourStepSequenceRunsOnAcrossFrames) {
  apu.pulse1.length = 100;
  // Frames alternate between 29,780 and 29,781 cycles by frame_parity. Five whole sequences take
  // 149,145 cycles; the 29,538 left reach the half frame at 14912 but not the one at 29828, hence
  // 5 * 2 + 1.
  for (int frame = 0; frame < 6; ++frame) apu_end_frame(apu);
  // 178,683 cycles: two half frames in each full 29,829-cycle sequence, 11 in all.
  EXPECT_EQ(apu.pulse1.length, 100 - 11);
}

TEST_F(ApuTest, HalfFrameSparesHaltedAndEmptyCounters) {
  apu.pulse1.length = 5;
  apu.pulse2.length = 5;
  apu.pulse2.halt = 1;
  apu.triangle.length = 5;
  // The triangle has no halt field of its own: control does that job for its length.
  apu.triangle.control = 1;
  apu.noise.length = 0;

  clock_half_frame(apu);
  EXPECT_EQ(apu.pulse1.length, 4);
  EXPECT_EQ(apu.pulse2.length, 5);
  EXPECT_EQ(apu.triangle.length, 5);
  EXPECT_EQ(apu.noise.length, 0);

  apu.triangle.control = 0;
  apu.noise.length = 1;
  // The noise length goes from 1 to 0 here; the earlier clock showed that a length of 0 stays
  // there and does not wrap.
  clock_half_frame(apu);
  EXPECT_EQ(apu.triangle.length, 4);
  EXPECT_EQ(apu.noise.length, 0);
}

TEST_F(ApuTest, HalfFrameClocksBothSweeps) {
  for (PulseChannel* pulse : {&apu.pulse1, &apu.pulse2}) {
    pulse->period = 0x100;
    pulse->sweep_enable = 1;
    pulse->sweep_shift = 1;
  }
  // The dividers are 0, so both sweeps act on this first clock: 0x100 + (0x100 >> 1) = 0x180.
  clock_half_frame(apu);
  EXPECT_EQ(apu.pulse1.period, 0x180);
  EXPECT_EQ(apu.pulse2.period, 0x180);
}

TEST_F(ApuTest, QuarterFrameClocksEnvelopesAndLinearCounter) {
  apu.pulse1.envelope.start = 1;
  apu.pulse2.envelope.start = 1;
  apu.noise.envelope.start = 1;
  // Without this flag the linear counter would count down instead of taking the 9.
  apu.triangle.linear_reload_flag = 1;
  apu.triangle.linear_reload = 9;
  clock_quarter_frame(apu);
  EXPECT_EQ(apu.pulse1.envelope.decay, 15);
  EXPECT_EQ(apu.pulse2.envelope.decay, 15);
  EXPECT_EQ(apu.noise.envelope.decay, 15);
  EXPECT_EQ(apu.triangle.linear, 9);
}

// --- Envelope. ---

struct EnvelopeCase {
  const char* name;
  Envelope before;
  Envelope after;
};

class EnvelopeClock : public testing::TestWithParam<EnvelopeCase> {};

TEST_P(EnvelopeClock, StepsAsTheConsoleDoes) {
  Envelope envelope = GetParam().before;
  clock_envelope(envelope);
  EXPECT_EQ(envelope, GetParam().after);
}

// The volume doubles as the divider's reload value, so with volume 4 the decay drops once every 5
// quarter frames. A pending start overrides the countdown, as the first row shows: the divider is
// reloaded and the decay goes to 15 whatever they held.
INSTANTIATE_TEST_SUITE_P(
    Apu, EnvelopeClock,
    testing::Values(
        EnvelopeCase{"start_restarts_at_15",
                     {.start = 1, .volume = 7, .divider = 3, .decay = 2},
                     {.start = 0, .volume = 7, .divider = 7, .decay = 15}},
        EnvelopeCase{"divider_counts_down", {.volume = 7, .divider = 3, .decay = 9},
                     {.volume = 7, .divider = 2, .decay = 9}},
        EnvelopeCase{"divider_expiry_decays", {.volume = 4, .divider = 0, .decay = 9},
                     {.volume = 4, .divider = 4, .decay = 8}},
        EnvelopeCase{"silent_without_loop", {.volume = 4, .divider = 0, .decay = 0},
                     {.volume = 4, .divider = 4, .decay = 0}},
        EnvelopeCase{"loop_wraps_to_15", {.loop = 1, .volume = 2, .divider = 0, .decay = 0},
                     {.loop = 1, .volume = 2, .divider = 2, .decay = 15}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Pulse channels. ---

struct SweepTargetCase {
  const char* name;
  uint8_t second;
  uint16_t period;
  uint8_t shift;
  uint8_t negate;
  uint16_t target;
};

class SweepTarget : public testing::TestWithParam<SweepTargetCase> {};

TEST_P(SweepTarget, Computes) {
  const SweepTargetCase& row = GetParam();
  const PulseChannel pulse{.second = row.second,
                           .period = row.period,
                           .sweep_negate = row.negate,
                           .sweep_shift = row.shift};
  EXPECT_EQ(sweep_target(pulse), row.target);
}

// The target is the period plus or minus the period shifted right. For 0x400 and shift 1, pulse 1
// negated gives 0x400 - 0x200 - 1 = 0x1FF and pulse 2 gives 0x200. Pulse 1 at period 0 would come
// to -1, which is held at 0 and must not wrap to a large period.
INSTANTIATE_TEST_SUITE_P(
    Apu, SweepTarget,
    testing::Values(SweepTargetCase{"pulse1_negate_subtracts_one_more", 0, 0x400, 1, 1, 0x1FF},
                    SweepTargetCase{"pulse2_negate", 1, 0x400, 1, 1, 0x200},
                    SweepTargetCase{"add", 0, 0x400, 1, 0, 0x600},
                    SweepTargetCase{"shift_0_doubles", 1, 0x400, 0, 0, 0x800},
                    SweepTargetCase{"pulse1_negate_floors_at_0", 0, 0x000, 0, 1, 0},
                    SweepTargetCase{"pulse2_negate_shift_0_gives_0", 1, 0x005, 0, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct SweepClockCase {
  const char* name;
  PulseChannel before;
  uint16_t period;
  uint8_t divider;
};

class SweepClock : public testing::TestWithParam<SweepClockCase> {};

TEST_P(SweepClock, UpdatesPeriodAndDivider) {
  PulseChannel pulse = GetParam().before;
  clock_sweep(pulse);
  EXPECT_EQ(pulse.period, GetParam().period);
  EXPECT_EQ(pulse.sweep_divider, GetParam().divider);
  // The reload flag is used up by any clock, whether or not the period moved.
  EXPECT_EQ(pulse.sweep_reload, 0);
}

// The period moves only when the divider stood at 0, the sweep is enabled, the shift isn't 0, the
// period is at least 8 and the target is at most 0x7FF. So 0x600 stays, as its target is 0x900.
// The divider reloads in either case when it was 0 or a reload is pending: the first row both
// moves the period and restarts the divider at 3.
INSTANTIATE_TEST_SUITE_P(
    Apu, SweepClock,
    testing::Values(
        SweepClockCase{"expired_divider_moves_period",
                       {.period = 0x100, .sweep_enable = 1, .sweep_reload = 1, .sweep_period = 3,
                        .sweep_shift = 1},
                       0x180, 3},
        SweepClockCase{"shift_0_keeps_period",
                       {.period = 0x100, .sweep_enable = 1, .sweep_period = 3}, 0x100, 3},
        SweepClockCase{"period_7_keeps_period",
                       {.period = 7, .sweep_enable = 1, .sweep_period = 3, .sweep_shift = 1}, 7,
                       3},
        SweepClockCase{"overflowing_target_keeps_period",
                       {.period = 0x600, .sweep_enable = 1, .sweep_period = 3, .sweep_shift = 1},
                       0x600, 3},
        SweepClockCase{"disabled_keeps_period",
                       {.period = 0x100, .sweep_period = 3, .sweep_shift = 1}, 0x100, 3},
        SweepClockCase{"negate_lowers_period",
                       {.period = 0x100, .sweep_enable = 1, .sweep_negate = 1, .sweep_shift = 2},
                       0x0BF, 0},
        SweepClockCase{"reload_restarts_divider",
                       {.period = 0x100, .sweep_enable = 1, .sweep_reload = 1, .sweep_period = 5,
                        .sweep_shift = 1, .sweep_divider = 2},
                       0x100, 5},
        SweepClockCase{"divider_counts_down",
                       {.period = 0x100, .sweep_enable = 1, .sweep_period = 5, .sweep_shift = 1,
                        .sweep_divider = 2},
                       0x100, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Audible as set up: length 1, period 8, duty 2 at a high step, constant volume 9.
PulseChannel audible_pulse() {
  // Period 8 is the lowest that sounds. With sweep shift 0 the target is 16, well within range.
  // Each case in the table below breaks or changes one condition of this channel.
  return PulseChannel{.duty = 2, .step = 1, .length = 1, .envelope = {.constant = 1, .volume = 9},
                      .period = 8};
}

struct PulseOutputCase {
  const char* name;
  void (*change)(PulseChannel&);
  uint8_t output;
};

class PulseOutput : public testing::TestWithParam<PulseOutputCase> {};

TEST_P(PulseOutput, ReadsTheChannel) {
  PulseChannel pulse = audible_pulse();
  GetParam().change(pulse);
  EXPECT_EQ(pulse_output(pulse), GetParam().output);
}

// The sweep target mutes the channel even with the sweep disabled: period 0x400 with shift 0 aims
// at 0x800, over the 0x7FF limit, while shift 1 aims at 0x600 and sounds. A negated target can't
// exceed the period, so even 0x7FF is heard.
INSTANTIATE_TEST_SUITE_P(
    Apu, PulseOutput,
    testing::Values(
        PulseOutputCase{"audible", [](PulseChannel&) {}, 9},
        PulseOutputCase{"period_7_silent", [](PulseChannel& p) { p.period = 7; }, 0},
        PulseOutputCase{"length_0_silent", [](PulseChannel& p) { p.length = 0; }, 0},
        PulseOutputCase{"low_step_silent", [](PulseChannel& p) { p.step = 5; }, 0},
        PulseOutputCase{"envelope_decay_when_not_constant",
                        [](PulseChannel& p) {
                          p.envelope.constant = 0;
                          p.envelope.decay = 4;
                        },
                        4},
        PulseOutputCase{"overflowing_target_mutes_with_sweep_off",
                        [](PulseChannel& p) { p.period = 0x400; }, 0},
        PulseOutputCase{"shifted_target_in_range",
                        [](PulseChannel& p) {
                          p.period = 0x400;
                          p.sweep_shift = 1;
                        },
                        9},
        PulseOutputCase{"negated_target_never_mutes",
                        [](PulseChannel& p) {
                          p.period = 0x7FF;
                          p.sweep_negate = 1;
                        },
                        9}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PulseDuty, StepsThroughTheDocumentedSequences) {
  // Character n is the output at step n, so duty 2 is high at steps 1 to 4. Duty 3 is duty 1
  // inverted.
  const std::array<const char*, 4> sequences = {"01000000", "01100000", "01111000", "10011111"};
  for (uint8_t duty = 0; duty < 4; ++duty) {
    PulseChannel pulse = audible_pulse();
    pulse.duty = duty;
    std::string seen;
    for (uint8_t step = 0; step < 8; ++step) {
      pulse.step = step;
      seen += pulse_output(pulse) ? '1' : '0';
    }
    EXPECT_EQ(seen, sequences[duty]) << "duty " << int{duty};
  }
}

TEST(PulseTimer, CountsDownThenReloadsAndSteps) {
  PulseChannel pulse{.step = 7, .period = 3, .timer = 1};
  clock_pulse_timer(pulse);
  EXPECT_EQ(pulse.timer, 0);
  EXPECT_EQ(pulse.step, 7);
  // The reload happens on the tick that finds the timer at 0, so a step lasts period + 1 ticks,
  // here 4. The step wraps from 7 to 0.
  clock_pulse_timer(pulse);
  EXPECT_EQ(pulse.timer, 3);
  EXPECT_EQ(pulse.step, 0);
}

TEST_F(ApuTest, PulseTicksOnEveryOtherCycleAndTriangleOnEvery) {
  apu.pulse1.period = 3;
  apu.triangle.period = 3;
  apu.triangle.length = 1;
  apu.triangle.linear = 1;
  // The pulse gets 400 ticks and the triangle 800, at 4 ticks a step: 100 and 200 steps. The run
  // ends before the first quarter frame at 7456, so the triangle's counters of 1 are not clocked
  // down to 0.
  run_cycles(800);
  // Each reload takes period + 1 ticks, and the first tick reloads at once.
  EXPECT_EQ(apu.pulse1.step, 100 % 8);
  EXPECT_EQ(apu.triangle.step, 200 % 32);
}

// --- Triangle. ---

struct TriangleStepCase {
  const char* name;
  uint16_t period;
  uint8_t length;
  uint8_t linear;
  uint8_t step_after_100;
};

class TriangleStep : public testing::TestWithParam<TriangleStepCase> {};

TEST_P(TriangleStep, AdvancesOnlyWhenAudible) {
  const TriangleStepCase& row = GetParam();
  TriangleChannel triangle{.length = row.length, .linear = row.linear, .step = 3,
                           .period = row.period};
  // With period 2 a step takes 3 clocks and the first comes at once, so steps fall on clocks 1, 4,
  // ... 100: 34 of them, from 3 to 37, which wraps to 5. Periods below 2 hold the step still even
  // while both counters run.
  for (int i = 0; i < 100; ++i) clock_triangle_timer(triangle);
  EXPECT_EQ(triangle.step, row.step_after_100);
}

INSTANTIATE_TEST_SUITE_P(Apu, TriangleStep,
                         testing::Values(TriangleStepCase{"period_0_frozen", 0, 5, 5, 3},
                                         TriangleStepCase{"period_1_frozen", 1, 5, 5, 3},
                                         TriangleStepCase{"period_2_steps", 2, 5, 5, (3 + 34) % 32},
                                         TriangleStepCase{"length_0_frozen", 9, 0, 5, 3},
                                         TriangleStepCase{"linear_0_frozen", 9, 5, 0, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TriangleOutput, FallsThenRises) {
  // The output is 15 less the step up to step 15, then the step less 16, so 0 is held for two
  // steps in the middle and 15 for two across the wrap.
  const std::array<std::pair<uint8_t, uint8_t>, 5> steps = {
      {{0, 15}, {7, 8}, {15, 0}, {16, 0}, {31, 15}}};
  for (auto [step, output] : steps) {
    EXPECT_EQ(triangle_output(TriangleChannel{.step = step}), output) << "step " << int{step};
  }
}

struct LinearCase {
  const char* name;
  TriangleChannel before;
  uint8_t linear;
  uint8_t reload_flag;
};

class LinearCounter : public testing::TestWithParam<LinearCase> {};

TEST_P(LinearCounter, ReloadsOrCountsDown) {
  TriangleChannel triangle = GetParam().before;
  clock_linear_counter(triangle);
  EXPECT_EQ(triangle.linear, GetParam().linear);
  EXPECT_EQ(triangle.linear_reload_flag, GetParam().reload_flag);
}

// The reload flag wins over counting down, and it stays set while control is set. So with control
// on, the counter is reloaded at every quarter frame and never runs out.
INSTANTIATE_TEST_SUITE_P(
    Apu, LinearCounter,
    testing::Values(
        LinearCase{"reload_then_flag_clears", {.linear_reload_flag = 1, .linear = 2,
                                               .linear_reload = 90}, 90, 0},
        LinearCase{"control_keeps_flag", {.control = 1, .linear_reload_flag = 1, .linear = 2,
                                          .linear_reload = 90}, 90, 1},
        LinearCase{"counts_down", {.linear = 2, .linear_reload = 90}, 1, 0},
        LinearCase{"stops_at_0", {.linear = 0, .linear_reload = 90}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Noise. ---

TEST_F(ApuTest, NoiseAfterResetReloadsWithOneAtEveryUnderflow) {
  EXPECT_EQ(apu.noise.shift, 1);
  EXPECT_EQ(apu.noise.period, 4);
  EXPECT_EQ(apu.noise.timer, 0);

  clock_noise_timer(apu.noise);
  // The timer is clocked every second cycle, so a period of 4 cycles reloads as 4 / 2 - 1 = 1.
  EXPECT_EQ(apu.noise.timer, 1);
  EXPECT_EQ(apu.noise.shift, 0x4000);  // bit 0 XOR bit 1 = 1 enters at bit 14
  clock_noise_timer(apu.noise);
  EXPECT_EQ(apu.noise.timer, 0);
  EXPECT_EQ(apu.noise.shift, 0x4000);
  clock_noise_timer(apu.noise);
  EXPECT_EQ(apu.noise.timer, 1);
  EXPECT_EQ(apu.noise.shift, 0x2000);
}

TEST_F(ApuTest, NoiseShiftsEveryFourCyclesAtTheShortestPeriod) {
  // 400 cycles are 200 noise clocks, and every second one shifts: 100 shifts.
  run_cycles(400);
  uint16_t expected = 1;
  for (int i = 0; i < 100; ++i) {
    // Shifts bind tighter than ^ and &, so this is bit 0 XOR bit 1, put in at bit 14 of the
    // register moved right by one.
    expected = static_cast<uint16_t>(expected >> 1 | ((expected ^ expected >> 1) & 1) << 14);
  }
  EXPECT_EQ(apu.noise.shift, expected);
}

struct NoiseFeedbackCase {
  const char* name;
  uint8_t mode;
  uint16_t shift_before;
  uint16_t shift_after;
};

class NoiseFeedback : public testing::TestWithParam<NoiseFeedbackCase> {};

TEST_P(NoiseFeedback, TapsBit1OrBit6) {
  NoiseChannel noise{.mode = GetParam().mode, .period = 4068, .shift = GetParam().shift_before};
  clock_noise_timer(noise);
  EXPECT_EQ(noise.shift, GetParam().shift_after);
  // The timer started at 0, so this clock reloaded it: 4068 / 2 - 1 = 2033.
  EXPECT_EQ(noise.timer, 2033);
}

// 0x0041 has bits 0 and 6 set. Mode 0 compares bits 0 and 1, which differ, so a 1 enters at bit
// 14: 0x0020 becomes 0x4020. Mode 1 compares bits 0 and 6, which are equal, so 0x0020 stays.
INSTANTIATE_TEST_SUITE_P(
    Apu, NoiseFeedback,
    testing::Values(NoiseFeedbackCase{"mode0_bits_0_and_1_differ", 0, 0x0041, 0x4020},
                    NoiseFeedbackCase{"mode1_bits_0_and_6_equal", 1, 0x0041, 0x0020},
                    NoiseFeedbackCase{"mode0_bits_0_and_1_equal", 0, 0x0003, 0x0001},
                    NoiseFeedbackCase{"mode1_bits_0_and_6_differ", 1, 0x0003, 0x4001}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NoiseShiftAfter, EqualsShiftingOneAtATime) {
  for (const uint8_t mode : {0, 1}) {
    // 0x0000 is in the list because it feeds back only zeros: the register has to stay 0 for any
    // number of shifts.
    for (const uint16_t start : {0x0001, 0x4020, 0x7FFF, 0x1234, 0x0000}) {
      NoiseChannel noise{.mode = mode, .period = 4, .shift = start};
      int32_t done = 0;
      // These must stay in rising order: the channel is carried on from one count to the next, and
      // done never goes back.
      for (const int32_t shifts : {0, 1, 2, 7, 64, 255, 256, 1000, 7445, 32767, 65535, 65536, 70001}) {
        while (done < shifts) {
          // Period 4 reloads every second clock; from a timer of 0 the first clock shifts.
          clock_noise_timer(noise);
          clock_noise_timer(noise);
          ++done;
        }
        EXPECT_EQ(noise_shift_after(start, mode, shifts), noise.shift)
            << "mode " << int(mode) << ", start " << start << ", " << shifts << " shifts";
      }
    }
  }
}

TEST(NoiseOutput, SoundsOnlyWhileBit0IsClearAndLengthRuns) {
  // The register's bit 0 mutes the channel when it is set: 2 sounds, 3 doesn't.
  NoiseChannel noise{.length = 3, .envelope = {.constant = 1, .volume = 6}, .shift = 2};
  EXPECT_EQ(noise_output(noise), 6);
  noise.envelope.constant = 0;
  noise.envelope.decay = 11;
  EXPECT_EQ(noise_output(noise), 11);
  noise.shift = 3;
  EXPECT_EQ(noise_output(noise), 0);
  noise.shift = 2;
  noise.length = 0;
  EXPECT_EQ(noise_output(noise), 0);
}

// --- The run loop against a cycle-by-cycle reading of the chip. ---

// One CPU cycle exactly as the console's chip works, with no shortcuts.
void reference_cycle(Apu& apu) {
  // The position is advanced before the clocks below, so that the reset to 0 at the end of a
  // sequence is not followed by an increment.
  const int32_t n = apu.sequencer_cycle++;
  if (n == 7456 || n == 22370) {
    clock_quarter_frame(apu);
  } else if (n == 14912) {
    // A half frame comes with a quarter frame. Both are done before the timers move in the same
    // cycle.
    clock_quarter_frame(apu);
    clock_half_frame(apu);
  } else if ((n == 29828 && apu.frame_mode == 0) || (n == 37280 && apu.frame_mode == 1)) {
    clock_quarter_frame(apu);
    clock_half_frame(apu);
    apu.sequencer_cycle = 0;
  }
  clock_triangle_timer(apu.triangle);
  // The pulses and the noise tick on every second cycle, the triangle on each one. The toggle
  // lives on across frames and resets, so the pairing doesn't depend on where a frame starts.
  if (apu.half_toggle == 1) {
    clock_pulse_timer(apu.pulse1);
    clock_pulse_timer(apu.pulse2);
    clock_noise_timer(apu.noise);
  }
  apu.half_toggle = apu.half_toggle ? 0 : 1;

  // The level is worked out afresh from all the channels after they have moved, so this cycle's
  // sound already has this cycle's changes.
  reference_mix_cycle(apu, apu_output_level(apu));
  ++apu.cycle;
}

void reference_run(Apu& apu, int32_t target) {
  // This is done even when the target is already reached and no cycle runs, so that the flag
  // agrees with the other chip's when the whole state is compared.
  if (apu.clear_samples) {
    apu.samples.clear();
    apu.clear_samples = 0;
  }
  while (apu.cycle < target) reference_cycle(apu);
}

TEST(ApuRun, MatchesTheCycleByCycleChipExactlyUnderRandomWrites) {
  const std::vector<uint16_t> addresses = {
      0x4000, 0x4001, 0x4002, 0x4003, 0x4004, 0x4005, 0x4006, 0x4007, 0x4008, 0x4009, 0x400A,
      0x400B, 0x400C, 0x400D, 0x400E, 0x400F, 0x4010, 0x4011, 0x4012, 0x4013, 0x4015};
  // A fixed seed, so a failure comes back at the same frame on each run.
  std::mt19937 random(12345);
  Apu fast{};
  apu_reset(fast);
  Apu reference = fast;

  for (int frame = 0; frame < 40; ++frame) {
    // Every fifth frame has no writes, which leaves apu_run a whole frame to cover in one go. The
    // others have up to 299 writes, 8 cycles apart, so the last lands by cycle 2384 and the rest
    // of the frame runs undisturbed.
    const int writes = frame % 5 == 4 ? 0 : static_cast<int>(random() % 300);
    for (int i = 0; i < writes; ++i) {
      // Frame counter writes restart the sequence; keep them rare so its ends are reached.
      const bool frame_counter = random() % 200 == 0;
      const uint16_t address =
          frame_counter ? 0x4017 : addresses[random() % addresses.size()];
      // Mostly enabled channels, so the lengths load and the channels sound.
      uint8_t value = static_cast<uint8_t>(random());
      if (address == 0x4015 && random() % 4 != 0) value |= 0x0F;
      // This has to come before the write: otherwise apu_write would move the reference with the
      // very apu_run being tested, and the two would agree by sharing its mistakes.
      reference_run(reference, reference.write_cycle);
      apu_write(reference, address, value);  // runs nothing more: the clock is already there
      apu_write(fast, address, value);
    }
    // Goes to the frame's last cycle, 29780 or 29781 by parity, so that apu_end_frame has no
    // cycles left to run on the reference either.
    reference_run(reference, 29780 + reference.frame_parity);
    const std::vector<int16_t> expected = apu_end_frame(reference);
    const std::vector<int16_t>& samples = apu_end_frame(fast);
    ASSERT_EQ(samples, expected) << "frame " << frame;
    // Equal samples are not enough: a timer or filter value that is off may be heard only frames
    // later, and this catches it in the frame where it starts.
    ASSERT_TRUE(fast == reference) << "frame " << frame;
  }
}

}  // namespace
