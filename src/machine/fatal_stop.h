#pragma once

#include <cstdint>
// The one way the program stops on a state it cannot go on from: translated code reaching
// something it has no translation for, the game's RAM holding code the port does not expect, or
// a frame that never reaches its end.

// Writes the line (which ends in "\n") to standard error and ends the process with exit code 2.
[[noreturn]] void fatal_stop(const char* line);

// The stop for a program counter no translated routine has code for: the PC, the routine's bank
// (-1 when no routine covers it) and the PRG bank mapped at $8000.
[[noreturn]] void fatal_no_translated_code(uint16_t pc, int bank, int prg_bank);

// The stop for a frame that has run past kFrameCycleLimit: the PC where it was found (by the
// frame watch in the translated code, or the frame hook's resume PC), the cycles counted, the
// routine's bank and the PRG bank mapped at $8000.
[[noreturn, gnu::cold]] void fatal_frame_never_ends(uint16_t pc, uint32_t cycles, int bank, int prg_bank);
