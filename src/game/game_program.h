#pragma once
// A game version's translated program: the three routines of its fixed bank and its two banked
// windows, built from the PRG bytes the game will run.

#include <string>

#include "game/translated_game.h"

struct Machine;

// Translates the loaded game (by Machine.version) from Machine.prg_rom as it stands, and gives
// it to the Machine. Steps that patch the PRG copy (the Remix, the boss options, the language
// build) come before this, so that the blocks embody the bytes the game will run. On failure
// error says what the ROM lacks and the Machine keeps no translation. A copy that has its
// dump's CRC but other entry sets than the dump's is translated all the same, with one log
// line naming the routines that differ.
bool translate_game(Machine& machine, std::string& error);
