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

// Effect, when the final round's last boss is beaten: the run's time and highest score become
// Machine.last_result, once per game, and are recorded in the leaderboards file with their
// places. result_not_saved is set unless the file was replaced (or none was asked for); the
// game goes on either way. Changes no register and no game RAM.
void finish_run(Machine& machine);

// --- The result screen, after the credits of a recorded run. ---

// Branch, at each pass of the game's end-of-credits wait: true opens the result screen (the game
// then runs its continue/end screen, ScreenId 6). That takes A or Start from the 60th pass in a
// row at the end of the credits.
bool check_run_finished(Machine& machine);
// Effect, as the continue/end screen begins: draws the result screen over it while it is up.
void result_screen_hook(Machine& machine);
// Effect, before the continue/end screen's set-up call: while the result screen is up, the
// registers that make it set up a screen without its menu.
void result_screen_registers(Machine& machine);
// Branch, before the continue/end menu: while the result screen is up, hides every sprite and
// answers true; the game then waits a frame and asks again, so the screen stays.
bool hide_sprites_for_result_screen(Machine& machine);
// The result screen into the first name table, for result_screen_hook: a box with the
// congratulation, the board's title, the time and the score with their places, and "NOT SAVED"
// when the run couldn't be recorded. Patches a colon and a number sign into the font bank of
// CHR ROM (tiles $F0, $F1 of bank $1F), keeping the bytes they replace.
void draw_result_screen(Machine& machine);
// Puts the patched CHR bytes back; power-on and a console reset do it before clearing the run.
void restore_result_chr(Machine& machine);
