/*
 * Carries out the CPU's reads and writes of the eight PPU registers against the state in Machine.
 * Register 6 sets vram_addr in two writes, and register 7 then moves data through ppu_bus_read or
 * ppu_bus_write and steps the address. Those two pick CHR, nametable or palette memory by address,
 * using nametable_index and palette_index to fold mirrored addresses. Registers 5 and 6 share
 * write_toggle, which a status read clears.
 */
#include "machine/ppu_registers.h"

#include "machine/machine.h"

namespace {

constexpr int kChrBankSize = 0x1000;

void step_vram_address(Machine& machine) {
  const int increment = (machine.ppuctrl & 0x04) ? 32 : 1;
  // The PPU's address register is 14 bits wide: stepping past $3FFF wraps to $0000.
  machine.vram_addr = static_cast<uint16_t>((machine.vram_addr + increment) & kPpuAddressMask);
}

}  // namespace

// For $2405 vertical mirroring gives 0x405 and horizontal gives 0x005; for $2805 it is the other
// way round.
int nametable_index(const Machine& machine, uint16_t address) {
  switch (machine.mmc1_control & 3) {
    case 0: return address & 0x3FF;                                  // one screen, lower
    case 1: return (address & 0x3FF) | 0x400;                        // one screen, upper
    case 2: return address & 0x7FF;                                  // vertical
    default: return ((address >> 1) & 0x400) | (address & 0x3FF);  // horizontal
  }
}

int palette_index(uint16_t address) {
  // $3F14 gives 0x04, the cell of $3F04, while $3F11 keeps its own cell 0x11. Addresses repeat
  // every 32 bytes, so $3F20 gives 0.
  return (address & 0x13) == 0x10 ? address & 0x0F : address & 0x1F;
}

uint8_t ppu_bus_read(const Machine& machine, uint16_t address) {
  address &= kPpuAddressMask;
  if (address < 0x2000) {
    const uint8_t bank = address < 0x1000 ? machine.mmc1_chr_bank0 : machine.mmc1_chr_bank1;
    // Bank 3 and address $1234 give 0x3000 + 0x234 = 0x3234. The size test below covers a CHR ROM
    // that is empty or short.
    const size_t offset = static_cast<size_t>(bank & 0x1F) * kChrBankSize + (address & 0x0FFF);
    return offset < machine.chr_rom.size() ? machine.chr_rom[offset] : 0;
  }
  if (address < 0x3F00) return machine.nametable_ram[nametable_index(machine, address)];
  return machine.palette_ram[palette_index(address)];
}

void ppu_bus_write(Machine& machine, uint16_t address, uint8_t value) {
  address &= kPpuAddressMask;
  if (address < 0x2000) return;  // CHR is ROM on this cartridge
  if (address < 0x3F00) {
    machine.nametable_ram[nametable_index(machine, address)] = value;
  } else {
    machine.palette_ram[palette_index(address)] = value & 0x3F;
  }
}

uint8_t ppu_reg_read(Machine& machine, int reg) {
  switch (reg & 7) {
    case 2: {
      // No real vertical-blank timing: sprite-0 hit always reads set, and vertical blank on
      // every other read, so any wait loop on either bit ends within two reads.
      const uint8_t status = machine.vblank_toggle ? 0xC0 : 0x40;
      machine.vblank_toggle ^= 1;
      // The next write to register 5 or 6 counts as the first of its pair, whatever came before.
      machine.write_toggle = 0;
      return status;
    }
    case 4: return machine.oam[machine.oam_addr];
    case 7: {
      const uint16_t address = machine.vram_addr & kPpuAddressMask;
      uint8_t result;
      if (address < 0x3F00) {
        // A read returns the byte fetched by the previous one: after setting $2000, the first read
        // gives the old buffer and the second the byte at $2000.
        result = machine.ppudata_buffer;
        machine.ppudata_buffer = ppu_bus_read(machine, address);
      } else {
        // Palette reads are not delayed by the buffer.
        result = ppu_bus_read(machine, address);
        machine.ppudata_buffer = result;
      }
      step_vram_address(machine);
      return result;
    }
    default: return 0;  // write-only registers
  }
}

void ppu_reg_write(Machine& machine, int reg, uint8_t value) {
  switch (reg & 7) {
    case 0: machine.ppuctrl = value; break;
    case 1: machine.ppumask = value; break;
    case 3: machine.oam_addr = value; break;
    case 4:
      machine.oam[machine.oam_addr] = value;
      // Writes advance the OAM address and wrap from 255 to 0; reads leave it where it is.
      machine.oam_addr = static_cast<uint8_t>(machine.oam_addr + 1);
      break;
    case 5:
      if (machine.write_toggle == 0) {
        machine.scroll_x = value;
      } else {
        machine.scroll_y = value;
      }
      machine.write_toggle ^= 1;
      break;
    case 6:
      if (machine.write_toggle == 0) {
        // The high byte comes first and loses its top two bits, which keeps the address within 14
        // bits: 0x3F then 0x10 gives $3F10.
        machine.vram_addr = static_cast<uint16_t>((value & 0x3F) << 8 | (machine.vram_addr & 0xFF));
      } else {
        machine.vram_addr = static_cast<uint16_t>((machine.vram_addr & 0xFF00) | value);
      }
      machine.write_toggle ^= 1;
      break;
    case 7:
      ppu_bus_write(machine, machine.vram_addr, value);
      step_vram_address(machine);
      break;
    default: break;  // $2002 is read-only
  }
}
