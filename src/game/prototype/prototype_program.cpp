#include "game/prototype/prototype_program.h"

#include "game/game_program.h"

uint16_t exec_proto_fixed_bank(Machine& machine, uint16_t pc) { return run_translated(machine, kFixedRoutine, pc); }
uint16_t exec_proto_bank4(Machine& machine, uint16_t pc) { return run_translated(machine, kBank4Routine, pc); }
uint16_t exec_proto_bank5(Machine& machine, uint16_t pc) { return run_translated(machine, kBank5Routine, pc); }
