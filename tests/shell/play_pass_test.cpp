/*
 * Checks one pass of the program, from the settings and command line through the launcher to a
 * game and back, in two layers. The first tests call the helper functions that a pass is built
 * from, with tables of inputs and expected values. The later ones use a fixture that runs whole
 * passes with a temporary settings folder, recorded message boxes and a captured error stream. A
 * quit event queued before the pass goes to the launcher if one is shown, and otherwise ends the
 * game at its first frame. What happened is then read from the outcome, the machine, the log, the
 * boxes and the bytes of the settings file.
 */
#include "shell/play_pass.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "support/cartridge_entry_sets.h"
#include "support/recorded_boxes.h"
#include "support/test_files.h"
#include "support/test_system.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "audio/soundfont_folders.h"
#include "features/remix_seed.h"
#include "game/game_program.h"
#include "launcher/launcher.h"
#include "machine/machine.h"
#include "machine/rom_file.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/x11_errors.h"
#include "shell/game_setup.h"
#include "shell/program_state.h"
#include "shell/settings.h"

namespace {

namespace fs = std::filesystem;


// ---------------------------------------------------------------------------------------------
// The command line's choices over the player's settings

struct GameSettingsCase {
  // Also becomes the suffix of the generated test's name, so it must be unique in the list and
  // hold only letters, digits and underscores.
  const char* name;
  // Puts the command line's choice into a fresh state.
  std::function<void(ProgramState&)> given;
  // Applied to a copy of the player's settings to build the expected result; an empty function
  // means that the choice must leave the settings alone.
  std::function<void(Settings&)> change;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure, since
// it has no readable form for the two functions.
void PrintTo(const GameSettingsCase& row, std::ostream* out) { *out << row.name; }

class GameSettings : public testing::TestWithParam<GameSettingsCase> {};

TEST_P(GameSettings, CopyTakesTheChoiceAndThePlayersRecordKeepsItsOwn) {
  // These values give the rows something to overwrite or to leave: no_totem_attack turns
  // totem_finished from true to false, while a difficulty of -1 leaves the player's 0. The whole
  // record is compared, so a choice that also touched an unrelated setting fails its row.
  Settings player;
  player.difficulty = 0;
  player.palette = "Mine.pal";
  player.totem_finished = true;
  player.language = "en";
  ProgramState state;
  GetParam().given(state);
  Settings expected = player;
  GetParam().change(expected);
  EXPECT_EQ(game_settings(player, state), expected);
}

INSTANTIATE_TEST_SUITE_P(
    EachChoice, GameSettings,
    testing::Values(
        GameSettingsCase{"nothing_given", [](ProgramState&) {}, [](Settings&) {}},
        // The version went into the launcher's record; a copy made after the launcher must not
        // undo the player's choice there.
        GameSettingsCase{"prototype_is_the_launchers_choice", [](ProgramState& s) { s.options.prototype = true; },
                         [](Settings&) {}},
        GameSettingsCase{"remix_seed_turns_the_remix_on",
                         [](ProgramState& s) { s.one_shot.remix_seed = "1A2B-3C4D"; },
                         [](Settings& g) {
                           // A seed alone is enough to ask for a Remix, so the switch must come on
                           // together with the text.
                           g.remix = true;
                           g.remix_seed = "1A2B-3C4D";
                         }},
        GameSettingsCase{"totem_pole", [](ProgramState& s) { s.one_shot.totem_pole = true; },
                         [](Settings& g) { g.totem_pole = true; }},
        GameSettingsCase{"fix_round7", [](ProgramState& s) { s.one_shot.fix_round7 = true; },
                         [](Settings& g) { g.fix_round7_key = true; }},
        GameSettingsCase{"no_totem_attack", [](ProgramState& s) { s.one_shot.no_totem_attack = true; },
                         [](Settings& g) { g.totem_finished = false; }},
        GameSettingsCase{"language_by_its_parsed_choice",
                         [](ProgramState& s) {
                           // The setting follows the parsed number and not the typed word:
                           // "japanese" with choice 2 must be stored as the code "ja".
                           s.options.language_argument = "japanese";
                           s.options.language_choice = 2;
                         },
                         [](Settings& g) { g.language = "ja"; }},
        GameSettingsCase{"language_default_replaces_the_players",
                         [](ProgramState& s) { s.options.language_argument = ""; },
                         [](Settings& g) { g.language = "default"; }},
        GameSettingsCase{"difficulty", [](ProgramState& s) { s.options.difficulty = 2; },
                         [](Settings& g) { g.difficulty = 2; }},
        GameSettingsCase{"difficulty_not_given", [](ProgramState& s) { s.options.difficulty = -1; },
                         [](Settings&) {}},
        GameSettingsCase{"soundfont_turns_midi_music_on",
                         [](ProgramState& s) { s.options.soundfont_argument = "piano.sf2"; },
                         [](Settings& g) {
                           // Naming a SoundFont changes three settings: besides choosing MIDI and
                           // the file, it has to lift music_off, or a player who had the music off
                           // would hear nothing.
                           g.music_off = false;
                           g.music_midi = true;
                           g.soundfont = "piano.sf2";
                         }},
        GameSettingsCase{"widescreen", [](ProgramState& s) { s.options.widescreen = true; },
                         [](Settings& g) { g.widescreen = true; }},
        GameSettingsCase{"palette", [](ProgramState& s) { s.options.palette_argument = "/p/x.pal"; },
                         [](Settings& g) { g.palette = "/p/x.pal"; }},
        GameSettingsCase{"mode3d", [](ProgramState& s) { s.options.mode3d = true; },
                         [](Settings& g) { g.mode3d = true; }},
        GameSettingsCase{"pokes_and_trainers_are_no_settings",
                         [](ProgramState& s) {
                           // Pokes and trainers must leave no trace in the settings copy, not even
                           // in its own trainer fields.
                           s.script.pokes.push_back({1, 2, 3});
                           s.options.trainers_given = true;
                           s.options.trainers.moon_jump = 1;
                         },
                         [](Settings&) {}}),
    [](const testing::TestParamInfo<GameSettingsCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The version choice: shown by the launcher, saved only when it is the player's

TEST(VersionChoice, CommandLineVersionIsShownButOnlyThePlayersOwnChoiceIsSaved) {
  // With the option given, a version left as it was shown counts as the option's, so the file's
  // value is saved: the first row shows true, is left at true and saves false. A version changed
  // in the launcher is the player's, so the fourth row saves false over the file's true.
  const struct {
    const char* name;
    bool in_file;
    bool option;
    bool shown;
    bool after_launcher;  // what the player leaves in the launcher
    bool saved;
  } rows[] = {
      {"option_over_the_file_left_standing", false, true, true, true, false},
      {"option_over_the_file_turned_off", false, true, true, false, false},
      {"option_agreeing_with_the_file_left_standing", true, true, true, true, true},
      {"option_agreeing_with_the_file_turned_off", true, true, true, false, false},
      {"no_option_player_turns_it_on", false, false, false, true, true},
      {"no_option_player_turns_it_off", true, false, true, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Settings player;
    player.prototype = row.in_file;
    player.difficulty = 0;
    CommandLineOptions options;
    options.prototype = row.option;
    Settings chosen = launcher_settings(player, options);
    EXPECT_EQ(chosen.prototype, row.shown);
    Settings expected_shown = player;
    expected_shown.prototype = row.shown;
    EXPECT_EQ(chosen, expected_shown) << "nothing but the version comes in before the launcher";

    chosen.prototype = row.after_launcher;
    chosen.difficulty = 2;  // another choice made in the launcher, always the player's
    const Settings saved = settings_to_save(chosen, player, options);
    EXPECT_EQ(saved.prototype, row.saved);
    EXPECT_EQ(saved.difficulty, 2);
  }
}

// ---------------------------------------------------------------------------------------------
// Trainers, frame width and the leaderboard line

TEST(TrainersFromSettings, RoundOnlyWhenSwitchedOnClampedAndMoonJumpTakesSuperJumpsPlace) {
  // An expected round of 0 means no start round, and the switch decides that, not the number: 5
  // with the switch off gives 0. With it on, the number is held between 2 and 8, so 1 becomes 2
  // and 99 becomes 8. Moon jump wins over super jump when both are set.
  const struct {
    const char* name;
    bool start_round;
    int32_t round;
    bool super_jump;
    bool moon_jump;
    int32_t expected_round;
    uint8_t expected_super;
  } rows[] = {
      {"round_switched_off", false, 5, false, false, 0, 0},
      {"round_5", true, 5, false, false, 5, 0},
      {"round_1_clamps_to_2", true, 1, false, false, 2, 0},
      {"round_99_clamps_to_8", true, 99, false, false, 8, 0},
      {"super_jump_alone", false, 2, true, false, 0, 1},
      {"super_jump_with_moon_jump_is_off", false, 2, true, true, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Settings settings;
    settings.trainer_start_round = row.start_round;
    settings.trainer_start_round_number = row.round;
    settings.trainer_super_jump = row.super_jump;
    settings.trainer_moon_jump = row.moon_jump;
    settings.trainer_infinite_life = true;
    settings.trainer_mark_doors = true;
    const TrainerOptions trainers = trainers_from_settings(settings);
    EXPECT_EQ(trainers.start_round, row.expected_round);
    EXPECT_EQ(trainers.super_jump, row.expected_super);
    EXPECT_EQ(trainers.moon_jump, row.moon_jump);
    EXPECT_EQ(trainers.infinite_life, 1);
    // These two are left unset above while their neighbours are switched on, so a value copied
    // from the wrong field would show up here.
    EXPECT_EQ(trainers.full_life, 0);
    EXPECT_EQ(trainers.always_glorp, 0);
    EXPECT_EQ(trainers.mark_doors, 1);
  }
}

TEST(FrameWidth, WidescreenMarginsByPixelShapeAndNoneWithoutIt) {
  // The width is 256 plus the margin on both sides: 256 + 2 * 59 = 374 for 8:7 pixels and 256 + 2
  // * 86 = 428 for square ones. Without widescreen a margin of 16 stays in the machine while the
  // width is still 256, so the margin alone doesn't tell whether the frame is wide.
  const struct {
    const char* name;
    bool widescreen;
    bool aspect_8_7;
    int32_t margin_before;
    int32_t margin;
    int32_t width;
  } rows[] = {
      {"widescreen_8_7", true, true, 0, 59, 374},
      {"widescreen_square", true, false, 0, 86, 428},
      {"no_widescreen", false, true, 0, 0, 256},
      {"no_widescreen_keeps_the_margin", false, false, 16, 16, 256},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MachinePtr machine = machine_new();
    machine->widescreen_margin = row.margin_before;
    Settings settings;
    settings.widescreen = row.widescreen;
    settings.aspect_8_7 = row.aspect_8_7;
    set_frame_width(*machine, settings);
    EXPECT_EQ(machine->widescreen_margin, row.margin);
    EXPECT_EQ(machine->frame_width, row.width);
  }
}

TEST(DifficultyLevel, IsClampedToTheThreeLevels) {
  // The clamp has to come before the value is narrowed to a byte: -1 narrowed first would be 255
  // and end up as level 2 instead of 0.
  const std::pair<int32_t, uint8_t> rows[] = {{INT32_MIN, 0}, {-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {INT32_MAX, 2}};
  for (const auto& [given, level] : rows) EXPECT_EQ(difficulty_level(given), level) << given;
}

TEST(TotemAttack, OnlyThePrototypesTotemPoleWithItsFinishedBehaviour) {
  struct Row {
    const char* name;
    int32_t version;
    bool totem_pole;
    int32_t boss_door;
    bool totem_finished;
    bool on;
  };
  // The attack needs version 1, the finished behaviour, and either the Totem Pole option or boss
  // $1B behind the doors; a boss_door of -1 stands for none. The last row meets every condition
  // but the version, so only that can keep it off.
  const Row rows[] = {
      {"the option", 1, true, -1, true, true},
      {"boss $1B behind the doors", 1, false, 0x1B, true, true},
      {"another boss", 1, false, 0x1A, true, false},
      {"without the finished behaviour", 1, true, -1, false, false},
      {"the US release", 0, true, 0x1B, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MachinePtr machine = machine_new();
    std::string error;
    const char* rom = row.version == 1 ? ZB_CARTRIDGE_DIR "/prototype.nes" : ZB_CARTRIDGE_DIR "/us.nes";
    // An assertion that ends the test, because the checks below mean nothing on a machine without
    // its ROM.
    ASSERT_TRUE(load_machine_rom(*machine, rom, row.version, error)) << error;
    enable_totem_attack(*machine, row.totem_pole, row.boss_door, row.totem_finished);
    // The three flags must move together: the attack uses the Remix's state, so that has to be
    // active with its tables read when the attack is on, and untouched when it is off.
    EXPECT_EQ(machine->totem_pole_active, row.on);
    EXPECT_EQ(machine->remix.active, row.on);
    EXPECT_EQ(machine->remix.tables_read, row.on);
  }
}

TEST(RemixGame, ABuildThatFailsLeavesTheGameUnshuffledAndSaysSo) {
  MachinePtr machine = machine_new();
  // This is 4,096 bytes where 128 KB would be 131,072, so the build is refused for its size.
  machine->prg_rom.assign(0x1000, 0xEA);
  const std::vector<uint8_t> before = machine->prg_rom;
  std::string seed_text;
  // The returned text is what gets logged: the seed's line comes first and the failure follows it.
  // The seed is written as eight hex digits with leading zeros, so 0x00ABCDEF reads 00AB-CDEF, and
  // seed_text is filled even though the build fails.
  EXPECT_EQ(remix_game(*machine, 0x00ABCDEF, seed_text),
            "Remix 00AB-CDEF\nremix: the PRG copy isn't 128 KB, so the game plays unshuffled\n");
  EXPECT_EQ(seed_text, "00AB-CDEF");
  EXPECT_EQ(machine->prg_rom, before);
  EXPECT_EQ(machine->remix.active, 0);
}

TEST(LeaderboardLine, SaysWhereRunsGoOrWhyNone) {
  const struct {
    const char* name;
    // Turning the boards off in the settings or on the command line gives the same words, and that
    // reason comes before cheating: the third row has cheating set and still reports the settings.
    bool settings_on;
    bool no_leaderboards;
    uint8_t on;
    uint8_t cheating;
    // The values are the version, the difficulty and the Remix flag, so {1, 2, 0} prints as "JP -
    // Nasty". A difficulty outside the table goes to its nearest end: 7 prints as Nasty and -3 as
    // Casual.
    LeaderboardKey key;
    std::string line;
  } rows[] = {
      {"logged", true, false, 1, 0, {0, 1, 0}, "leaderboard: [US - Normal] -> /home/boards.ini\n"},
      {"off_in_the_settings", false, false, 1, 0, {0, 0, 0},
       "leaderboard: [US - Casual] -> no runs will be logged (off in the settings)\n"},
      {"off_on_the_command_line", true, true, 1, 1, {1, 2, 0},
       "leaderboard: [JP - Nasty] -> no runs will be logged (off in the settings)\n"},
      {"off_for_a_fixed_seed", true, false, 0, 0, {0, 1, 1},
       "leaderboard: [US - Normal (Remix)] -> no runs will be logged (off: fixed Remix seed)\n"},
      {"off_for_cheats", true, false, 1, 1, {1, 7, 1},
       "leaderboard: [JP - Nasty (Remix)] -> no runs will be logged (off: cheats or debug options in use)\n"},
      {"difficulty_below_the_table_is_casual", true, false, 1, 0, {0, -3, 0},
       "leaderboard: [US - Casual] -> /home/boards.ini\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MachinePtr machine = machine_new();
    machine->leaderboards_on = row.on;
    machine->is_cheating = row.cheating;
    machine->board_key = row.key;
    machine->leaderboards_path = "/home/boards.ini";
    Settings settings;
    settings.leaderboards = row.settings_on;
    EXPECT_EQ(leaderboard_line(*machine, settings, row.no_leaderboards), row.line);
  }
}

// ---------------------------------------------------------------------------------------------
// Between passes

TEST(EndFirstPass, ClearsTheOneShotChoicesAndKeepsTheRest) {
  ProgramState state;
  CommandLineOptions& options = state.options;
  options.rom_path_argument = "game.nes";
  options.prototype = options.widescreen = options.mode3d = options.no_launcher = true;
  options.language_argument = "ja";
  options.language_choice = 2;
  options.soundfont_argument = "a.sf2";
  options.palette_argument = "b.pal";
  options.leaderboards_argument = "boards.ini";
  options.no_leaderboards = true;
  options.difficulty = 2;
  options.trainers_given = true;
  options.trainers.start_round = 4;
  // Filled by position: four flags, then the seed, then the boss door. A field added among them in
  // OneShotOptions shifts the values here.
  state.one_shot = {true, true, true, true, "1234-5678", 0x1B};
  state.script.pokes.push_back({10, 0x40, 1});
  state.camera = {30.0f, 10.0f, 2.0f};

  // Everything that may be reset is set to something else above, so a field that end_first_pass
  // misses keeps its old value and fails. The reset values are the ones for "not given": null for
  // texts, -1 for the difficulty and the boss door.
  end_first_pass(state);
  EXPECT_FALSE(options.first_pass);
  EXPECT_FALSE(options.prototype);
  EXPECT_FALSE(options.widescreen);
  EXPECT_FALSE(options.mode3d);
  EXPECT_EQ(options.soundfont_argument, nullptr);
  EXPECT_EQ(options.palette_argument, nullptr);
  EXPECT_EQ(options.difficulty, -1);
  EXPECT_FALSE(options.trainers_given);
  const OneShotOptions& one_shot = state.one_shot;
  EXPECT_FALSE(one_shot.start_at_ending || one_shot.no_totem_attack || one_shot.fix_round7 || one_shot.totem_pole);
  EXPECT_EQ(one_shot.remix_seed, nullptr);
  EXPECT_EQ(one_shot.boss_door, -1);

  EXPECT_STREQ(options.rom_path_argument, "game.nes");
  // The flag survives but no longer decides anything once first_pass is false;
  // LaterPassesAlwaysShowTheLauncher runs with it set and still gets the launcher.
  EXPECT_TRUE(options.no_launcher);
  EXPECT_STREQ(options.language_argument, "ja");
  EXPECT_EQ(options.language_choice, 2);
  EXPECT_STREQ(options.leaderboards_argument, "boards.ini");
  EXPECT_TRUE(options.no_leaderboards);
  EXPECT_EQ(options.trainers.start_round, 4);  // unused without trainers_given, but kept
  EXPECT_EQ(state.script.pokes.size(), 1u);
  EXPECT_EQ(state.camera.yaw, 30.0f);
}

// ---------------------------------------------------------------------------------------------
// Whole passes in a window; a quit event waiting in the queue ends each game at its first frame.


const std::string kPrototypeError = "\"Proto.nes\" wasn't found in the roms folder.";

// A launcher that records the version it was shown and leaves the one the test asks for.
struct ScriptedLauncher {
  int calls = 0;
  bool shown_prototype = false;
  int leaves_prototype = -1;  // -1 leaves what it was shown
};
// A global, since the handler gets no argument through which a test could pass its own record. It
// has to be assigned afresh before each pass whose calls are counted.
ScriptedLauncher scripted_launcher;

// Notes the version before changing it, then edits the settings in place as a player would.
// Returning true means START, so the pass goes on to a game.
bool run_scripted_launcher(Settings& settings, bool, const std::string&) {
  ++scripted_launcher.calls;
  scripted_launcher.shown_prototype = settings.prototype;
  if (scripted_launcher.leaves_prototype >= 0) settings.prototype = scripted_launcher.leaves_prototype == 1;
  return true;
}

// Each test gets its own settings folder, SDL session, state, player and machine. By default the
// launcher is off and only the US ROM can be used; a test changes what it needs before it calls
// play().
class PlayPassRun : public testing::Test {
 protected:
  void SetUp() override {
    // The process ID keeps test programs that run at the same time apart, and removing the folder
    // first clears what an earlier process with the same ID may have left.
    home = fs::temp_directory_path() / ("zorblax_play_pass_" + std::to_string(process_id()));
    fs::remove_all(home);
    fs::create_directories(home / "zorblax");
    const char* previous = std::getenv("ZB_CONFIG_HOME");
    // Copied before the variable is replaced, because the pointer from getenv may not survive
    // that. had_home separates a variable that was unset from one that was set but empty.
    if (previous) kept_home = previous;
    had_home = previous != nullptr;
    set_env("ZB_CONFIG_HOME", home.string());
    shown_boxes.clear();
    set_message_box_handler(record_box);

    // Has to be set before the audio subsystem starts below, as SDL picks its driver at that
    // point.
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    // Without a display, SDL's dummy driver makes windows that show nothing; the passes don't
    // look at the picture.
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
      SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "dummy");
      // GoogleTest calls TearDown even after a skip in SetUp, so the environment variable and the
      // box handler set above are still put back.
      if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) GTEST_SKIP() << "no video: " << SDL_GetError();
    }
    log_x11_errors_instead_of_ending();  // as the program does
    SDL_InitSubSystem(SDL_INIT_AUDIO);

    state.options.no_launcher = true;
    state.roms.us_rom_path = std::string(ZB_CARTRIDGE_DIR) + "/us.nes";
    // The reason the prototype's box quotes, unless a test marks the ROM as found and gives its
    // path.
    state.roms.prototype_error = kPrototypeError;
  }

  void TearDown() override {
    // Also drops events still in the queue, so a quit event that no pass took can't end a pass of
    // the next test.
    SDL_Quit();
    SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
    // Both handlers outlive the fixture, so without this a recorder or a scripted launcher would
    // still answer in later tests.
    set_message_box_handler(nullptr);
    set_launcher_handler(nullptr);
    if (had_home) {
      set_env("ZB_CONFIG_HOME", kept_home);
    } else {
      unset_env("ZB_CONFIG_HOME");
    }
    fs::remove_all(home);
  }

  fs::path settings_file() const { return home / "zorblax" / "settings.ini"; }

  // Exactly these bytes, so that a pass that leaves the file alone can be told by them.
  void write_settings(const std::string& text) const { std::ofstream(settings_file(), std::ios::binary) << text; }

  // The pass, with its error-stream lines.
  PassOutcome play(bool end_at_first_frame = true) {
    // Queued before the pass starts, so whichever event loop runs first takes it: the launcher if
    // it is shown, otherwise the game. Tests pass false when the pass ends before any loop or when
    // they queue their own events.
    if (end_at_first_frame) {
      SDL_Event quit{};
      quit.type = SDL_EVENT_QUIT;
      SDL_PushEvent(&quit);
    }
    // Each call replaces log, so a test with several passes sees only the last one's lines.
    testing::internal::CaptureStderr();
    const PassOutcome outcome = play_pass(state, player, *machine);
    log = testing::internal::GetCapturedStderr();
    return outcome;
  }

  // Titles come in the order of showing, so comparing the whole list checks the number of boxes,
  // their order and that none was repeated.
  std::vector<std::string> box_titles() const {
    std::vector<std::string> titles;
    for (const ShownBox& box : shown_boxes) titles.push_back(box.title);
    return titles;
  }

  fs::path home;
  std::string kept_home;
  bool had_home = false;
  ProgramState state;
  Settings player;
  // The checks read the game's results from here after the pass. A test with several passes
  // assigns a new machine before each further one, or results of the earlier game would mix with
  // the later.
  MachinePtr machine = machine_new();
  std::string log;
};

// The real launcher window takes the queued quit event as the player closing it.
TEST_F(PlayPassRun, FirstPassShowsTheLauncherUnlessTurnedOffAndItsQuitEndsThePass) {
  state.options.no_launcher = false;
  EXPECT_EQ(play(), PassOutcome::kQuit);
  // Closing the launcher must leave no trace: no log line, no box and no settings file, although
  // the folder for it is there.
  EXPECT_EQ(log, "");
  EXPECT_TRUE(shown_boxes.empty());
  EXPECT_FALSE(fs::exists(settings_file()));
  EXPECT_EQ(machine->frame_count, 0u) << "no game was played";
}

TEST_F(PlayPassRun, LaterPassesAlwaysShowTheLauncher) {
  state.options.first_pass = false;
  // Both ways of turning the launcher off are in force, this setting and the no_launcher set by
  // SetUp, and a later pass must ignore the two of them.
  write_settings("show_launcher=0\n");
  EXPECT_EQ(play(), PassOutcome::kQuit) << "the launcher took the quit event, so no game was played";
  EXPECT_EQ(machine->frame_count, 0u);
}

// The real launcher in the play loop's order: Enter starts the game, F12 ends it, the next pass
// shows the launcher again with the choice saved, and Quit there ends the loop.
struct LoopScript {
  // Counts launcher runs and so tells the two hooks which launcher they are in, as they get
  // nothing else that separates the first from the second.
  int launcher_calls = 0;
  int frame_of_enter = 3;
};
LoopScript loop_script;

void press(SDL_Window* window, SDL_Scancode scancode) {
  // The release follows the press, so the key doesn't count as held when the next window opens.
  for (const bool down : {true, false}) {
    SDL_Event e{};
    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    // An ID of 0 ties the event to no window; F12 is meant for the game, whose window the hook
    // doesn't know.
    e.key.windowID = window != nullptr ? SDL_GetWindowID(window) : 0;
    e.key.scancode = scancode;
    e.key.key = SDL_GetKeyFromScancode(scancode, SDL_KMOD_NONE, false);
    e.key.down = down;
    SDL_PushEvent(&e);
  }
}

void loop_before_events(SDL_Window* window, int frame) {
  // Frame 0 comes once in each launcher run, which makes it the place to count them.
  if (frame == 0) ++loop_script.launcher_calls;
  if (frame != loop_script.frame_of_enter) return;
  // The first launcher starts the game; the second one quits.
  press(window, loop_script.launcher_calls == 1 ? SDL_SCANCODE_RETURN : SDL_SCANCODE_ESCAPE);
}

// The launcher leaves in the frame that took Enter; the F12 queued then reaches the game.
void loop_drawn(SDL_Renderer*, int frame) {
  // Sent after drawing rather than together with Enter, where the launcher could read it in the
  // same round of events. The check on the count keeps the second launcher from leaving an F12
  // behind.
  if (frame == loop_script.frame_of_enter && loop_script.launcher_calls == 1) press(nullptr, SDL_SCANCODE_F12);
}

TEST_F(PlayPassRun, StartPlaysF12ReturnsToTheLauncherAndQuitEnds) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "the launcher's keys need a real window";
  loop_script = LoopScript{};
  // These hooks are global and TearDown doesn't remove them, so the test does it after the second
  // pass. Checks in between must be EXPECT and not ASSERT, since an early return would leave the
  // script running in later launchers.
  set_launcher_test_hooks(LauncherTestHooks{loop_before_events, loop_drawn});
  state.options.no_launcher = false;
  player.difficulty = 2;
  // No quit event is queued here, because the first launcher would take it and no game would
  // start.
  EXPECT_EQ(play(false), PassOutcome::kPlayed);
  EXPECT_GE(machine->frame_count, 1u) << "the game ran";
  EXPECT_NE(read_whole(settings_file()).find(as_text_file("difficulty=nasty\n")), std::string::npos) << "START saved the choices";
  // Does by hand the part of end_first_pass that matters here: without it the second play() would
  // count as a first pass again.
  state.options.first_pass = false;
  MachinePtr second = machine_new();
  // From here machine is the fresh one, so the frame count checked at the end belongs to the
  // second pass and not to the game already played.
  std::swap(machine, second);
  EXPECT_EQ(play(false), PassOutcome::kQuit);
  set_launcher_test_hooks(LauncherTestHooks{});
  EXPECT_EQ(loop_script.launcher_calls, 2);
  EXPECT_EQ(machine->frame_count, 0u) << "no second game";
  machine_delete(second);
}

TEST_F(PlayPassRun, LauncherOffInTheSettingsStartsTheGameDirectly) {
  state.options.no_launcher = false;
  // no_launcher is false above, so this setting is the only thing that keeps the launcher away.
  write_settings("show_launcher=0\n");
  EXPECT_EQ(play(), PassOutcome::kPlayed);
  EXPECT_EQ(machine->frame_count, 1u);
  // The whole log is compared, so these two lines must be the only ones and in this order. The
  // difficulty isn't in the file and comes out as Normal.
  EXPECT_EQ(log, cartridge_entry_set_line() + "leaderboard: [US - Normal] -> " + home.string() +
                     "/zorblax/leaderboards.ini\n");
  EXPECT_TRUE(shown_boxes.empty());
  EXPECT_EQ(read_whole(settings_file()), "show_launcher=0\n");
}

TEST_F(PlayPassRun, LeaderboardChoicesReachTheGame) {
  const struct {
    const char* name;
    const char* settings;
    const char* file;  // --leaderboards
    bool no_leaderboards;
    uint8_t on;
  } rows[] = {
      {"the settings home's file", "", nullptr, false, 1},
      {"a file of the command line", "", "/elsewhere/boards.ini", false, 1},
      {"off on the command line", "", "/elsewhere/boards.ini", true, 0},
      {"off in the settings", "leaderboards=0\n", nullptr, false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    write_settings(std::string("show_launcher=0\ndifficulty=nasty\n") + row.settings);
    // The state lives through all the rows, so both options are set each time, including back to
    // null and false.
    state.options.leaderboards_argument = row.file;
    state.options.no_leaderboards = row.no_leaderboards;
    machine = machine_new();
    EXPECT_EQ(play(), PassOutcome::kPlayed);
    EXPECT_EQ(machine->leaderboards_on, row.on);
    // The path is filled in even when nothing will be logged: the third row expects
    // /elsewhere/boards.ini with leaderboards_on at 0.
    EXPECT_EQ(machine->leaderboards_path,
              row.file ? std::string(row.file) : home.string() + "/zorblax/leaderboards.ini");
    // "nasty" is level 2, and it must reach both the key that picks the board and the game itself.
    EXPECT_EQ(machine->board_key.difficulty, 2);
    EXPECT_EQ(machine->difficulty, 2);
  }
}

TEST_F(PlayPassRun, RomThatCannotBeLoadedFailsThePassWithTheRomBox) {
  state.roms.us_rom_path = (home / "gone.nes").string();
  // The pass fails before any event loop, so no quit event is needed to end it.
  EXPECT_EQ(play(false), PassOutcome::kFailed);
  ASSERT_EQ(shown_boxes.size(), 1u);
  EXPECT_EQ(shown_boxes[0].kind, MessageBoxKind::kError);
  EXPECT_EQ(shown_boxes[0].title, "Zorblax: ROM needed");
  // The pass stores the reason here, and the box and the log line must both carry exactly that
  // text. As the whole log is compared, nothing else may be printed.
  EXPECT_FALSE(state.roms.load_error.empty());
  EXPECT_EQ(shown_boxes[0].text, state.roms.load_error);
  EXPECT_EQ(log, state.roms.load_error + "\n");
}

TEST_F(PlayPassRun, FeaturesThatCannotStartFallBackWithOneBoxEachAndTheGameRuns) {
  // The file asks for the prototype and MIDI music, the command line below for Japanese and a
  // palette. None of the four can be had, and each must fall back without stopping the others.
  const std::string file = "prototype=1\nmusic=midi\nshow_launcher=1\n";
  write_settings(file);
  state.options.language_argument = "ja";
  state.options.language_choice = 2;
  state.options.palette_argument = "/nowhere/missing.pal";
  EXPECT_EQ(play(), PassOutcome::kPlayed);
  EXPECT_EQ(machine->version, 0);
  EXPECT_EQ(box_titles(), (std::vector<std::string>{"Zorblax: prototype", "Zorblax: language", "Zorblax: music",
                                                    "Zorblax: palette"}));
  for (const ShownBox& box : shown_boxes) EXPECT_EQ(box.kind, MessageBoxKind::kWarning) << box.title;
  EXPECT_EQ(shown_boxes[0].text,
            "The Japanese prototype can't be played, so the US version starts instead.\n\n" + kPrototypeError);
  // Japanese falls with the prototype, because its font comes from that ROM even when the US
  // version is the one played.
  EXPECT_EQ(shown_boxes[1].text,
            "The game starts in its own language.\n\n日本語 (Japanese) needs the Japanese prototype's ROM (for its "
            "font): put \"Skitmoria - Zorblax (Japan) (Proto).nes\" in the roms folder.");
  EXPECT_EQ(machine->language_active, 0);
  EXPECT_EQ(shown_boxes[2].text,
            "The MIDI music couldn't start, so the music plays on the NES sound chip.\n\n"
            "No SoundFont (.sf2) was found. Put one in " + my_soundfonts_dir());
  // rfind with position 0 tests only the start of the text; the reason that follows isn't fixed
  // here, just that the palette also leaves a line in the log.
  EXPECT_EQ(shown_boxes[3].text.rfind("The palette couldn't be loaded, so the game uses the default colours.\n\n", 0),
            0u);
  EXPECT_NE(log.find("palette: "), std::string::npos) << log;
  EXPECT_EQ(read_whole(settings_file()), file) << "the prototype choice stays as it was";
  // Falling back changes the game and not the player's wish, which stays in the record so that the
  // prototype is tried again another time.
  EXPECT_TRUE(player.prototype);
}

// Without a usable prototype ROM, a box tells whether the pass tried the prototype.
TEST_F(PlayPassRun, PrototypeOptionIsShownInTheLauncherWhereThePlayerMayChangeItAndIsNeverSaved) {
  // The version played is 0 in all the rows, so it can't show which one was asked for; the
  // prototype's box does, as it appears only when the prototype was tried. In the last row shown
  // is false simply because the scripted launcher never ran.
  const struct {
    const char* name;
    const char* file;
    bool option;
    bool launcher;
    int leaves_prototype;
    bool shown;
    bool tried;
    bool saved;
  } rows[] = {
      {"option_left_standing_plays_the_prototype_and_the_file_keeps_us", "prototype=0\n", true, true, -1, true,
       true, false},
      {"option_turned_off_plays_us", "prototype=0\n", true, true, 0, true, false, false},
      {"option_agreeing_with_the_file_turned_off_saves_the_players_choice", "prototype=1\n", true, true, 0, true,
       false, false},
      {"option_agreeing_with_the_file_left_standing", "prototype=1\n", true, true, -1, true, true, true},
      {"player_chooses_the_prototype_without_the_option", "prototype=0\n", false, true, 1, false, true, true},
      {"without_the_launcher_the_option_plays_the_prototype", "prototype=0\n", true, false, -1, false, true,
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    write_settings(row.file);
    // The fixture is shared by the rows, so the player, machine, boxes and launcher record start
    // over here; a choice left from one row would otherwise count as the player's in the next.
    player = Settings{};
    machine = machine_new();
    shown_boxes.clear();
    scripted_launcher = ScriptedLauncher{};
    scripted_launcher.leaves_prototype = row.leaves_prototype;
    set_launcher_handler(run_scripted_launcher);
    state.options.prototype = row.option;
    state.options.no_launcher = !row.launcher;

    EXPECT_EQ(play(), PassOutcome::kPlayed) << log;
    EXPECT_EQ(scripted_launcher.calls, row.launcher ? 1 : 0);
    EXPECT_EQ(scripted_launcher.shown_prototype, row.shown);
    EXPECT_EQ(box_titles(), row.tried ? std::vector<std::string>{"Zorblax: prototype"} : std::vector<std::string>{});
    EXPECT_EQ(machine->version, 0);
    // Read back from the file into a separate record, so that the file and the player's settings
    // in memory are checked on their own and must agree.
    Settings saved;
    load_settings(saved);
    EXPECT_EQ(saved.prototype, row.saved);
    EXPECT_EQ(player.prototype, row.saved);
    if (!row.launcher) {
      EXPECT_EQ(read_whole(settings_file()), row.file) << "nothing is saved without the launcher";
    }
  }
}

TEST_F(PlayPassRun, PrototypeWhoseProgramCannotBeTranslatedFallsBackToTheUsGame) {
  state.options.prototype = true;
  // With the ROM marked as found, the box has to quote the reason the translation gives and not
  // the prototype_error from SetUp.
  state.roms.prototype_rom_found = true;
  // It passes the ROM check, but the Remix's door hook has no LDA $18 to stand on.
  state.roms.prototype_rom_path = std::string(ZB_CARTRIDGE_DIR) + "/prototype_without_a_site.nes";
  EXPECT_EQ(play(), PassOutcome::kPlayed);
  EXPECT_EQ(machine->version, 0);
  ASSERT_EQ(box_titles(), std::vector<std::string>{"Zorblax: prototype"});
  EXPECT_EQ(shown_boxes[0].text,
            "The Japanese prototype can't be played, so the US version starts instead.\n\n"
            "the ROM doesn't hold the expected instruction at $C196 (bank 7)");
}

TEST_F(PlayPassRun, PrototypeThatTranslatesIsPlayed) {
  state.options.prototype = true;
  state.roms.prototype_rom_found = true;
  state.roms.prototype_rom_path = std::string(ZB_CARTRIDGE_DIR) + "/prototype.nes";
  EXPECT_EQ(play(), PassOutcome::kPlayed);
  EXPECT_EQ(machine->version, 1);
  // The streamed text is evaluated only if the check fails, when there is a box, so front() isn't
  // called on an empty list.
  EXPECT_TRUE(shown_boxes.empty()) << shown_boxes.front().text;
  ASSERT_NE(machine->translated_game, nullptr);
  // The routine's last entry address differs by version, which shows that the translation was made
  // from the prototype's program and not just that the version number says so.
  EXPECT_EQ(machine->translated_game->routines[kBank5Routine].last_entry, 0xBE2D) << "the prototype's own routines";
  // The trial before the patches logs nothing; the game's own translation says it once.
  const std::string line = "entry sets: exec_proto_bank4";
  // The second search starts one character after the first hit, so the two together check that the
  // line appears exactly once.
  const size_t first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
}

TEST_F(PlayPassRun, JapaneseWithThePrototypesFontPatchesTheUsGameWithoutABox) {
  write_settings("language=ja\n");
  state.roms.prototype_rom_found = true;
  state.roms.prototype_rom_path = std::string(ZB_CARTRIDGE_DIR) + "/prototype.nes";
  EXPECT_EQ(play(), PassOutcome::kPlayed);
  // The prototype ROM only lends its font: the game itself stays the US version, with the language
  // active and the font patched in.
  EXPECT_EQ(machine->version, 0);
  EXPECT_TRUE(shown_boxes.empty()) << shown_boxes.front().text;
  EXPECT_EQ(machine->language_active, 1);
  EXPECT_EQ(machine->language_font_patched, 1);
  EXPECT_FALSE(machine->bubble_pages.empty()) << "the cartridge's bubble is translated";
}

TEST_F(PlayPassRun, CommandLineChoicesShapeTheGameButNeverThePlayersSettings) {
  const std::string file = "difficulty=casual\nwidescreen=0\n";
  write_settings(file);
  // Loaded from the same file before the pass, so the comparison at the end shows whether any
  // command line choice leaked into the player's record.
  Settings expected_player;
  load_settings(expected_player);
  state.options.difficulty = 2;
  state.options.widescreen = true;
  state.options.trainers_given = true;
  state.options.trainers.super_jump = 1;
  state.options.trainers.moon_jump = 1;
  state.one_shot.start_at_ending = true;
  // Moved away from the resting values, so that a yaw of 0 and a zoom of 1 after the game prove a
  // reset.
  state.camera = {30.0f, 10.0f, 2.0f};
  EXPECT_EQ(play(), PassOutcome::kPlayed);

  EXPECT_EQ(machine->difficulty, 2);
  EXPECT_EQ(machine->board_key.difficulty, 2);
  // This is 256 + 2 * 59, the widescreen width for 8:7 pixels, as the file doesn't choose a pixel
  // shape.
  EXPECT_EQ(machine->frame_width, 374);
  EXPECT_EQ(machine->widescreen_on, 1);
  // The command line's trainers come as given: no rule turns super jump off beside moon jump.
  EXPECT_EQ(machine->trainer_super_jump, 1);
  EXPECT_EQ(machine->trainer_moon_jump, 1);
  EXPECT_EQ(machine->debug_options, 1);
  EXPECT_NE(log.find("(off: cheats or debug options in use)"), std::string::npos) << log;

  EXPECT_EQ(player, expected_player);
  EXPECT_EQ(read_whole(settings_file()), file);
  EXPECT_EQ(state.camera.yaw, 0.0f) << "the camera is reset when the game ends";
  EXPECT_EQ(state.camera.zoom, 1.0f);
}

TEST_F(PlayPassRun, ATypedSeedIsPlayedUnrecordedAndKeptAsTheLastSeed) {
  write_settings("remix=1\nremix_seed=1A2B-3C4D\n");
  EXPECT_EQ(play(), PassOutcome::kPlayed);
  EXPECT_NE(log.find("Remix 1A2B-3C4D\nRound 6: doors shuffled\n"), std::string::npos) << log;
  // The lower-case prefix starts the Remix's complaints, as for a failed build or a text that
  // isn't a seed, so its absence means the seed was taken as typed.
  EXPECT_EQ(log.find("remix:"), std::string::npos) << log;
  EXPECT_NE(log.find("(off: fixed Remix seed)"), std::string::npos) << log;
  // Patched before the translation: the copy's CRC is no longer the dump's.
  EXPECT_EQ(log.find("entry sets:"), std::string::npos) << log;
  EXPECT_EQ(machine->remix.active, 1);
  // The key still names the Remix board although nothing is logged to it: a fixed seed turns the
  // recording off and doesn't change which board the game belongs to.
  EXPECT_EQ(machine->board_key.remix, 1);
  EXPECT_EQ(machine->leaderboards_on, 0);
  // The seed must be kept in the player's record and in the file, which the pass saves here
  // without any launcher.
  EXPECT_EQ(player.remix_last_seed, "1A2B-3C4D");
  EXPECT_NE(read_whole(settings_file()).find("remix_last_seed=1A2B-3C4D"), std::string::npos);
  EXPECT_TRUE(shown_boxes.empty());
}

// The player's settings.ini is there but fails to read: the game plays with the settings as they
// were, and neither START nor a new Remix seed saves over the file in this run, even once it
// reads again.
int settings_read_error = 0;
std::string unreadable_settings;
// Fails only the settings file and lets every other path through. The paths are compared as text,
// so unreadable_settings must be spelled exactly as the program spells it.
int fail_the_settings_read(const std::string& path) { return path == unreadable_settings ? settings_read_error : 0; }

// Stands for a player who presses START and changes nothing, which is a point where settings are
// normally saved.
bool start_in_launcher(Settings&, bool, const std::string&) { return true; }

TEST_F(PlayPassRun, SettingsThatFailToReadAreKeptByteForByteAfterStart) {
  const struct {
    const char* name;
    int error;
    const char* reason;
  } rows[] = {
      {"no read permission", EACCES, "Permission denied"},
      {"an I/O error", EIO, "Input/output error"},
  };
  // The comment line is there to be lost: a save that wrote the settings out anew would be
  // unlikely to give back these exact bytes.
  const std::string file = "# the player's own\ndifficulty=nasty\nremix=1\nwindow_scale=5\n";
  unreadable_settings = settings_path();  // as the program names it
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    write_settings(file);
    // Replaces everything SetUp put into the state, so the ROM path and the launcher choice are
    // set again below.
    state = ProgramState{};
    state.roms.us_rom_path = std::string(ZB_CARTRIDGE_DIR) + "/us.nes";
    state.options.no_launcher = false;
    player = Settings{};
    player.remix = true;  // a new seed each game, which would be saved as the last one
    machine = machine_new();
    set_launcher_handler(start_in_launcher);
    settings_read_error = row.error;
    set_read_failure_for_tests(fail_the_settings_read);
    EXPECT_EQ(play(), PassOutcome::kPlayed);
    EXPECT_EQ(log.find("cannot save settings"), std::string::npos) << log;
    EXPECT_NE(log.find("settings: can't read " + unreadable_settings + ": " + row.reason +
                       ", so settings won't be saved\n"),
              std::string::npos)
        << log;
    // The file says nasty, which would be 2; a 1 shows that nothing of it was used.
    EXPECT_EQ(machine->difficulty, 1) << "played with the settings as they were";
    EXPECT_NE(log.find("Remix "), std::string::npos) << "a Remix game with a new seed";
    EXPECT_EQ(read_whole(settings_file()), file);

    // The second pass can read the file, so it plays at difficulty 2 and again has START and a new
    // Remix seed as reasons to save. The file must stay untouched all the same. The hook is
    // global, so this also keeps it out of later tests.
    set_read_failure_for_tests(nullptr);
    state.options.first_pass = false;
    machine = machine_new();
    EXPECT_EQ(play(), PassOutcome::kPlayed);
    EXPECT_EQ(machine->difficulty, 2) << "the file reads again";
    EXPECT_EQ(read_whole(settings_file()), file) << "but this run never replaces it";
  }
  set_launcher_handler(nullptr);
}

TEST_F(PlayPassRun, ATextThatIsNoSeedGetsARandomOneAndStaysOnTheBoards) {
  // G is not a hex digit, so the text can't be a seed.
  write_settings("remix=1\nremix_seed=1A2G\n");
  EXPECT_EQ(play(), PassOutcome::kPlayed);
  EXPECT_NE(log.find("remix: \"1A2G\" isn't a seed, using a random one\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("fixed Remix seed"), std::string::npos) << log;
  // Only a fixed seed keeps a game off the boards; after the fall back to a random one the run
  // counts, on the Remix board.
  EXPECT_EQ(machine->leaderboards_on, 1);
  EXPECT_EQ(machine->board_key.remix, 1);
  uint32_t seed = 0;
  // The random seed can't be known beforehand, so the test asks that the kept text parses as a
  // seed and that the log names the same one.
  ASSERT_TRUE(parse_remix_seed(player.remix_last_seed, seed)) << player.remix_last_seed;
  EXPECT_NE(log.find("Remix " + player.remix_last_seed + "\n"), std::string::npos) << log;
}

TEST_F(PlayPassRun, ASeedFromTheCommandLineIsNotKept) {
  write_settings("remix=0\nremix_last_seed=0000-0001\n");
  state.one_shot.remix_seed = "0000-0002";
  EXPECT_EQ(play(), PassOutcome::kPlayed);
  EXPECT_NE(log.find("Remix 0000-0002\n"), std::string::npos) << log;
  // A seed typed into the settings is kept as the last one, but one from the command line is not:
  // 0000-0001 stays although 0000-0002 was played. The Remix switch stays off for the player too,
  // and the run is unrecorded like that of any fixed seed.
  EXPECT_EQ(player.remix_last_seed, "0000-0001");
  EXPECT_EQ(player.remix, false);
  EXPECT_EQ(machine->leaderboards_on, 0);
}

TEST_F(PlayPassRun, BossOptionsAndTheBossDoorPatchTheGame) {
  state.one_shot.totem_pole = true;  // nothing in the US release
  state.one_shot.boss_door = 0x1B;
  EXPECT_EQ(play(), PassOutcome::kPlayed);
  EXPECT_NE(log.find("round 8: first boss door -> boss $1B (round 7's slot 3)\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Bosses:"), std::string::npos) << log;
  // The boss door is patched in through the Remix's state, so that is active, yet the board key
  // must not call this a Remix game.
  EXPECT_EQ(machine->remix.active, 1);
  EXPECT_EQ(machine->totem_pole_active, 0);  // the US release has no Totem Pole
  EXPECT_EQ(machine->board_key.remix, 0);
}

TEST_F(PlayPassRun, SoundOffOpensNoStreamAndSkipsMidiMusic) {
  write_settings("sound=0\nmusic=midi\n");
  EXPECT_EQ(play(), PassOutcome::kPlayed);
  EXPECT_NE(log.find("sound: off (no audio output)\n"), std::string::npos) << log;
  // With the sound on, MIDI music without a SoundFont brings up a box, as the test of the
  // fallbacks shows; with it off the music isn't even tried, so there is none.
  EXPECT_TRUE(shown_boxes.empty());
}

TEST_F(PlayPassRun, MidiMusicPlaysThroughTheChosenSoundFontWithTheChosenPrograms) {
  // The SoundFont must be installed at this path on the machine that runs the test. Pulse 2 gets
  // no program here, so the 80 expected below is the default.
  write_settings("music=midi\nsoundfont=/usr/share/sounds/sf2/TimGM6mb.sf2\nmidi.pulse1=81\nmidi.triangle=38\n");
  EXPECT_EQ(play(), PassOutcome::kPlayed);
  EXPECT_TRUE(shown_boxes.empty()) << log;
  const MidiMusic& music = machine->midi_music;
  ASSERT_NE(music.synth, nullptr);
  EXPECT_EQ(music.program_pulse1, 81);
  EXPECT_EQ(music.program_pulse2, 80);
  EXPECT_EQ(music.program_triangle, 38);
  const SoundFontSynth& synth = *music.synth;
  // The programs have to arrive in the synth as well as in the settings: channel 0 plays pulse 1
  // and channel 2 the triangle. Channel 9 is the drum channel, and SoundFonts keep their drum kits
  // in bank 128.
  EXPECT_EQ(synth.presets[synth.channels[0].preset_index].program, 81);
  EXPECT_EQ(synth.presets[synth.channels[2].preset_index].program, 38);
  EXPECT_EQ(synth.presets[synth.channels[9].preset_index].bank, 128);
  EXPECT_EQ(synth.voices.size(), 64u);
}

TEST_F(PlayPassRun, WithoutAChosenSoundFontTheFirstListedOnePlays) {
  const fs::path folder = my_soundfonts_dir();
  fs::create_directories(folder);
  fs::copy_file("/usr/share/sounds/sf2/TimGM6mb.sf2", folder / "b.sf2");
  write_settings("music=midi\n");
  std::ofstream(folder / "a.sf2") << "not a font";
  EXPECT_EQ(play(), PassOutcome::kPlayed);
  // "a" comes first by name and is the one tried: it isn't a SoundFont, so the chip plays.
  EXPECT_EQ(machine->midi_music.synth, nullptr);
  // One box and no synth mean that the pass doesn't move on to b.sf2, which would load, after
  // a.sf2 has failed.
  ASSERT_EQ(box_titles(), (std::vector<std::string>{"Zorblax: music"}));
  EXPECT_NE(shown_boxes[0].text.find((folder / "a.sf2").string()), std::string::npos) << shown_boxes[0].text;

  // With the bad file gone b.sf2 is the first by name, and the same settings now give MIDI music
  // without a box.
  fs::remove(folder / "a.sf2");
  shown_boxes.clear();
  machine = machine_new();
  EXPECT_EQ(play(), PassOutcome::kPlayed);
  EXPECT_TRUE(shown_boxes.empty()) << log;
  EXPECT_NE(machine->midi_music.synth, nullptr);
}

TEST_F(PlayPassRun, ASoundFontThatWontLoadLeavesTheMusicOnTheChip) {
  write_settings("music=midi\nsoundfont=/nowhere/gm.sf2\n");
  EXPECT_EQ(play(), PassOutcome::kPlayed);
  EXPECT_EQ(machine->midi_music.synth, nullptr);
  ASSERT_EQ(box_titles(), (std::vector<std::string>{"Zorblax: music"}));
  // A chosen file that can't be opened has its own reason, with the path and the system's error
  // text, instead of the advice to put a SoundFont in the folder.
  EXPECT_EQ(shown_boxes[0].text,
            "The MIDI music couldn't start, so the music plays on the NES sound chip.\n\n"
            "can't load the SoundFont /nowhere/gm.sf2: No such file or directory");
}

}  // namespace
