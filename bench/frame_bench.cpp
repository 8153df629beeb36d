// Whole frames of the test cartridges (0: the US release's, 1: the prototype's): translated CPU,
// frame hook, rendering and sound, with the music from the sound chip and through a SoundFont.

#include <benchmark/benchmark.h>

#include <string>

#include "audio/midi_music.h"
#include "game/game_program.h"
#include "machine/machine.h"
#include "machine/power_on.h"
#include "machine/rom_file.h"
#include "machine/run_loop.h"

namespace {

constexpr uint64_t kFramesPerRun = 60;
constexpr const char* kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

bool stop_after_a_second(Machine& machine) { return machine.frame_count % kFramesPerRun != 0; }

// A second of the version's cartridge from power-on per iteration; soundfont, when given, plays
// the music.
void run_headless_frames(benchmark::State& state, int32_t version, const char* soundfont) {
  MachinePtr machine = machine_new();
  std::string error;
  const char* cartridge = version == 1 ? ZB_CARTRIDGE_DIR "/prototype.nes" : ZB_CARTRIDGE_DIR "/us.nes";
  if (!load_machine_rom(*machine, cartridge, version, error) || !translate_game(*machine, error) ||
      (soundfont != nullptr && !open_soundfont(machine->midi_music, soundfont, error))) {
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

void BM_HeadlessFrame(benchmark::State& state) {
  run_headless_frames(state, static_cast<int32_t>(state.range(0)), nullptr);
}
BENCHMARK(BM_HeadlessFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_HeadlessFrameWithMidiMusic(benchmark::State& state) { run_headless_frames(state, 0, kFont); }
BENCHMARK(BM_HeadlessFrameWithMidiMusic)->Unit(benchmark::kMillisecond);

}  // namespace
