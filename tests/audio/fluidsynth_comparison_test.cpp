// Our synthesizer against FluidSynth, the reference from Debian, on the same short song and the
// same General MIDI SoundFont: per note the pitch must agree within 5 cents and the level within
// 3 dB once each side's output gain is taken out, and a note's start must hold no more of the
// band above 8 kHz than FluidSynth's. Beside it, our render alone: no clicks where notes start
// or their expression steps.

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

// FluidSynth's render of events, written through a MIDI file into folder; empty when it fails.
std::vector<float> render_fluid(const fs::path& folder, const std::string& name, const std::vector<MidiEvent>& events) {
  const std::vector<uint8_t> file = midi_file_bytes(events, static_cast<uint64_t>(total_frames()));
  const fs::path song = folder / (name + ".mid"), wav = folder / (name + ".wav");
  std::ofstream(song, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  const std::string command = "fluidsynth -q -n -i -R 0 -C 0 -g " + std::to_string(kFluidGain) +
                              " -r 44100 -T wav -O s16 -F '" + wav.string() + "' " + kFont + " '" + song.string() +
                              "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "fluidsynth failed (scripts/setup installs it): " << command;
    return {};
  }
  return read_wav_mono(wav);
}

// The first sample of each frame in the renders of both sides.
size_t first_sample_of(int frame) { return static_cast<size_t>(std::llround(frame * kFrameSeconds * kRate)); }

// Where FluidSynth starts each note of the song, which it does on its own clock and blocks, a
// little after the frame: a render of a short note at each start, from silence, shows it as the
// first sample that isn't zero.
std::vector<size_t> fluid_note_starts(const fs::path& folder) {
  std::vector<MidiEvent> events = {{0, 0xC0, 80, 0, 2}};
  for (size_t i = 0; i < std::size(kNotes); ++i) {
    events.push_back({start_frame(i), 0x90, 69, 127, 3});
    events.push_back({start_frame(i) + 2, 0x80, 69, 0, 3});
  }
  const std::vector<float> marks = render_fluid(folder, "starts", events);
  std::vector<size_t> starts;
  for (size_t i = 0; i < std::size(kNotes); ++i) {
    size_t at = first_sample_of(start_frame(i));
    while (at < marks.size() && marks[at] == 0) ++at;
    starts.push_back(at);
  }
  return starts;
}

// How much more of the band above 8 kHz the first 5 ms of a note hold (from 1 ms before its
// start, for the filter's reach) than its steady part, in dB. A click is a burst of every
// frequency at once; against the note's own steady part, because interpolation and filters give
// each synthesizer's notes a level of their own up there all the way through.
double start_high_band_db(const std::vector<float>& high_band, size_t start, size_t steady) {
  constexpr size_t kBefore = 44, kCount = 44 + 221;
  return rms_db(high_band, start - kBefore, kCount) - rms_db(high_band, steady, 16384);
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

  const std::vector<float> fluid = render_fluid(folder, "song", events);
  const std::vector<size_t> fluid_starts = fluid_note_starts(folder);
  const float gain_db = MidiMusic{}.gain_db;
  const std::vector<float> ours = render_ours(events, gain_db);
  fs::remove_all(folder);
  ASSERT_FALSE(fluid.empty());
  ASSERT_FALSE(ours.empty());
  const std::vector<float> our_band = high_passed(ours, 8000, kRate), fluid_band = high_passed(fluid, 8000, kRate);

  for (size_t i = 0; i < std::size(kNotes); ++i) {
    const Measure mine = measure(ours, i), reference = measure(fluid, i);
    const double level = (mine.db - gain_db) - (reference.db - 20 * std::log10(kFluidGain));
    const size_t start = first_sample_of(start_frame(i)), steady = start + static_cast<size_t>(0.2 * kRate);
    const double start_band = start_high_band_db(our_band, start, steady) -
                              start_high_band_db(fluid_band, fluid_starts[i], steady + (fluid_starts[i] - start));
    std::printf("note %zu program %3d key %3d velocity %3d: pitch %+7.2f vs %+7.2f cents (%+5.2f), level %6.1f vs "
                "%6.1f dB after gains (%+5.2f), above 8 kHz at the start %+5.1f dB\n",
                i, kNotes[i].program, kNotes[i].key, kNotes[i].velocity, mine.cents, reference.cents,
                mine.cents - reference.cents, mine.db - gain_db, reference.db, level, start_band);
    EXPECT_NEAR(mine.cents, reference.cents, 5.0) << "note " << i;
    EXPECT_NEAR(level, 0.0, 3.0) << "note " << i;
    // Where our gain jumped at the start of a block, four of these notes had 7 to 23 dB more.
    EXPECT_LE(start_band, 6.0) << "note " << i << " starts with a click";
  }
}

// A click is a step between two samples far larger than the sound's own; a near-sine sound, the
// ocarina two octaves below A4, makes one stand out. The bound is derived from the render: a gain
// that moves in a straight line across each 64-frame block changes from one sample to the next
// by at most a 64th of the level, so no step may be larger than the sound's own largest step D
// plus a 64th of its peak P, both taken from a stretch beside the event where it is louder.
TEST(SynthesizerClicks, NoteStartAndExpressionStepStayWithinTheSoundsOwnSteps) {
  ASSERT_TRUE(fs::exists(kFont)) << "scripts/setup installs timgm6mb-soundfont";
  constexpr uint8_t kOcarina = 79, kKey = 45;
  constexpr int kStepFrame = 21;
  const std::vector<MidiEvent> events = {{0, 0xC0, kOcarina, 0, 2},
                                         {1, 0x90, kKey, 127, 3},
                                         {kStepFrame, 0xB0, 11, 64, 3},
                                         {46, 0x80, kKey, 0, 3}};
  const std::vector<float> ours = render_ours(events, 0);
  ASSERT_FALSE(ours.empty());
  const size_t start = first_sample_of(1), step = first_sample_of(kStepFrame);
  struct Row {
    const char* name;
    size_t event;
    size_t louder;  // 2048 samples from here
  };
  const Row rows[] = {
      {"note start", start, start + 256},               // the note is still rising after its first blocks
      {"expression step", step, step - 64 - 2048},      // expression 64 is 18 dB down: before is louder
  };
  for (const Row& row : rows) {
    const double bound = largest_step(ours, row.louder, 2048) + peak_of(ours, row.louder, 2048) / 64;
    const double largest = largest_step(ours, row.event - 64, 64 + 256);
    std::printf("%s: largest step %.4f, bound %.4f\n", row.name, largest, bound);
    // With the gain held for each block and jumping between them, the expression step was 20
    // times the bound and the start's steps 1.4 times.
    EXPECT_LE(largest, bound) << row.name;
  }
}

}  // namespace
