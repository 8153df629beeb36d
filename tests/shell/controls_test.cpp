/*
 * Checks the default bindings and the conversions between control codes, display labels and
 * settings.ini names. One table of defaults drives lookups in both directions: from action to
 * name, key and button, and from file name back to action. The label tests go one way only, from
 * code to text, while the file name tests also read names back, since a stored binding has to
 * return as a usable code. The tests share only constants, so their order does not matter.
 */
#include "shell/controls.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Past the last SDL scancode and gamepad button of SDL 3.2.
constexpr int32_t kBeyondScancodes = 512;
// Both bounds serve twice: as the exclusive end of the round-trip loops and as a first code past
// the range that must have no file name.
constexpr int32_t kBeyondButtons = 64;

struct DefaultCase {
  Action action;
  const char* display_name;
  const char* file_name;
  int32_t key;
  const char* key_name;
  int32_t pad;
  const char* pad_name;
};

// The file names of buttons follow SDL, where button 0 is "a" and 1 is "b", so kActionA on button
// 1 is stored as "b" and kActionB on button 0 as "a".
const DefaultCase kDefaults[] = {
    {kActionUp, "Up", "up", 82, "Up", 11, "dpup"},
    {kActionDown, "Down", "down", 81, "Down", 12, "dpdown"},
    {kActionLeft, "Left", "left", 80, "Left", 13, "dpleft"},
    {kActionRight, "Right", "right", 79, "Right", 14, "dpright"},
    {kActionA, "A", "a", 27, "X", 1, "b"},
    {kActionB, "B", "b", 29, "Z", 0, "a"},
    {kActionTurboB, "Turbo B", "turbo_b", 4, "A", 2, "x"},
    {kActionSelect, "Select", "select", 229, "Right Shift", 4, "back"},
    {kActionStart, "Start", "start", 40, "Return", 6, "start"},
};

TEST(Controls, DefaultsNamesAndFileNamesOfEachAction) {
  const Controls controls = default_controls();
  EXPECT_TRUE(controls.left_stick);
  for (const DefaultCase& row : kDefaults) {
    SCOPED_TRACE(row.display_name);
    EXPECT_STREQ(action_name(row.action), row.display_name);
    EXPECT_STREQ(action_file_name(row.action), row.file_name);
    EXPECT_EQ(action_from_file_name(row.file_name), row.action);
    EXPECT_EQ(controls.keys[row.action], row.key);
    EXPECT_EQ(key_file_name(row.key), row.key_name);
    EXPECT_EQ(controls.pads[row.action], row.pad);
    EXPECT_EQ(pad_file_name(row.pad), row.pad_name);
  }
}

TEST(Controls, ActionsOutsideTheNineHaveNoName) {
  // Valid actions run from 0 to 8, so -1 and 9 are the nearest values outside on each side.
  for (int action : {-1, 9, 100}) {
    EXPECT_STREQ(action_name(action), "?") << action;
    EXPECT_STREQ(action_file_name(action), "") << action;
  }
  // Matching is exact: a capital, a space in place of the underscore or a trailing space makes the
  // name unknown.
  for (const char* name : {"", "Up", "turbo b", "up ", "left_stick"}) {
    EXPECT_EQ(action_from_file_name(name), -1) << name;
  }
}

TEST(Controls, ActionBitsAreTheControllerPortsAndTurboHasNone) {
  EXPECT_EQ(kActionBits[kActionA], 0x01);
  EXPECT_EQ(kActionBits[kActionStart], 0x08);
  EXPECT_EQ(kActionBits[kActionRight], 0x80);
  EXPECT_EQ(kActionBits[kActionTurboB], 0x00);
  // Turbo B adds nothing to the OR, so reaching 0xFF shows that the other actions together cover
  // the eight bits of the port.
  uint8_t all = 0;
  for (uint8_t bit : kActionBits) all |= bit;
  EXPECT_EQ(all, 0xFF);
}

// ---------------------------------------------------------------------------------------------
// Labels

TEST(KeyLabel, NoneSdlNameOrNumber) {
  EXPECT_EQ(key_label(0), "-");
  EXPECT_EQ(key_label(-5), "-");
  EXPECT_EQ(key_label(4), "A");
  EXPECT_EQ(key_label(229), "Right Shift");
  EXPECT_EQ(key_label(1), "Key 1");  // a scancode SDL leaves unnamed
  EXPECT_EQ(key_label(kBeyondScancodes + 88), "Key 600");
}

struct PadLabelCase {
  int32_t pad;
  const char* text;
};

// Unlike keys, where any negative code tested gives "-", only -1 means no button here; -7 falls
// through to the numbered form. 99 sits just below the trigger codes 100 and 101.
TEST(PadButtonLabel, TheTableThenSdlNameThenNumber) {
  const PadLabelCase cases[] = {
      {-1, "-"},
      {0, "A (bottom)"},
      {1, "B (right)"},
      {2, "X (left)"},
      {3, "Y (top)"},
      {4, "Back"},
      {5, "Guide"},
      {6, "Start"},
      {7, "Left stick click"},
      {8, "Right stick click"},
      {9, "Left bumper"},
      {10, "Right bumper"},
      {11, "D-pad up"},
      {12, "D-pad down"},
      {13, "D-pad left"},
      {14, "D-pad right"},
      {100, "Left trigger"},
      {101, "Right trigger"},
      {15, "misc1"},  // SDL's own name of the button after the table
      {-7, "Button -7"},
      {kBeyondButtons, "Button 64"},
      {99, "Button 99"},
  };
  for (const PadLabelCase& row : cases) EXPECT_EQ(pad_button_label(row.pad), row.text) << row.pad;
}

// ---------------------------------------------------------------------------------------------
// settings.ini names

TEST(ControlFileNames, EveryNamedScancodeReadsBackAsTheFirstKeyOfItsName) {
  // SDL gives a few keys the name of another (the second Return is "Return"); such a binding
  // comes back as the first key of that name, which SDL treats as the same key.
  std::map<std::string, int32_t> first_of_name;
  // Starts at 1 because scancode 0 stands for no key and has an empty name.
  for (int32_t key = 1; key < kBeyondScancodes; ++key) {
    const std::string name = key_file_name(key);
    if (name.empty()) continue;
    // emplace leaves an existing entry alone, so with ascending scancodes the map keeps the lowest
    // key of each name. The second Return is thus expected to read back as 40.
    first_of_name.emplace(name, key);
    EXPECT_EQ(key_from_file_name(name), first_of_name[name]) << name;
  }
  // Without this floor the loop would pass even if each name came back empty and was skipped.
  EXPECT_GT(first_of_name.size(), 200u) << "SDL's key names are in use";
}

TEST(ControlFileNames, EveryButtonAndBothTriggersReadBackAsThemselves) {
  int named = 0;
  for (int32_t pad = 0; pad < kBeyondButtons; ++pad) {
    const std::string name = pad_file_name(pad);
    if (name.empty()) continue;
    ++named;
    // No shared names are tolerated here, unlike for keys: a second button with the same name
    // could not read back as itself.
    EXPECT_EQ(pad_from_file_name(name), pad) << name;
  }
  EXPECT_GE(named, 21);
  // The label table has the triggers at 100 and 101, beyond the loop's end of 64, so they need
  // checks of their own.
  EXPECT_EQ(pad_file_name(kPadLeftTrigger), "lefttrigger");
  EXPECT_EQ(pad_file_name(kPadRightTrigger), "righttrigger");
  EXPECT_EQ(pad_from_file_name("lefttrigger"), kPadLeftTrigger);
  EXPECT_EQ(pad_from_file_name("righttrigger"), kPadRightTrigger);
}

TEST(ControlFileNames, NoneIsWrittenEmptyAndEmptyOrUnknownReadsAsNone) {
  EXPECT_EQ(key_file_name(0), "");
  EXPECT_EQ(key_file_name(-2), "");
  EXPECT_EQ(key_file_name(kBeyondScancodes), "");
  EXPECT_EQ(key_from_file_name(""), kKeyNone);
  EXPECT_EQ(key_from_file_name("NoSuchKey"), kKeyNone);
  EXPECT_EQ(pad_file_name(kPadNone), "");
  EXPECT_EQ(pad_file_name(kBeyondButtons), "");
  EXPECT_EQ(pad_from_file_name(""), kPadNone);
  EXPECT_EQ(pad_from_file_name("nosuch"), kPadNone);
  EXPECT_EQ(pad_from_file_name("leftx"), kPadNone) << "a stick axis is no binding";
}

}  // namespace
