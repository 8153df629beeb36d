#pragma once
// The MMC1 mapper: five serial writes, lowest bit first, load one of four registers chosen by
// the address of the fifth write. Only the parts this cartridge uses are modelled: PRG is always
// 16 KB switchable at $8000 with the last bank fixed at $C000, CHR always two 4 KB banks, and
// there is no PRG RAM. The mode bits are stored but not acted on.

#include <cstdint>

struct Machine;

// A CPU write to $8000-$FFFF.
void mmc1_write(Machine& machine, uint16_t address, uint8_t value);

// Recomputes the bank mapping from the registers: the one place prg_bank is derived.
void update_prg_bank(Machine& machine);
