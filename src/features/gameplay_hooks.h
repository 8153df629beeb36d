#pragma once
// Difficulty levels and trainers. They leave the game's code as it is: the translated routines
// call these hooks at fixed program counters of each version, and the hooks work on the game's
// RAM and the Machine fields the play pass sets before power-on. Effect hooks run before the
// instruction at their site; filter hooks return the new A for the instruction that uses it.
// None of them allocates, logs or fails, and none touches the 6502 flags.

#include <cstdint>

struct Machine;

// --- Random numbers. ---

// One xorshift32 step of Machine.rng_state; the new state mod n. An n of 0 counts as 1.
uint32_t next_random(Machine& machine, uint32_t n);

// --- Difficulty. Only casual (0) and nasty (2) change anything; other levels play as normal. ---

// Filter: a new enemy's hit points. Casual halves them (rounding up), nasty adds that half, up
// to 254; 0 and 255 ("cannot be hurt") stay as they are.
uint8_t scale_by_difficulty(Machine& machine, uint8_t a);
// Filter: a boss's hit points, by the same rule.
uint8_t scale_by_difficulty_2(Machine& machine, uint8_t a);

// Effect: remembers PlayerHealth before the game takes a hit off it.
void save_player_health(Machine& machine);
// Effect, after the game's decrement: infinite life undoes the hit; nasty doubles a plain hit
// and adds one unit to a boss's, never going below 0.
void apply_player_damage(Machine& machine);

// Effect: on nasty a knocked-back shot kills outright only half the time.
void nasty_random_change(Machine& machine);
// Effect: the drop of the enemy in slot X. Nasty takes half of the drops away; casual turns
// some empty drops into health and companion capsules.
void difficulty_random_change(Machine& machine);

// --- The start of a game. ---

// Filter: a new game's or a continue's start health (full life gives 44), and the companion
// form for the always-companion trainer.
uint8_t full_life_hook(Machine& machine, uint8_t a);

// True when any trainer is on; the debug options are not trainers.
bool any_trainer(const Machine& machine);
// Effect, after the title menu (Y = 2 password, 3 new game): decides whether this game is a
// cheat and whether it is timed, and applies the start round and the start at the ending.
void round_start_hook(Machine& machine);

// --- Jumping. ---

// Effect: with moon jump, every entry of the jump curve is used for two frames.
void moon_jump_hook(Machine& machine);
// Filter: this frame's jump speed, a signed byte; $80 ends the curve. Super and moon jump
// double the rise (at most $7F), moon jump also halves the fall.
uint8_t scale_jump_velocity(Machine& machine, uint8_t a);

// --- Round 6's door maze. ---

// Effect: with the door-marking trainer, door Y / 2 of the maze counts as visited.
void mark_door_visited(Machine& machine);
