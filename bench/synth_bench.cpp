// The SoundFont synthesizer: loading a General MIDI font, and one frame's samples with many
// voices sounding.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "audio/midi_music.h"
#include "platform/platform.h"

namespace {

constexpr const char* kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int32_t kFrameSamples = 734;

// The whole font from memory, so the figure is the loader's and not the disk's: the chunks, the
// samples turned to floats, and every preset's regions built.
void BM_SoundFontLoad(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  if (!read_file(kFont, bytes)) {
    state.SkipWithError("the font can't be read");
    return;
  }
  std::string error;
  for (auto _ : state) {
    SoundFontSynth* synth = synth_load_memory(bytes.data(), bytes.size(), error);
    if (synth == nullptr) {
      state.SkipWithError(error.c_str());
      return;
    }
    synth_close(synth);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_SoundFontLoad)->Unit(benchmark::kMillisecond);

// Notes of the square lead (two voices a note, looping) on channels 0-7, until voices sound.
void BM_SynthFrame(benchmark::State& state) {
  MidiMusic music;
  std::string error;
  if (!open_soundfont(music, kFont, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  SoundFontSynth* synth = music.synth.get();
  const auto voices = static_cast<int32_t>(state.range(0));
  for (int32_t channel = 0; channel < 8; ++channel) synth_channel_set_preset_number(synth, channel, 80, false);
  for (int32_t note = 0; synth_active_voice_count(synth) < voices; ++note) {
    synth_channel_note_on(synth, note % 8, 40 + note, 100);
  }
  std::vector<int16_t> samples(kFrameSamples, 0);
  for (auto _ : state) {
    synth_render_short(synth, samples.data(), kFrameSamples, true);
    benchmark::DoNotOptimize(samples.data());
  }
  if (synth_active_voice_count(synth) != voices) state.SkipWithError("voices ended during the run");
  state.counters["voices"] = voices;
  state.SetItemsProcessed(state.iterations() * kFrameSamples);
}
BENCHMARK(BM_SynthFrame)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
