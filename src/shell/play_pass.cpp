#include "shell/play_pass.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "audio/soundfont_folders.h"
#include "features/boss_options.h"
#include "features/leaderboards.h"
#include "features/remix_seed.h"
#include "game/game_program.h"
#include "game/prototype/prototype_program.h"
#include "language/language_choice.h"
#include "launcher/launcher.h"
#include "machine/frame3d.h"
#include "machine/machine.h"
#include "machine/power_on.h"
#include "machine/run_loop.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "shell/game_setup.h"
#include "shell/settings.h"
#include "shell/window_frame_callback.h"
#include "video/game_window.h"
#include "video/palette_file.h"
#include "video/palette_folders.h"

namespace {

constexpr int kSampleRate = 44100;

struct PlayPass {
  ProgramState& state;
  Settings& player;
  Settings game;  // what this game is played with; never saved
  Machine& machine;
  std::string remix_seed_text = {};  // for the window's title; empty without the Remix
};

// Consequence first, a blank line, then the detail; the log gets all of it.
void warn(const char* title, const std::string& text) {
  log_line("%s\n", text.c_str());
  show_message_box(MessageBoxKind::kWarning, title, text);
}

// False when the save failed. A file this run couldn't read is left alone, as its load said.
bool save_player_settings(const ProgramState& state, const Settings& player) {
  return state.settings_unreadable || save_settings(player);
}

// False when the player closed the launcher or chose Quit. chosen is what the launcher shows and
// the player edits; player takes the choices that are the player's own and is saved.
bool choose_in_launcher(const ProgramState& state, Settings& player, Settings& chosen) {
  const CommandLineOptions& options = state.options;
  const bool shown = (player.show_launcher && !options.no_launcher) || !options.first_pass;
  if (!shown) return true;
  if (!run_launcher(chosen, state.roms.prototype_rom_found, state.roms.prototype_error)) return false;
  player = settings_to_save(chosen, player, options);
  if (!save_player_settings(state, player)) log_line("cannot save settings to %s\n", settings_path().c_str());
  return true;
}

bool load_or_report(PlayPass& pass, int32_t version) {
  RomLookupResult& roms = pass.state.roms;
  if (load_game_rom(pass.machine, roms, version)) return true;
  if (!pass.state.options.headless) show_message_box(MessageBoxKind::kError, "Zorblax: ROM needed", roms.load_error);
  return false;
}

// The prototype is played when it is chosen and can be: its ROM passed its check and its program
// translates. Otherwise the US release starts in its place, and the setting stays as it is.
bool load_chosen_game(PlayPass& pass) {
  const RomLookupResult& roms = pass.state.roms;
  if (!pass.game.prototype) return load_or_report(pass, 0);
  std::string why_not = roms.prototype_error;
  if (roms.prototype_rom_found) {
    if (!load_or_report(pass, 1)) return false;
    // A trial on the unpatched bytes, kept by no one and logging nothing: the game's own
    // translation, with its entry-set line, follows the PRG patches.
    std::vector<TranslatedRoutine> trial;
    if (translate_prototype_program(pass.machine.prg_rom, prototype_hook_sites(), trial, why_not)) return true;
  }
  warn("Zorblax: prototype", "The Japanese prototype can't be played, so the US version starts instead.\n\n" + why_not);
  return load_or_report(pass, 0);
}

// A typed seed that parses; the others (none, or junk) get a fresh seed each game.
bool fixed_seed(const PlayPass& pass, uint32_t& seed) {
  return !pass.game.remix_seed.empty() && parse_remix_seed(pass.game.remix_seed, seed);
}

uint32_t fresh_remix_seed() { return new_remix_seed(SDL_GetTicksNS(), SDL_rand_bits()); }

// The boss options, the Remix and the boss door patch the PRG copy, in this order; their lines
// go to the error stream. A Remix seed not given on the command line is kept as the last seed.
void patch_prg(PlayPass& pass) {
  Machine& machine = pass.machine;
  const Settings& game = pass.game;
  const OneShotOptions& one_shot = pass.state.one_shot;
  log_line("%s", apply_boss_options(machine.prg_rom, machine.version, game.totem_pole, game.fix_round7_key).c_str());
  if (game.remix) {
    uint32_t seed = 0;
    if (!fixed_seed(pass, seed)) {
      if (!game.remix_seed.empty()) log_line("remix: \"%s\" isn't a seed, using a random one\n", game.remix_seed.c_str());
      seed = fresh_remix_seed();
    }
    log_line("%s", remix_game(machine, seed, pass.remix_seed_text).c_str());
    // Into the player's own settings, never the game's, so no command-line choice is saved.
    if (!one_shot.remix_seed && pass.player.remix_last_seed != pass.remix_seed_text) {
      pass.player.remix_last_seed = pass.remix_seed_text;
      save_player_settings(pass.state, pass.player);
    }
  }
  if (one_shot.boss_door >= 0) {
    log_line("%s", place_boss_behind_first_doors(machine.prg_rom, machine.version,
                                                 static_cast<uint8_t>(one_shot.boss_door), machine.remix)
                       .c_str());
  }
  enable_totem_attack(machine, game.totem_pole, one_shot.boss_door, game.totem_finished);
}

void set_up_language(const PlayPass& pass) {
  LanguageChoice choice = kLanguageDefault;
  parse_language(pass.game.language, choice);  // a text it doesn't know leaves the default
  std::string error;
  if (!build_game_language(pass.machine, choice, pass.state.roms, error)) {
    warn("Zorblax: language", "The game starts in its own language.\n\n" + error);
  }
}

void set_up_leaderboards(const PlayPass& pass) {
  const Settings& game = pass.game;
  Machine& machine = pass.machine;
  const CommandLineOptions& options = pass.state.options;
  uint32_t seed = 0;
  // A game of a known seed can be replayed at will, so it is not recorded.
  const bool fixed = game.remix && (pass.state.one_shot.remix_seed || fixed_seed(pass, seed));
  machine.leaderboards_on = game.leaderboards && !options.no_leaderboards && !fixed;
  machine.leaderboards_path = options.leaderboards_argument ? options.leaderboards_argument : leaderboards_path();
  machine.board_key = {};
  machine.board_key.prototype = machine.version == 1;
  machine.board_key.difficulty = difficulty_level(game.difficulty);
  machine.board_key.remix = game.remix;
}

void set_up_music(const PlayPass& pass) {
  const Settings& game = pass.game;
  MidiMusic& music = pass.machine.midi_music;
  pass.machine.music_off = game.music_off;
  if (!game.music_midi || game.music_off || !game.sound) return;
  music.program_pulse1 = std::clamp(game.midi_pulse1, 0, 127);
  music.program_pulse2 = std::clamp(game.midi_pulse2, 0, 127);
  music.program_triangle = std::clamp(game.midi_triangle, 0, 127);
  // No SoundFont chosen: the first one listed, stock fonts before the player's own.
  std::string name = game.soundfont;
  if (name.empty()) {
    const SoundFontList fonts = list_soundfonts();
    if (!fonts.empty()) name = fonts.front().path;
  }
  std::string error = "No SoundFont (.sf2) was found. Put one in " + my_soundfonts_dir();
  if (!name.empty() && open_soundfont(music, resolve_soundfont_path(name), error)) return;
  warn("Zorblax: music", "The MIDI music couldn't start, so the music plays on the NES sound chip.\n\n" + error);
}

void load_chosen_palette(const PlayPass& pass) {
  if (pass.game.palette.empty()) return;
  std::string error;
  if (load_palette_file(resolve_palette_path(pass.game.palette), pass.machine.colours, nullptr, error)) return;
  log_line("palette: %s\n", error.c_str());
  show_message_box(MessageBoxKind::kWarning, "Zorblax: palette",
                   "The palette couldn't be loaded, so the game uses the default colours.\n\n" + error);
}

// Everything between the loaded ROM and the window, in the order the console needs it: the PRG
// patches, the translation of the patched bytes, the choices power-on reads, power-on, and what
// it leaves for after (difficulty, music, palette, frame width).
bool set_up_game(PlayPass& pass) {
  Machine& machine = pass.machine;
  const Settings& game = pass.game;
  set_debug_starts(machine, pass.state);
  patch_prg(pass);
  set_up_language(pass);
  if (!translate_loaded_game(machine)) return false;

  const CommandLineOptions& options = pass.state.options;
  set_trainers(machine, options.trainers_given ? options.trainers : trainers_from_settings(game));
  set_up_leaderboards(pass);
  machine_power_on(machine);
  log_line("%s", leaderboard_line(machine, game, options.no_leaderboards).c_str());
  machine.difficulty = difficulty_level(game.difficulty);
  set_up_music(pass);
  load_chosen_palette(pass);
  set_frame_width(machine, game);
  machine.widescreen_on = game.widescreen;
  return true;
}

// The window falls back to the 2D frame, with a box, when the 3D path can't start.
// The record is the pass's; the Machine and the window only point at it.
void choose_3d_mode(WindowSession& session, const Settings& game, Machine& machine,
                    std::unique_ptr<Frame3D>& frame3d) {
  session.game.mode3d_active = game.mode3d;
  if (!game.mode3d) return;
  attach_frame3d(machine, frame3d, game.widescreen);
}

void open_sound(WindowSession& session, const Settings& game) {
  if (!game.sound) {
    log_line("sound: off (no audio output)\n");
    return;
  }
  const SDL_AudioSpec format = {SDL_AUDIO_S16LE, 1, kSampleRate};
  session.audio_stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &format, nullptr, nullptr);
  if (session.audio_stream) {
    SDL_ResumeAudioStreamDevice(session.audio_stream);
  } else {
    log_line("no sound: %s\n", SDL_GetError());
  }
}

void tear_down(WindowSession& session, Camera& camera) {
  if (session.audio_stream) SDL_DestroyAudioStream(session.audio_stream);
  session.audio_stream = nullptr;
  destroy_game_window(session.game);
  if (session.active_gamepad) SDL_CloseGamepad(session.active_gamepad);
  session.active_gamepad = nullptr;
  session.remix_seed_text.clear();
  camera = Camera{};
}

// From the window's creation to its tear-down. False when the window can't be made.
bool play_in_window(PlayPass& pass) {
  WindowSession session;
  session.remix_seed_text = pass.remix_seed_text;
  session.settings = &pass.game;
  session.camera = &pass.state.camera;
  session.game.camera = &pass.state.camera;
  std::unique_ptr<Frame3D> frame3d;
  choose_3d_mode(session, pass.game, pass.machine, frame3d);
  if (!create_game_window(session.game, pass.game, pass.machine, session.remix_seed_text)) {
    log_line("window: %s\n", SDL_GetError());
    tear_down(session, pass.state.camera);
    pass.machine.frame3d = nullptr;
    return false;
  }
  open_sound(session, pass.game);
  open_first_gamepad(session);

  pass.machine.frame_callback = window_frame_callback;
  set_window_session(&session);
  session.frame_deadline = SDL_GetTicksNS();
  run_machine(pass.machine);
  set_window_session(nullptr);
  tear_down(session, pass.state.camera);
  pass.machine.frame3d = nullptr;
  return true;
}

}  // namespace

Settings launcher_settings(const Settings& player, const CommandLineOptions& options) {
  Settings shown = player;
  if (options.prototype) shown.prototype = true;
  return shown;
}

Settings settings_to_save(const Settings& chosen, const Settings& player, const CommandLineOptions& options) {
  Settings saved = chosen;
  // Left standing, the command line's version is not a choice the player made: the file keeps
  // its own. Turned off, it is.
  if (options.prototype && chosen.prototype) saved.prototype = player.prototype;
  return saved;
}

Settings game_settings(const Settings& chosen, const ProgramState& state) {
  const CommandLineOptions& options = state.options;
  const OneShotOptions& one_shot = state.one_shot;
  Settings game = chosen;
  if (one_shot.remix_seed) {
    game.remix = true;
    game.remix_seed = one_shot.remix_seed;
  }
  if (one_shot.totem_pole) game.totem_pole = true;
  if (one_shot.fix_round7) game.fix_round7_key = true;
  if (one_shot.no_totem_attack) game.totem_finished = false;
  if (options.language_argument) game.language = language_name(static_cast<LanguageChoice>(options.language_choice));
  if (options.difficulty >= 0) game.difficulty = options.difficulty;
  if (options.soundfont_argument) {
    game.music_off = false;
    game.music_midi = true;
    game.soundfont = options.soundfont_argument;
  }
  if (options.widescreen) game.widescreen = true;
  if (options.palette_argument) game.palette = options.palette_argument;
  if (options.mode3d) game.mode3d = true;
  return game;
}

TrainerOptions trainers_from_settings(const Settings& settings) {
  TrainerOptions trainers;
  trainers.infinite_life = settings.trainer_infinite_life;
  trainers.full_life = settings.trainer_full_life;
  trainers.start_round = settings.trainer_start_round ? std::clamp(settings.trainer_start_round_number, 2, 8) : 0;
  trainers.super_jump = settings.trainer_super_jump && !settings.trainer_moon_jump;
  trainers.moon_jump = settings.trainer_moon_jump;
  trainers.always_glorp = settings.trainer_always_glorp;
  trainers.mark_doors = settings.trainer_mark_doors;
  return trainers;
}

void set_frame_width(Machine& machine, const Settings& settings) {
  if (settings.widescreen) {
    set_widescreen_margin(machine, widescreen_margin_2d(settings));
    machine.frame_width = kPictureWidth + 2 * machine.widescreen_margin;
  } else {
    machine.frame_width = kPictureWidth;
  }
}

std::string leaderboard_line(const Machine& machine, const Settings& settings, bool no_leaderboards) {
  std::string where;
  if (!settings.leaderboards || no_leaderboards) {
    where = "no runs will be logged (off in the settings)";
  } else if (!machine.leaderboards_on) {
    where = "no runs will be logged (off: fixed Remix seed)";
  } else if (machine.is_cheating) {
    where = "no runs will be logged (off: cheats or debug options in use)";
  } else {
    where = machine.leaderboards_path;
  }
  return "leaderboard: [" + board_title(machine.board_key) + "] -> " + where + "\n";
}

PassOutcome play_pass(ProgramState& state, Settings& player, Machine& machine) {
  if (!load_settings(player)) state.settings_unreadable = true;
  player.palette = migrate_palette_name(player.palette);
  Settings chosen = launcher_settings(player, state.options);
  if (!choose_in_launcher(state, player, chosen)) return PassOutcome::kQuit;
  PlayPass pass{state, player, game_settings(chosen, state), machine};
  if (!load_chosen_game(pass) || !set_up_game(pass)) return PassOutcome::kFailed;
  return play_in_window(pass) ? PassOutcome::kPlayed : PassOutcome::kFailed;
}

void end_first_pass(ProgramState& state) {
  CommandLineOptions& options = state.options;
  OneShotOptions& one_shot = state.one_shot;
  options.first_pass = false;
  one_shot = OneShotOptions{};
  options.trainers_given = false;  // the trainers record keeps its values
  options.difficulty = -1;
  options.soundfont_argument = nullptr;
  options.palette_argument = nullptr;
  options.prototype = false;
  options.mode3d = false;
  options.widescreen = false;
}
