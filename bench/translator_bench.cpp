// Translated blocks against the plain interpreter on a CPU-bound routine: loads, stores, ALU,
// branches and JSR/RTS, all in RAM.

#include <benchmark/benchmark.h>

#include <vector>

#include "game/translator.h"
#include "machine/machine.h"
#include "machine/power_on.h"
#include "machine/rom_file.h"
#include "reference_cpu.h"

namespace {

// 256 passes of an outer loop over 64 inner iterations of 14 instructions, then JMP $8000.
const std::vector<uint8_t> routine = {
    0xA2, 0x00,        // C000 outer: LDX #0
    0xB5, 0x10,        // C002 inner: LDA $10,X
    0x18,              // C004 CLC
    0x69, 0x03,        // C005 ADC #3
    0x95, 0x10,        // C007 STA $10,X
    0x20, 0x20, 0xC0,  // C009 JSR $C020
    0xE8,              // C00C INX
    0xE0, 0x40,        // C00D CPX #$40
    0xD0, 0xF1,        // C00F BNE inner
    0xC6, 0x00,        // C011 DEC $00
    0xD0, 0xEB,        // C013 BNE outer
    0x4C, 0x00, 0x80,  // C015 JMP $8000
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xA4, 0x11,        // C020 LDY $11
    0xC8,              // C022 INY
    0x8C, 0x00, 0x03,  // C023 STY $0300
    0x29, 0x7F,        // C026 AND #$7F
    0x4D, 0x01, 0x03,  // C028 EOR $0301
    0x60,              // C02B RTS
};
constexpr int64_t kInstructionsPerRun = 256 * (2 + 64 * 14 + 1) + 1;

struct Bench {
  std::vector<uint8_t> image = std::vector<uint8_t>(0x4000, 0xFF);
  MachinePtr machine = machine_new();
  RoutineSpec spec;

  Bench() {
    std::copy(routine.begin(), routine.end(), image.begin());
    spec.image = image;
    spec.window_base = 0xC000;
    spec.bank = 7;
    spec.fixed = true;
    spec.seeds = {0xC000};
    machine->prg_rom.assign(kPrgRomSize, 0xFF);
    std::copy(image.begin(), image.end(), machine->prg_rom.begin() + 0x1C000);
    machine->chr_rom.assign(kChrRomSize, 0);
    machine_power_on(*machine);
  }
};

void BM_TranslatedRoutine(benchmark::State& state) {
  Bench bench;
  std::vector<TranslatedRoutine> routines;
  std::string error;
  if (!translate_program(std::span(&bench.spec, 1), routines, error)) state.SkipWithError(error.c_str());
  for (auto _ : state) {
    bench.machine->ram[0] = 0;
    benchmark::DoNotOptimize(run_routine(routines[0], *bench.machine, 0xC000));
  }
  state.SetItemsProcessed(state.iterations() * kInstructionsPerRun);
}
BENCHMARK(BM_TranslatedRoutine)->Unit(benchmark::kMicrosecond);

void BM_ReferenceInterpreter(benchmark::State& state) {
  Bench bench;
  const ReferenceWindow window{bench.image, 0xC000};
  for (auto _ : state) {
    bench.machine->ram[0] = 0;
    uint16_t pc = 0xC000;
    while (pc != 0x8000) pc = reference_step(*bench.machine, pc, window);
  }
  state.SetItemsProcessed(state.iterations() * kInstructionsPerRun);
}
BENCHMARK(BM_ReferenceInterpreter)->Unit(benchmark::kMicrosecond);

}  // namespace
