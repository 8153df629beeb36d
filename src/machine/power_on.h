#pragma once
// Switching the console on, and its reset button.

struct Machine;

// A constructed, loaded Machine becomes a console just switched on, with the per-game state
// cleared. The trainers, debug options, leaderboard fields, Remix and language patch are written
// before it; a chosen palette file is loaded after it.
void machine_power_on(Machine& machine);

// The reset line: RAM and most CPU registers survive; the run stops being tracked.
void machine_reset(Machine& machine);
