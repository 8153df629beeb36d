// The Remix build runs before every Remix game: one seed over the test cartridge's tables (the
// round 6 maze spans the whole 12 x 256 map), a new seed each time; and the bound of a maze
// where no try passes, all 5000 of them.

#include <benchmark/benchmark.h>

#include "features/remix_build.h"
#include "features/remix_tables.h"
#include "machine/rom_file.h"

namespace {

std::vector<uint8_t> cartridge_prg() {
  std::vector<uint8_t> prg;
  std::string error;
  load_rom_file(ZB_CARTRIDGE_DIR "/us.nes", 0, &prg, nullptr, error);
  return prg;
}

void BM_RemixBuild(benchmark::State& state) {
  const std::vector<uint8_t> original = cartridge_prg();
  if (original.size() != kPrgSize) {
    state.SkipWithError("no test cartridge");
    return;
  }
  RemixState remix;
  uint32_t seed = 1;
  for (auto _ : state) {
    std::vector<uint8_t> prg = original;
    benchmark::DoNotOptimize(build_remix(prg, 0, seed++ * 0x9E3779B1u, remix));
  }
}
BENCHMARK(BM_RemixBuild)->Unit(benchmark::kMillisecond);

// The maze's room walls opened: every layout reaches the exit without a door, so no try passes.
void BM_RemixBuildWithoutADoorShuffle(benchmark::State& state) {
  std::vector<uint8_t> original = cartridge_prg();
  if (original.size() != kPrgSize) {
    state.SkipWithError("no test cartridge");
    return;
  }
  const RemixRomAddresses& at = remix_addresses(0);
  const PrgReader rom{original};
  const uint32_t k = 2u * rom.byte(kFixedBank, at.room_map_index + 5);
  const uint16_t layout = rom.word(kFixedBank, at.map_layout_ptrs + k);
  const int bank = rom.byte(kFixedBank, at.room_map_banks + 5);
  for (const int column : {32, 64, 96, 128}) original[PrgReader::offset(bank, layout + column)] = 0;
  RemixState remix;
  for (auto _ : state) {
    std::vector<uint8_t> prg = original;
    benchmark::DoNotOptimize(build_remix(prg, 0, 3, remix));
  }
}
BENCHMARK(BM_RemixBuildWithoutADoorShuffle)->Unit(benchmark::kMillisecond);

}  // namespace
