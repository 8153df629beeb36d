#pragma once
// A game version's translated program as the Machine holds it, and the one way its routines
// run. Both versions' programs call in here, and nothing here calls them.

#include <cstdint>
#include <vector>

#include "game/translator.h"

struct Machine;

enum RoutineSlot : int { kFixedRoutine = 0, kBank4Routine = 1, kBank5Routine = 2, kRoutineSlots = 3 };

struct TranslatedGame {
  std::vector<TranslatedRoutine> routines;  // indexed by RoutineSlot
};

// Runs the Machine's routine of that slot: the body of every BankFunction.
uint16_t run_translated(Machine& machine, RoutineSlot slot, uint16_t pc);
