// Our synthesizer against FluidSynth, the reference from Debian, on the same short song and the
// same General MIDI SoundFont: per note the pitch must agree within 5 cents and the level within
// 3 dB once each side's output gain is taken out.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio/midi_conversion.h"
#include "audio/midi_file.h"
#include "audio/midi_music.h"
#include "support/sound_measure.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr double kRate = 44100.0;
constexpr double kFrameSeconds = 16 * 499178e-6 / 480;  // 16 ticks at the file's tempo
constexpr int kNoteFrames = 45;
constexpr int kGapFrames = 15;
constexpr double kFluidGain = 1.0;

struct Note {
  int channel;
  int program;
  int key;
  int velocity;
};

// Sustaining sounds, the two the game's music uses (square lead 80, fingered bass 33) first.
// Velocities stay at 100 or more: below that the two velocity curves part (ours is the
// amplitude v/127, FluidSynth's the SoundFont default of about its square), 3 dB at 90.
const Note kNotes[] = {
    {0, 80, 69, 127}, {0, 80, 57, 127}, {0, 80, 81, 127}, {1, 80, 64, 100}, {2, 33, 45, 127}, {2, 33, 40, 110},
    {3, 19, 60, 127}, {4, 73, 76, 127}, {5, 56, 67, 127}, {6, 40, 62, 127},
};

int start_frame(size_t index) { return 1 + static_cast<int>(index) * (kNoteFrames + kGapFrames); }

std::vector<MidiEvent> song_events() {
  std::vector<MidiEvent> events;
  for (uint8_t channel = 0; channel < 7; ++channel) {
    int program = 0;
    for (const Note& note : kNotes) {
      if (note.channel == channel) program = note.program;
    }
    events.push_back({0, static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(program), 0, 2});
    events.push_back({0, static_cast<uint8_t>(0xB0 | channel), 7, 127, 3});
    events.push_back({0, static_cast<uint8_t>(0xB0 | channel), 11, 127, 3});
  }
  for (size_t i = 0; i < std::size(kNotes); ++i) {
    const Note& n = kNotes[i];
    const auto status = static_cast<uint8_t>(n.channel);
    events.push_back({start_frame(i), static_cast<uint8_t>(0x90 | status), static_cast<uint8_t>(n.key),
                      static_cast<uint8_t>(n.velocity), 3});
    events.push_back({start_frame(i) + kNoteFrames, static_cast<uint8_t>(0x80 | status),
                      static_cast<uint8_t>(n.key), 0, 3});
  }
  return events;
}

int total_frames() { return start_frame(std::size(kNotes)) + 30; }

// The song through our synthesizer, frame by frame as the game plays: the frame's events, then
// the frame's samples, each frame as long in samples as it is in the file.
std::vector<float> render_ours(const std::vector<MidiEvent>& events, float gain_db) {
  MidiMusic music;
  std::string error;
  EXPECT_TRUE(open_soundfont(music, kFont, error)) << error;
  if (!music.synth) return {};
  synth_set_output(music.synth.get(), SynthOutput::kMono, static_cast<float>(kRate), gain_db);
  for (uint8_t channel = 0; channel < 16; ++channel) synth_channel_set_pitch_range(music.synth.get(), channel, 2.0f);
  std::vector<float> out;
  size_t next = 0;
  for (int frame = 0; frame < total_frames(); ++frame) {
    for (; next < events.size() && events[next].frame == frame; ++next) {
      const MidiEvent& e = events[next];
      if ((e.status & 0xF0) == 0xC0) {
        synth_channel_set_preset_number(music.synth.get(), e.status & 0x0F, e.data1, false);
      } else {
        midi_send(music, e.status, e.data1, e.data2, e.length);
      }
    }
    const auto end = static_cast<size_t>(std::llround((frame + 1) * kFrameSeconds * kRate));
    std::vector<float> block(end - out.size());
    synth_render_float(music.synth.get(), block.data(), static_cast<int32_t>(block.size()), false);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

struct Measure {
  double cents;  // pitch of the strongest partial near the fundamental, in cents from 440 Hz
  double db;     // RMS level
};

// A stretch from 0.2 s into the note, searched within a semitone of the note's fundamental.
Measure measure(const std::vector<float>& signal, size_t index) {
  const size_t window = 16384;
  const auto first = static_cast<size_t>((start_frame(index) * kFrameSeconds + 0.2) * kRate);
  return {peak_cents(signal, first, window, kRate, (kNotes[index].key - 69) * 100.0), rms_db(signal, first, window)};
}

TEST(FluidSynthComparison, PitchAndLevelAgreePerNote) {
#ifdef _WIN32
  GTEST_SKIP() << "the reference is rendered by the system's fluidsynth, a Linux program";
#endif
  ASSERT_TRUE(fs::exists(kFont)) << "scripts/setup installs timgm6mb-soundfont";
  const fs::path folder = fs::temp_directory_path() / ("zorblax_fluid_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::vector<MidiEvent> events = song_events();
  const std::vector<uint8_t> file = midi_file_bytes(events, static_cast<uint64_t>(total_frames()));
  std::ofstream(folder / "song.mid", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());

  const std::string command = "fluidsynth -q -n -i -R 0 -C 0 -g " + std::to_string(kFluidGain) +
                              " -r 44100 -T wav -O s16 -F '" + (folder / "fluid.wav").string() + "' " + kFont +
                              " '" + (folder / "song.mid").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "fluidsynth failed (scripts/setup installs it): " << command;
  const std::vector<float> fluid = read_wav_mono(folder / "fluid.wav");
  const float gain_db = MidiMusic{}.gain_db;
  const std::vector<float> ours = render_ours(events, gain_db);
  fs::remove_all(folder);
  ASSERT_FALSE(fluid.empty());
  ASSERT_FALSE(ours.empty());

  for (size_t i = 0; i < std::size(kNotes); ++i) {
    const Measure mine = measure(ours, i), reference = measure(fluid, i);
    const double level = (mine.db - gain_db) - (reference.db - 20 * std::log10(kFluidGain));
    std::printf("note %zu program %3d key %3d velocity %3d: pitch %+7.2f vs %+7.2f cents (%+5.2f), level %6.1f vs "
                "%6.1f dB after gains (%+5.2f)\n",
                i, kNotes[i].program, kNotes[i].key, kNotes[i].velocity, mine.cents, reference.cents,
                mine.cents - reference.cents, mine.db - gain_db, reference.db, level);
    EXPECT_NEAR(mine.cents, reference.cents, 5.0) << "note " << i;
    EXPECT_NEAR(level, 0.0, 3.0) << "note " << i;
  }
}

}  // namespace
