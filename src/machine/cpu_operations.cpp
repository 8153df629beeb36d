/*
 * Performs the flag and stack work of 6502 instructions on a Machine that keeps each flag in its
 * own field as 0 or 1, so that shifts alone can assemble the status byte.
 */
#include "machine/cpu_operations.h"

#include "machine/machine.h"

void cpu_adc(Machine& machine, uint8_t value) {
  const unsigned sum = machine.a + value + machine.flag_c;
  // Needs A before it is overwritten: $50 + $50 = $A0 sets V, as two positives gave a negative.
  machine.flag_v = ((~(machine.a ^ value) & (machine.a ^ sum)) >> 7) & 1;
  machine.flag_c = sum > 0xFF;
  machine.a = static_cast<uint8_t>(sum);
  machine.flag_n = machine.a >> 7;
  machine.flag_z = machine.a == 0;
}

void cpu_set_status(Machine& machine, uint8_t status) {
  machine.flag_n = (status >> 7) & 1;
  machine.flag_v = (status >> 6) & 1;
  machine.flag_d = (status >> 3) & 1;
  machine.flag_i = (status >> 2) & 1;
  machine.flag_z = (status >> 1) & 1;
  machine.flag_c = status & 1;
}

uint8_t cpu_status_byte(const Machine& machine, bool break_flag) {
  return static_cast<uint8_t>(machine.flag_n << 7 | machine.flag_v << 6 | 0x20 | break_flag << 4 |
                              machine.flag_d << 3 | machine.flag_i << 2 | machine.flag_z << 1 |
                              machine.flag_c);
}

uint16_t cpu_pull_word(Machine& machine) {
  // S wraps within the page: from $FE, low comes from $1FF and high from $100.
  const uint8_t low = machine.ram[0x100 + static_cast<uint8_t>(machine.s + 1)];
  machine.s = static_cast<uint8_t>(machine.s + 2);
  const uint8_t high = machine.ram[0x100 + machine.s];
  return static_cast<uint16_t>(high << 8 | low);
}
