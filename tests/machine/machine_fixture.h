#pragma once
// A powered-on Machine with a recognisable cartridge: PRG byte i of bank b holds b << 4 | (i & 15)
// except where a test writes its own, and CHR byte i holds i & 0xFF.

#include "machine/machine.h"
#include "machine/power_on.h"
#include "machine/rom_file.h"

inline MachinePtr make_powered_machine() {
  MachinePtr machine = machine_new();
  machine->prg_rom.resize(kPrgRomSize);
  for (size_t i = 0; i < kPrgRomSize; ++i) machine->prg_rom[i] = static_cast<uint8_t>((i / 0x4000) << 4 | (i & 15));
  machine->chr_rom.resize(kChrRomSize);
  for (size_t i = 0; i < kChrRomSize; ++i) machine->chr_rom[i] = static_cast<uint8_t>(i);
  machine_power_on(*machine);
  return machine;
}
