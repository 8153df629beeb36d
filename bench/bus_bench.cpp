// The cost of the bus calls the translated code makes for I/O, ROM and computed addresses.

#include <benchmark/benchmark.h>

#include "machine/bus.h"
#include "machine/machine.h"
#include "machine/power_on.h"
#include "machine/rom_file.h"

namespace {

MachinePtr make_machine() {
  MachinePtr machine = machine_new();
  machine->prg_rom.assign(kPrgRomSize, 0x42);
  machine->chr_rom.assign(kChrRomSize, 0x24);
  machine_power_on(*machine);
  return machine;
}

// A spread like the game's: mirrored RAM, PPU status polling, ROM tables in both windows.
void BM_BusRead(benchmark::State& state) {
  MachinePtr machine = make_machine();
  static constexpr uint16_t addresses[] = {0x0812, 0x2002, 0x8123, 0xC456, 0x1F00, 0xBFFF, 0xFFFC, 0x0300};
  unsigned sum = 0;
  for (auto _ : state) {
    for (uint16_t address : addresses) sum += cpu_read(*machine, address);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * std::size(addresses));
}
BENCHMARK(BM_BusRead);

// Writes the game makes outside plain RAM: PPU data and scroll, a sound register, mirrored RAM.
void BM_BusWrite(benchmark::State& state) {
  MachinePtr machine = make_machine();
  uint8_t value = 0;
  int64_t writes = 0;
  for (auto _ : state) {
    cpu_write(*machine, 0x2006, 0x20);
    cpu_write(*machine, 0x2006, value);
    cpu_write(*machine, 0x2007, value);
    cpu_write(*machine, 0x2005, value);
    cpu_write(*machine, 0x0A00 | value, value);
    cpu_write(*machine, 0x4002, value);
    ++value;
    writes += 6;
    // The sound chip clocks each write 8 cycles apart within a frame; start a new frame now and
    // then so the writes stay representative instead of piling up at the frame's end.
    if (value == 0) {
      state.PauseTiming();
      apu_end_frame(machine->apu);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(writes);
}
BENCHMARK(BM_BusWrite);

}  // namespace
