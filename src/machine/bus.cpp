/*
 * Routes each CPU access to RAM, a register, the language text or ROM by testing address ranges
 * upwards, so a branch relies on earlier ones having taken the lower addresses. Controller reads
 * change state: with the strobe low, each moves the shift register that strobe writes load. An OAM
 * DMA finishes within its write, cycles included.
 */
#include "machine/bus.h"

#include "machine/apu.h"
#include "machine/machine.h"
#include "machine/mmc1.h"
#include "machine/ppu_registers.h"
#include "machine/sprite_tags.h"

namespace {

constexpr uint32_t kOamDmaCycles = 514;
constexpr uint32_t kPrgBankSize = 0x4000;
constexpr uint32_t kFixedBankOffset = 7 * kPrgBankSize;

// Each shift brings in a 1 at the top, so after eight reads with the strobe low the answer stays
// 1.
uint8_t read_controller(Machine& machine) {
  const uint8_t bit = machine.pad1_shift & 1;
  // While the strobe is held the register keeps reloading, so it never moves.
  if (machine.pad1_strobe == 0) machine.pad1_shift = static_cast<uint8_t>(machine.pad1_shift >> 1 | 0x80);
  return bit;
}

void write_controller(Machine& machine, uint8_t value) {
  machine.pad1_strobe = value & 1;
  if (machine.pad1_strobe) machine.pad1_shift = machine.pad1_buttons;
}

void oam_dma(Machine& machine, uint8_t page) {
  // The source is always work RAM: the page number is folded into the 2 KB.
  const int source = (page << 8) & (kRamSize - 1);
  for (int i = 0; i < 256; ++i) {
    // The OAM index wraps: with oam_addr at $FC, byte 4 of the page lands in OAM 0.
    machine.oam[static_cast<uint8_t>(machine.oam_addr + i)] = machine.ram[source + i];
  }
  snapshot_sprites(machine);
  machine.cycle_count += kOamDmaCycles;
}

uint8_t read_prg(const Machine& machine, uint32_t offset) {
  return offset < machine.prg_rom.size() ? machine.prg_rom[offset] : 0;
}

}  // namespace

uint8_t cpu_read(Machine& machine, uint16_t address) {
  if (address < 0x2000) return machine.ram[address & (kRamSize - 1)];
  if (address < 0x4000) return ppu_reg_read(machine, address & 7);
  if (address == 0x4016) return read_controller(machine);
  if (address < 0x6000) return 0;
  if (address < 0x8000) return machine.language_active ? machine.language_text_area[address - 0x6000] : 0;
  // Bank 2 at $8123 gives 2 * $4000 + $0123 = $8123 in the ROM.
  if (address < 0xC000) return read_prg(machine, machine.prg_bank * kPrgBankSize + (address - 0x8000));
  return read_prg(machine, kFixedBankOffset + (address - 0xC000));
}

void cpu_write(Machine& machine, uint16_t address, uint8_t value) {
  if (address < 0x2000) {
    machine.ram[address & (kRamSize - 1)] = value;
  } else if (address < 0x4000) {
    ppu_reg_write(machine, address & 7, value);
  } else if (address == 0x4014) {
    oam_dma(machine, value);
  } else if (address == 0x4016) {
    write_controller(machine, value);
  } else if (address <= 0x4017) {
    // $4014 and $4016 never get here; the earlier branches took them.
    apu_write(machine.apu, address, value);
  } else if (address >= 0x8000) {
    mmc1_write(machine, address, value);
  }
  // $4018-$7FFF: nothing listens; the $6000 window is read-only.
}
