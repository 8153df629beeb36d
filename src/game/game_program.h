#pragma once
// A game version's translated program: the three routines of its fixed bank and its two banked
// windows, built from the PRG bytes the game will run.

#include <memory>
#include <string>
#include <vector>

#include "game/translator.h"

struct Machine;

enum RoutineSlot : int { kFixedRoutine = 0, kBank4Routine = 1, kBank5Routine = 2, kRoutineSlots = 3 };

struct TranslatedGame {
  std::vector<TranslatedRoutine> routines;  // indexed by RoutineSlot
};

// Translates the loaded game (by Machine.version) from Machine.prg_rom as it stands, and gives
// it to the Machine. Steps that patch the PRG copy (the Remix, the boss options, the language
// build) come before this, so that the blocks embody the bytes the game will run. On failure
// error says what the ROM lacks and the Machine keeps no translation. A copy that has its
// dump's CRC but other entry sets than the dump's is translated all the same, with one log
// line naming the routines that differ.
bool translate_game(Machine& machine, std::string& error);

// Runs the Machine's routine of that slot: the body of every BankFunction.
uint16_t run_translated(Machine& machine, RoutineSlot slot, uint16_t pc);
