// The frame renderer on a busy screen: every tile different, every pattern pixel set at random,
// all 64 sprites on the picture, a sprite-0 split; at the console's width and in widescreen.

#include <benchmark/benchmark.h>

#include "machine/frame_renderer.h"
#include "machine/machine.h"
#include "machine/power_on.h"
#include "machine/rom_file.h"

namespace {

// Xorshift keeps its whole state in seed. A state of zero would stay zero for good, so the seed
// has to be nonzero; a fixed one makes each run draw the same picture.
uint32_t next_random(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// ROM bytes are drawn before power-on, and the video memory and registers are set after it, so
// nothing the reset writes can replace the test picture.
MachinePtr busy_machine(int32_t margin, bool side_map) {
  MachinePtr machine = machine_new();
  uint32_t seed = 0x1234567u;
  machine->prg_rom.resize(kPrgRomSize);
  for (uint8_t& byte : machine->prg_rom) byte = static_cast<uint8_t>(next_random(seed));
  machine->chr_rom.resize(kChrRomSize);
  for (uint8_t& byte : machine->chr_rom) byte = static_cast<uint8_t>(next_random(seed));
  machine_power_on(*machine);
  set_widescreen_margin(*machine, margin);

  for (uint8_t& byte : machine->nametable_ram) byte = static_cast<uint8_t>(next_random(seed));
  for (uint8_t& byte : machine->palette_ram) byte = static_cast<uint8_t>(next_random(seed) & 0x3F);
  // The last sprite gets y = 8 + 3 * 63 = 197 and x = 4 * 63 = 252, so the coordinates fit a byte
  // and stay on the picture. The mask 0xE3 keeps the flip, priority and palette bits of the
  // attributes.
  for (int sprite = 0; sprite < 64; ++sprite) {
    machine->oam[4 * sprite] = static_cast<uint8_t>(8 + 3 * sprite);
    machine->oam[4 * sprite + 1] = static_cast<uint8_t>(next_random(seed));
    machine->oam[4 * sprite + 2] = static_cast<uint8_t>(next_random(seed) & 0xE3);
    machine->oam[4 * sprite + 3] = static_cast<uint8_t>(4 * sprite);
  }
  machine->mmc1_control = 0x0E;
  machine->mmc1_chr_bank0 = 3;
  machine->mmc1_chr_bank1 = 7;
  machine->ppuctrl = 0x11;
  machine->ppumask = 0x1E;
  machine->scroll_x = 37;
  machine->scroll_y = 5;
  // The game's split: the playfield scrolled, the status bar below line 192.
  machine->split_active = 1;
  // Four bytes packed into one word, 0x05911E10; the 0x1E is the same value as ppumask above.
  machine->split_ppu_state = 0x1E << 8 | 0x91 << 16 | 5u << 24 | 0x10;
  machine->split_chr_banks = {3, 9};
  // Replaces the y of 8 that the loop gave sprite 0, so it has to come after the loop.
  machine->oam[0] = 189;
  if (side_map) {
    MapView& view = machine->map_view;
    view.valid = 1;
    view.scroll_pixels = 1000;
    view.row_limit = 4096;
    view.map_bank = 3;
    view.table_60 = 0x8000;
    view.table_62 = 0x9000;
    view.table_64 = 0xA000;
    view.table_66 = 0xB000;
  }
  return machine;
}

// The machine is built once, outside the timed loop, so an iteration costs one render_frame and an
// item is one frame.
void render_frames(benchmark::State& state, int32_t margin, bool side_map) {
  MachinePtr machine = busy_machine(margin, side_map);
  for (auto _ : state) {
    render_frame(*machine);
    benchmark::DoNotOptimize(machine->frame_buffer.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RenderFrame256(benchmark::State& state) { render_frames(state, 0, false); }
// The margin is added on both sides: 256 + 2 * 86 = 428 pixels.
void BM_RenderFrame428(benchmark::State& state) { render_frames(state, 86, false); }
void BM_RenderFrame428SideMap(benchmark::State& state) { render_frames(state, 86, true); }
BENCHMARK(BM_RenderFrame256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderFrame428)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderFrame428SideMap)->Unit(benchmark::kMicrosecond);

}  // namespace
