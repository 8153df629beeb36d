#pragma once
// The one way the program stops on a state it cannot go on from: translated code reaching
// something it has no translation for, or the game's RAM holding code the port does not expect.

// Writes the line (which ends in "\n") to standard error and ends the process with exit code 2.
[[noreturn]] void fatal_stop(const char* line);
