/*
 * Gathers a register load one bit per write in mmc1_shift, and derives prg_bank again after a
 * finished load or a reset write.
 */
#include "machine/mmc1.h"

#include "machine/machine.h"

namespace {
constexpr uint8_t kShiftEmpty = 0x10;
}

void update_prg_bank(Machine& machine) { machine.prg_bank = machine.mmc1_prg_register & 7; }

void mmc1_write(Machine& machine, uint16_t address, uint8_t value) {
  if (value & 0x80) {
    machine.mmc1_control |= 0x0C;
    machine.mmc1_shift = kShiftEmpty;
    update_prg_bank(machine);
    return;
  }
  const uint8_t old = machine.mmc1_shift;
  // The marker starts in bit 4 (0x10) and drops one place per write: 0x08, 0x04, 0x02, 0x01. The
  // fifth write finds it in bit 0.
  machine.mmc1_shift = static_cast<uint8_t>((value & 1) << 4 | old >> 1);
  if ((old & 1) == 0) return;  // the marker bit has not reached bit 0: still collecting

  const uint8_t data = machine.mmc1_shift & 0x1F;
  if (address < 0xA000) {
    machine.mmc1_control = data;
  } else if (address < 0xC000) {
    machine.mmc1_chr_bank0 = data;
  } else if (address < 0xE000) {
    machine.mmc1_chr_bank1 = data;
  } else {
    machine.mmc1_prg_register = data;
  }
  machine.mmc1_shift = kShiftEmpty;
  update_prg_bank(machine);
}
