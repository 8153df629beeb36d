/*
 * Checks the settings file in both directions: a Settings record turned into text, text turned
 * into a record, and both again through real files. The text tests work on strings alone, while
 * the tests on SettingsFolder save to and load from a folder made for each test. Two patterns
 * recur: a failed save must return false, leave the old file byte for byte and leave no temporary
 * file, and a load must end in a whole record equal to the expected one. Some tests change state
 * that outlives them, such as the read-failure hook and ZB_CONFIG_HOME, and must put it back
 * before a check that can leave the test early.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/test_files.h"
#include "support/test_system.h"
#include <stdlib.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;


// Binary mode keeps line ends as given, so a test can place \n, \r\n or a lone \r on any platform.
// The temporary stream closes at the end of the statement, so the bytes are handed over before the
// next line runs. A failed open is not reported, and missing folders are not made.
void put(const fs::path& path, const std::string& contents) { std::ofstream(path, std::ios::binary) << contents; }

// A final line break adds no empty last line: "a\n" and "a" both give one line. A caller that
// cares about the ending has to check it on the text itself.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whole records compared; the file texts first, so that a difference shows as a readable line.
void expect_same_record(const Settings& got, const Settings& want) {
  // The text shows just what the writer puts out, so two records can differ and still give the
  // same text, for example modes 0 and 7, both written as windowed. The comparison with == catches
  // those.
  EXPECT_EQ(settings_file_text(got), settings_file_text(want));
  EXPECT_TRUE(got == want);
}

// Starts from a default record, so a field the text doesn't set keeps its default, and a row that
// expects no change can compare with Settings{}.
Settings read_text(const std::string& text) {
  Settings settings;
  read_settings_text(settings, text);
  return settings;
}

// A fresh folder for each test, removed afterwards.
class SettingsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fresh_test_folder("zorblax_settings");
    // Only the name is made here, not the file. A test that needs an old file puts one there
    // first, and others place a folder, a link or a FIFO under the same name.
    path = (root / "settings.ini").string();
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path root;
  std::string path;
};

// ---------------------------------------------------------------------------------------------
// Writing

const std::vector<std::string> kDefaultFile = {
    "# Zorblax port settings (written by the launcher)",
    "mode=windowed",
    "display=",
    "window_scale=3",
    "fullscreen_scale=0",
    "exclusive_width=0",
    "exclusive_height=0",
    "exclusive_hz=0.00",
    "aspect=8:7",
    "widescreen=0",
    "mode3d=0",
    "fill=0",
    "palette=",
    "shader=",
    "show_launcher=1",
    "prototype=0",
    "# language: default (each game's own text), en (English) or ja (Japanese; needs the prototype's ROM)",
    "language=default",
    "leaderboards=1",
    "remix=0",
    "# empty = a new random remix each time",
    "remix_seed=",
    "remix_last_seed=",
    "# Bosses: totem_pole (prototype) = the unused Totem Pole boss; fix_round7_key = round 7 needs all 3 bosses",
    "totem_pole=0",
    "totem_finished=1",
    "fix_round7_key=0",
    "# Trainers (cheats): 1 = on. trainer.start_round: 0 = off, else the round (2-8)",
    "trainer.infinite_life=0",
    "trainer.full_life=0",
    "trainer.start_round=0",
    "trainer.start_round_number=2",
    "trainer.super_jump=0",
    "trainer.moon_jump=0",
    "trainer.always_glorp=0",
    "trainer.mark_doors=0",
    "sound=1",
    "music=nes",
    "soundfont=",
    "# General MIDI program numbers (0-127) for the MIDI music's channels",
    "midi.pulse1=80",
    "midi.pulse2=80",
    "midi.triangle=33",
    "difficulty=normal",
    "# controls: SDL key names (key) and SDL gamepad button names (pad); empty = none",
    "# gamepad buttons by position: a = bottom, b = right, x = left, y = top",
    "key.up=Up",
    "pad.up=dpup",
    "key.down=Down",
    "pad.down=dpdown",
    "key.left=Left",
    "pad.left=dpleft",
    "key.right=Right",
    "pad.right=dpright",
    "key.a=X",
    "pad.a=b",
    "key.b=Z",
    "pad.b=a",
    "key.turbo_b=A",
    "pad.turbo_b=x",
    "key.select=Right Shift",
    "pad.select=back",
    "key.start=Return",
    "pad.start=start",
    "pad.left_stick=1",
};

TEST(SettingsFileText, DefaultRecordGivesTheGoldenFile) {
  const std::string text = settings_file_text(Settings{});
  // Checked on the raw text because lines_of gives the same lines with or without the last line
  // break.
  ASSERT_TRUE(text.ends_with("\n"));
  const std::vector<std::string> lines = lines_of(text);
  // Must stop the test on a mismatch: the loop below indexes kDefaultFile by the line count of the
  // text, and a longer text would run past its end.
  ASSERT_EQ(lines.size(), kDefaultFile.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], kDefaultFile[i]) << "line " << i + 1;
}

// Feeds the writer values outside their range and flags that contradict each other, and checks
// that it still writes words and numbers the reader knows. The start round has two keys: the
// number is written as it stands, while trainer.start_round is 0 until its flag is set, so 6 is
// remembered while the trainer is off.
TEST(SettingsFileText, WordsAndTheStartRoundFollowTheRecord) {
  Settings settings;
  settings.mode = 7;  // not a mode: written as windowed, like the reader's default
  settings.difficulty = 9;
  settings.music_off = true;
  settings.music_midi = true;  // off wins
  settings.trainer_start_round_number = 6;  // written, but start_round stays 0 while off
  settings.aspect_8_7 = false;
  settings.exclusive_hz = 59.94f;
  // A key code that is no key and a pad value of none both come out as an empty value, which the
  // reader takes as no binding.
  settings.controls.keys[kActionUp] = -3;
  settings.controls.pads[kActionUp] = kPadNone;
  settings.controls.pads[kActionA] = kPadRightTrigger;
  const std::string text = settings_file_text(settings);
  // The line breaks on both sides make each search match a whole line: "\nkey.up=\n" can't be
  // found in "key.up=Up". This works for any setting because the file opens with a comment line,
  // so a line break stands before the first key.
  for (const char* line : {"\nmode=windowed\n", "\ndifficulty=normal\n", "\nmusic=off\n", "\ntrainer.start_round=0\n",
                           "\ntrainer.start_round_number=6\n", "\naspect=1:1\n", "\nexclusive_hz=59.94\n",
                           "\nkey.up=\n", "\npad.up=\n", "\npad.a=righttrigger\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  // The same record with two flags turned: the kept round 6 now shows in trainer.start_round, and
  // midi, hidden until now by music_off, becomes the word for music.
  settings.trainer_start_round = true;
  settings.music_off = false;
  EXPECT_NE(settings_file_text(settings).find("\ntrainer.start_round=6\n"), std::string::npos);
  EXPECT_NE(settings_file_text(settings).find("\nmusic=midi\n"), std::string::npos);
}

// A save replaces the file and doesn't merge into it: the player's note, the unknown my_key and
// the out-of-range window_scale=9 line are all gone afterwards.
TEST_F(SettingsFolder, SaveWritesExactlyTheTextOverWhateverWasThere) {
  put(path, "# a note of the player's\nmy_key=1\nwindow_scale=9\n");
  ASSERT_TRUE(save_settings_to(Settings{}, path));
  EXPECT_EQ(read_whole(path), as_text_file(settings_file_text(Settings{})));
  EXPECT_TRUE(temporary_files_in(root).empty());
}

TEST_F(SettingsFolder, SaveMakesMissingFoldersOfThePath) {
  // Neither a nor b exists yet, so the save has to make more than one level.
  const std::string deep = (root / "a" / "b" / "settings.ini").string();
  ASSERT_TRUE(save_settings_to(Settings{}, deep));
  EXPECT_EQ(read_whole(deep), as_text_file(settings_file_text(Settings{})));
}

// ---------------------------------------------------------------------------------------------
// Failed writes keep the old file

const std::string kOldFile = "window_scale=7\nlanguage=ja\n";

TEST_F(SettingsFolder, DiskFullMidWriteFailsAndKeepsTheOldFile) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file size limit to stand in for a full disk";
#else
  put(path, kOldFile);
  // A file size limit stands in for a full disk: the buffered text fails when it is flushed
  // at the close, after part of it reached the temporary file.
  bool saved = true;
  {
    // The old file is 27 bytes and fits under the limit, while the default text is far longer than
    // 100 bytes and can't be written whole. The braces keep the limit to the save alone.
    const FileSizeLimit limit(100);
    ASSERT_TRUE(limit.active);
    saved = save_settings_to(Settings{}, path);
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(read_whole(path), kOldFile);
  EXPECT_TRUE(temporary_files_in(root).empty()) << "the temporary file is removed";
#endif
}

#ifdef _WIN32
// Another program holding settings.ini open without letting it be deleted (an editor, a backup
// tool) makes the move over it fail: the old file stays whole and no temporary file is left.
TEST_F(SettingsFolder, TargetHeldOpenElsewhereFailsAndKeepsTheOldFile) {
  // The handle lives just inside the braces below, so the last two checks run after it is let go
  // and show that the failed save left nothing that blocks a later one.
  put(path, kOldFile);
  bool saved = true;
  {
    const HeldOpenElsewhere held(utf8_path(path));
    ASSERT_TRUE(held.held());
    saved = save_settings_to(Settings{}, path);
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(read_whole(path), kOldFile);
  EXPECT_TRUE(temporary_files_in(root).empty());
  ASSERT_TRUE(save_settings_to(Settings{}, path)) << "once it is let go, the save goes through";
  EXPECT_EQ(read_whole(path), as_text_file(settings_file_text(Settings{})));
}
#endif

// The parent of the wanted file is a plain file, so no folder can be made there. The save must
// fail without touching that file.
TEST_F(SettingsFolder, FolderThatIsAFileFails) {
  put(root / "plain", "not a folder");
  EXPECT_FALSE(save_settings_to(Settings{}, (root / "plain" / "settings.ini").string()));
  EXPECT_EQ(read_whole(root / "plain"), "not a folder");
}

TEST_F(SettingsFolder, TargetThatCannotBeReplacedFailsAndLeavesNoTemporaryFile) {
  // A folder with something in it stands where the file should go, and a file can't be renamed
  // over it. The failure comes at the last step, after the new text may have been written
  // elsewhere, hence the check for leftovers.
  fs::create_directories(root / "settings.ini" / "inside");
  EXPECT_FALSE(save_settings_to(Settings{}, path));
  EXPECT_TRUE(fs::is_directory(root / "settings.ini" / "inside"));
  EXPECT_TRUE(temporary_files_in(root).empty());
}

struct LineBreakCase {
  const char* name;
  // A pointer to a member lets one test body set whichever text field the row names.
  std::string Settings::* field;
  const char* value;
};

// SettingsFolder already derives from ::testing::Test, so the parameter comes from
// WithParamInterface. TestWithParam would bring in a second Test base and make the class
// ambiguous.
class LineBreakValues : public SettingsFolder, public ::testing::WithParamInterface<LineBreakCase> {};

// The file holds one setting a line with no escapes, so a value with a line break would come back
// as something else. Written out, the display value "HDMI\nwindow_scale=9" would read as display
// HDMI plus a window scale of 9. settings_writable and the save must agree on the refusal, and it
// has to come before the old file is touched.
TEST_P(LineBreakValues, AreRefusedAndTheOldFileStays) {
  put(path, kOldFile);
  Settings settings;
  settings.*GetParam().field = GetParam().value;
  EXPECT_FALSE(settings_writable(settings));
  EXPECT_FALSE(save_settings_to(settings, path));
  EXPECT_EQ(read_whole(path), kOldFile);
  EXPECT_TRUE(temporary_files_in(root).empty());
}

// The rows mix \n, \r and \r\n at the start, middle and end of values, since the reader ends a
// line at a lone \r as well. The names must be unique and made of letters, digits or underscores,
// as GoogleTest demands of parameter names.
INSTANTIATE_TEST_SUITE_P(
    EveryTextField, LineBreakValues,
    ::testing::Values(LineBreakCase{"DisplayLf", &Settings::display, "HDMI\nwindow_scale=9"},
                      LineBreakCase{"PaletteCr", &Settings::palette, "a.pal\rb"},
                      LineBreakCase{"ShaderCrLf", &Settings::shader, "crt.glslp\r\n"},
                      LineBreakCase{"SoundfontLf", &Settings::soundfont, "\n"},
                      LineBreakCase{"LanguageLf", &Settings::language, "en\n"},
                      LineBreakCase{"RemixSeedLf", &Settings::remix_seed, "AB\nCD"},
                      LineBreakCase{"RemixLastSeedCr", &Settings::remix_last_seed, "\rAB"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Reading: each key of the file

struct KeyCase {
  // Becomes part of the test's name, so it must be unique within the table and hold no blanks or
  // punctuation.
  const char* name;
  const char* text;
  void (*expect)(Settings&);  // applied to a default record, gives the record the text leads to
};

class SettingsKeys : public ::testing::TestWithParam<KeyCase> {};

// The whole record is compared, not just the field in question, so a key that also changes some
// other field fails its row.
TEST_P(SettingsKeys, LeadToTheRecord) {
  Settings want;
  GetParam().expect(want);
  expect_same_record(read_text(GetParam().text), want);
}

// For rows that must end in the default record, either because the line is ignored or because a
// later line leads back to the default.
void unchanged(Settings&) {}

// Lines apply in order and the later one wins, which many rows use to tell "ignored" from "reset".
// mode=exclusive then mode=Fullscreen ends windowed, so an unknown word resets the mode, whereas
// exclusive_hz=75 then -60 stays at 75, so a number out of range is skipped. Numbers are read up
// to the first character that doesn't fit, and no digits count as 0. 4294967301 is 2^32 + 5: cut
// to 32 bits it would become a valid scale of 5, so the range check has to come before any
// narrowing.
const KeyCase kKeyCases[] = {
    {"ModeFullscreen", "mode=fullscreen", [](Settings& s) { s.mode = 1; }},
    {"ModeExclusive", "mode=exclusive", [](Settings& s) { s.mode = 2; }},
    {"ModeOtherWordIsWindowedCaseCounts", "mode=exclusive\nmode=Fullscreen", unchanged},
    {"KeyWithBlanksAroundEqualsIsNotAKey", "mode = fullscreen\nmode =fullscreen", unchanged},
    {"DisplayKeepsBlanksAndLaterEquals", "display= HDMI=1 ", [](Settings& s) { s.display = " HDMI=1 "; }},
    {"WindowScaleTaken", "window_scale=16", [](Settings& s) { s.window_scale = 16; }},
    {"WindowScaleAboveRangeIgnored", "window_scale=20", unchanged},
    {"WindowScaleZeroIgnored", "window_scale=0", unchanged},
    {"WindowScaleBlanksSignAndTrailingText", "window_scale=  +7x", [](Settings& s) { s.window_scale = 7; }},
    {"WindowScaleBeyondIntIgnored", "window_scale=4294967301", unchanged},
    {"WindowScaleFarBeyondIntIgnored", "window_scale=-99999999999999999999999", unchanged},
    {"FullscreenScaleZeroTaken", "fullscreen_scale=9\nfullscreen_scale=0", [](Settings& s) { s.fullscreen_scale = 0; }},
    {"FullscreenScaleAboveRangeIgnored", "fullscreen_scale=17", unchanged},
    {"ExclusiveSize", "exclusive_width=1920\nexclusive_height=1080",
     [](Settings& s) { s.exclusive_width = 1920, s.exclusive_height = 1080; }},
    {"ExclusiveSizeNegativeIgnored", "exclusive_width=-1\nexclusive_height=-640", unchanged},
    {"ExclusiveSizeIntMaxTaken", "exclusive_width=2147483647", [](Settings& s) { s.exclusive_width = 2147483647; }},
    {"ExclusiveWidthNoDigitsIsZero", "exclusive_width=1920\nexclusive_width=wide",
     [](Settings& s) { s.exclusive_width = 0; }},
    {"ExclusiveHz", "exclusive_hz=59.94", [](Settings& s) { s.exclusive_hz = 59.94f; }},
    {"ExclusiveHzNoDigitsIsZero", "exclusive_hz=60\nexclusive_hz=fast", unchanged},
    {"ExclusiveHzNegativeIgnored", "exclusive_hz=75\nexclusive_hz=-60", [](Settings& s) { s.exclusive_hz = 75.0f; }},
    {"ExclusiveHzNotFiniteIgnored", "exclusive_hz=75\nexclusive_hz=inf\nexclusive_hz=nan\nexclusive_hz=1e99",
     [](Settings& s) { s.exclusive_hz = 75.0f; }},
    {"AspectSquare", "aspect=1:1", [](Settings& s) { s.aspect_8_7 = false; }},
    {"AspectOnlyExactly8To7", "aspect=8:7 ", [](Settings& s) { s.aspect_8_7 = false; }},
    {"AspectBackTo8To7", "aspect=1:1\naspect=8:7", unchanged},
    {"FlagAnyNonZeroNumber", "widescreen=7\nmode3d=-1\nfill=1",
     [](Settings& s) { s.widescreen = s.mode3d = s.fill = true; }},
    {"FlagZeroAndNoDigits", "sound=0\nleaderboards=yes\nshow_launcher=0",
     [](Settings& s) { s.sound = s.leaderboards = s.show_launcher = false; }},
    {"FlagBeyondIntIgnored", "sound=99999999999\nremix=4294967296", unchanged},
    {"Texts", "palette=p.pal\nshader=crt.glslp\nsoundfont=gm.sf2\nremix_seed=AB12\nremix_last_seed=CD34",
     [](Settings& s) {
       s.palette = "p.pal", s.shader = "crt.glslp", s.soundfont = "gm.sf2";
       s.remix_seed = "AB12", s.remix_last_seed = "CD34";
     }},
    {"TextEmptied", "palette=p.pal\npalette=", unchanged},
    {"PrototypeAndRemix", "prototype=1\nremix=1", [](Settings& s) { s.prototype = s.remix = true; }},
    {"LanguageEnglish", "language=en", [](Settings& s) { s.language = "en"; }},
    {"LanguageJapanese", "language=ja", [](Settings& s) { s.language = "ja"; }},
    {"LanguageOtherWordIsDefault", "language=ja\nlanguage=english", unchanged},
    {"LanguageCaseCounts", "language=EN", unchanged},
    {"Bosses", "totem_pole=1\ntotem_finished=0\nfix_round7_key=1",
     [](Settings& s) { s.totem_pole = true, s.totem_finished = false, s.fix_round7_key = true; }},
    {"BossesOlderNames", "remix_totem_pole=1\ntotem_attack=0",
     [](Settings& s) { s.totem_pole = true, s.totem_finished = false; }},
    {"Trainers",
     "trainer.infinite_life=1\ntrainer.full_life=1\ntrainer.super_jump=1\ntrainer.moon_jump=1\n"
     "trainer.always_glorp=1\ntrainer.mark_doors=1",
     [](Settings& s) {
       s.trainer_infinite_life = s.trainer_full_life = s.trainer_super_jump = s.trainer_moon_jump = true;
       s.trainer_always_glorp = s.trainer_mark_doors = true;
     }},
    {"StartRoundSetsFlagAndRound", "trainer.start_round=5",
     [](Settings& s) { s.trainer_start_round = true, s.trainer_start_round_number = 5; }},
    {"StartRoundOutOfRoundsKeepsTheRound", "trainer.start_round_number=6\ntrainer.start_round=1",
     [](Settings& s) { s.trainer_start_round = true, s.trainer_start_round_number = 6; }},
    {"StartRoundZeroClearsOnlyTheFlag", "trainer.start_round=4\ntrainer.start_round=0",
     [](Settings& s) { s.trainer_start_round_number = 4; }},
    {"StartRoundNumberRange",
     "trainer.start_round_number=8\ntrainer.start_round_number=9\ntrainer.start_round_number=1",
     [](Settings& s) { s.trainer_start_round_number = 8; }},
    {"MusicMidi", "music=off\nmusic=midi", [](Settings& s) { s.music_midi = true; }},
    {"MusicOff", "music=midi\nmusic=off", [](Settings& s) { s.music_off = true; }},
    {"MusicOtherWordIsTheSoundChip", "music=off\nmusic=OFF", unchanged},
    {"MidiPrograms", "midi.pulse1=0\nmidi.pulse2=127\nmidi.triangle=40",
     [](Settings& s) { s.midi_pulse1 = 0, s.midi_pulse2 = 127, s.midi_triangle = 40; }},
    {"MidiProgramsOutOfRangeIgnored", "midi.pulse1=128\nmidi.pulse2=-1\nmidi.triangle=1000", unchanged},
    {"DifficultyCasual", "difficulty=casual", [](Settings& s) { s.difficulty = 0; }},
    {"DifficultyNasty", "difficulty=nasty", [](Settings& s) { s.difficulty = 2; }},
    {"DifficultyOtherWordIsNormal", "difficulty=nasty\ndifficulty=hard", unchanged},
    {"KeyNames", "key.up=W\nkey.select=Left Shift",
     [](Settings& s) { s.controls.keys[kActionUp] = 26, s.controls.keys[kActionSelect] = 225; }},
    {"KeyEmptyOrUnknownIsNone", "key.a=\nkey.b=NoSuchKey",
     [](Settings& s) { s.controls.keys[kActionA] = s.controls.keys[kActionB] = kKeyNone; }},
    {"PadNamesAndTriggers", "pad.start=y\npad.a=lefttrigger\npad.b=righttrigger",
     [](Settings& s) {
       // 3 is SDL's number for the top button, named y. SDL treats the triggers as axes and not as
       // buttons, so they have constants of their own.
       s.controls.pads[kActionStart] = 3;
       s.controls.pads[kActionA] = kPadLeftTrigger, s.controls.pads[kActionB] = kPadRightTrigger;
     }},
    {"PadEmptyUnknownOrOtherAxisIsNone", "pad.up=\npad.down=nosuch\npad.left=leftx",
     [](Settings& s) {
       // leftx is a real SDL axis name, but of the axes the triggers alone can be bound, so it
       // ends as none, just like an unknown name. All three actions have a button by default,
       // which shows that a bad name clears a binding and doesn't keep it.
       s.controls.pads[kActionUp] = s.controls.pads[kActionDown] = s.controls.pads[kActionLeft] = kPadNone;
     }},
    {"LeftStickOffUnlessExactlyOne", "pad.left_stick=01", [](Settings& s) { s.controls.left_stick = false; }},
    {"LeftStickWordTrueIsOff", "pad.left_stick=true", [](Settings& s) { s.controls.left_stick = false; }},
    {"LeftStickOn", "pad.left_stick=0\npad.left_stick=1", unchanged},
    {"ControlKeysMustNameAnAction",
     "key.jump=W\nkeys.up=W\nKEY.up=W\nkey.up.x=W\nkey.Up=W\npad.left_stick.x=0", unchanged},
    {"CommentsAndNonKeysIgnored",
     "#window_scale=5\n;window_scale=5\n window_scale=5\nWindow_Scale=5\nwindow_scale\n=5\nunknown=5", unchanged},
};

INSTANTIATE_TEST_SUITE_P(EveryKey, SettingsKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Reading lays the file over the record it is given and doesn't reset it first. A file that lacks
// a key therefore leaves that field as the caller set it.
TEST(SettingsReading, KeepsWhatTheRecordHeldForMissingKeys) {
  Settings settings;
  settings.window_scale = 9;
  settings.language = "ja";
  read_settings_text(settings, "fill=1\n");
  EXPECT_EQ(settings.window_scale, 9);
  EXPECT_EQ(settings.language, "ja");
  EXPECT_TRUE(settings.fill);
}

// A \r left on the value would show here: "ja\r" is not a known language and would fall back to
// the default, and the display name would carry the extra byte. The last line has no line break
// and must still count.
TEST(SettingsReading, CrLfLinesAndALastLineWithoutEnd) {
  Settings want;
  want.window_scale = 5, want.language = "ja", want.display = "HDMI-1", want.fill = true;
  expect_same_record(read_text("window_scale=5\r\nlanguage=ja\r\ndisplay=HDMI-1\r\nfill=1"), want);
}

TEST(SettingsReading, ALoneCrEndsTheLineAndTheRestOfItIsIgnored) {
  Settings want;
  want.display = "abc";
  // window_scale=5 follows the \r on the same line and is dropped, so the scale stays at its
  // default of 3.
  expect_same_record(read_text("display=abc\rwindow_scale=5\n"), want);
}

TEST(SettingsReading, LongLinesAreReadWholeNeverInPieces) {
  // A reader of 512-byte pieces would start a second "line" at the 512th character.
  std::string line = "palette=" + std::string(503, 'p');
  // Pins the layout: 8 bytes of "palette=" and 503 of filler make 511, so window_scale=5 starts at
  // the 512th character. If the prefix changes length, the filler has to change too.
  ASSERT_EQ(line.size(), 511u);
  line += "window_scale=5";
  line += std::string(600 - line.size(), ' ');
  Settings want;
  // The palette is all that follows the key: the filler, the text that looks like a setting and
  // the trailing blanks, 592 bytes in all. The \r\n is not part of it.
  want.palette = line.substr(8);
  want.fill = true;
  expect_same_record(read_text(line + "\r\nfill=1\n"), want);
}

TEST(SettingsReading, GarbageBytesLoseNothingElse) {
  std::string text = "fill=1\n";
  // The length is given because the bytes start with a zero, where a plain C string would end. Six
  // bytes cover the zero, \xff, \xfe, the equals sign, \x01 and the line break, so the line has a
  // key and a value that are both junk.
  text += std::string("\0\xff\xfe=\x01\n", 6);
  text += "=\n\n\n#\nwidescreen=1";
  Settings want;
  want.fill = want.widescreen = true;
  expect_same_record(read_text(text), want);
}

// ---------------------------------------------------------------------------------------------
// Files

TEST_F(SettingsFolder, RoundTripOfARecordWithEveryFieldChanged) {
  Settings changed;
  changed.mode = 2;
  changed.display = "DELL U2415 (2)";
  changed.window_scale = 5;
  changed.fullscreen_scale = 2;
  changed.exclusive_width = 1920;
  changed.exclusive_height = 1080;
  // The file keeps two decimals, so a rate has to have no more than that to come back equal.
  changed.exclusive_hz = 143.86f;
  changed.aspect_8_7 = false;
  changed.fill = true;
  changed.widescreen = true;
  changed.mode3d = true;
  changed.palette = "palettes/smooth.pal";
  // Blanks, backslashes and a second equals sign: the value runs from the first equals sign to the
  // end of the line, with nothing trimmed or escaped.
  changed.shader = "C:\\shaders\\crt = nice.glslp";
  changed.sound = false;
  // music_off stays false on purpose: one music key holds both flags and off wins, so a record
  // with both set would come back without music_midi.
  changed.music_midi = true;
  changed.soundfont = "Ünïcødé.sf2";
  changed.midi_pulse1 = 0;
  changed.midi_pulse2 = 127;
  changed.midi_triangle = 1;
  changed.controls.keys = {26, 22, 4, 7, 13, 14, kKeyNone, 225, 44};
  changed.controls.pads = {3, kPadNone, 9, 10, kPadLeftTrigger, kPadRightTrigger, 0, 5, 15};
  changed.controls.left_stick = false;
  changed.difficulty = 2;
  changed.prototype = true;
  changed.language = "ja";
  changed.remix = true;
  changed.remix_seed = "SEED 42";
  // A # starts a comment only at the start of a line, so within a value it has to survive.
  changed.remix_last_seed = "LAST#1";
  changed.totem_pole = true;
  changed.totem_finished = false;
  changed.fix_round7_key = true;
  changed.trainer_infinite_life = true;
  changed.trainer_full_life = true;
  // The flag and the number go together here: trainer.start_round=7 brings back both, and
  // trainer.start_round_number=7 agrees with it.
  changed.trainer_start_round = true;
  changed.trainer_start_round_number = 7;
  changed.trainer_super_jump = true;
  changed.trainer_moon_jump = true;
  changed.trainer_always_glorp = true;
  changed.trainer_mark_doors = true;
  changed.leaderboards = false;
  changed.show_launcher = false;
  ASSERT_TRUE(save_settings_to(changed, path));
  Settings read;
  load_settings_from(read, path);
  expect_same_record(read, changed);
}

TEST_F(SettingsFolder, MissingOrUnreadableFileChangesNothing) {
  Settings settings;
  settings.window_scale = 9;
  // Taken after window_scale is set to 9, so the checks tell an untouched record from one that was
  // reset to the defaults.
  const Settings before = settings;
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(load_settings_from(settings, (root / "none.ini").string())) << "a missing file may be saved";
  // Reading the captured text also ends the capture. GoogleTest allows one capture of stderr at a
  // time, so each has to be collected before the next begins.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a first start has no file, and that is no news";
  EXPECT_TRUE(settings == before);

  // There, but not a file that can be read: told at once, never waited on.
  const fs::path folder = root / "folder.ini";
  fs::create_directory(folder);
  // Opening a FIFO for reading can wait for a writer that never comes. The guard covers the rest
  // of the test, so such a wait ends as a failure and not as a stuck run.
  const HangGuard guard;
  ::testing::internal::CaptureStderr();
  load_settings_from(settings, folder.string());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "settings: " + folder.string() + " is a folder, not a file\n");
  EXPECT_TRUE(settings == before);
  // A plain return and not a skip, as the checks for the missing file and the folder have already
  // run and should count.
  if (!kHasFifos) return;
  const fs::path fifo = root / "pipe.ini";
  ASSERT_TRUE(make_fifo(fifo));
  ::testing::internal::CaptureStderr();
  load_settings_from(settings, fifo.string());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "settings: " + fifo.string() + " isn't a regular file\n");
  EXPECT_TRUE(settings == before);
}

// A file that is there but fails to open or to read must not be taken for a first start: the
// program would play with the defaults and then save them over the player's settings.
struct ReadFailureCase {
  const char* name;
  int error;  // given through the read seam; 0: the system's own failure, set up by the row
  const char* reason;
};

int failing_settings_error = 0;
std::string failing_settings_path;
// The hook is a plain function and can't capture anything, so the path and the error reach it
// through the two variables above. It answers 0, no failure, for any other path.
int fail_settings_read(const std::string& path) { return path == failing_settings_path ? failing_settings_error : 0; }

TEST_F(SettingsFolder, AFileThatIsThereButFailsToReadIsReportedAndChangesNothing) {
  const ReadFailureCase cases[] = {
      {"no read permission", EACCES, "Permission denied"},
      {"an I/O error", EIO, "Input/output error"},
  };
  put(path, kOldFile);
  failing_settings_path = path;
  // The hook stays set beyond this test unless it is taken out. The loop below uses only EXPECT
  // checks, which don't leave the test, so the reset after it is reached even when a row fails.
  set_read_failure_for_tests(fail_settings_read);
  for (const ReadFailureCase& row : cases) {
    SCOPED_TRACE(row.name);
    failing_settings_error = row.error;
    Settings settings;
    ::testing::internal::CaptureStderr();
    // False tells the caller not to save later. A missing file gives true instead, as there is
    // nothing to lose.
    EXPECT_FALSE(load_settings_from(settings, path));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "settings: can't read " + path + ": " + row.reason + ", so settings won't be saved\n");
    EXPECT_TRUE(settings == Settings{}) << "the record stays as it was";
  }
  set_read_failure_for_tests(nullptr);
  EXPECT_EQ(read_whole(path), kOldFile);
}

TEST_F(SettingsFolder, AFileThatTheSystemWontOpenIsReportedToo) {
  put(path, kOldFile);
#ifdef _WIN32
  // Held by another program that shares it with no one.
  const HANDLE held = CreateFileW(utf8_path(path).wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
#else
  // Root passes permission checks, so the load would succeed and the test would fail for no reason
  // in the code under test.
  if (geteuid() == 0) GTEST_SKIP() << "root reads a file without read permission; the seam's rows stand in";
  fs::permissions(path, fs::perms::none);
#endif
  Settings settings;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(load_settings_from(settings, path));
  // Kept in a variable so that access to the file can be given back before any check on the log.
  // read_whole at the end needs that access too.
  const std::string log = ::testing::internal::GetCapturedStderr();
#ifdef _WIN32
  CloseHandle(held);
#else
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
#endif
  EXPECT_EQ(log, "settings: can't read " + path + ": Permission denied, so settings won't be saved\n");
  EXPECT_TRUE(settings == Settings{});
  EXPECT_EQ(read_whole(path), kOldFile);
}

// Windows editors put a byte-order mark at the start of a file they save as UTF-8.
TEST_F(SettingsFolder, AByteOrderMarkBeforeTheFirstSettingIsSkipped) {
  // The mark is the three bytes EF BB BF. If it were left in place, the first key would not be
  // window_scale and the line would be ignored, leaving the scale at 3.
  put(path, "\xEF\xBB\xBFwindow_scale=7\r\nlanguage=ja\r\n");
  Settings read;
  EXPECT_TRUE(load_settings_from(read, path));
  EXPECT_EQ(read.window_scale, 7) << "the first line is a setting";
  EXPECT_EQ(read.language, "ja");
}

#ifndef _WIN32
// settings.ini linked to a file kept elsewhere: the link stays and that file gets the settings.
TEST_F(SettingsFolder, ALinkInTheFilesPlaceStaysAndItsTargetGetsTheSave) {
  // The target lies in another folder than the link, so a temporary file could be left behind in
  // either place. Both are checked at the end.
  fs::create_directories(root / "kept");
  put(root / "kept" / "mine.ini", kOldFile);
  fs::create_symlink(root / "kept" / "mine.ini", path);
  Settings changed;
  changed.window_scale = 5;
  ASSERT_TRUE(save_settings_to(changed, path));
  ASSERT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(read_whole(root / "kept" / "mine.ini"), settings_file_text(changed));
  EXPECT_TRUE(temporary_files_in(root / "kept").empty());
  EXPECT_TRUE(temporary_files_in(root).empty());
}
#endif

TEST_F(SettingsFolder, FifosBesideOrInPlaceOfTheFileNeverBlockASave) {
  if (!kHasFifos) GTEST_SKIP() << "Windows has no FIFOs";
  const HangGuard guard;
  // A FIFO at a temporary name is some other writer's: the save makes its own temporary file,
  // never opens the FIFO, and leaves it.
  put(path, kOldFile);
  // The name is taken on purpose: a save that always used the file's name plus .tmp would open the
  // FIFO and wait for a reader.
  ASSERT_TRUE(make_fifo(path + ".tmp"));
  ASSERT_TRUE(save_settings_to(Settings{}, path));
  EXPECT_EQ(read_whole(path), as_text_file(settings_file_text(Settings{})));
  EXPECT_EQ(fs::status(path + ".tmp").type(), fs::file_type::fifo);
  fs::remove(path + ".tmp");

  // A FIFO at settings.ini itself is replaced by the finished file, as any old file is.
  fs::remove(path);
  ASSERT_TRUE(make_fifo(path));
  Settings changed;
  changed.window_scale = 5;
  ASSERT_TRUE(save_settings_to(changed, path));
  EXPECT_TRUE(fs::is_regular_file(path));
  Settings read;
  load_settings_from(read, path);
  expect_same_record(read, changed);
}

struct LongValueCase {
  const char* name;
  std::string Settings::* field;
  size_t length;
};

class LongValues : public SettingsFolder, public ::testing::WithParamInterface<LongValueCase> {};

// The writer takes a value of any length, so the reader must give back every byte of it.
TEST_P(LongValues, SurviveASaveAndALoad) {
  Settings changed;
  std::string value;
  // Numbered pieces, /folder0/folder1 and so on, make each stretch of the value different, so a
  // lost, doubled or moved block shows. A run of one letter would hide a swap. The loop may
  // overshoot, and the resize cuts the value to the exact length.
  for (size_t i = 0; value.size() < GetParam().length; ++i) value += "/folder" + std::to_string(i);
  value.resize(GetParam().length);
  changed.*GetParam().field = value;
  changed.window_scale = 7;  // a line after the long one is still read
  changed.controls.left_stick = false;
  ASSERT_TRUE(settings_writable(changed));
  ASSERT_TRUE(save_settings_to(changed, path));
  Settings read;
  load_settings_from(read, path);
  expect_same_record(read, changed);
}

// The lengths lie at and beyond common buffer sizes such as 512 and 4096, up to 98301 bytes. They
// all have to stay under kSettingsFileLimit together with the rest of the file, or the save would
// be refused.
INSTANTIATE_TEST_SUITE_P(
    TextFields, LongValues,
    ::testing::Values(LongValueCase{"Shader512", &Settings::shader, 512}, LongValueCase{"Shader600", &Settings::shader, 600},
                      LongValueCase{"Shader4000", &Settings::shader, 4000},
                      LongValueCase{"ShaderWindowsLongest", &Settings::shader, 32767 * 3},
                      LongValueCase{"Palette600", &Settings::palette, 600},
                      LongValueCase{"Soundfont4096", &Settings::soundfont, 4096},
                      LongValueCase{"Display600", &Settings::display, 600},
                      LongValueCase{"RemixSeed600", &Settings::remix_seed, 600},
                      LongValueCase{"RemixLastSeed4000", &Settings::remix_last_seed, 4000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFolder, AFileAsLongAsTheReaderTakesIsWrittenAndOneByteMoreIsRefused) {
  Settings longest;
  // The default shader is empty, so each character added to it adds one byte to the file. Filling
  // up the difference from the limit gives a text of exactly kSettingsFileLimit bytes.
  const size_t rest = settings_file_text(Settings{}).size();
  longest.shader = std::string(kSettingsFileLimit - rest, 's');
  ASSERT_EQ(settings_file_text(longest).size(), kSettingsFileLimit);
  ASSERT_TRUE(settings_writable(longest));
  ASSERT_TRUE(save_settings_to(longest, path));
  Settings read;
  load_settings_from(read, path);
  expect_same_record(read, longest);

  put(path, kOldFile);
  Settings too_long = longest;
  // One byte over the limit. The writer refuses what the reader would cut off, so a save that
  // succeeds can be read back whole.
  too_long.shader += 's';
  EXPECT_FALSE(settings_writable(too_long));
  EXPECT_FALSE(save_settings_to(too_long, path));
  EXPECT_EQ(read_whole(path), kOldFile);
  EXPECT_TRUE(temporary_files_in(root).empty());
}

TEST_F(SettingsFolder, ReadingStopsAtTheSizeLimitAndDropsTheLineItCuts) {
  std::string text = "window_scale=5\n";
  const std::string filler = "# " + std::string(1000, '-') + "\n";
  // "fullscreen_scale=12" starts so that the limit falls after its "1", which alone would be read.
  const size_t cut_line = kSettingsFileLimit - 18;
  while (text.size() + filler.size() + 2 < cut_line) text += filler;
  // One comment line of # fills the gap that the 1003-byte filler lines leave, so the next line
  // starts at cut_line exactly. The + 2 in the loop above keeps the count here from going below
  // zero.
  text += std::string(cut_line - 1 - text.size(), '#') + "\n";
  text += "fullscreen_scale=12\nfill=1\n";
  ASSERT_EQ(text.find("fullscreen_scale=12"), cut_line);
  put(path, text);
  // fullscreen_scale keeps its default because its line is cut, and fill stays off because its
  // line lies beyond the limit.
  Settings want;
  want.window_scale = 5;
  Settings read;
  load_settings_from(read, path);
  expect_same_record(read, want);
}

// The real settings home, moved into a new folder by ZB_CONFIG_HOME; a player's folder may be
// named in any script.
TEST_F(SettingsFolder, SettingsHomeIsMadeOnFirstSaveAndReadBack) {
  const char* previous = std::getenv("ZB_CONFIG_HOME");
  // Copied because the pointer from getenv may no longer be valid once the environment changes.
  // The pointer is still compared with null later, to tell a variable that was empty from one that
  // was not set.
  const std::string kept = previous != nullptr ? previous : "";
  for (const std::string& name : {std::string("new home"), kAccentedName, kJapaneseName}) {
    SCOPED_TRACE(name);
    set_env("ZB_CONFIG_HOME", (root / utf8_path(name)).string());
    Settings changed;
    changed.window_scale = 6;
    changed.controls.pads[kActionA] = kPadLeftTrigger;
    const bool saved = save_settings(changed);
    Settings read;
    load_settings(read);
    // Put back before the ASSERT below, which leaves the test on failure and would pass the
    // changed home on to later tests. That is also why the result of the save is kept in a
    // variable.
    if (previous != nullptr) {
      set_env("ZB_CONFIG_HOME", kept);
    } else {
      unset_env("ZB_CONFIG_HOME");
    }
    ASSERT_TRUE(saved);
    EXPECT_EQ(read_whole(root / utf8_path(name) / "zorblax" / "settings.ini"), as_text_file(settings_file_text(changed)));
    expect_same_record(read, changed);
  }
}

}  // namespace
