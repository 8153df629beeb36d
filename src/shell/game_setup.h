#pragma once
// The set-up steps that the headless run and the windowed play pass share: loading the chosen
// game, the choices the console is powered on with, and the translation of the loaded program.

#include <cstdint>
#include <memory>
#include <string>

#include "language/language_choice.h"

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

// The other game's ROM, whose font the language build needs while the game of `version` is
// played: the US release's for the prototype; for the US release the prototype's, when it passed
// its check, else an empty path.
std::string font_rom_path(const RomLookupResult& roms, int32_t version);

// The language build of the chosen language with the other game's font. When the US release
// wants the prototype's font and the prototype's file is there but was refused, the error also
// says why, so that the player isn't just told to put that very file in place.
bool build_game_language(Machine& machine, LanguageChoice choice, const RomLookupResult& roms, std::string& error);

// Translates the loaded program as its bytes stand now; every PRG patch comes before this.
// On failure the reason is on the error stream.
bool translate_loaded_game(Machine& machine);

// The 3D mode: a new frame record, owned by the caller and pointed at by the Machine; without
// widescreen the frame keeps a narrow border of the level on either side.
void attach_frame3d(Machine& machine, std::unique_ptr<Frame3D>& record, bool widescreen);

// --- The PRG patches of the boss options and the Remix, in the order they are made. ---

// The Remix of one seed: the log text "Remix <seed text>" and round 6's line; seed_text gets
// the seed's text. A build that fails leaves the PRG copy and the hooks as they were, and its
// text says the game plays unshuffled.
std::string remix_game(Machine& machine, uint32_t seed, std::string& seed_text);
// The Totem Pole's attack, for the prototype with the Totem Pole behind a door (the option or
// boss $1B) and its finished behaviour chosen.
void enable_totem_attack(Machine& machine, bool totem_pole, int32_t boss_door, bool totem_finished);
