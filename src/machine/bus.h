#pragma once
// The CPU's view of the console. The translated code keeps plain RAM accesses inline and comes
// here for I/O, ROM and computed addresses. There is no open bus: an address that answers
// nothing reads as 0, and a write that lands nowhere is dropped.
//
//   $0000-$1FFF  2 KB work RAM, mirrored every $800
//   $2000-$3FFF  PPU registers, mirrored every 8 bytes
//   $4014        OAM DMA (write)
//   $4016        controller 1: strobe (write), serial buttons (read)
//   $4000-$4017  sound registers (write); every other read here is 0, $4015 and $4017 too
//   $4018-$5FFF  nothing
//   $6000-$7FFF  the language text area while the language patch is on (read-only), else 0
//   $8000-$BFFF  PRG bank prg_bank;  writes go to the MMC1 serial port
//   $C000-$FFFF  PRG bank 7 (fixed); writes go to the MMC1 serial port

#include <cstdint>

struct Machine;

uint8_t cpu_read(Machine& machine, uint16_t address);
void cpu_write(Machine& machine, uint16_t address, uint8_t value);
