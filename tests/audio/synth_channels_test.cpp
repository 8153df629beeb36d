/*
 * Drives the synth through its MIDI-style channel calls and reads back the channel and voice
 * fields they change. Small fonts with chosen bank and program numbers are loaded at 32000 samples
 * a second, then programs, controllers, the wheel and notes are sent in order. Channel settings
 * are checked both on voices already sounding and on notes started later. A channel exists once a
 * setting call has reached it or a higher one, so most tests set something before their first
 * note.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "audio/soundfont_synth.h"
#include "sf2_fixture.h"

namespace {

using sf2::Font;
using sf2::SynthPtr;

// Presets named by (bank, program); each one instrument zone on a looping DC sample.
Font font_with(const std::vector<std::pair<uint16_t, uint16_t>>& presets) {
  // Every sample has the same value and the loop covers all of them, so a voice goes on sounding
  // until it is released and can't simply run out of data.
  Font font = sf2::single_zone_font(std::vector<int16_t>(64, 16384), {}, {{sf2::kSampleModes, 1}},
                                    {"DC", 0, 64, 0, 64, 32000, 60, 0});
  // Copied before the list is cleared; the copies keep its zones and so share its one instrument.
  const sf2::Preset first = font.presets[0];
  font.presets.clear();
  for (const auto& [bank, program] : presets) {
    sf2::Preset preset = first;
    preset.bank = bank;
    preset.program = program;
    font.presets.push_back(preset);
  }
  return font;
}

SynthPtr synth_of(const Font& font) {
  std::string error;
  // The output rate matters to the tests below: at 32000 a 10 ms release is 320 samples.
  SynthPtr synth = sf2::load_font(font, error, 32000);
  EXPECT_NE(synth, nullptr) << error;
  return synth;
}

// Every row uses channel 9, even the melodic ones: drums are chosen by the flag, not by the
// channel number.
TEST(SynthChannels, ProgramLookupAndItsFallbacks) {
  struct Row {
    const char* name;
    std::vector<std::pair<uint16_t, uint16_t>> presets;  // sorted into (bank, program) order by the loader
    int program;
    bool drums;
    bool found;
    int index;  // preset index chosen (or kept)
  };
  const Row rows[] = {
      {"melodic program", {{0, 0}, {0, 80}}, 80, false, true, 1},
      {"no preset (0, 80): the channel keeps preset 0", {{0, 0}, {0, 33}}, 80, false, false, 0},
      {"drums pick (128, 0)", {{0, 0}, {128, 0}}, 0, true, true, 1},
      {"drums program 25 falls back to (128, 0)", {{0, 0}, {128, 0}}, 25, true, true, 1},
      {"drums without bank 128 fall back to (0, 0)", {{0, 0}, {0, 5}}, 0, true, true, 0},
  };
  for (const Row& row : rows) {
    SynthPtr synth = synth_of(font_with(row.presets));
    // The result tells whether a preset was found, fallbacks included. On a miss the channel keeps
    // what it had, here preset 0.
    EXPECT_EQ(synth_channel_set_preset_number(synth.get(), 9, row.program, row.drums), row.found) << row.name;
    EXPECT_EQ(synth->channels[9].preset_index, row.index) << row.name;
  }
  // Bank select MSB 1 then LSB 0 make bank 128 for the lookup.
  SynthPtr synth = synth_of(font_with({{0, 3}, {128, 3}}));
  // The two controllers are the halves of one number: 1 × 128 + 0 = 128. The lookup below passes
  // false for drums, so the bank can come only from the channel.
  synth_channel_control(synth.get(), 0, 0, 1);
  synth_channel_control(synth.get(), 0, 32, 0);
  EXPECT_EQ(synth->channels[0].bank, 128);
  EXPECT_TRUE(synth_channel_set_preset_number(synth.get(), 0, 3, false));
  EXPECT_EQ(synth->channels[0].preset_index, 1);
}

struct ControlRow {
  const char* name;
  std::vector<std::pair<int, int>> controls;  // (controller, value) in order
  // Volume and expression together, in dB; their separate values add up, as -17.66 twice gives
  // -35.32.
  float gain_db;
  float pitch_range;
  float tuning;
};

// Gain is 60 × log10 of the value over 16383. Setting the high part to 64 leaves the low part at
// 127: 64 × 128 + 127 = 8319, or -17.66 dB. A 0 leaves 127, which would be about -126.6 dB and is
// held at -100. Data entry 2 and 50 is 2 semitones and 50 cents. Coarse tuning counts from 64, so
// 66 is +2; fine tuning 96 × 128 = 12288 lies half of 8192 above the middle, +0.5.
TEST(SynthChannels, ControllerSequences) {
  const ControlRow rows[] = {
      {"expression 127 without its LSB", {{11, 127}}, 0.0f, 2.0f, 0.0f},
      {"expression 64 is 8319 of 16383", {{11, 64}}, -17.66f, 2.0f, 0.0f},
      {"expression 0 leaves 127: silence", {{11, 0}}, -100.0f, 2.0f, 0.0f},
      {"volume and expression multiply", {{7, 64}, {11, 64}}, -35.32f, 2.0f, 0.0f},
      {"RPN 0 with data entry 12, 0", {{101, 0}, {100, 0}, {6, 12}, {38, 0}}, 0.0f, 12.0f, 0.0f},
      {"data entry 2 with LSB 50 is 2.5", {{101, 0}, {100, 0}, {6, 2}, {38, 50}}, 0.0f, 2.5f, 0.0f},
      {"coarse tuning", {{101, 0}, {100, 2}, {6, 66}}, 0.0f, 2.0f, 2.0f},
      {"fine tuning keeps the coarse part", {{101, 0}, {100, 2}, {6, 66}, {100, 1}, {6, 96}, {38, 0}},
       0.0f, 2.0f, 2.5f},
      {"an NRPN deselects the parameter", {{101, 0}, {100, 0}, {99, 1}, {6, 12}}, 0.0f, 2.0f, 0.0f},
      {"reset controllers", {{11, 0}, {101, 0}, {100, 0}, {6, 7}, {121, 0}}, 0.0f, 2.0f, 0.0f},
  };
  for (const ControlRow& row : rows) {
    // A new synth for each row, since a selected parameter or a changed range would carry over.
    SynthPtr synth = synth_of(font_with({{0, 0}}));
    for (const auto& [controller, value] : row.controls) {
      EXPECT_TRUE(synth_channel_control(synth.get(), 0, controller, value)) << row.name;
    }
    const SynthChannel& channel = synth->channels[0];
    EXPECT_NEAR(channel.gain_db, row.gain_db, 0.01) << row.name;
    EXPECT_FLOAT_EQ(channel.pitch_range, row.pitch_range) << row.name;
    EXPECT_FLOAT_EQ(channel.tuning, row.tuning) << row.name;
  }
}

TEST(SynthChannels, GainAndPitchReachSoundingVoices) {
  SynthPtr synth = synth_of(font_with({{0, 0}}));
  synth_channel_set_preset_number(synth.get(), 0, 0, false);
  ASSERT_TRUE(synth_channel_note_on(synth.get(), 0, 60, 127));
  // Not used after the second note on, which adds a voice and could move the list.
  SynthVoice& voice = synth->voices[0];
  EXPECT_EQ(voice.channel, 0);
  // Key 60 at 100 cents a key, with the wheel at rest.
  EXPECT_DOUBLE_EQ(voice.pitch_cents, 6000);
  synth_channel_control(synth.get(), 0, 11, 64);
  EXPECT_NEAR(voice.note_gain_db, -17.66, 0.01);
  synth_channel_set_pitch_wheel(synth.get(), 0, 16383);
  EXPECT_DOUBLE_EQ(voice.pitch_cents, 6200) << "the top of a 2-semitone wheel";
  synth_channel_control(synth.get(), 0, 121, 0);
  EXPECT_NEAR(voice.note_gain_db, 0, 1e-4);
  EXPECT_DOUBLE_EQ(voice.pitch_cents, 6200) << "resetting controllers leaves the wheel bent";
  synth_channel_control(synth.get(), 0, 10, 0);
  EXPECT_EQ(voice.pan_left, 1.0f);
  EXPECT_EQ(voice.pan_right, 0.0f);

  // A note started while the wheel is bent starts bent, at the channel's gain.
  synth_channel_control(synth.get(), 0, 7, 64);
  synth_channel_note_on(synth.get(), 0, 62, 127);
  // 62 × 100 plus the 200 cents of the bent wheel.
  EXPECT_DOUBLE_EQ(synth->voices[1].pitch_cents, 6400);
  EXPECT_NEAR(synth->voices[1].note_gain_db, -17.66, 0.01);
}

// With the pedal down, a note off marks the voice as held and leaves its envelope in segment 5,
// sustain. Lifting the pedal sends the held voices to segment 6, release.
TEST(SynthChannels, SustainPedalHoldsNotes) {
  SynthPtr synth = synth_of(font_with({{0, 0}}));
  synth_channel_set_preset_number(synth.get(), 0, 0, false);
  synth_channel_control(synth.get(), 0, 64, 127);
  synth_channel_note_on(synth.get(), 0, 60, 127);
  synth_channel_note_off(synth.get(), 0, 60);
  EXPECT_TRUE(synth->voices[0].held);
  EXPECT_EQ(synth->voices[0].ampenv.segment, 5) << "held by the pedal";
  synth_channel_note_on(synth.get(), 0, 60, 100);
  // Two voices now have key 60 on this channel. The one already held must be passed over, or the
  // second would get no note off and sound on after the pedal is lifted.
  synth_channel_note_off(synth.get(), 0, 60);
  EXPECT_TRUE(synth->voices[1].held) << "the second note off takes the second note, not the held one";
  synth_channel_control(synth.get(), 0, 64, 0);
  EXPECT_EQ(synth->voices[0].ampenv.segment, 6);
  EXPECT_EQ(synth->voices[1].ampenv.segment, 6) << "releasing the pedal ends both";
}

TEST(SynthChannels, NotesOffAndSoundOff) {
  SynthPtr synth = synth_of(font_with({{0, 0}}));
  // Setting channel 1 brings channel 0 into being too, which is why the note on channel 0 plays.
  synth_channel_set_preset_number(synth.get(), 1, 0, false);
  synth_channel_note_on(synth.get(), 0, 60, 127);
  synth_channel_note_on(synth.get(), 1, 61, 127);
  synth_channel_control(synth.get(), 1, 123, 0);
  EXPECT_EQ(synth->voices[0].ampenv.segment, 5) << "another channel";
  EXPECT_EQ(synth->voices[1].ampenv.segment, 6);
  synth_channel_control(synth.get(), 0, 120, 0);
  // 0.010 s × 32000 samples a second.
  EXPECT_EQ(synth->voices[0].ampenv.samples_left, 320) << "all sound off: a 10 ms release";
}

TEST(SynthChannels, ChannelsComeIntoBeingOnlyThroughControls) {
  SynthPtr synth = synth_of(font_with({{0, 0}}));
  EXPECT_FALSE(synth_channel_note_on(synth.get(), 3, 60, 127)) << "no channel table yet";
  // Makes channels 0 to 2, so channel 3 is still one too high.
  synth_channel_set_pitch_range(synth.get(), 2, 2.0f);
  EXPECT_FALSE(synth_channel_note_on(synth.get(), 3, 60, 127)) << "above the highest channel";
  EXPECT_EQ(synth_active_voice_count(synth.get()), 0);
  EXPECT_TRUE(synth_channel_control(synth.get(), 3, 11, 100));
  EXPECT_EQ(synth->channels.size(), 4u);
  EXPECT_TRUE(synth_channel_note_on(synth.get(), 3, 60, 127));
  EXPECT_EQ(synth_active_voice_count(synth.get()), 1);
}

TEST(SynthChannels, EveryVelocityReachesTheVoiceUnchanged) {
  SynthPtr synth = synth_of(font_with({{0, 0}}));
  synth_channel_set_preset_number(synth.get(), 0, 0, false);
  // With a pool of one, each note lands in voice 0. The voice exists from here on, as the loop
  // touches it before its first note.
  synth_set_max_voices(synth.get(), 1);
  for (int velocity = 1; velocity <= 127; ++velocity) {
    // Marks the voice as free. Otherwise the pool would be full of a sounding note and the next
    // one would play nothing.
    synth->voices[0].preset = -1;
    synth_channel_note_on(synth.get(), 0, 60, velocity);
    ASSERT_EQ(synth->voices[0].ampenv.velocity, velocity);
    // 127 gives 0 dB, 64 about -5.95 dB and 1 about -42.1 dB. Velocity 0 is left out, as its
    // logarithm has no finite value.
    ASSERT_NEAR(synth->voices[0].note_gain_db, 20 * std::log10(velocity / 127.0), 1e-4) << velocity;
  }
}

}  // namespace
