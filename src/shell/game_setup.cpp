/*
 * Prepares a Machine for play, with each function doing one step on it and the caller keeping the
 * order. The ROM is loaded first, because the later steps read its version and PRG bytes. The
 * Remix and the Totem Pole's attack come next, then the language build, and translation last of
 * the program changes. Failures come back as false or as text, so the caller decides whether the
 * run ends.
 */
#include "shell/game_setup.h"

#include <algorithm>
#include <string>

#include "features/remix_build.h"
#include "features/remix_seed.h"
#include "features/remix_tables.h"
#include "game/game_program.h"
#include "language/language_build.h"
#include "machine/frame3d.h"
#include "machine/machine.h"
#include "machine/rom_file.h"
#include "platform/log.h"
#include "shell/program_state.h"

// Any version other than 1 loads the US release.
bool load_game_rom(Machine& machine, RomLookupResult& roms, int32_t version) {
  const std::string& path = version == 1 ? roms.prototype_rom_path : roms.us_rom_path;
  if (load_machine_rom(machine, path, version, roms.load_error)) return true;
  log_line("%s\n", roms.load_error.c_str());
  return false;
}

void set_debug_starts(Machine& machine, const ProgramState& state) {
  const OneShotOptions& one_shot = state.one_shot;
  machine.start_at_ending = one_shot.start_at_ending;
  // A boss door below 0 means none was asked for, so boss 0 counts as a debug start too. With
  // neither a door nor pokes, the ending option alone decides the value.
  machine.debug_options = (one_shot.boss_door >= 0 || !state.script.pokes.empty()) ? 1 : one_shot.start_at_ending;
}

// Has to run before power-on, which counts trainers as cheating.
void set_trainers(Machine& machine, const TrainerOptions& trainers) {
  machine.trainer_infinite_life = trainers.infinite_life;
  machine.trainer_full_life = trainers.full_life;
  machine.trainer_start_round = trainers.start_round;
  machine.trainer_super_jump = trainers.super_jump;
  machine.trainer_moon_jump = trainers.moon_jump;
  machine.trainer_always_glorp = trainers.always_glorp;
  machine.trainer_mark_doors = trainers.mark_doors;
}

// Clamped before it is narrowed: -1 gives 0, while narrowing first would make it 255 and then 2.
uint8_t difficulty_level(int32_t difficulty) { return static_cast<uint8_t>(std::clamp(difficulty, 0, 2)); }

std::string font_rom_path(const RomLookupResult& roms, int32_t version) {
  // The US path is handed on without a check here, unlike the prototype's below.
  if (version == 1) return roms.us_rom_path;
  return roms.prototype_rom_found ? roms.prototype_rom_path : "";
}

bool build_game_language(Machine& machine, LanguageChoice choice, const RomLookupResult& roms, std::string& error) {
  const std::string font_rom = font_rom_path(roms, machine.version);
  if (build_language(machine, choice, font_rom, error, nullptr)) return true;
  // The lookup keeps the path of a file it found but refused.
  if (font_rom.empty() && !roms.prototype_rom_path.empty()) {
    error += "\nThe one there can't be used: " + roms.prototype_error;
  }
  return false;
}

bool translate_loaded_game(Machine& machine) {
  std::string error;
  if (translate_game(machine, error)) return true;
  log_line("%s\n", error.c_str());
  return false;
}

void attach_frame3d(Machine& machine, std::unique_ptr<Frame3D>& record, bool widescreen) {
  constexpr int32_t kMargin3d = 16;
  // A record from an earlier call is destroyed here, so the Machine's pointer is renewed right
  // after. The owner must keep the record for as long as the Machine uses it.
  record = std::make_unique<Frame3D>();
  record->widescreen = widescreen ? 1 : 0;
  machine.frame3d = record.get();
  // With widescreen the margin is left alone, as the caller sets its own; the headless run sets 86
  // before this call.
  if (!widescreen) set_widescreen_margin(machine, kMargin3d);
}

std::string remix_game(Machine& machine, uint32_t seed, std::string& seed_text) {
  // Filled before the build, so the caller has the seed's text even when the build fails.
  seed_text = format_remix_seed(seed);
  const RemixBuildResult result = build_remix(machine.prg_rom, machine.version, seed, machine.remix);
  if (!result.built) return "Remix " + seed_text + "\nremix: " + result.error + ", so the game plays unshuffled\n";
  return "Remix " + seed_text + "\n" + result.round6_line;
}

void enable_totem_attack(Machine& machine, bool totem_pole, int32_t boss_door, bool totem_finished) {
  constexpr int32_t kTotemPoleBoss = 0x1B;  // round 7's slot 3
  // Either way of choosing the boss will do, but the finished behaviour and the prototype are both
  // required; otherwise the Machine is left untouched.
  if (!(totem_pole || boss_door == kTotemPoleBoss) || !totem_finished || machine.version != 1) return;
  read_remix_tables_once(machine.prg_rom, machine.version, machine.remix);
  machine.totem_pole_active = 1;
}
