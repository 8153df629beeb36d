// Whole frames of the US test cartridge: translated CPU, frame hook, rendering and sound.

#include <benchmark/benchmark.h>

#include "game/game_program.h"
#include "machine/machine.h"
#include "machine/power_on.h"
#include "machine/rom_file.h"
#include "machine/run_loop.h"

namespace {

constexpr uint64_t kFramesPerRun = 60;

bool stop_after_a_second(Machine& machine) { return machine.frame_count % kFramesPerRun != 0; }

void BM_HeadlessFrame(benchmark::State& state) {
  MachinePtr machine = machine_new();
  std::string error;
  if (!load_machine_rom(*machine, ZB_CARTRIDGE_DIR "/us.nes", 0, error) || !translate_game(*machine, error)) {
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
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMillisecond);

}  // namespace
