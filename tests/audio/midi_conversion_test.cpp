/*
 * Checks the step from per-frame sound channel state to MIDI by comparing exact event lists. A
 * test writes register values into the channel shadows, convert_frame turns them into events and
 * moves the frame counter on, and the same MidiMusic goes into the next frame, so the note, bend
 * and expression last sent decide what follows. The table test passes an empty sample buffer and
 * looks at events alone, while a later test loads a small hand-built font and checks the mixed
 * samples. The last test opens real font files and covers replacement and failure.
 */
#include "audio/midi_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "sf2_fixture.h"

namespace {

// Holds plain ints, so a failed comparison prints numbers and not characters. The event's length
// is left out here and checked separately in the first-frame test.
struct Event {
  int frame;
  int status, data1, data2;
  bool operator==(const Event& other) const {
    return frame == other.frame && status == other.status && data1 == other.data1 && data2 == other.data2;
  }
};

// GoogleTest prints a mismatch through this operator. Only the status is hexadecimal; std::dec has
// to follow it, because the base is sticky and would also change data1 and data2.
std::ostream& operator<<(std::ostream& out, const Event& e) {
  return out << "{" << e.frame << ", 0x" << std::hex << e.status << std::dec << ", " << e.data1 << ", " << e.data2
             << "}";
}

// A recording past its first frame, so the program changes are out of the way.
MidiMusic started_recording() {
  MidiMusic music;
  music.recording = 1;
  music.frame = 1;
  return music;
}

// Splits the period as the two timer registers do: 253 gives low 0xFD and high 0. A false
// retrigger leaves the flag as it is and doesn't clear it, so a frame without a restart depends on
// the conversion having consumed the earlier one.
void set_channel(MidiMusic& music, int index, uint8_t reg0, int period, bool retrigger = false) {
  MidiChannelShadow& shadow = music.channels[index];
  shadow.reg0 = reg0;
  shadow.timer_low = period & 0xFF;
  shadow.timer_high = static_cast<uint8_t>(period >> 8);
  if (retrigger) shadow.retrigger = 1;
}

std::vector<Event> events_of(const MidiMusic& music) {
  std::vector<Event> out;
  for (const MidiEvent& e : music.events) out.push_back({static_cast<int>(e.frame), e.status, e.data1, e.data2});
  return out;
}

// With no samples there is nothing to mix into, so the frame has just two effects: its events and
// the step of the frame counter.
void run_frame(MidiMusic& music) {
  std::vector<int16_t> none;
  convert_frame(music, none, 44100);
}

// One row is a whole recording: the steps run in order on one MidiMusic, and events lists what all
// of them together must have sent.
struct ConversionCase {
  const char* name;
  std::vector<std::function<void(MidiMusic&)>> frames;  // the shadows' values before each frame
  std::vector<Event> events;
};

TEST(MidiConversion, EventListsFromShadowValues) {
  // Bends are 14-bit with the low seven bits first, centred on 8192, with 4096 to a semitone.
  // Pulse period 253 is 1789773 / (16 × 254) = 440.4 Hz, or note 69.016, so the bend is 8192 + 64
  // = 8256, sent as 64, 64. The triangle divides by 32, which is why period 126 gives the same
  // pitch. The expected velocities follow 40 + 5 × volume and the expressions volume × 127 / 15
  // rounded down: volume 4 gives 60 and 33.
  const ConversionCase cases[] = {
      {"pulse period 253: note 69 a little sharp, loudness from the volume",
       {[](MidiMusic& m) { set_channel(m, 0, 0x0F, 253, true); }},
       {{1, 0x90, 69, 115}, {1, 0xE0, 64, 64}, {1, 0xB0, 11, 127}}},
      {"volume 4 on pulse 2", {[](MidiMusic& m) { set_channel(m, 1, 0x04, 253, true); }},
       {{1, 0x91, 69, 60}, {1, 0xE1, 64, 64}, {1, 0xB1, 11, 33}}},
      {"triangle period 126: velocity 100, expression 127",
       {[](MidiMusic& m) { set_channel(m, 2, 0x7F, 126, true); }},
       {{1, 0x92, 69, 100}, {1, 0xE2, 64, 64}, {1, 0xB2, 11, 127}}},
      {"pulse period 8: note 127 bent down to 7540",
       {[](MidiMusic& m) { set_channel(m, 0, 0x08, 8, true); }},
       {{1, 0x90, 127, 80}, {1, 0xE0, 7540 & 127, 7540 >> 7}, {1, 0xB0, 11, 67}}},
      {"triangle period 2: the note and the bend are held at the top",
       {[](MidiMusic& m) { set_channel(m, 2, 0x01, 2, true); }},
       {{1, 0x92, 127, 100}, {1, 0xE2, 127, 127}, {1, 0xB2, 11, 127}}},
      {"pulse period 7 is silence", {[](MidiMusic& m) { set_channel(m, 0, 0x0F, 7, true); }}, {}},
      {"triangle period 1 or reload 0 is silence",
       {[](MidiMusic& m) { set_channel(m, 2, 0x7F, 1, true); }, [](MidiMusic& m) { set_channel(m, 2, 0x80, 126, true); }},
       {}},
      {"a note that goes silent gets its note off",
       {[](MidiMusic& m) { set_channel(m, 0, 0x0F, 253, true); }, [](MidiMusic& m) { set_channel(m, 0, 0x00, 253); }},
       {{1, 0x90, 69, 115}, {1, 0xE0, 64, 64}, {1, 0xB0, 11, 127}, {2, 0x80, 69, 0}}},
      {"a slide within 1.5 semitones only bends; beyond, a new note starts",
       {[](MidiMusic& m) { set_channel(m, 0, 0x0F, 253, true); },
        [](MidiMusic& m) { set_channel(m, 0, 0x0F, 239); },   // 69.997: one semitone up
        [](MidiMusic& m) { set_channel(m, 0, 0x0F, 225); }},  // 71.04: a new note
       {{1, 0x90, 69, 115}, {1, 0xE0, 64, 64}, {1, 0xB0, 11, 127},
        {2, 0xE0, 12276 & 127, 12276 >> 7},
        {3, 0x80, 69, 0}, {3, 0x90, 71, 115}, {3, 0xE0, 8346 & 127, 8346 >> 7}, {3, 0xB0, 11, 127}}},
      {"a restart at the same pitch continues unless three times as loud",
       {[](MidiMusic& m) { set_channel(m, 0, 0x04, 253, true); },
        [](MidiMusic& m) { set_channel(m, 0, 0x0B, 253, true); },   // 11 < 12: continues
        [](MidiMusic& m) { set_channel(m, 0, 0x03, 253); },
        [](MidiMusic& m) { set_channel(m, 0, 0x09, 253, true); }},  // 9 = 3 × 3: a new attack
       {{1, 0x90, 69, 60}, {1, 0xE0, 64, 64}, {1, 0xB0, 11, 33}, {2, 0xB0, 11, 93}, {3, 0xB0, 11, 25},
        {4, 0x80, 69, 0}, {4, 0x90, 69, 85}, {4, 0xE0, 64, 64}, {4, 0xB0, 11, 76}}},
      {"a restart at another rounded pitch always starts anew",
       {[](MidiMusic& m) { set_channel(m, 0, 0x0F, 253, true); }, [](MidiMusic& m) { set_channel(m, 0, 0x02, 239, true); }},
       {{1, 0x90, 69, 115}, {1, 0xE0, 64, 64}, {1, 0xB0, 11, 127},
        {2, 0x80, 69, 0}, {2, 0x90, 70, 50}, {2, 0xE0, 8180 & 127, 8180 >> 7}, {2, 0xB0, 11, 16}}},
      {"noise hits in two frames last one frame each; period picks the drum",
       {[](MidiMusic& m) { set_channel(m, 3, 0x0F, 3, true); }, [](MidiMusic& m) { set_channel(m, 3, 0x08, 12, true); },
        [](MidiMusic&) {}},
       {{1, 0x99, 42, 115}, {2, 0x89, 42, 0}, {2, 0x99, 36, 80}, {3, 0x89, 36, 0}}},
      {"snare, and a restart at volume 0 is no hit",
       {[](MidiMusic& m) { set_channel(m, 3, 0x01, 0x17, true); }, [](MidiMusic& m) { set_channel(m, 3, 0x00, 5, true); }},
       {{1, 0x99, 38, 45}, {2, 0x89, 38, 0}}},
      {"the channels of one frame come in channel order",
       {[](MidiMusic& m) {
         // The shadows are filled from channel 3 down to 0, so the ascending order expected below
         // can only come from the conversion, not from the order of these calls.
         set_channel(m, 3, 0x0F, 9, true);
         set_channel(m, 2, 0x7F, 126, true);
         set_channel(m, 0, 0x0F, 253, true);
       }},
       {{1, 0x90, 69, 115}, {1, 0xE0, 64, 64}, {1, 0xB0, 11, 127}, {1, 0x92, 69, 100}, {1, 0xE2, 64, 64},
        {1, 0xB2, 11, 127}, {1, 0x99, 36, 115}}},
  };
  for (const ConversionCase& row : cases) {
    // Every row needs a fresh recording, as a note left sounding by one row would add a note off
    // to the next.
    MidiMusic music = started_recording();
    for (const auto& frame : row.frames) {
      frame(music);
      run_frame(music);
    }
    EXPECT_EQ(events_of(music), row.events) << row.name;
    // The counter starts at 1 and must advance on silent frames too, or the later events of a
    // recording would move forward in time.
    EXPECT_EQ(music.frame, 1 + row.frames.size()) << row.name;
  }
}

// At frame 0 the programs must precede the notes, so that the first note already has its
// instrument. Channels 0 to 2 get one; the drum channel 9 gets none.
TEST(MidiConversion, FirstRecordedFrameStartsWithTheProgramChanges) {
  MidiMusic music;
  music.recording = 1;
  music.program_pulse1 = 81;
  music.program_pulse2 = 300;  // held to 127 like every program
  set_channel(music, 0, 0x0F, 253, true);
  run_frame(music);
  const std::vector<Event> expected = {{0, 0xC0, 81, 0}, {0, 0xC1, 127, 0}, {0, 0xC2, 33, 0},
                                       {0, 0x90, 69, 115}, {0, 0xE0, 64, 64}, {0, 0xB0, 11, 127}};
  EXPECT_EQ(events_of(music), expected);
  // A program change is a status and one data byte, a note on a status and two; the file writer
  // needs these lengths.
  EXPECT_EQ(music.events[0].length, 2);
  EXPECT_EQ(music.events[3].length, 3);
}

TEST(MidiConversion, AllNotesOffEndsSoundingNotesAndResetsTheShadows) {
  MidiMusic music = started_recording();
  set_channel(music, 1, 0x0F, 253, true);
  set_channel(music, 3, 0x0F, 3, true);
  run_frame(music);
  // Drops the events of the notes' start, leaving the list to the note offs alone. They carry
  // frame 2 because run_frame has moved the counter on from 1.
  music.events.clear();
  all_notes_off(music);
  EXPECT_EQ(events_of(music), (std::vector<Event>{{2, 0x81, 69, 0}, {2, 0x89, 42, 0}}));
  // All shadows must return to these values, also those that had no note: -1 means nothing
  // sounding or sent, 8192 is an unbent pitch.
  for (const MidiChannelShadow& shadow : music.channels) {
    EXPECT_EQ(shadow.note, -1);
    EXPECT_EQ(shadow.bend, 8192);
    EXPECT_EQ(shadow.cc11, -1);
    EXPECT_EQ(shadow.reg0, 0);
  }
  all_notes_off(music);
  EXPECT_EQ(music.events.size(), 2u) << "shadows without a note send nothing";
}

TEST(MidiConversion, TheSynthesizerPlaysWithoutRecording) {
  // A looped sample of one constant value makes the output level independent of pitch and phase,
  // so a single sample can be compared with a computed number.
  sf2::Font font = sf2::single_zone_font(std::vector<int16_t>(64, 16384), {}, {{sf2::kSampleModes, 1}},
                                         {"DC", 0, 64, 0, 64, 44100, 69, 0});
  std::string error;
  sf2::SynthPtr loaded = sf2::load_font(font, error);
  ASSERT_NE(loaded, nullptr) << error;
  MidiMusic music;
  // release() gives up ownership before reset() takes it, so the synth has one owner and is closed
  // once.
  music.synth.reset(loaded.release());
  synth_set_max_voices(music.synth.get(), kMidiVoices);
  setup_midi_channels(music);
  set_channel(music, 0, 0x0F, 253, true);
  // 734 samples are about one frame at 44100 Hz (44100 / 60.1). The value 100 in each shows
  // whether the synth adds to the buffer or overwrites it.
  std::vector<int16_t> samples(734, 100);
  convert_frame(music, samples, 44100);
  EXPECT_TRUE(music.events.empty());
  EXPECT_EQ(synth_active_voice_count(music.synth.get()), 1);
  EXPECT_EQ(music.synth->voices[0].ampenv.velocity, 115);
  // 0.5 at -11 dB and velocity 115 of 127, mixed onto the 100 already there; the filter has
  // settled by the frame's end.
  const double expected = 100 + 16384 / 32767.0 * std::pow(10.0, -11 / 20.0) * 115 / 127.0 * 32767.5;
  EXPECT_NEAR(samples[733], expected, 2);
}

}  // namespace

namespace {

TEST(MidiMusicSoundFont, ASecondFontReplacesTheFirstAndAFailedOneKeepsIt) {
  MidiMusic music;
  std::string error;
  // The font has to be installed at this path. ASSERT stops the test on failure, before the synth
  // is dereferenced below.
  ASSERT_TRUE(open_soundfont(music, "/usr/share/sounds/sf2/TimGM6mb.sf2", error)) << error;
  const SoundFontSynth* first = music.synth.get();
  EXPECT_EQ(first->voices.size(), 64u);
  EXPECT_EQ(first->output_mode, SynthOutput::kMono);
  EXPECT_EQ(first->gain_db, -11.0f);
  // Ten channels reach up to index 9, the drum channel.
  EXPECT_EQ(first->channels.size(), 10u);
  EXPECT_EQ(first->presets[first->channels[0].preset_index].program, 80);
  EXPECT_EQ(first->presets[first->channels[2].preset_index].program, 33);
  EXPECT_FLOAT_EQ(first->channels[1].pitch_range, 2.0f);

  EXPECT_FALSE(open_soundfont(music, ZB_CARTRIDGE_DIR "/us.nes", error));
  EXPECT_EQ(error, "can't load the SoundFont " ZB_CARTRIDGE_DIR "/us.nes: not a SoundFont (no RIFF 'sfbk' header)");
  // The same pointer proves that the failed open neither replaced nor dropped the loaded synth.
  EXPECT_EQ(music.synth.get(), first);

  music.program_pulse1 = -5;  // a hand-edited setting: held to 0
  ASSERT_TRUE(open_soundfont(music, "/usr/share/sounds/sf2/TimGM6mb.sf2", error)) << error;
  // The new pointer isn't compared with first, since a new synth may be given the old one's
  // address.
  EXPECT_NE(music.synth.get(), nullptr);
  EXPECT_EQ(music.synth->presets[music.synth->channels[0].preset_index].program, 0);
}

}  // namespace
