// Translated blocks against the plain interpreter on a CPU-bound routine: loads, stores, ALU,
// branches and JSR/RTS, all in RAM. And the translation at load: each test cartridge's three
// windows, and three windows packed with code, more instruction starts than either game has.

#include <benchmark/benchmark.h>

#include <vector>

#include "game/game_program.h"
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

// Translation as the ROM load does it (0: the US cartridge, 1: the prototype's).
void BM_TranslateGame(benchmark::State& state) {
  MachinePtr machine = machine_new();
  const auto version = static_cast<int32_t>(state.range(0));
  const char* cartridge = version == 1 ? ZB_CARTRIDGE_DIR "/prototype.nes" : ZB_CARTRIDGE_DIR "/us.nes";
  std::string error;
  if (!load_machine_rom(*machine, cartridge, version, error)) state.SkipWithError(error.c_str());
  machine->prg_rom[0] ^= 1;  // no longer the dump: no entry-set line each pass
  for (auto _ : state) {
    if (!translate_game(*machine, error)) state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_TranslateGame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Three 16 KB windows of back-to-back instructions (loads, stores, ALU, branches and JSRs),
// each pattern's start a seed: some 8,700 starts a window, more than twice the games' largest.
void BM_TranslatePackedWindows(benchmark::State& state) {
  const std::vector<uint8_t> pattern = {
      0xB5, 0x10,        // LDA $10,X
      0x99, 0x00, 0x03,  // STA $0300,Y
      0x18,              // CLC
      0x69, 0x03,        // ADC #3
      0xD0, 0x02,        // BNE +2
      0xE8,              // INX
      0xC8,              // INY
      0xB1, 0x12,        // LDA ($12),Y
      0x20, 0x00, 0x00,  // JSR (patched to the window's start)
  };
  std::vector<std::vector<uint8_t>> images;
  std::vector<RoutineSpec> specs;
  for (int bank : {7, 4, 5}) {
    const uint16_t base = bank == 7 ? 0xC000 : 0x8000;
    std::vector<uint8_t> image;
    while (image.size() + pattern.size() + 3 <= 0x4000) {
      image.insert(image.end(), pattern.begin(), pattern.end());
      image[image.size() - 2] = static_cast<uint8_t>(base);
      image[image.size() - 1] = static_cast<uint8_t>(base >> 8);
    }
    image.insert(image.end(), {0x4C, static_cast<uint8_t>(base), static_cast<uint8_t>(base >> 8)});  // JMP
    image.resize(0x4000, 0xFF);
    images.push_back(std::move(image));
  }
  size_t starts = 0;
  for (size_t i = 0; i < 3; ++i) {
    RoutineSpec spec;
    spec.image = images[i];
    spec.bank = i == 0 ? 7 : static_cast<int>(i + 3);
    spec.fixed = i == 0;
    spec.window_base = spec.fixed ? 0xC000 : 0x8000;
    // The closure follows fall-through; the seeds are every pattern's start.
    for (uint16_t at = 0; at + pattern.size() <= 0x4000 - 3; at = static_cast<uint16_t>(at + pattern.size())) {
      spec.seeds.push_back(static_cast<uint16_t>(spec.window_base + at));
    }
    specs.push_back(std::move(spec));
  }
  std::vector<TranslatedRoutine> routines;
  std::string error;
  for (auto _ : state) {
    if (!translate_program(specs, routines, error)) state.SkipWithError(error.c_str());
  }
  for (const TranslatedRoutine& routine : routines) starts += routine.entry_count;
  state.counters["instruction_starts"] = static_cast<double>(starts);
}
BENCHMARK(BM_TranslatePackedWindows)->Unit(benchmark::kMillisecond);

}  // namespace
