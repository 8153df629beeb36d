#pragma once
// Timing a clean game from the start of round 1 to the final boss's defeat, and keeping its
// highest score. round_start_hook decides whether a game is timed (run_active); these hooks and
// the frame hook fill in the rest of the run state.

#include <cstdint>
#include <span>

struct Machine;

// The game's score: one decimal digit a byte, least significant first (RAM $008A-$008F), and a
// final 0 the game never stores. A byte above 9 counts as 9, so the largest score is 9,999,990.
uint32_t score_from_digits(std::span<const uint8_t, 6> digits);

// Effect, as a round begins: the first round of a timed game starts the clock.
void run_timer_start(Machine& machine);
// Effect, as a boss is defeated: the last boss of the final round stops the clock.
void run_timer_split(Machine& machine);
// Once a frame, from the frame hook: the highest score of a timed game, so that a continue,
// which resets the score, does not lose it.
void track_best_score(Machine& machine);
