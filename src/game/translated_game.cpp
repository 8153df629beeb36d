/*
 * Runs a slot's translated routine from a given PC, first checking that the Machine holds a
 * translated program.
 */
#include "game/translated_game.h"

#include "machine/fatal_stop.h"
#include "machine/machine.h"

uint16_t run_translated(Machine& machine, RoutineSlot slot, uint16_t pc) {
  if (!machine.translated_game) {
    // Slots 0, 1 and 2 stand for PRG banks 7, 4 and 5.
    fatal_no_translated_code(pc, slot == kFixedRoutine ? 7 : slot == kBank4Routine ? 4 : 5, machine.prg_bank);
  }
  return run_routine(machine.translated_game->routines[slot], machine, pc);
}
