// The language build of a whole game, Japanese on the US test cartridge with the prototype's
// font: it runs before every game that needs it, so it must stay far below a frame's worth of
// start-up (50 ms).

#include <benchmark/benchmark.h>

#include <string>

#include "language/language_build.h"
#include "machine/machine.h"
#include "machine/rom_file.h"

namespace {

void BM_BuildLanguage(benchmark::State& state, bool with_report) {
  MachinePtr machine = machine_new();
  std::string error;
  const std::string folder = ZB_CARTRIDGE_DIR;
  if (!load_machine_rom(*machine, folder + "/us.nes", 0, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::vector<uint8_t> prg = machine->prg_rom;
  for (auto _ : state) {
    machine->prg_rom = prg;
    std::string report;
    if (!build_language(*machine, kLanguageJapanese, folder + "/prototype.nes", error, with_report ? &report : nullptr)) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(report.data());
  }
}
BENCHMARK_CAPTURE(BM_BuildLanguage, japanese, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildLanguage, japanese_with_report, true)->Unit(benchmark::kMillisecond);

}  // namespace
