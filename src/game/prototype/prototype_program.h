#pragma once
// The Japanese prototype's three routines. Its translation is not built yet, so a prototype
// ROM is refused before it could run.

#include <cstdint>

struct Machine;

uint16_t exec_proto_fixed_bank(Machine& machine, uint16_t pc);
uint16_t exec_proto_bank4(Machine& machine, uint16_t pc);
uint16_t exec_proto_bank5(Machine& machine, uint16_t pc);
