// Whole frames of the US test cartridge: translated CPU, frame hook, rendering and sound, with
// the music from the sound chip and through a SoundFont.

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

// A second of the cartridge from power-on per iteration; soundfont, when given, plays the music.
void run_headless_frames(benchmark::State& state, const char* soundfont) {
  MachinePtr machine = machine_new();
  std::string error;
  if (!load_machine_rom(*machine, ZB_CARTRIDGE_DIR "/us.nes", 0, error) || !translate_game(*machine, error) ||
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

void BM_HeadlessFrame(benchmark::State& state) { run_headless_frames(state, nullptr); }
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMillisecond);

void BM_HeadlessFrameWithMidiMusic(benchmark::State& state) { run_headless_frames(state, kFont); }
BENCHMARK(BM_HeadlessFrameWithMidiMusic)->Unit(benchmark::kMillisecond);

}  // namespace
