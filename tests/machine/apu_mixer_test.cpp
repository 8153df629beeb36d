/*
 * Checks how the APU's channel outputs become 16-bit samples. Two tables turn the channel values
 * into a level, the level is averaged over windows of cycles_per_sample cycles, and each average
 * passes a high-pass, two low-pass stages, a scale and a clamp. Some tests drive this through
 * register writes and whole frames, others call mix_levels, mix_cycles or push_sample directly and
 * inspect the state in Apu. A window left open at the end of a call or frame stays in box_sum and
 * box_cycles, so the split of time into calls must not change the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "machine/apu.h"
#include "support/apu_reference.h"

namespace {

struct ApuMixerTest : testing::Test {
  Apu apu{};
  void SetUp() override { apu_reset(apu); }

  // The samples of `frames` whole frames, back to back.
  std::vector<int16_t> run_frames(int frames) {
    std::vector<int16_t> all;
    for (int i = 0; i < frames; ++i) {
      // The reference points at the APU's own buffer, which the next frame empties and refills, so
      // the samples are copied out before the loop goes on.
      const std::vector<int16_t>& samples = apu_end_frame(apu);
      all.insert(all.end(), samples.begin(), samples.end());
    }
    return all;
  }
};

// --- Mixer tables and levels. ---

TEST(ApuMixTables, EndpointsKeepTheLevelBelowOne) {
  // The second call must leave the tables as the first did; the exact checks below run after both.
  init_apu_mixer_tables();
  init_apu_mixer_tables();
  EXPECT_EQ(pulse_mix_table[0], 0.0);
  EXPECT_EQ(tnd_mix_table[0], 0.0);
  // Entry n is 95.52 / (8128 / n + 100), so n = 1 gives 95.52 / 8228. The other table follows
  // 163.67 / (24329 / n + 100). Entry 0 has no such quotient and must be exactly 0.
  EXPECT_DOUBLE_EQ(pulse_mix_table[1], 95.52 / 8228.0);
  EXPECT_DOUBLE_EQ(tnd_mix_table[1], 163.67 / 24429.0);
  EXPECT_EQ(pulse_mix_table[30], 0.25751258087706685);
  EXPECT_EQ(tnd_mix_table[202], 0.742467605380763);
  // The two largest entries add up to about 0.99998, which keeps a level below 1 even with all
  // channels at their loudest.
  EXPECT_LT(pulse_mix_table[30] + tnd_mix_table[202], 1.0);
  EXPECT_TRUE(std::is_sorted(pulse_mix_table.begin(), pulse_mix_table.end()));
  EXPECT_TRUE(std::is_sorted(tnd_mix_table.begin(), tnd_mix_table.end()));
}

// One channel setup, applied on top of a reset APU, and the table entries it must select. The
// pulse index is the sum of both pulse volumes, at most 30. The other is 3 * triangle + 2 * noise
// + DMC, at most 45 + 30 + 127 = 202.
struct LevelCase {
  const char* name;
  void (*setup)(Apu&);
  int tnd_index;
  int pulse_index;
};

class OutputLevel : public testing::TestWithParam<LevelCase> {};

TEST_P(OutputLevel, LooksUpBothTables) {
  Apu apu{};
  apu_reset(apu);
  GetParam().setup(apu);
  EXPECT_EQ(apu_output_level(apu),
            tnd_mix_table[GetParam().tnd_index] + pulse_mix_table[GetParam().pulse_index]);
}

// Makes a pulse output exactly `volume` without running any cycles: the length is nonzero, the
// constant flag bypasses the envelope's decay, and duty 3 is high at the step where reset leaves
// the pulse.
void sound_pulse(PulseChannel& pulse, uint8_t volume) {
  pulse.length = 1;
  pulse.period = 100;
  pulse.duty = 3;
  pulse.envelope.constant = 1;
  pulse.envelope.volume = volume;
}

INSTANTIATE_TEST_SUITE_P(
    Apu, OutputLevel,
    testing::Values(LevelCase{"reset_is_the_triangles_15", [](Apu&) {}, 45, 0},
                    LevelCase{"triangle_at_0_and_dmc",
                              [](Apu& a) {
                                // Step 16 is where the triangle puts out 0, while reset leaves it
                                // at 15. Its 45 therefore drops out of the index and the DMC's 10
                                // remains.
                                a.triangle.step = 16;
                                a.dmc_level = 10;
                              },
                              10, 0},
                    LevelCase{"pulses_add",
                              [](Apu& a) {
                                sound_pulse(a.pulse1, 9);
                                sound_pulse(a.pulse2, 6);
                              },
                              45, 15},
                    LevelCase{"noise_counts_twice",
                              [](Apu& a) {
                                a.noise.length = 1;
                                // Bit 0 of the shift register silences the noise when set. The
                                // value 2 has it clear, so the volume of 7 comes through and adds
                                // 14.
                                a.noise.shift = 2;
                                a.noise.envelope.constant = 1;
                                a.noise.envelope.volume = 7;
                              },
                              45 + 14, 0},
                    LevelCase{"everything_loudest",
                              [](Apu& a) {
                                sound_pulse(a.pulse1, 15);
                                sound_pulse(a.pulse2, 15);
                                a.noise.length = 1;
                                a.noise.shift = 2;
                                a.noise.envelope.constant = 1;
                                a.noise.envelope.volume = 15;
                                a.dmc_level = 127;
                              },
                              202, 30}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Sample windows. ---

TEST_F(ApuMixerTest, SilenceAfterResetStaysZero) {
  const std::vector<int16_t> samples = run_frames(10);
  // The level at rest is well above zero. The samples are still 0 because reset hands the
  // high-pass this same level as its previous input, leaving no difference to pass on.
  EXPECT_EQ(apu.level, tnd_mix_table[45]);
  EXPECT_EQ(std::count(samples.begin(), samples.end(), 0), static_cast<long>(samples.size()));
}

// A window is about 40.584 cycles, so 29780 cycles hold 733.78 of them and the fraction carries
// over. After five frames 148902 cycles hold 3668.94 windows, 3668 of them complete, which makes
// the fifth frame the second one with 733.
TEST_F(ApuMixerTest, FirstSixFramesGive733Or734Samples) {
  std::vector<size_t> counts;
  for (int frame = 0; frame < 6; ++frame) counts.push_back(apu_end_frame(apu).size());
  EXPECT_EQ(counts, (std::vector<size_t>{733, 734, 734, 734, 733, 734}));
}

TEST_F(ApuMixerTest, FirstFrameCarriesPartOfAWindow) {
  EXPECT_EQ(apu_end_frame(apu).size(), 733u);
  EXPECT_NEAR(apu.box_cycles, 29780 - 733 * apu.cycles_per_sample, 1e-9);
  EXPECT_NEAR(apu.box_cycles, 31.619, 5e-4);
}

TEST_F(ApuMixerTest, FirstSampleAveragesForty_AndAShareOfThe41stCycle) {
  // The sixth write lands at cycle 40, so cycles 1-40 mix the reset level and cycle 41 the DMC.
  for (int i = 0; i < 5; ++i) apu_write(apu, 0x4009, 0);
  // Sets the DMC to 127, moving the table index from 45 to 172.
  apu_write(apu, 0x4011, 0x7F);
  // The argument is the cycle to run up to, not a number of further cycles: the write is already
  // at cycle 40, so this adds just one.
  apu_run(apu, 41);

  ASSERT_EQ(apu.samples.size(), 1u);
  const double quiet = tnd_mix_table[45];
  const double loud = tnd_mix_table[45 + 127];
  const double beyond = 41.0 - apu.cycles_per_sample;  // 0.4155...: counted in the next window
  // Cycle 41 is split between two windows: 0.5845 of it completes this one, and 0.4155 opens the
  // next with the loud level.
  const double average = (40.0 * quiet + (1.0 - beyond) * loud) / apu.cycles_per_sample;
  // hp_in keeps the last average that entered the filters, so the window can be checked before
  // filtering, scaling and truncation.
  EXPECT_NEAR(apu.hp_in, average, 1e-12);
  EXPECT_NEAR(apu.box_cycles, beyond, 1e-12);
  EXPECT_NEAR(apu.box_sum, loud * beyond, 1e-12);
  EXPECT_EQ(apu.level, loud);
}

TEST_F(ApuMixerTest, HeldLevelJumpsThenDecaysThroughTheHighPass) {
  apu_write(apu, 0x4011, 0x7F);
  const std::vector<int16_t> samples = run_frames(8);

  const auto peak = std::max_element(samples.begin(), samples.end());
  EXPECT_GT(*peak, 16000);
  // The peak comes a few samples after the jump because the two low-pass stages need time to catch
  // up with the high-pass output.
  EXPECT_LT(peak - samples.begin(), 8);
  // Equal neighbours count as sorted here, which the tail needs: truncation turns a slow decay
  // into stretches of the same value.
  EXPECT_TRUE(std::is_sorted(peak, samples.end(), std::greater<int16_t>()));
  EXPECT_GE(*std::min_element(samples.begin(), samples.end()), 0);
  // 37 Hz at 44.1 kHz: each sample keeps 0.99476 of the last, 0.591 after 100 samples.
  EXPECT_NEAR(static_cast<double>(samples[150]) / samples[50], 0.5911, 0.002);
  EXPECT_EQ(samples.back(), 0);
}

TEST_F(ApuMixerTest, SamplesLastUntilTheNextFramesFirstRun) {
  // This is a reference, not a copy, so a caller has to use or copy the samples before the next
  // write or run empties the buffer.
  std::vector<int16_t>& samples = apu_end_frame(apu);
  EXPECT_EQ(&samples, &apu.samples);
  EXPECT_EQ(samples.size(), 733u);
  EXPECT_EQ(apu.cycle, 0);
  EXPECT_EQ(apu.write_cycle, 0);
  // The end of a frame merely marks the samples for clearing; the first run of the next frame,
  // here caused by a register write, does it.
  EXPECT_EQ(apu.clear_samples, 1);

  apu_write(apu, 0x4011, 5);
  EXPECT_TRUE(apu.samples.empty());
  EXPECT_EQ(apu.clear_samples, 0);
}

TEST_F(ApuMixerTest, FramesAlternate29780And29781Cycles) {
  apu_end_frame(apu);
  EXPECT_EQ(apu.sequencer_cycle, 29780);
  EXPECT_EQ(apu.frame_parity, 1);
  apu_end_frame(apu);
  // That is 29732. The first frame stays short of the sequence's 29829 cycles, so the restart
  // falls in the second, and the count carries on across frames instead of starting at 0.
  EXPECT_EQ(apu.sequencer_cycle, 29780 + 29781 - 29829);  // the sequence restarted once
  EXPECT_EQ(apu.frame_parity, 0);
}

TEST_F(ApuMixerTest, ResetClearsTheFiltersWithoutAStep) {
  // The enable comes first because a write to 0x4003 loads the length counter only while the
  // channel is enabled; otherwise pulse 1 would stay silent.
  apu_write(apu, 0x4015, 0x0F);
  apu_write(apu, 0x4000, 0xBF);
  apu_write(apu, 0x4002, 0x40);
  apu_write(apu, 0x4003, 0x08);
  apu_write(apu, 0x4011, 0x60);
  run_frames(3);
  // Without a filter in motion before the reset, the zero checks after it would prove nothing.
  ASSERT_NE(apu.hp_out, 0.0);

  apu_reset(apu);
  EXPECT_EQ(apu.box_sum, 0.0);
  EXPECT_EQ(apu.box_cycles, 0.0);
  EXPECT_EQ(apu.level, tnd_mix_table[45]);
  // The previous input is set to the resting level, not to 0. From 0, the first average would
  // enter the high-pass as a step of about 0.255 and be heard as a click.
  EXPECT_EQ(apu.hp_in, tnd_mix_table[45]);
  EXPECT_EQ(apu.hp_out, 0.0);
  EXPECT_EQ(apu.lp1, 0.0);
  EXPECT_EQ(apu.lp2, 0.0);

  const std::vector<int16_t> samples = run_frames(2);
  EXPECT_EQ(std::count(samples.begin(), samples.end(), 0), static_cast<long>(samples.size()));
}

// --- Mixing runs of levels against summing one cycle at a time. ---

void reference_mix(Apu& apu, const std::vector<double>& levels) {
  for (const double level : levels) reference_mix_cycle(apu, level);
}

struct MixCase {
  const char* name;
  double box_cycles;  // where the first window starts counting
  int longest_run;    // runs of one level last 1 to this many cycles
  int longest_call;   // the levels reach the mixer in calls of 0 to this many cycles
};

class MixLevels : public testing::TestWithParam<MixCase> {};

// Two copies of one APU get the same levels, one cycle by cycle and the other in random pieces
// through mix_levels and mix_cycles. Both must end in exactly the same state, with no tolerance
// for rounding.
TEST_P(MixLevels, EqualsSummingCycleByCycle) {
  // The fixed seed makes failures repeatable. The same generator later picks the call lengths, so
  // an extra draw anywhere changes everything after it.
  std::mt19937 random(777);
  std::vector<double> levels;
  while (levels.size() < 200000) {
    const double level = tnd_mix_table[random() % tnd_mix_table.size()] +
                         pulse_mix_table[random() % pulse_mix_table.size()];
    levels.insert(levels.end(), 1 + random() % GetParam().longest_run, level);
  }
  Apu fast{};
  apu_reset(fast);
  fast.box_cycles = GetParam().box_cycles;
  // Keeps the open window consistent, as if its cycles so far had averaged 0.25: a start at 17.5
  // cycles has a sum of 4.375.
  fast.box_sum = 0.25 * GetParam().box_cycles;
  // Copied after the window is set up, so both start from the same partial window.
  Apu reference = fast;

  reference_mix(reference, levels);
  for (size_t done = 0; done < levels.size();) {
    // A length of 0 is allowed, so an empty span must leave the mixer's state alone.
    size_t call = std::min<size_t>(levels.size() - done, random() % (GetParam().longest_call + 1));
    // Half the calls stop where their first level does, and of those that hold one level, half
    // go in as a held level.
    if (random() % 2 == 0) {
      const auto run_end = std::find_if(levels.begin() + done, levels.begin() + done + call,
                                        [&](double level) { return level != levels[done]; });
      call = run_end - (levels.begin() + done);
    }
    const std::span<const double> span(levels.data() + done, call);
    // The check for call > 0 has to come first, since an empty span has no span[0] to read.
    if (call > 0 && random() % 2 == 0 && std::count(span.begin(), span.end(), span[0]) == static_cast<long>(call)) {
      mix_cycles(fast, span[0], static_cast<int32_t>(call));
    } else {
      mix_levels(fast, span);
    }
    done += call;
  }
  ASSERT_EQ(fast.samples.size(), reference.samples.size());
  EXPECT_EQ(fast.samples, reference.samples);
  // Compares the whole state, so a difference in the filters or the open window shows even when it
  // has not reached a sample yet.
  EXPECT_TRUE(fast == reference);
}

INSTANTIATE_TEST_SUITE_P(
    Apu, MixLevels,
    testing::Values(MixCase{"every_cycle_its_own_level_in_short_calls", 0.0, 1, 20},
                    MixCase{"runs_of_a_few_cycles", 0.0, 12, 300},
                    MixCase{"runs_longer_than_windows_in_calls_of_many_pieces", 0.0, 400, 20000},
                    MixCase{"levels_held_over_hundreds_of_windows", 0.0, 30000, 40000},
                    MixCase{"a_window_half_counted_at_the_start", 17.5, 60, 5000},
                    // A count off the window's grid can't be counted in whole units: the mixer
                    // goes cycle by cycle, with the same result.
                    MixCase{"a_count_off_the_windows_grid", 0.1, 60, 5000}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Filtering, scaling and clamping one sample. ---

// What one window average turns into from rest: the high-pass, both low-pass stages, the scale.
constexpr double kGainFromRest = 0.9947560373882359 * 0.666072498586184 * 0.666072498586184 *
                                 40631.08;

struct SampleCase {
  const char* name;
  double scaled;  // the scaled level the average is chosen to produce
  int16_t sample;
};

class PushSample : public testing::TestWithParam<SampleCase> {};

TEST_P(PushSample, ScalesClampsAndTruncates) {
  Apu apu{};
  // The APU is deliberately not reset, so the filters start at 0 and the average passes as one
  // full step. The gain is then about 17932: a scaled value of 32766.5 takes an average near 1.83,
  // beyond what the tables can produce.
  push_sample(apu, GetParam().scaled / kGainFromRest);
  ASSERT_EQ(apu.samples.size(), 1u);
  EXPECT_EQ(apu.samples[0], GetParam().sample);
}

// The clamp must come before the conversion to 16 bits: 35000 would otherwise wrap to -30536,
// turning a loud peak into its opposite.
INSTANTIATE_TEST_SUITE_P(
    Apu, PushSample,
    testing::Values(SampleCase{"zero", 0.0, 0},
                    SampleCase{"truncates_positive_toward_zero", 2.9, 2},
                    SampleCase{"truncates_negative_toward_zero", -2.9, -2},
                    SampleCase{"just_below_full_scale", 32766.5, 32766},
                    SampleCase{"just_above_full_scale_clamps", 32767.9, 32767},
                    SampleCase{"above_full_scale_clamps_not_wraps", 35000.0, 32767},
                    SampleCase{"far_above_clamps", 1.0e6, 32767},
                    SampleCase{"just_past_negative_full_scale_clamps", -32768.9, -32768},
                    SampleCase{"below_negative_full_scale_clamps", -35000.0, -32768},
                    SampleCase{"far_below_clamps", -1.0e6, -32768}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PushSampleFilters, HighPassFollowsTheDifferenceOfInputs) {
  Apu apu{};
  push_sample(apu, 0.5);
  EXPECT_EQ(apu.hp_in, 0.5);
  EXPECT_DOUBLE_EQ(apu.hp_out, 0.9947560373882359 * 0.5);
  const double first_lp2 = apu.lp2;
  push_sample(apu, 0.5);
  // The input has not changed, so the difference is 0 and the output just decays by the factor
  // again, from 0.49738 to 0.49477.
  EXPECT_DOUBLE_EQ(apu.hp_out, 0.9947560373882359 * 0.9947560373882359 * 0.5);
  EXPECT_GT(apu.lp2, first_lp2);  // the low-pass still rising toward the high-pass output
  EXPECT_EQ(apu.samples.size(), 2u);
}

}  // namespace
