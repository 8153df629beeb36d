#pragma once
// The small CPU state operations the translated code calls instead of repeating them inline.

#include <cstdint>

struct Machine;

// ADC: A + v + C with N, V, Z, C; SBC of v is cpu_adc(v ^ 0xFF). No decimal mode.
void cpu_adc(Machine& machine, uint8_t value);

// PLP and RTI: the six flags from a status byte; bits 4 and 5 are not flags.
void cpu_set_status(Machine& machine, uint8_t status);

// The status byte as PHP, BRK and an interrupt push it: bit 5 always set; bit 4 as given.
uint8_t cpu_status_byte(const Machine& machine, bool break_flag);

// RTS and RTI: the word above S on the stack page, low byte first; S moves up by two.
uint16_t cpu_pull_word(Machine& machine);
