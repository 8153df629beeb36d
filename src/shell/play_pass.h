#pragma once
// One pass of the windowed play loop: settings.ini is read, the launcher shown when it should
// be, the chosen game loaded and set up with every option, the game window, the sound and a
// gamepad opened, the game played until its frame callback ends it, and all of it torn down.
// A feature that can't start is logged and shown once in a warning box, and the game runs
// without it.

#include <cstdint>
#include <string>

#include "shell/program_state.h"

struct Machine;
struct Settings;

// --- One pass ---

enum class PassOutcome : uint8_t {
  kPlayed,  // a game was played; the loop may offer another
  kQuit,    // the launcher was closed or Quit: nothing to play
  kFailed,  // the game couldn't start (its ROM, the window): the program fails
};

// Plays one game on a freshly constructed Machine; SDL's video and gamepad subsystems are up.
// player is the record settings.ini is read over; it keeps only what the player chose (in the
// launcher), so it is all that is ever saved. The command line's choices go into a copy for
// this game alone; its choice of version goes in before the launcher, which shows it and lets
// the player change it. The pass writes state.roms.load_error and, when the game ends, resets
// state.camera; main's one-shot values are only read.
PassOutcome play_pass(ProgramState& state, Settings& player, Machine& machine);

// main's step between passes: the command-line choices that shape the first game only are
// cleared; the language, the leaderboards choices and the poke list stay for every pass.
void end_first_pass(ProgramState& state);

// --- The set-up rules, for tests ---

// The record the launcher shows: the player's settings with the command line's choice of game
// version, which the player may change there.
Settings launcher_settings(const Settings& player, const CommandLineOptions& options);

// What the launcher's choices save over the player's settings: all of them, except a version
// the command line chose and the player left standing, which keeps the player's own value.
Settings settings_to_save(const Settings& chosen, const Settings& player, const CommandLineOptions& options);

// The launcher's record (or the player's, with the command line's version, when no launcher
// was shown) with this pass's other command-line choices over it.
Settings game_settings(const Settings& chosen, const ProgramState& state);

// The trainers the settings ask for: the start round clamped to 2-8 and only when switched on,
// and super jump only without moon jump (moon jump includes it).
TrainerOptions trainers_from_settings(const Settings& settings);

// The frame's width for the settings: widescreen adds its margin at each side; without it the
// frame is the picture alone and the margin is left as it is.
void set_frame_width(Machine& machine, const Settings& settings);

// "leaderboard: [title] -> where the runs go, or why none are logged\n", after power-on has
// decided Machine.is_cheating.
std::string leaderboard_line(const Machine& machine, const Settings& settings, bool no_leaderboards);
