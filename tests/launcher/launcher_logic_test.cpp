/*
 * Exercises the launcher's decisions from plain values: display lists, key flags, hand-built SDL
 * events and above all the Settings record, which the edits write and the row rules and previews
 * read. Most tests loop over a table of inputs and expected results; the row rules and the binding
 * capture use parameterised suites whose cases carry their own functions. The file dialog tests
 * differ in sharing state: file_dialog_callback leaves an answer or an error behind, and
 * take_chosen_shader or take_file_dialog_error collects it later. Whatever one of those tests
 * leaves uncollected is still waiting for the next in the same process.
 */
#include "launcher/launcher_logic.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Display modes

TEST(DisplayModes, RepeatsOfASizeWithinAHundredthOfAHertzAreDropped) {
  // Five modes go in and three stay. 60.005 Hz is only 0.005 from 60 and counts as a repeat, while
  // 59.94 is 0.06 away and is a mode of its own.
  std::vector<DisplayModeInfo> modes;
  add_display_mode(modes, {1920, 1080, 60.0f, 1.0f});
  add_display_mode(modes, {1920, 1080, 60.005f, 1.0f});  // the same mode, reported twice
  add_display_mode(modes, {1920, 1080, 59.94f, 1.0f});
  add_display_mode(modes, {1280, 720, 60.0f, 0.0f});
  // Dropped although its density differs: size and rate alone decide what a repeat is, and the
  // entry added first keeps its density.
  add_display_mode(modes, {1280, 720, 60.0f, 2.0f});
  ASSERT_EQ(modes.size(), 3u);
  EXPECT_EQ(modes[1].refresh_rate, 59.94f);
  EXPECT_EQ(modes[2].pixel_density, 1.0f) << "a density of 0 is kept as 1";
}

// The label shows pixels, which are the mode's size times its density: 1280 x 800 at 1.5 reads
// 1920 x 1200. Rates are cut to four significant digits without trailing zeros, so 143.856 reads
// 143.9 and 60.0 reads 60. A rate of 0 is left out.
TEST(DisplayModes, Labels) {
  const struct {
    int w, h;
    float rate, density;
    const char* label;
  } rows[] = {
      {1920, 1080, 60.0f, 1.0f, "1920 x 1080  @ 60 Hz"},
      {1920, 1080, 59.94f, 1.0f, "1920 x 1080  @ 59.94 Hz"},
      {1920, 1080, 0.0f, 1.0f, "1920 x 1080"},
      {1280, 800, 0.0f, 2.0f, "2560 x 1600"},
      {1280, 800, 143.856f, 1.5f, "1920 x 1200  @ 143.9 Hz"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(display_mode_label(row.w, row.h, row.rate, row.density), row.label);
  }
}

// Several tests below count on this mode order: 1920 x 1080 at 60 Hz, the same at 50 Hz, then 1280
// x 720 at 59.94 Hz. The usable height of 1040 is less than the desktop's 1080, so window limits
// and fullscreen limits can be told apart.
DisplayInfo display(const char* name, uint32_t id, int usable_w = 1920, int usable_h = 1040) {
  DisplayInfo d;
  d.id = id;
  d.name = name;
  d.usable_bounds = {0, 0, usable_w, usable_h};
  d.desktop_mode = display_mode(1920, 1080, 60.0f, 1.0f);
  add_display_mode(d.modes, {1920, 1080, 60.0f, 1.0f});
  add_display_mode(d.modes, {1920, 1080, 50.0f, 1.0f});
  add_display_mode(d.modes, {1280, 720, 59.94f, 1.0f});
  return d;
}

TEST(DisplayModes, ChosenDisplayByNameThenPrimaryElseFirst) {
  // The ids start at 5 so that an id can't pass for an index. The last argument of
  // display_index_for is the primary display's id.
  const std::vector<DisplayInfo> displays = {display("A", 5), display("B", 6), display("A", 7)};
  EXPECT_EQ(display_index_for(displays, "A", 6), 2) << "the last display of that name";
  EXPECT_EQ(display_index_for(displays, "", 6), 1) << "no name: the primary display";
  EXPECT_EQ(display_index_for(displays, "Gone", 6), 0) << "a name no display has: the first";
  // No display has id 99, so the search for the primary fails and the first display is taken.
  EXPECT_EQ(display_index_for(displays, "", 99), 0);
}

// Index 0 is the desktop entry, so mode i of the display sits at index i + 1. It is also the
// answer for a size the display lacks, as with 640 x 480.
TEST(DisplayModes, ResolutionIndexAndWhatLeavingStores) {
  const DisplayInfo d = display("A", 1);
  // A stored rate needs to be only near a mode's rate. 50.04 finds 50 and 59.9 finds 59.94, but
  // 60.0 is 0.06 from 59.94 and falls back to index 0. A stored rate of 0 takes the first mode of
  // that size.
  const struct {
    int w, h;
    float hz;
    int index;
  } rows[] = {
      {1920, 1080, 50.0f, 2}, {1920, 1080, 50.04f, 2}, {1920, 1080, 0.0f, 1},
      {1280, 720, 59.9f, 3},  {1280, 720, 60.0f, 0},   {640, 480, 0.0f, 0},
  };
  for (const auto& row : rows) {
    Settings s;
    s.exclusive_width = row.w, s.exclusive_height = row.h, s.exclusive_hz = row.hz;
    EXPECT_EQ(resolution_index_for(d, s), row.index) << row.w << "x" << row.h << "@" << row.hz;
  }
  Settings s;
  // Mode 2 is exclusive fullscreen, the only one of the modes tried here in which the chosen
  // resolution is written to the settings.
  s.mode = 2;
  store_display_choice(s, d, 3);
  EXPECT_EQ(s.display, "A");
  EXPECT_EQ(s.exclusive_width, 1280);
  EXPECT_EQ(s.exclusive_hz, 59.94f);
  store_display_choice(s, d, 0);
  EXPECT_EQ(s.exclusive_width, 0) << "the desktop resolution is stored as 0 x 0 at 0 Hz";
  EXPECT_EQ(s.exclusive_height, 0);
  EXPECT_EQ(s.exclusive_hz, 0.0f);
  s.mode = 1;
  // A width that no mode of this display has, so that any write by the call below would show.
  s.exclusive_width = 800;
  store_display_choice(s, d, 2);
  EXPECT_EQ(s.exclusive_width, 800) << "other modes leave the exclusive fields";
}

// ---------------------------------------------------------------------------------------------
// The launcher's window and its Enter and Escape

TEST(LauncherWindowSize, ThePageIsScaledDownUntilItAndItsFrameFitTheUsableArea) {
  // The page is 1120 x 690 at scale 1, and the rows allow 16 x 80 for the frame, times the content
  // scale. For 1.5 on 1920 x 1008, the height left is 1008 - 80 * 1.5 = 888; 888 / 690 gives
  // 1.2870, and 1120 times that gives a width of 1441. The smaller of the width and height ratios
  // wins, but spare room never raises the scale above the content scale: fits_at_two stays at 2.
  // An unknown scale of 0 counts as 1.
  const struct {
    const char* name;
    float content_scale;
    int usable_w, usable_h;
    float ui_scale;
    int width, height;
  } rows[] = {
      {"no_scale_known", 0.0f, 1920, 1040, 1.0f, 1120, 690},
      {"fits_at_one", 1.0f, 1920, 1040, 1.0f, 1120, 690},
      {"fits_at_two", 2.0f, 3840, 2064, 2.0f, 2240, 1380},
      // 1920 x 1080 less the taskbar: 72 pixels at 1.5, 84 at 1.75.
      {"laptop_at_one_and_a_half", 1.5f, 1920, 1008, 1.2870f, 1441, 888},
      {"laptop_at_one_and_three_quarters", 1.75f, 1920, 996, 1.2406f, 1389, 856},
      {"narrow_screen_caps_by_width", 1.0f, 1024, 1040, 0.9f, 1008, 621},
      {"small_laptop_at_one", 1.0f, 1366, 728, 0.9391f, 1051, 648},
      {"no_usable_area_caps_nothing", 1.5f, 0, 0, 1.5f, 1680, 1035},
      {"an_area_smaller_than_the_frame_caps_nothing", 1.0f, 12, 60, 1.0f, 1120, 690},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const LauncherWindowSize size = launcher_window_size(row.content_scale, DisplayRect{0, 0, row.usable_w, row.usable_h});
    // The expected scales are written to four decimals, hence the tolerance; width and height must
    // match to the pixel.
    EXPECT_NEAR(size.ui_scale, row.ui_scale, 0.0001f);
    EXPECT_EQ(size.width, row.width);
    EXPECT_EQ(size.height, row.height);
  }
}

TEST(Shortcuts, EnterStartsUnlessAnotherItemHasItAndEscapeLeavesUnlessSomethingElseTakesIt) {
  // Flags a row doesn't name are false. An open popup blocks both keys, while an active text box
  // blocks only Escape. Enter is also left alone when an item other than Start has the focus,
  // which shows as item_focused without start_focused.
  const struct {
    const char* name;
    ShortcutKeys keys;
    bool start, leave;
  } rows[] = {
      {"enter_with_no_focus_starts", {.enter = true}, true, false},
      {"enter_on_start_starts", {.enter = true, .item_focused = true, .start_focused = true}, true, false},
      {"enter_on_another_item_is_that_items", {.enter = true, .item_focused = true}, false, false},
      {"enter_after_a_box_starts", {.enter = true, .text_box_active = true}, true, false},
      {"enter_in_a_popup_does_nothing", {.enter = true, .popup_open = true}, false, false},
      {"escape_leaves", {.escape = true}, false, true},
      {"escape_on_a_focused_item_leaves", {.escape = true, .item_focused = true}, false, true},
      {"escape_in_a_box_only_leaves_the_box", {.escape = true, .text_box_active = true}, false, false},
      {"escape_in_a_popup_only_closes_it", {.escape = true, .popup_open = true}, false, false},
      {"no_key_does_nothing", {.item_focused = true, .start_focused = true}, false, false},
  };
  for (const auto& row : rows) {
    const ShortcutAction action = launcher_shortcuts(row.keys);
    EXPECT_EQ(action.start, row.start) << row.name;
    EXPECT_EQ(action.leave, row.leave) << row.name;
  }
}

// ---------------------------------------------------------------------------------------------
// Scales

TEST(Scales, FrameWidths) {
  // A scale step is 256 pixels wide, or 428 in widescreen. With the 8:7 aspect the width is
  // stretched by 8/7 after the scale is applied: 4 * 256 * 8 / 7 gives 1170, whereas rounding a
  // single step to 293 first would give 1172.
  EXPECT_EQ(frame_width(3, false, false), 768);
  EXPECT_EQ(frame_width(3, true, false), 1284);
  EXPECT_EQ(frame_width(4, false, true), 1170);
  // The widescreen step is 374 pixels here, not 428, because the stretch brings it back to about
  // the same width: 374 * 8 = 2992. Adding 3 before the division by 7 rounds to the nearest pixel.
  EXPECT_EQ(frame_width(1, true, true), 427);  // (2992 + 3) / 7
}

TEST(Scales, LimitsAndClamps) {
  // A step is 240 pixels high. The window limit comes from the usable area, 1040 / 240 giving 4,
  // and the fullscreen limit from the chosen resolution, 1080 / 240 giving 4 and 720 / 240 giving
  // 3. The limit doesn't drop below 1, even on a 100 x 100 area, and the fullscreen limit there is
  // still 4 because the desktop mode is unchanged.
  const struct {
    const char* name;
    bool widescreen, aspect;
    int mode, resolution_index, usable_w, usable_h;
    int window_max, fullscreen_max;
  } rows[] = {
      {"square_desktop", false, false, 1, 0, 1920, 1040, 4, 4},
      {"eight_by_seven", false, true, 1, 0, 1920, 1040, 4, 4},
      {"widescreen_square", true, false, 0, 0, 1920, 1040, 4, 4},
      {"exclusive_720p", false, false, 2, 3, 1920, 1040, 4, 3},
      {"exclusive_desktop_entry", false, false, 2, 0, 1920, 1040, 4, 4},
      {"nothing_fits_is_still_one", false, false, 0, 0, 100, 100, 1, 4},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // With the mode order of display(), resolution index 3 is 1280 x 720.
    const DisplayInfo d = display("A", 1, row.usable_w, row.usable_h);
    Settings s;
    s.widescreen = row.widescreen, s.aspect_8_7 = row.aspect, s.mode = row.mode;
    const ScaleLimits limits = scale_limits(d, row.resolution_index, s);
    EXPECT_EQ(limits.window_max, row.window_max);
    EXPECT_EQ(limits.fullscreen_max, row.fullscreen_max);
  }
  Settings s;
  const ScaleLimits four{4, 4};
  // The window scale is pulled to the nearest end of 1 to 4, so a stored 0 becomes 1. For the
  // fullscreen scale below, 0 is a value of its own.
  for (const auto& [stored, shown] : std::vector<std::pair<int, int>>{{9, 4}, {0, 1}, {-3, 1}, {2, 2}}) {
    s.window_scale = stored;
    clamp_scales(s, four);
    EXPECT_EQ(s.window_scale, shown) << stored;
  }
  s.fullscreen_scale = 6;
  clamp_scales(s, four);
  // Unlike the window scale, a fullscreen scale beyond the limit doesn't become the limit itself
  // but 0, which follows the largest fit on whatever display is used.
  EXPECT_EQ(s.fullscreen_scale, 0) << "too large becomes the largest that fits";
  s.fullscreen_scale = 3;
  clamp_scales(s, four);
  EXPECT_EQ(s.fullscreen_scale, 3);
  s.widescreen = true, s.aspect_8_7 = false;
  // Three steps of 428 x 240.
  EXPECT_EQ(scale_label(3, s), "3x   (1284 x 720)");
}

// ---------------------------------------------------------------------------------------------
// Which rows are enabled

struct RuleCase {
  // The case's name also identifies it in the test output, through PrintTo. set edits a default
  // Settings, and check then sees only the RowRules worked out from it, so a case also relies on
  // the defaults of the settings it doesn't touch.
  const char* name;
  bool prototype_available;
  std::function<void(Settings&)> set;
  std::function<void(const RowRules&)> check;
};

// GoogleTest finds this by argument type, which is why it has to be in the same namespace as
// RuleCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RuleCase& row, std::ostream* out) { *out << row.name; }

// Empty because the fixture is needed only to hand each test its RuleCase.
class Rules : public testing::TestWithParam<RuleCase> {};

TEST_P(Rules, Row) {
  Settings s;
  GetParam().set(s);
  // Copied after the case's own edits, so the comparison at the end sees only what row_rules might
  // have changed.
  const Settings before = s;
  GetParam().check(row_rules(s, GetParam().prototype_available));
  EXPECT_EQ(s, before) << "the rules never change a setting";
}

INSTANTIATE_TEST_SUITE_P(
    EachRule, Rules,
    testing::Values(
        RuleCase{"no_prototype_rom_disables_the_prototype_rows", false,
                 [](Settings& s) {
                   // All three are on in the settings, yet each must show unchecked without the
                   // ROM. What a box shows is worked out apart from what is stored, so the stored
                   // choice survives until the ROM is available again.
                   s.prototype = s.totem_pole = s.totem_finished = true;
                   s.language = "ja";
                 },
                 [](const RowRules& r) {
                   EXPECT_FALSE(r.prototype_enabled);
                   EXPECT_FALSE(r.prototype_checked);
                   EXPECT_FALSE(r.totem_enabled || r.totem_checked || r.totem_finished_enabled || r.totem_finished_checked);
                   EXPECT_EQ(r.language_index, 0) << "ja shows Game Default without the prototype";
                   EXPECT_FALSE(r.japanese_enabled);
                   EXPECT_STREQ(r.companion, "Glorp");
                 }},
        RuleCase{"prototype_on_names_zubbu_and_opens_the_totem_rows", true,
                 [](Settings& s) {
                   // totem_finished isn't set here, so the check below also relies on its default
                   // being on.
                   s.prototype = s.totem_pole = true;
                   s.language = "ja";
                 },
                 [](const RowRules& r) {
                   EXPECT_TRUE(r.prototype_checked);
                   EXPECT_TRUE(r.totem_checked && r.totem_finished_enabled && r.totem_finished_checked);
                   // The same stored "ja" that shows index 0 without the prototype ROM gets its
                   // own entry once the ROM is available.
                   EXPECT_EQ(r.language_index, 2);
                   EXPECT_STREQ(r.companion, "Zubbu");
                 }},
        RuleCase{"prototype_available_but_not_chosen", true, [](Settings& s) { s.totem_pole = true; },
                 [](const RowRules& r) {
                   EXPECT_TRUE(r.prototype_enabled);
                   // totem_pole is on, but the prototype isn't chosen. Having the ROM opens the
                   // prototype row only; the totem rows need the choice as well.
                   EXPECT_FALSE(r.totem_enabled || r.totem_checked);
                   EXPECT_STREQ(r.companion, "Glorp");
                 }},
        RuleCase{"unknown_language_shows_the_default", true, [](Settings& s) { s.language = "klingon"; },
                 [](const RowRules& r) { EXPECT_EQ(r.language_index, 0); }},
        RuleCase{"mark_doors_alone_disables_the_leaderboards", false, [](Settings& s) { s.trainer_mark_doors = true; },
                 [](const RowRules& r) {
                   // Either trainer is enough by itself: this case sets only the door marks, the
                   // next only the start round.
                   EXPECT_FALSE(r.leaderboards_enabled);
                   EXPECT_FALSE(r.leaderboards_checked) << "shown unchecked; the setting itself stays";
                 }},
        RuleCase{"start_round_disables_the_leaderboards", false, [](Settings& s) { s.trainer_start_round = true; },
                 [](const RowRules& r) { EXPECT_FALSE(r.leaderboards_enabled); }},
        RuleCase{"no_trainer_leaves_the_leaderboards", false, [](Settings&) {},
                 [](const RowRules& r) {
                   // The baseline for the cases around it: which rows are open with untouched
                   // settings. The cases below each change one or two settings and look at the
                   // rows that should react.
                   EXPECT_TRUE(r.leaderboards_enabled && r.leaderboards_checked);
                   EXPECT_FALSE(r.remix_seed_enabled);
                   EXPECT_FALSE(r.resolution_enabled);
                   EXPECT_TRUE(r.scale_enabled && r.music_enabled && r.shader_enabled);
                   EXPECT_FALSE(r.instruments_enabled);
                 }},
        RuleCase{"remix_opens_the_seed_box", false, [](Settings& s) { s.remix = true; },
                 [](const RowRules& r) { EXPECT_TRUE(r.remix_seed_enabled); }},
        RuleCase{"exclusive_opens_the_resolution", false, [](Settings& s) { s.mode = 2; },
                 [](const RowRules& r) { EXPECT_TRUE(r.resolution_enabled); }},
        RuleCase{"fill_disables_the_fullscreen_scale", false,
                 [](Settings& s) {
                   // Both settings are needed to close the scale row. The next case sets fill
                   // alone, and there the row stays open because the window scale isn't affected
                   // by it.
                   s.mode = 1;
                   s.fill = true;
                 },
                 [](const RowRules& r) { EXPECT_FALSE(r.scale_enabled); }},
        RuleCase{"fill_leaves_the_window_scale", false, [](Settings& s) { s.fill = true; },
                 [](const RowRules& r) { EXPECT_TRUE(r.scale_enabled); }},
        RuleCase{"midi_opens_the_instruments", false, [](Settings& s) { s.music_midi = true; },
                 [](const RowRules& r) { EXPECT_TRUE(r.instruments_enabled); }},
        RuleCase{"no_music_over_midi_closes_the_instruments", false,
                 [](Settings& s) { s.music_midi = s.music_off = true; },
                 [](const RowRules& r) { EXPECT_FALSE(r.instruments_enabled); }},
        RuleCase{"sound_off_disables_music_and_instruments", false,
                 [](Settings& s) {
                   // MIDI is on so that the instruments row would be open if there were sound; the
                   // case shows that sound off overrides it.
                   s.sound = false;
                   s.music_midi = true;
                 },
                 [](const RowRules& r) { EXPECT_FALSE(r.music_enabled || r.instruments_enabled); }},
        RuleCase{"three_d_disables_the_shader", false, [](Settings& s) { s.mode3d = true; },
                 [](const RowRules& r) { EXPECT_FALSE(r.shader_enabled); }}));

// Turning one jump on turns the other off, so at most one is set after any of these calls. Turning
// a jump off doesn't bring the other back.
TEST(RowEdits, JumpsExcludeEachOtherAndTheRoundBoxTicksItsTrainer) {
  Settings s;
  set_moon_jump(s, true);
  set_super_jump(s, true);
  EXPECT_TRUE(s.trainer_super_jump);
  EXPECT_FALSE(s.trainer_moon_jump);
  set_moon_jump(s, true);
  EXPECT_FALSE(s.trainer_super_jump);
  set_moon_jump(s, false);
  EXPECT_FALSE(s.trainer_moon_jump || s.trainer_super_jump);

  // Typing a round turns the trainer on even when the number is out of range. The number is then
  // pulled into 2 to 8: 9 is kept as 8 and 1 as 2.
  for (const auto& [typed, kept] : std::vector<std::pair<int, int>>{{7, 7}, {9, 8}, {1, 2}}) {
    Settings t;
    set_start_round(t, typed);
    EXPECT_TRUE(t.trainer_start_round);
    EXPECT_EQ(t.trainer_start_round_number, kept);
  }
}

TEST(RowEdits, ShownNumbersAreClampedIntoTheirRanges) {
  Settings s;
  // Values beyond both ends, plus 33 as one already in range that must stay. The ranges that show
  // are a difficulty of at most 2, a start round of 2 to 8 and MIDI programs of 0 to 127.
  s.difficulty = 7, s.trainer_start_round_number = 12, s.midi_pulse1 = 200, s.midi_pulse2 = -5;
  s.midi_triangle = 33;
  clamp_shown_numbers(s);
  EXPECT_EQ(s.difficulty, 2);
  EXPECT_EQ(s.trainer_start_round_number, 8);
  EXPECT_EQ(s.midi_pulse1, 127);
  EXPECT_EQ(s.midi_pulse2, 0);
  EXPECT_EQ(s.midi_triangle, 33);
  s.trainer_start_round_number = 0;
  clamp_shown_numbers(s);
  EXPECT_EQ(s.trainer_start_round_number, 2);
}

// Whatever the launcher leaves in the record is saved so that the next start reads it back.
TEST(RowEdits, WhatTheLauncherLeavesReadsBackFromSettingsIni) {
  Settings s;
  // Out of range on purpose. The clamps must bring each of them to a value that loading accepts
  // unchanged, or the comparison at the end fails.
  s.difficulty = 7, s.window_scale = 40, s.fullscreen_scale = -2, s.midi_pulse1 = 999;
  clamp_shown_numbers(s);
  clamp_scales(s, ScaleLimits{4, 4});
  s.mode = 2;
  // The display name holds a dash outside ASCII, written as its three UTF-8 bytes, so the round
  // trip covers such names too. The space after \x94 also ends the escape, which would otherwise
  // take in any hex digits that followed.
  store_display_choice(s, display("Dell \xE2\x80\x94 U2412M", 1), 3);
  // The process id keeps test runs at the same time from using each other's file.
  const fs::path path = fs::temp_directory_path() / ("zorblax_launcher_roundtrip_" + std::to_string(getpid()) + ".ini");
  ASSERT_TRUE(save_settings_to(s, path.string()));
  Settings back;
  // Starts out different from the saved difficulty, which was clamped to 2, so the records can be
  // equal only if loading really writes this field.
  back.difficulty = 0;
  load_settings_from(back, path.string());
  // Removed before the comparison, so the file is gone even when the records differ.
  fs::remove(path);
  EXPECT_EQ(back, s);
}

// ---------------------------------------------------------------------------------------------
// The Remix seed box

TEST(SeedBox, FilledOnceThenKeepsItsOwnTextAndReplayRefillsIt) {
  // fill_once copies the setting into the box on its first call only. It can therefore be called
  // repeatedly without overwriting what is being typed.
  SeedEdit edit;
  Settings s;
  s.remix_seed = "1A2B-3C4D-EXTRA-LONG";
  edit.fill_once(s);
  EXPECT_EQ(edit.text(), "1A2B-3C4D-EXTRA") << "cut to 15 characters";
  s.remix_seed = "something else";
  edit.fill_once(s);
  EXPECT_EQ(edit.text(), "1A2B-3C4D-EXTRA") << "later calls keep the box's own text";
  s.remix_last_seed = "DEAD-BEEF";
  // Has to write the box as well as the setting: fill_once has already run, so the box would
  // otherwise go on showing the old seed.
  replay_last_seed(s, edit);
  EXPECT_EQ(s.remix_seed, "DEAD-BEEF");
  EXPECT_EQ(edit.text(), "DEAD-BEEF");
  // Only a to z change. Everything else passes through as it is, including code points beyond
  // ASCII such as 0x3042.
  EXPECT_EQ(seed_box_char('a'), static_cast<uint32_t>('A'));
  EXPECT_EQ(seed_box_char('z'), static_cast<uint32_t>('Z'));
  EXPECT_EQ(seed_box_char('-'), static_cast<uint32_t>('-'));
  EXPECT_EQ(seed_box_char(0x3042), 0x3042u);
}

// ---------------------------------------------------------------------------------------------
// Previews of the palette, music and shader rows

TEST(Previews, PaletteMusicAndShader) {
  // A setting is matched to a row by path, the second field, and the row's name is what is shown.
  // Two rows share Warm.pal so that the choice between them is visible. A path no row has shows
  // its file name with the extension, as Odd.pal does.
  const PaletteList palettes = {{"Warm", "Warm.pal", 0}, {"Mine", "/home/me/pal/Mine.pal", 1}, {"Warm2", "Warm.pal", 0}};
  Settings s;
  EXPECT_EQ(palette_preview(s, palettes), "Default");
  s.palette = "Warm.pal";
  EXPECT_EQ(palette_preview(s, palettes), "Warm2") << "the last listed row of that path";
  s.palette = "/elsewhere/Odd.pal";
  EXPECT_EQ(palette_preview(s, palettes), "Odd.pal");

  const SoundFontList fonts = {{"GM", "GM.sf2", 0}, {"Mine", "/home/me/sf/Mine.sf2", 1}};
  // The second row has both flags set, and No music wins over MIDI. With no SoundFont chosen the
  // first listed one is named, and one that isn't listed shows its file name.
  const struct {
    bool off, midi;
    const char* soundfont;
    const SoundFontList* list;
    const char* preview;
  } rows[] = {
      {false, false, "", &fonts, "NES sound chip"},
      {true, true, "GM.sf2", &fonts, "No music"},
      {false, true, "", &fonts, "MIDI: GM"},
      {false, true, "/home/me/sf/Mine.sf2", &fonts, "MIDI: Mine"},
      {false, true, "/other/Big.sf2", &fonts, "MIDI: Big.sf2"},
  };
  for (const auto& row : rows) {
    Settings m;
    m.music_off = row.off, m.music_midi = row.midi, m.soundfont = row.soundfont;
    EXPECT_EQ(music_preview(m, *row.list), row.preview);
  }
  Settings none;
  none.music_midi = true;
  EXPECT_EQ(music_preview(none, {}), "MIDI: (no SoundFont)");
  // Needs none.soundfont to be unset still, which also shows that music_preview didn't fill it in.
  EXPECT_EQ(shown_soundfont(none, fonts), "GM.sf2");
  EXPECT_EQ(none.soundfont, "") << "showing the first SoundFont doesn't choose it";

  // A list shorter than the stock one, so a preset's place in it differs from its stock index:
  // stock entry 2 is entry 1 here.
  const std::vector<ShaderPreset> presets = {kStockShaderPresets[0], kStockShaderPresets[2]};
  Settings sh;
  EXPECT_EQ(shader_preview(sh, presets), "None");
  sh.shader = "ntsc/ntsc-simple.glslp";
  EXPECT_EQ(shader_preview(sh, presets), "NTSC (simple)");
  // The result points into the caller's own vector rather than at a copy, so it holds only as long
  // as that vector is neither changed nor destroyed.
  EXPECT_EQ(chosen_shader_preset(sh, presets), &presets[1]);
  sh.shader = "/x/y/mine.glslp";
  EXPECT_EQ(shader_preview(sh, presets), "mine.glslp");
  EXPECT_EQ(chosen_shader_preset(sh, presets), nullptr);
}

TEST(Previews, StockPresetsAreThoseWhoseFilesAreInTheFolder) {
  const fs::path root = fs::temp_directory_path() / ("zorblax_stock_presets_" + std::to_string(getpid()));
  // A process id can come round again, and files left by an earlier run would then be counted as
  // presets.
  fs::remove_all(root);
  fs::create_directories(root / "cubic");
  fs::create_directories(root / "crt" / "crt-royale-ntsc-320px-composite.glslp");  // a folder is no preset
  std::ofstream(root / "cubic" / "bicubic.glslp") << "shaders = 1\n";
  const std::vector<ShaderPreset> available = available_shader_presets(root.string() + "/");
  // The folder is deleted before the results are checked. A failing assertion then leaves nothing
  // behind, and the list has to stand without its files.
  fs::remove_all(root);
  ASSERT_EQ(available.size(), 1u);
  EXPECT_STREQ(available[0].label, "Bicubic");
  EXPECT_TRUE(available_shader_presets("").empty());
}

// ---------------------------------------------------------------------------------------------
// The open-file dialog's answer, from another thread

TEST(FileDialog, AnswerFromAnotherThreadBecomesTheSettingRelativeInsideTheFolder) {
  const struct {
    const char* chosen;
    const char* setting;
  } rows[] = {
      {"/game/shaders/crt/x.glslp", "crt/x.glslp"},
      {"/game/shaders2/x.glslp", "/game/shaders2/x.glslp"},  // inside only at a separator
      {"/home/me/mine.glsl", "/home/me/mine.glsl"},
  };
  for (const auto& row : rows) {
    Settings s;
    // SDL ends the list of chosen files with a null pointer. Only the first entry is used, so the
    // second must not show up in the setting.
    const char* list[] = {row.chosen, "/second/ignored.glsl", nullptr};
    // Joining right away means the answer is complete before it is taken; the test with many
    // threads covers the overlapping case.
    std::thread([&] { file_dialog_callback(nullptr, list, 0); }).join();
    // The folder is cut from the front of a path inside it, leaving crt/x.glslp. /game/shaders2
    // begins with the same letters but lacks the separator, so its path is kept whole.
    EXPECT_TRUE(take_chosen_shader(s, "/game/shaders/"));
    EXPECT_EQ(s.shader, row.setting);
    EXPECT_FALSE(take_chosen_shader(s, "/game/shaders/")) << "taken once";
  }
}

TEST(FileDialog, CancelErrorAndUnsavablePathsLeaveTheSetting) {
  Settings s;
  s.shader = "kept.glslp";
  // SDL reports a cancelled dialog by a list with no entries and an error by a null list. Neither
  // counts as a chosen shader.
  const char* empty[] = {nullptr};
  file_dialog_callback(nullptr, empty, 0);
  file_dialog_callback(nullptr, nullptr, 0);
  EXPECT_FALSE(take_chosen_shader(s, "/game/shaders/"));
  // The null list above left an error waiting. It is taken here so that it doesn't turn up in a
  // later test.
  take_file_dialog_error();
  const char* broken[] = {"/home/me/two\nlines.glsl", nullptr};
  file_dialog_callback(nullptr, broken, 0);
  // Capturing starts only now because the path is judged when it is taken, not when the callback
  // stores it.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(take_chosen_shader(s, "/game/shaders/"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "shader: \"/home/me/two\nlines.glsl\" can't be kept in the settings (it holds a line break)\n");
  EXPECT_EQ(s.shader, "kept.glslp");
}

// SDL reports a dialog that can't open (no portal, no zenity) by a null list with its error set
// on the thread that calls back.
TEST(FileDialog, ADialogThatCantOpenLeavesItsReasonForTheLauncherAndTheLog) {
  // SDL keeps a thread's error text until the thread lets go of SDL's thread storage.
  std::thread([] {
    // SDL keeps its error text per thread, so the callback has to read it on the thread it runs
    // on. Asking SDL from the launcher's thread later would not find this text.
    SDL_SetError("File dialog driver unsupported");
    file_dialog_callback(nullptr, nullptr, -1);
    SDL_CleanupTLS();
  }).join();
  Settings s;
  s.shader = "kept.glslp";
  // Asking for a shader must not use up the error, which the next call still has to find.
  EXPECT_FALSE(take_chosen_shader(s, "/game/shaders/"));
  testing::internal::CaptureStderr();
  // Taking the error does two things: it returns the text for the launcher to show and writes the
  // same text to the log, with a prefix.
  EXPECT_EQ(take_file_dialog_error(), "File dialog driver unsupported");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "file dialog: File dialog driver unsupported\n");
  EXPECT_EQ(take_file_dialog_error(), "") << "taken once";
  EXPECT_EQ(s.shader, "kept.glslp");

  std::thread([] {
    SDL_ClearError();
    file_dialog_callback(nullptr, nullptr, -1);
    SDL_CleanupTLS();
  }).join();
  // The log line isn't compared this time, but the capture keeps it out of the test output. It
  // still has to be ended below, as GoogleTest allows only one stderr capture at a time.
  testing::internal::CaptureStderr();
  EXPECT_EQ(take_file_dialog_error(), "SDL gave no reason") << "an error without a text still shows";
  testing::internal::GetCapturedStderr();
}

#ifdef _WIN32
// SDL's base path ends in '\\' and the folder adds "shaders/"; the dialog answers in backslashes.
TEST(FileDialog, AStockPresetChosenInTheDialogIsStoredAndShownAsThatPreset) {
  // The folder mixes both separators and the answer below uses backslashes throughout, so the two
  // match only if either separator counts as the other.
  const std::string folder = "C:\\Games\\Zorblax\\shaders/";
  const char* list[] = {"C:\\Games\\Zorblax\\shaders\\crt\\crt-lottes.glslp", nullptr};
  file_dialog_callback(nullptr, list, 0);
  Settings s;
  ASSERT_TRUE(take_chosen_shader(s, folder));
  // Stored with a forward slash, the way the stock presets spell their paths; otherwise the lookup
  // below wouldn't find the preset and would show the file name.
  EXPECT_EQ(s.shader, "crt/crt-lottes.glslp");
  const std::vector<ShaderPreset> presets(kStockShaderPresets.begin(), kStockShaderPresets.end());
  EXPECT_EQ(shader_preview(s, presets), "CRT Lottes");
}
#endif

TEST(FileDialog, ManyThreadsAnsweringAtOnceLeaveOneWholePath) {
  // Both paths are long enough to need heap storage and have the same length. A mix of two
  // overlapping writes would equal neither of them.
  const std::string a(300, 'a'), b(300, 'b');
  const std::string pa = "/" + a, pb = "/" + b;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // i is captured by value because the loop goes on changing it while the threads run. The paths
    // can be captured by reference since every thread is joined before they go out of scope.
    threads.emplace_back([&, i] {
      const char* list[] = {(i % 2 ? pa : pb).c_str(), nullptr};
      for (int n = 0; n < 200; ++n) file_dialog_callback(nullptr, list, 0);
    });
  }
  Settings s;
  for (int n = 0; n < 200; ++n) {
    // How many answers are caught depends on timing, so the count isn't checked. An answer may
    // replace one not yet taken; what matters is that each one taken is whole.
    if (take_chosen_shader(s, "")) {
      EXPECT_TRUE(s.shader == pa || s.shader == pb);
    }
  }
  // All threads must be done before the last take, or a late answer could arrive after it.
  for (std::thread& t : threads) t.join();
  take_chosen_shader(s, "");  // nothing is left waiting for the next launcher
}

// ---------------------------------------------------------------------------------------------
// Binding capture

SDL_Event key_down(SDL_Scancode s, bool repeat = false) {
  // Value-initialised, so the fields that aren't set here are zero and not leftover memory. The
  // two helpers below do the same.
  SDL_Event e{};
  e.type = SDL_EVENT_KEY_DOWN;
  e.key.scancode = s;
  e.key.down = true;
  e.key.repeat = repeat;
  return e;
}

SDL_Event pad_down(int button) {
  SDL_Event e{};
  e.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
  e.gbutton.button = static_cast<Uint8>(button);
  return e;
}

// Trigger values run up to 32767. The cases put the limit just above the middle: 16384 does
// nothing and 16385 binds, so resting a finger on the trigger isn't enough.
SDL_Event axis(SDL_GamepadAxis which, int value) {
  SDL_Event e{};
  e.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
  e.gaxis.axis = static_cast<Uint8>(which);
  e.gaxis.value = static_cast<Sint16>(value);
  return e;
}

// One event sent to a fresh capture on the default controls. pad says whether a gamepad button or
// a key is being asked for, and consumed is the expected return value of capture_event. nav_block
// is the counter's value afterwards, starting from 0; only the cases that bind a gamepad input
// expect it to be set.
struct CaptureCase {
  const char* name;
  int action;
  bool pad;
  SDL_Event event;
  bool consumed;
  bool still_capturing;
  std::function<void(Controls&)> expected;  // applied to the defaults
  int nav_block;
};

void PrintTo(const CaptureCase& row, std::ostream* out) { *out << row.name; }

class Capture : public testing::TestWithParam<CaptureCase> {};

TEST_P(Capture, OneEvent) {
  const CaptureCase& row = GetParam();
  ControlCapture capture;
  capture.start(row.action, row.pad);
  Controls controls = default_controls();
  int nav_block = 0;
  EXPECT_EQ(capture_event(capture, controls, row.event, nav_block), row.consumed);
  EXPECT_EQ(capture.active(), row.still_capturing);
  // An ended capture must also drop its gamepad flag, so the next one doesn't start from the old
  // kind.
  if (!capture.active()) {
    EXPECT_FALSE(capture.pad);
  }
  Controls expected = default_controls();
  row.expected(expected);
  // The whole record is compared, so a change to any other action's binding fails the case too.
  EXPECT_EQ(controls, expected);
  EXPECT_EQ(nav_block, row.nav_block);
}

const auto no_change = [](Controls&) {};

// An event can be consumed without ending the capture: Tab, a stick, a key release or input of the
// wrong kind is swallowed and the wait goes on. Escape ends it without a change, and Delete ends
// it by clearing the binding, even in a gamepad capture where other keys are ignored. Only key
// repeats and unrelated events such as mouse motion are passed on.
INSTANTIATE_TEST_SUITE_P(
    EachEvent, Capture,
    testing::Values(
        CaptureCase{"a_key_takes_its_place_from_another_action", kActionA, false, key_down(SDL_SCANCODE_Z), true, false,
                    [](Controls& c) {
                      // Z belongs to B by default. A key serves one action at a time, so giving it
                      // to A leaves B without one.
                      c.keys[kActionA] = SDL_SCANCODE_Z;
                      c.keys[kActionB] = kKeyNone;
                    },
                    0},
        CaptureCase{"space_to_a", kActionA, false, key_down(SDL_SCANCODE_SPACE), true, false,
                    [](Controls& c) { c.keys[kActionA] = SDL_SCANCODE_SPACE; }, 0},
        CaptureCase{"key_repeat_passes", kActionA, false, key_down(SDL_SCANCODE_SPACE, true), false, true, no_change, 0},
        CaptureCase{"escape_cancels", kActionA, false, key_down(SDL_SCANCODE_ESCAPE), true, false, no_change, 0},
        CaptureCase{"delete_clears_the_key", kActionUp, false, key_down(SDL_SCANCODE_DELETE), true, false,
                    [](Controls& c) { c.keys[kActionUp] = kKeyNone; }, 0},
        CaptureCase{"delete_clears_the_button", kActionUp, true, key_down(SDL_SCANCODE_DELETE), true, false,
                    [](Controls& c) { c.pads[kActionUp] = kPadNone; }, 0},
        CaptureCase{"tab_is_never_bound", kActionA, false, key_down(SDL_SCANCODE_TAB), true, true, no_change, 0},
        CaptureCase{"a_key_in_a_button_capture_does_nothing", kActionA, true, key_down(SDL_SCANCODE_SPACE), true, true,
                    no_change, 0},
        CaptureCase{"a_button_in_a_key_capture_does_nothing", kActionA, false, pad_down(SDL_GAMEPAD_BUTTON_SOUTH), true,
                    true, no_change, 0},
        CaptureCase{"start_button_becomes_a_binding", kActionA, true, pad_down(SDL_GAMEPAD_BUTTON_START), true, false,
                    [](Controls& c) {
                      // The same rule for buttons: Start moves to A and the Start action is left
                      // without a button.
                      c.pads[kActionA] = SDL_GAMEPAD_BUTTON_START;
                      c.pads[kActionStart] = kPadNone;
                    },
                    30},
        CaptureCase{"trigger_halfway_does_nothing", kActionB, true, axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 16384), true,
                    true, no_change, 0},
        CaptureCase{"trigger_further_binds_it", kActionB, true, axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 16385), true, false,
                    [](Controls& c) { c.pads[kActionB] = kPadRightTrigger; }, 30},
        CaptureCase{"left_trigger", kActionSelect, true, axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 32767), true, false,
                    [](Controls& c) { c.pads[kActionSelect] = kPadLeftTrigger; }, 30},
        CaptureCase{"a_stick_is_no_binding", kActionB, true, axis(SDL_GAMEPAD_AXIS_LEFTX, 32767), true, true, no_change,
                    0},
        CaptureCase{"trigger_in_a_key_capture_does_nothing", kActionB, false,
                    axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 32767), true, true, no_change, 0},
        CaptureCase{"key_up_is_taken", kActionA, false,
                    [] {
                      // Built in place by a lambda that is called at once, since a case needs a
                      // finished event and the helpers above make only presses and axis moves.
                      SDL_Event e{};
                      e.type = SDL_EVENT_KEY_UP;
                      return e;
                    }(),
                    true, true, no_change, 0},
        CaptureCase{"other_events_pass", kActionA, false,
                    [] {
                      SDL_Event e{};
                      e.type = SDL_EVENT_MOUSE_MOTION;
                      return e;
                    }(),
                    false, true, no_change, 0}));

TEST(CaptureState, NoCaptureTakesNothing) {
  ControlCapture capture;
  Controls controls = default_controls();
  int nav = 0;
  // The same event binds Space in the space_to_a case; here nothing was started, so it has to be
  // left for others to handle.
  EXPECT_FALSE(capture_event(capture, controls, key_down(SDL_SCANCODE_SPACE), nav));
  EXPECT_EQ(controls, default_controls());
}

// ---------------------------------------------------------------------------------------------
// Names

TEST(Names, GeneralMidiProgramsAndTheFontList) {
  // Programs are numbered from 0, as they are stored. A number beyond 127 is clamped before the
  // label is made, so 200 shows both the number and the name of 127.
  EXPECT_EQ(program_label(80), "80  Lead 1 (square)");
  EXPECT_EQ(program_label(0), "0  Acoustic Grand Piano");
  EXPECT_EQ(program_label(33), "33  Electric Bass (finger)");
  EXPECT_EQ(program_label(127), "127  Gunshot");
  EXPECT_EQ(program_label(200), "127  Gunshot");
  // Entries from the middle of the lists are checked as well, because one name or path too many or
  // too few would shift everything after it.
  EXPECT_STREQ(kGmProgramNames[40], "Violin");
  EXPECT_STREQ(kGmProgramNames[73], "Flute");
  EXPECT_STREQ(kCjkFontPaths[7], "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
}

}  // namespace
