#pragma once
// The set-up steps that the headless run and the windowed play pass share: loading the chosen
// game, the choices the console is powered on with, and the translation of the loaded program.

#include <cstdint>
#include <memory>

struct Frame3D;
struct Machine;
struct ProgramState;
struct RomLookupResult;
struct TrainerOptions;

// Loads the US release (version 0) or the prototype (version 1) from the path the ROM lookup
// found. On failure the loader's text is in roms.load_error and on the error stream.
bool load_game_rom(Machine& machine, RomLookupResult& roms, int32_t version);

// A game started at its ending, with pokes or with a boss behind the doors counts as a debug
// start: power-on and the run tracking treat it as cheating.
void set_debug_starts(Machine& machine, const ProgramState& state);

void set_trainers(Machine& machine, const TrainerOptions& trainers);

// Machine.difficulty and the board's difficulty for a stored or given one, clamped to 0-2, so
// a game is never played on one level and recorded on another's board.
uint8_t difficulty_level(int32_t difficulty);

// Translates the loaded program as its bytes stand now; every PRG patch comes before this.
// On failure the reason is on the error stream.
bool translate_loaded_game(Machine& machine);

// The 3D mode: a new frame record, owned by the caller and pointed at by the Machine; without
// widescreen the frame keeps a narrow border of the level on either side.
void attach_frame3d(Machine& machine, std::unique_ptr<Frame3D>& record, bool widescreen);
