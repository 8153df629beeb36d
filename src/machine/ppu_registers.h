#pragma once
// The PPU at the level of its registers and memories. Nothing here draws or counts scanlines:
// the renderer turns the whole state into a picture once per frame.
//
// PPU address space (14 bits):
//   $0000-$0FFF  CHR bank mmc1_chr_bank0 (ROM: writes are ignored)
//   $1000-$1FFF  CHR bank mmc1_chr_bank1
//   $2000-$3EFF  nametables, folded onto 2 KB by the mirroring in mmc1_control bits 0-1
//   $3F00-$3FFF  palette; $3F10/$3F14/$3F18/$3F1C are the cells of $3F00/$3F04/$3F08/$3F0C

#include <cstdint>

struct Machine;

constexpr uint16_t kPpuAddressMask = 0x3FFF;

// Register number 0-7 is the CPU address AND 7.
uint8_t ppu_reg_read(Machine& machine, int reg);
void ppu_reg_write(Machine& machine, int reg, uint8_t value);

uint8_t ppu_bus_read(const Machine& machine, uint16_t address);
void ppu_bus_write(Machine& machine, uint16_t address, uint8_t value);

// Index 0-2047 into nametable_ram for a PPU address in $2000-$3EFF.
int nametable_index(const Machine& machine, uint16_t address);
int palette_index(uint16_t address);
