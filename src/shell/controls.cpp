/*
 * Translates key and gamepad bindings between SDL's numbers, the names in settings.ini and the
 * launcher's labels. The file-name functions come in pairs, so that a named binding written out is
 * read back as the same number. The label functions build on the same SDL names but fall back to a
 * number, so a binding without a name still shows something. The static_asserts tie the header's
 * plain numbers to SDL's constants at compile time, and nothing here keeps state between calls.
 */
#include "shell/controls.h"

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_scancode.h>

namespace {

constexpr std::array<const char*, kActionCount> kActionNames = {
    "Up", "Down", "Left", "Right", "A", "B", "Turbo B", "Select", "Start"};
constexpr std::array<const char*, kActionCount> kActionFileNames = {
    "up", "down", "left", "right", "a", "b", "turbo_b", "select", "start"};

// The header keeps the defaults as plain numbers so that it needs no SDL header; they are SDL's.
constexpr Controls kDefaults{};
// A default changed in the header has to be changed here too, or the build stops.
static_assert(kDefaults.keys[kActionUp] == SDL_SCANCODE_UP && kDefaults.keys[kActionDown] == SDL_SCANCODE_DOWN &&
              kDefaults.keys[kActionLeft] == SDL_SCANCODE_LEFT && kDefaults.keys[kActionRight] == SDL_SCANCODE_RIGHT &&
              kDefaults.keys[kActionA] == SDL_SCANCODE_X && kDefaults.keys[kActionB] == SDL_SCANCODE_Z &&
              kDefaults.keys[kActionTurboB] == SDL_SCANCODE_A && kDefaults.keys[kActionSelect] == SDL_SCANCODE_RSHIFT &&
              kDefaults.keys[kActionStart] == SDL_SCANCODE_RETURN);
static_assert(kDefaults.pads[kActionUp] == SDL_GAMEPAD_BUTTON_DPAD_UP &&
              kDefaults.pads[kActionDown] == SDL_GAMEPAD_BUTTON_DPAD_DOWN &&
              kDefaults.pads[kActionLeft] == SDL_GAMEPAD_BUTTON_DPAD_LEFT &&
              kDefaults.pads[kActionRight] == SDL_GAMEPAD_BUTTON_DPAD_RIGHT &&
              kDefaults.pads[kActionA] == SDL_GAMEPAD_BUTTON_EAST &&
              kDefaults.pads[kActionB] == SDL_GAMEPAD_BUTTON_SOUTH &&
              kDefaults.pads[kActionTurboB] == SDL_GAMEPAD_BUTTON_WEST &&
              kDefaults.pads[kActionSelect] == SDL_GAMEPAD_BUTTON_BACK &&
              kDefaults.pads[kActionStart] == SDL_GAMEPAD_BUTTON_START);
// pad_from_file_name returns SDL's answer for an unknown name unchanged, so "none" has to be the
// same number on both sides.
static_assert(kPadNone == SDL_GAMEPAD_BUTTON_INVALID);

struct PadLabel {
  int32_t pad;
  const char* text;
};

// Searched by number, so the order is free. Buttons left out, such as paddles, get SDL's own name
// in pad_button_label.
constexpr PadLabel kPadLabels[] = {
    {kPadNone, "-"},
    {SDL_GAMEPAD_BUTTON_SOUTH, "A (bottom)"},
    {SDL_GAMEPAD_BUTTON_EAST, "B (right)"},
    {SDL_GAMEPAD_BUTTON_WEST, "X (left)"},
    {SDL_GAMEPAD_BUTTON_NORTH, "Y (top)"},
    {SDL_GAMEPAD_BUTTON_BACK, "Back"},
    {SDL_GAMEPAD_BUTTON_GUIDE, "Guide"},
    {SDL_GAMEPAD_BUTTON_START, "Start"},
    {SDL_GAMEPAD_BUTTON_LEFT_STICK, "Left stick click"},
    {SDL_GAMEPAD_BUTTON_RIGHT_STICK, "Right stick click"},
    {SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, "Left bumper"},
    {SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, "Right bumper"},
    {SDL_GAMEPAD_BUTTON_DPAD_UP, "D-pad up"},
    {SDL_GAMEPAD_BUTTON_DPAD_DOWN, "D-pad down"},
    {SDL_GAMEPAD_BUTTON_DPAD_LEFT, "D-pad left"},
    {SDL_GAMEPAD_BUTTON_DPAD_RIGHT, "D-pad right"},
    {kPadLeftTrigger, "Left trigger"},
    {kPadRightTrigger, "Right trigger"},
};

bool is_action(int action) { return action >= 0 && action < kActionCount; }

// SDL's name of a button, or null; SDL itself refuses numbers outside its buttons.
const char* sdl_button_name(int32_t pad) {
  // Tested before the cast. The trigger numbers 100 and 101 give null here as well, so callers
  // handle them first.
  if (pad < 0 || pad >= SDL_GAMEPAD_BUTTON_COUNT) return nullptr;
  return SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(pad));
}

// A std::string must not be built from a null pointer, and SDL gives null for a number it has no
// string for.
std::string text_or_empty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

Controls default_controls() { return kDefaults; }

const char* action_name(int action) { return is_action(action) ? kActionNames[action] : "?"; }

const char* action_file_name(int action) { return is_action(action) ? kActionFileNames[action] : ""; }

// The comparison is exact, case included: "turbo_b" gives 6, "Turbo B" gives -1.
int action_from_file_name(const std::string& name) {
  for (int action = 0; action < kActionCount; ++action) {
    if (name == kActionFileNames[action]) return action;
  }
  return -1;
}

std::string key_label(int32_t key) {
  if (key <= kKeyNone) return "-";
  // The name is empty for a scancode SDL doesn't name and for one past its range, so 600 becomes
  // "Key 600" instead of a blank label.
  const std::string name = key_file_name(key);
  return name.empty() ? "Key " + std::to_string(key) : name;
}

std::string pad_button_label(int32_t pad) {
  // The table goes first because its texts also tell where a button sits. kPadNone is in it, so -1
  // gives "-" and never "Button -1".
  for (const PadLabel& label : kPadLabels) {
    if (label.pad == pad) return label.text;
  }
  if (const char* name = sdl_button_name(pad)) return name;
  return "Button " + std::to_string(pad);
}

std::string key_file_name(int32_t key) {
  // Zero is SDL's "unknown" scancode. The range is checked before the cast, since a number read
  // from elsewhere may lie outside the enum.
  if (key <= kKeyNone || key >= SDL_SCANCODE_COUNT) return {};
  return text_or_empty(SDL_GetScancodeName(static_cast<SDL_Scancode>(key)));
}

int32_t key_from_file_name(const std::string& name) {
  if (name.empty()) return kKeyNone;
  // An unknown name gives SDL_SCANCODE_UNKNOWN, which is 0 and so equals kKeyNone.
  return SDL_GetScancodeFromName(name.c_str());
}

std::string pad_file_name(int32_t pad) {
  // The triggers are asked for as axes. As buttons they would give an empty text, which reads back
  // as no binding.
  if (pad == kPadLeftTrigger) return text_or_empty(SDL_GetGamepadStringForAxis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER));
  if (pad == kPadRightTrigger) return text_or_empty(SDL_GetGamepadStringForAxis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER));
  return text_or_empty(sdl_button_name(pad));
}

int32_t pad_from_file_name(const std::string& name) {
  if (name.empty()) return kPadNone;
  // Axis names are tried first, but just the two triggers count. A stick axis such as "leftx"
  // falls through to the button lookup, which doesn't know it either, and ends as kPadNone.
  const SDL_GamepadAxis axis = SDL_GetGamepadAxisFromString(name.c_str());
  if (axis == SDL_GAMEPAD_AXIS_LEFT_TRIGGER) return kPadLeftTrigger;
  if (axis == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER) return kPadRightTrigger;
  return SDL_GetGamepadButtonFromString(name.c_str());
}
