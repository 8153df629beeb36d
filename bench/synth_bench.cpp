// The SoundFont synthesizer: one frame's samples with many voices sounding, and whole headless
// frames of the test cartridge with its music played through a SoundFont.

#include <benchmark/benchmark.h>

#include <vector>

#include "audio/midi_music.h"
#include "game/game_program.h"
#include "machine/machine.h"
#include "machine/power_on.h"
#include "machine/rom_file.h"
#include "machine/run_loop.h"

namespace {

constexpr const char* kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int32_t kFrameSamples = 734;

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

constexpr uint64_t kFramesPerRun = 60;

bool stop_after_a_second(Machine& machine) { return machine.frame_count % kFramesPerRun != 0; }

void BM_HeadlessFrameWithMidiMusic(benchmark::State& state) {
  MachinePtr machine = machine_new();
  std::string error;
  if (!load_machine_rom(*machine, ZB_CARTRIDGE_DIR "/us.nes", 0, error) || !translate_game(*machine, error) ||
      !open_soundfont(machine->midi_music, kFont, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  machine->frame_callback = stop_after_a_second;
  for (auto _ : state) {
    machine_power_on(*machine);
    machine->quit = 0;
    run_machine(*machine);
  }
  state.SetItemsProcessed(state.iterations() * kFramesPerRun);
}
BENCHMARK(BM_HeadlessFrameWithMidiMusic)->Unit(benchmark::kMillisecond);

}  // namespace
