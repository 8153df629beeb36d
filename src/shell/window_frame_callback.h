#pragma once
// The frame callback of windowed play. Once per emulated frame it handles the window's events
// and hot keys, reads the keyboard and the gamepad into the console's controller byte, steers
// the 3D camera, queues the frame's sound, draws the frame and waits until the frame's time
// has come. The rules inside it are plain functions, so they can be checked without a window.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/program_state.h"
#include "video/game_window.h"

struct Controls;
struct Machine;
struct Settings;
struct SDL_AudioStream;
struct SDL_Gamepad;

// --- What one game window's frames share ---

// Made by the play pass before the window opens and torn down by it when the game ends.
struct WindowSession {
  GameWindow game;
  const Settings* settings = nullptr;  // the game's settings; the controls are read every frame
  Camera* camera = nullptr;            // the 3D camera, which --camera may have set
  SDL_AudioStream* audio_stream = nullptr;  // none: the game is silent
  SDL_Gamepad* active_gamepad = nullptr;    // none: keyboard only
  uint64_t frame_deadline = 0;  // SDL_GetTicksNS time at which the next frame may be shown
  int32_t turbo_counter = -1;   // frames Turbo B has been held; -1 while released
  std::string remix_seed_text;  // "%04X-%04X" of a remixed game, for the title; else empty
};

// The session the callback serves; the play pass sets it for the length of its run and clears
// it after. Without one the callback ends the game at once.
void set_window_session(WindowSession* session);

// The first connected gamepad becomes the session's when it has none; one already open stays.
void open_first_gamepad(WindowSession& session);

// Machine.frame_callback of windowed play: false ends the game (window closed, F12, or Esc
// outside fullscreen and the mouse grab).
bool window_frame_callback(Machine& machine);

// --- The steps of one call ---

// Takes every pending event: the hot keys, the 3D camera's mouse, gamepad hot-plug. False when
// the game is to end; the events after the ending one stay queued.
bool handle_window_events(WindowSession& session, Machine& machine);

// --- The controller byte ---

// SDL_GamepadButton numbers below this have a slot; higher ones read as released.
constexpr int kPadButtonSlots = 32;

// One frame's reading of the open gamepad.
struct PadReading {
  bool open = false;
  std::array<bool, kPadButtonSlots> buttons{};  // by SDL_GamepadButton number
  int16_t left_trigger = 0;
  int16_t right_trigger = 0;
  int16_t left_x = 0;
  int16_t left_y = 0;
};

struct ControllerInput {
  const bool* keys = nullptr;  // SDL_GetKeyboardState, by scancode
  int32_t key_count = 0;
  PadReading pad;
};

// A trigger or stick counts past half of its travel, never at exactly half.
constexpr int32_t kAxisThreshold = 16384;

// The controller bits of the held actions, with Turbo B's 3 frames on and 3 off (turbo_counter
// keeps the count between frames) and opposite directions cancelling each other.
uint8_t controller_byte(const Controls& controls, const ControllerInput& input, int32_t& turbo_counter);

// --- Fast forward and pacing ---

// In fast forward only every fourth frame is drawn and heard.
bool frame_is_shown(bool fast_forward, uint64_t frame_count);

// The console's frame is 16,639,267 ns (about 60.0988 per second): a quarter of it, rounded
// down, and the rest.
constexpr uint64_t kFastForwardFrameNs = 4159816;
constexpr uint64_t kNormalFrameExtraNs = 12479451;

struct PacingStep {
  uint64_t sleep_ns = 0;       // how long to wait before the frame may go
  uint64_t next_deadline = 0;  // a late frame starts the next period from now: no catching up
};

PacingStep pace_frame(uint64_t now, uint64_t deadline, bool fast_forward);

// Two right-pointing triangles in the frame's top-left corner while fast forward is on; 'a'
// is a lit pixel.
constexpr std::array<std::string_view, 16> fast_forward_glyph = {
    "a.....a.........", "aa....aa........", "aaa...aaa.......", "aaaa..aaaa......",
    "aaaaa.aaaaa.....", "aaaaaaaaaaaa....", "aaaaa.aaaaa.....", "aaaa..aaaa......",
    "aaa...aaa.......", "aa....aa........", "a.....a.........", "................",
    "................", "................", "................", "................",
};

// Lights the glyph's pixels at frame lines 8-23, pixels 8-23 from the frame's left edge (in
// the widescreen margin when there is one), in colour $20 of Machine.colours.
void draw_fast_forward_glyph(Machine& machine);
