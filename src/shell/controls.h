#pragma once
// The controller's buttons bound to the PC: per action one keyboard key and one gamepad button
// or trigger, plus a switch that lets the left stick steer. settings.ini stores the bindings as
// SDL's own key and button names; the launcher shows them with the labels made here.

#include <array>
#include <cstdint>
#include <string>

// --- Actions ---

// The index of both binding arrays; the order is fixed by settings.ini and the launcher.
enum Action : int {
  kActionUp = 0,
  kActionDown,
  kActionLeft,
  kActionRight,
  kActionA,
  kActionB,
  kActionTurboB,
  kActionSelect,
  kActionStart,
};
constexpr int kActionCount = 9;

// The controller port's bit of each action; Turbo B has none of its own, it pulses B.
constexpr std::array<uint8_t, kActionCount> kActionBits = {0x10, 0x20, 0x40, 0x80, 0x01, 0x02, 0x00, 0x04, 0x08};

// --- Bindings ---

constexpr int32_t kKeyNone = 0;  // any key binding <= 0 means none as well
constexpr int32_t kPadNone = -1;
// SDL reports the triggers as axes, not buttons; these two numbers stand for them.
constexpr int32_t kPadLeftTrigger = 100;
constexpr int32_t kPadRightTrigger = 101;

// Defaults at the fields: arrows, X, Z, A, Right Shift and Return on the keyboard; the d-pad,
// the right, bottom and left face buttons, back and start on a gamepad.
struct Controls {
  // SDL scancodes.
  std::array<int32_t, kActionCount> keys = {82, 81, 80, 79, 27, 29, 4, 229, 40};
  // SDL_GamepadButton numbers, or kPadLeftTrigger / kPadRightTrigger.
  std::array<int32_t, kActionCount> pads = {11, 12, 13, 14, 1, 0, 2, 4, 6};
  bool left_stick = true;

  bool operator==(const Controls&) const = default;
};

// The bindings the game starts with and the launcher's reset returns to.
Controls default_controls();

// --- Names and labels ---

// "Up" ... "Start"; "?" for an index outside the actions.
const char* action_name(int action);

// The action's name in settings.ini ("up" ... "turbo_b" ... "start"); "" outside the actions.
const char* action_file_name(int action);

// The action whose settings.ini name this is exactly; -1 when none is.
int action_from_file_name(const std::string& name);

// Display texts for the launcher: "-" for none, SDL's name, else "Key N" / "Button N".
std::string key_label(int32_t key);
std::string pad_button_label(int32_t pad);

// --- settings.ini values ---

// SDL's key name; empty for none or a scancode SDL has no name for.
std::string key_file_name(int32_t key);
// kKeyNone for an empty value and for a name SDL does not know.
int32_t key_from_file_name(const std::string& name);

// SDL's button name, or its trigger axis name ("lefttrigger", "righttrigger"); empty for none.
std::string pad_file_name(int32_t pad);
// kPadNone for an empty value and for a name SDL does not know.
int32_t pad_from_file_name(const std::string& name);
