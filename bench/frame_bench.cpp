// Whole frames of the test cartridges (0: the US release's, 1: the prototype's): translated CPU,
// frame hook, rendering and sound.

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
  const auto version = static_cast<int32_t>(state.range(0));
  const char* cartridge = version == 1 ? ZB_CARTRIDGE_DIR "/prototype.nes" : ZB_CARTRIDGE_DIR "/us.nes";
  if (!load_machine_rom(*machine, cartridge, version, error) || !translate_game(*machine, error)) {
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
BENCHMARK(BM_HeadlessFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
