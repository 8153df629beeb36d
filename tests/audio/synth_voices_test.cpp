#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/soundfont_synth.h"
#include "sf2_fixture.h"

namespace {

using sf2::Font;
using sf2::SynthPtr;

// Above 39,904 Hz every voice runs through the low-pass at its highest cutoff (13500 cents,
// 19.9 kHz); at 32,000 Hz it stays off, so the outputs below can be worked out by hand.
constexpr float kRate = 32000.0f;
constexpr int16_t kDc = 16384;
constexpr float kDcLevel = kDc / 32767.0f;

// A looping DC sample: whatever the pitch or the interpolation, the voice's output is its gain.
Font dc_font(sf2::Zone instrument_zone = {}, sf2::Zone preset_zone = {}) {
  instrument_zone.push_back({sf2::kSampleModes, 1});
  return sf2::single_zone_font(std::vector<int16_t>(64, kDc), preset_zone, instrument_zone,
                               {"DC", 0, 64, 0, 64, 44100, 60, 0});
}

// Samples 0, 100, 200, ...: the value read shows the position played.
Font ramp_font(int count, sf2::Zone instrument_zone = {}, sf2::Sample sample = {}) {
  std::vector<int16_t> data(count);
  for (int i = 0; i < count; ++i) data[i] = static_cast<int16_t>(100 * i);
  if (sample.end == 0) sample = {"R", 0, static_cast<uint32_t>(count), 0, 0, 32000, 60, 0};
  return sf2::single_zone_font(data, {}, instrument_zone, sample);
}

SynthPtr synth_of(const Font& font, float rate = kRate) {
  std::string error;
  SynthPtr synth = sf2::load_font(font, error, rate);
  EXPECT_NE(synth, nullptr) << error;
  return synth;
}

std::vector<int16_t> render(SoundFontSynth* synth, int frames) {
  std::vector<int16_t> out(frames, 0);
  synth_render_short(synth, out.data(), frames, false);
  return out;
}

int expected_level(double gain) { return static_cast<int>(static_cast<float>(kDcLevel * gain) * 32767.5f); }

// A note fades in across its first block of 64 frames (see GainMovesInAStraightLineAcrossEachBlock),
// so the tests of what a voice reads look from the second block on.
constexpr int kBlock = 64;

TEST(SynthVoices, DcLevelFollowsVelocityAttenuationAndGain) {
  struct Row {
    const char* name;
    sf2::Zone zone;
    int velocity;
    float gain_db;
    double gain;
  };
  const Row rows[] = {
      {"full velocity, no attenuation", {}, 127, 0, 1.0},
      {"velocity 64 scales the amplitude by 64/127", {}, 64, 0, 64 / 127.0},
      {"velocity 1", {}, 1, 0, 1 / 127.0},
      {"150 units of attenuation are 6 dB", {{sf2::kInitialAttenuation, 150}}, 127, 0, std::pow(10.0, -6 / 20.0)},
      {"the output gain", {}, 127, -11, std::pow(10.0, -11 / 20.0)},
      {"sustain 60 cB", {{sf2::kSustainVolEnv, 60}}, 127, 0, std::pow(10.0, -60 / 200.0)},
  };
  for (const Row& row : rows) {
    SynthPtr synth = synth_of(dc_font(row.zone));
    synth_set_output(synth.get(), SynthOutput::kMono, kRate, row.gain_db);
    ASSERT_TRUE(synth_note_on(synth.get(), 0, 60, row.velocity));
    const std::vector<int16_t> out = render(synth.get(), 300);
    for (int i : {63, 64, 299}) EXPECT_NEAR(out[i], expected_level(row.gain), 1) << row.name << " frame " << i;
  }
}

TEST(SynthVoices, RampShowsPitchInterpolationAndEnd) {
  // An octave up reads every other sample; a fifth up interpolates between them.
  SynthPtr synth = synth_of(ramp_font(300));
  synth_note_on(synth.get(), 0, 72, 127);
  std::vector<int16_t> out = render(synth.get(), kBlock + 8);
  for (int i = kBlock; i < kBlock + 8; ++i) EXPECT_NEAR(out[i], 200 * i, 1) << "octave, frame " << i;

  synth = synth_of(ramp_font(300));
  synth_note_on(synth.get(), 0, 67, 127);
  out = render(synth.get(), kBlock + 8);
  const double ratio = std::exp2(7 / 12.0);
  for (int i = kBlock; i < kBlock + 8; ++i) EXPECT_NEAR(out[i], 100 * i * ratio, 1) << "fifth, frame " << i;

  // The sample rate counts too: a 16,000 Hz sample at its root key moves half a sample a frame.
  synth = synth_of(ramp_font(300, {}, {"R", 0, 300, 0, 0, 16000, 60, 0}));
  synth_note_on(synth.get(), 0, 60, 127);
  out = render(synth.get(), kBlock + 4);
  EXPECT_EQ(std::vector<int16_t>(out.begin() + kBlock, out.end()), (std::vector<int16_t>{3200, 3250, 3300, 3350}));

  // Without a loop the voice ends with its sample and is freed.
  synth = synth_of(ramp_font(100));
  synth_note_on(synth.get(), 0, 60, 127);
  out = render(synth.get(), 2 * kBlock);
  EXPECT_NEAR(out[99], 9900, 1);
  EXPECT_EQ(out[100], 0);
  EXPECT_EQ(synth_active_voice_count(synth.get()), 0);
}

TEST(SynthVoices, LoopsWrapAtTheLoopEnd) {
  // Header loop 2..6 is the loop of samples 2-5 (region loop end 5): 0 1 2 3 4 5 2 3 4 5 2 ...,
  // which is sample 4 again at frame 64.
  SynthPtr synth = synth_of(ramp_font(10, {{sf2::kSampleModes, 1}}, {"R", 0, 10, 2, 6, 32000, 60, 0}));
  synth_note_on(synth.get(), 0, 60, 127);
  std::vector<int16_t> out = render(synth.get(), kBlock + 8);
  EXPECT_EQ(std::vector<int16_t>(out.begin() + kBlock, out.end()),
            (std::vector<int16_t>{400, 500, 200, 300, 400, 500, 200, 300}));

  // A step longer than the loop still lands inside it: 3 octaves up is 8 samples a frame over
  // a loop of 2 at the end of the data.
  synth = synth_of(ramp_font(10, {{sf2::kSampleModes, 1}}, {"R", 0, 10, 8, 10, 32000, 60, 0}));
  synth_note_on(synth.get(), 0, 96, 127);
  out = render(synth.get(), 300);
  for (int i = kBlock; i < 300; ++i) ASSERT_TRUE(out[i] >= 800 && out[i] <= 900) << i << ": " << out[i];
  EXPECT_EQ(synth_active_voice_count(synth.get()), 1);

  // Loop mode 1 with the loop start at or after its end plays straight through.
  synth = synth_of(ramp_font(100, {{sf2::kSampleModes, 1}}, {"R", 0, 100, 60, 30, 32000, 60, 0}));
  synth_note_on(synth.get(), 0, 60, 127);
  out = render(synth.get(), 2 * kBlock);
  EXPECT_EQ(out[99], 9900);
  EXPECT_EQ(out[100], 0);
}

TEST(SynthVoices, AttackRisesAcrossTheBlocks) {
  // 2^(-4800/1200) = 1/16 s: 128 samples at 2048 Hz, over two 64-frame blocks. Each block's
  // gain is the envelope's level at its start, reached at its end: 0 in the first, 0.5 at the
  // end of the second, 1 at the end of the third.
  SynthPtr synth = synth_of(dc_font({sf2::signed_gen(sf2::kAttackVolEnv, -4800)}), 2048);
  synth_note_on(synth.get(), 0, 60, 127);
  const std::vector<int16_t> out = render(synth.get(), 256);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[63], 0);
  EXPECT_NEAR(out[95], expected_level(0.25), 1);
  EXPECT_NEAR(out[127], expected_level(0.5), 1);
  EXPECT_NEAR(out[191], expected_level(1.0), 1);
  EXPECT_NEAR(out[255], expected_level(1.0), 1);
}

TEST(SynthVoices, GainMovesInAStraightLineAcrossEachBlock) {
  // On a DC sample the output is the gain. A note rises from silence to its level over its
  // first block; a change of expression moves it from the old level to the new over the next:
  // a step between two samples, heard as a click, is never more than a 64th of the change.
  SynthPtr synth = synth_of(dc_font());
  synth_channel_set_preset_number(synth.get(), 0, 0, false);
  synth_channel_note_on(synth.get(), 0, 60, 127);
  std::vector<int16_t> out = render(synth.get(), kBlock);
  for (int i = 0; i < kBlock; ++i) EXPECT_NEAR(out[i], expected_level((i + 1) / 64.0), 1) << "note start, frame " << i;
  synth_channel_control(synth.get(), 0, 11, 64);  // expression 8319 of 16383, cubed
  const double quieter = std::pow(8319 / 16383.0, 3);
  out = render(synth.get(), 2 * kBlock);
  for (int i = 0; i < kBlock; ++i) {
    EXPECT_NEAR(out[i], expected_level(1 + (quieter - 1) * (i + 1) / 64.0), 1) << "expression step, frame " << i;
  }
  EXPECT_NEAR(out[2 * kBlock - 1], expected_level(quieter), 1) << "and it holds there";
}

TEST(SynthVoices, DecayStopsAtTheSustainLevel) {
  // A 1 s decay toward 0.5: the curve -9.226 × t reaches ln(0.5012) after 2396 samples.
  SynthPtr synth = synth_of(dc_font({{sf2::kDecayVolEnv, 0}, {sf2::kSustainVolEnv, 60}}));
  synth_note_on(synth.get(), 0, 60, 127);
  std::vector<int16_t> out = render(synth.get(), 4096);
  const double sustain = std::pow(10.0, -0.3);
  // The level at 1280, the start of a block, is the gain at that block's last frame.
  const double at_1280 = std::exp(-9.226 * 1280 / 32000.0);
  EXPECT_NEAR(out[1280 + kBlock - 1], expected_level(at_1280), 2);
  EXPECT_GT(out[2300], expected_level(sustain));
  EXPECT_NEAR(out[2500], expected_level(sustain), 1);
  EXPECT_NEAR(out[4095], expected_level(sustain), 1);

  // A decay of no time goes straight to the sustain level, and nothing divides by zero.
  synth = synth_of(dc_font({sf2::signed_gen(sf2::kDecayVolEnv, -12000), {sf2::kSustainVolEnv, 60}}));
  synth_note_on(synth.get(), 0, 60, 127);
  out = render(synth.get(), kBlock);
  EXPECT_NEAR(out[kBlock - 1], expected_level(sustain), 1);
}

TEST(SynthVoices, ReleaseOfNoTimeStillFadesOverTenMilliseconds) {
  SynthPtr synth = synth_of(dc_font());
  synth_note_on(synth.get(), 0, 60, 127);
  render(synth.get(), 64);
  synth_note_off(synth.get(), 0, 60);
  EXPECT_EQ(synth->voices[0].ampenv.samples_left, 320);
  const std::vector<int16_t> out = render(synth.get(), 512);
  EXPECT_NEAR(out[0], expected_level(1.0), 1) << "the block starts at the level before the release";
  EXPECT_NEAR(out[127], expected_level(std::exp(-9.226 * 64 / 320)), 1);
  EXPECT_EQ(out[511], 0);
  EXPECT_EQ(synth_active_voice_count(synth.get()), 0);

  // At an output rate of 1 Hz the release is still at least one sample long.
  synth = synth_of(dc_font(), 1);
  synth_note_on(synth.get(), 0, 60, 127);
  synth_note_off(synth.get(), 0, 60);
  EXPECT_EQ(synth->voices[0].ampenv.samples_left, 1);
  EXPECT_TRUE(std::isfinite(synth->voices[0].ampenv.slope));
}

TEST(SynthVoices, KeyScaledHoldStaysBounded) {
  // 1200 tc per key over 60 keys would be 72000 tc; it is held to the 5000 tc of the loader.
  SynthPtr synth = synth_of(dc_font({sf2::signed_gen(sf2::kHoldVolEnv, -12000), {sf2::kKeynumToVolEnvHold, 1200}}));
  synth_note_on(synth.get(), 0, 0, 127);
  EXPECT_NEAR(synth->voices[0].ampenv.params.hold, std::exp2(5000 / 1200.0), 1e-3);
  synth_note_on(synth.get(), 0, 127, 127);
  EXPECT_EQ(synth->voices[1].ampenv.params.hold, 0.0f) << "far below -10000 tc is no hold";
}

TEST(SynthVoices, PitchesNoDoubleHoldsAreHeldInsideTheSample) {
  // Coarse tune adds without limit: 2 × 32767 semitones up, and as far down.
  for (int16_t tune : {int16_t{32767}, int16_t{-32768}}) {
    SynthPtr synth = synth_of(ramp_font(100, {sf2::signed_gen(sf2::kCoarseTune, tune), {sf2::kSampleModes, 1}},
                                        {"R", 0, 100, 10, 90, 32000, 60, 0}));
    synth_note_on(synth.get(), 0, 127, 127);
    const std::vector<int16_t> out = render(synth.get(), 1024);
    for (int i = 0; i < 1024; ++i) ASSERT_TRUE(out[i] >= 0 && out[i] <= 9900) << tune << " frame " << i;
  }
}

TEST(SynthVoices, MixingAddsAndClamps) {
  struct Row {
    const char* name;
    int16_t before;
    int expected;
  };
  // A DC voice of gain 0.5 / level: 0.5 of full scale.
  const Row rows[] = {{"clamped at the top", 30000, 32767}, {"added to a negative sample", -100, 16283}};
  for (const Row& row : rows) {
    Font font = sf2::single_zone_font(std::vector<int16_t>(64, 16384), {}, {{sf2::kSampleModes, 1}},
                                      {"DC", 0, 64, 0, 64, 44100, 60, 0});
    SynthPtr synth = synth_of(font);
    synth_set_output(synth.get(), SynthOutput::kMono, kRate, static_cast<float>(gain_to_decibels(0.5 / kDcLevel)));
    synth_note_on(synth.get(), 0, 60, 127);
    render(synth.get(), kBlock);
    std::vector<int16_t> out(4, row.before);
    synth_render_short(synth.get(), out.data(), 4, true);
    EXPECT_NEAR(out[0], row.expected, 1) << row.name;
  }
  SynthPtr quiet = synth_of(dc_font());
  std::vector<int16_t> out = {5, -5, 7};
  synth_render_short(quiet.get(), out.data(), 3, true);
  EXPECT_EQ(out, (std::vector<int16_t>{5, -5, 7})) << "no voices leave a mixed buffer as it was";
  synth_render_short(quiet.get(), out.data(), 3, false);
  EXPECT_EQ(out, (std::vector<int16_t>{0, 0, 0}));
}

TEST(SynthVoices, StereoPanAndLayouts) {
  // Pan -250 (a quarter to the left): factors √0.75 and √0.25.
  Font font = dc_font({sf2::signed_gen(sf2::kPan, -250)});
  SynthPtr synth = synth_of(font);
  synth_set_output(synth.get(), SynthOutput::kStereoInterleaved, kRate, 0);
  synth_note_on(synth.get(), 0, 60, 127);
  // The note fades in over these four frames: the last is at its level.
  std::vector<int16_t> out(8);
  synth_render_short(synth.get(), out.data(), 4, false);
  EXPECT_NEAR(out[6], expected_level(std::sqrt(0.75)), 1);
  EXPECT_NEAR(out[7], expected_level(std::sqrt(0.25)), 1);

  synth = synth_of(font);
  synth_set_output(synth.get(), SynthOutput::kStereoBlocks, kRate, 0);
  synth_note_on(synth.get(), 0, 60, 127);
  std::vector<float> blocks(8);
  synth_render_float(synth.get(), blocks.data(), 4, false);
  EXPECT_NEAR(blocks[3], kDcLevel * std::sqrt(0.75), 1e-5);
  EXPECT_NEAR(blocks[7], kDcLevel * std::sqrt(0.25), 1e-5);
}

TEST(SynthVoices, LowPassPassesDcAndStopsTheHighest) {
  // 2^(6000/1200) × 8.176 = 261.6 Hz: DC comes through at its level, an alternating signal
  // at half the output rate hardly at all.
  SynthPtr synth = synth_of(dc_font({{sf2::kInitialFilterFc, 6000}}));
  synth_note_on(synth.get(), 0, 60, 127);
  std::vector<int16_t> out = render(synth.get(), 4096);
  EXPECT_TRUE(synth->voices[0].filter_on);
  EXPECT_LT(out[0], expected_level(0.01));
  EXPECT_NEAR(out[4095], expected_level(1.0), 3);

  std::vector<int16_t> alternating(64);
  for (int i = 0; i < 64; ++i) alternating[i] = i % 2 ? -kDc : kDc;
  synth = synth_of(sf2::single_zone_font(alternating, {}, {{sf2::kInitialFilterFc, 6000}, {sf2::kSampleModes, 1}},
                                         {"A", 0, 64, 0, 64, 32000, 60, 0}));
  synth_note_on(synth.get(), 0, 60, 127);
  out = render(synth.get(), 2048);
  for (int i = 1024; i < 2048; ++i) ASSERT_LT(std::abs(out[i]), 20) << i;
}

TEST(SynthVoices, StealingTakesTheVoiceFurthestIntoItsRelease) {
  SynthPtr synth = synth_of(dc_font({{sf2::kReleaseVolEnv, 0}}));  // 1 s releases
  ASSERT_TRUE(synth_set_max_voices(synth.get(), 2));
  synth_note_on(synth.get(), 0, 60, 127);
  synth_note_on(synth.get(), 0, 62, 127);
  synth_note_on(synth.get(), 0, 64, 127);
  EXPECT_EQ(synth->voices[0].key, 60);
  EXPECT_EQ(synth->voices[1].key, 62) << "with none releasing, the third note plays no voice";

  synth_note_off(synth.get(), 0, 62);
  render(synth.get(), 128);
  synth_note_off(synth.get(), 0, 60);
  synth_note_on(synth.get(), 0, 64, 127);
  EXPECT_EQ(synth->voices[0].key, 60);
  EXPECT_EQ(synth->voices[1].key, 64) << "62 was further into its release";
}

TEST(SynthVoices, ExclusiveClassCutsOtherNotesButNotItsOwnVoices) {
  // A stereo drum: two regions of one zone pair in exclusive class 1, in two presets.
  Font font;
  font.data = std::vector<int16_t>(64, kDc);
  font.samples = {{"L", 0, 64, 0, 64, 44100, 60, 0}, {"R", 0, 64, 0, 64, 44100, 60, 0}};
  font.instruments = {{"Drum",
                       {{{sf2::kExclusiveClass, 1}, {sf2::kSampleModes, 1}, {sf2::kSampleId, 0}},
                        {{sf2::kExclusiveClass, 1}, {sf2::kSampleModes, 1}, {sf2::kSampleId, 1}}}}};
  font.presets = {{"Kit", 0, 128, {{{sf2::kInstrument, 0}}}}, {"Other", 1, 128, {{{sf2::kInstrument, 0}}}}};
  SynthPtr synth = synth_of(font);
  synth_set_max_voices(synth.get(), 8);
  synth_note_on(synth.get(), 1, 42, 127);
  synth_note_on(synth.get(), 0, 42, 127);
  EXPECT_EQ(synth->voices[2].ampenv.segment, 5);
  EXPECT_EQ(synth->voices[3].ampenv.segment, 5) << "both halves of the drum sound";
  synth_note_on(synth.get(), 0, 44, 127);
  EXPECT_EQ(synth->voices[2].ampenv.segment, 6);
  EXPECT_EQ(synth->voices[3].ampenv.segment, 6) << "the earlier note of the class is cut";
  EXPECT_EQ(synth->voices[2].ampenv.samples_left, 320) << "with a 10 ms release";
  EXPECT_EQ(synth->voices[4].ampenv.segment, 5);
  EXPECT_EQ(synth->voices[5].ampenv.segment, 5);
  EXPECT_EQ(synth->voices[0].ampenv.segment, 5) << "another preset's class is left alone";
}

TEST(SynthVoices, NoteOffEndsTheOldestNoteOfTheKey) {
  SynthPtr synth = synth_of(dc_font());
  synth_note_on(synth.get(), 0, 60, 127);
  synth_note_on(synth.get(), 0, 60, 100);
  synth_note_off(synth.get(), 0, 60);
  EXPECT_EQ(synth->voices[0].ampenv.segment, 6);
  EXPECT_EQ(synth->voices[1].ampenv.segment, 5);
  synth_note_on(synth.get(), 0, 60, 0);  // velocity 0 is a note off
  EXPECT_EQ(synth->voices[1].ampenv.segment, 6);
  EXPECT_TRUE(synth_note_on(synth.get(), 7, 60, 127)) << "a preset that isn't there plays nothing";
  EXPECT_EQ(synth_active_voice_count(synth.get()), 2);
}

}  // namespace
