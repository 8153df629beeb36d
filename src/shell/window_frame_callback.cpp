/*
 * Runs the window's side of the game once per emulated frame: it takes events, turns keyboard and
 * gamepad into the controller byte, plays and shows the frame, then sleeps until the frame's
 * deadline. The steps are led by window_frame_callback, whose false result ends the game. State
 * that lasts between frames, such as the turbo counter, the deadline and the open gamepad, lives
 * in the WindowSession, which set_window_session has to supply before the first frame. The input
 * mapping and the pacing work from their arguments alone, apart from SDL and the session.
 */
#include "shell/window_frame_callback.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>

#include "machine/machine.h"
#include "shell/controls.h"
#include "shell/settings.h"

// One slot is filled by read_pad for each SDL button number, so the array must be at least that
// long.
static_assert(SDL_GAMEPAD_BUTTON_COUNT <= kPadButtonSlots);

namespace {

// The frame callback is a plain function pointer, so the running game's window is reached here.
WindowSession* active_session = nullptr;

constexpr char kFastForwardTitle[] = " - Fast forward (4x)";
// About 0.1 s of 16-bit mono sound at 44,100 Hz: more waiting than this and the frame's sound
// is dropped, so a slow device never builds up a lag.
constexpr int kQueuedSoundLimit = 8820;
constexpr uint8_t kGlyphColour = 0x20;
constexpr int32_t kGlyphOrigin = 8;
constexpr int kTurboPeriod = 6;  // 3 frames with B, 3 without

// --- 3D camera ---

constexpr float kMouseDegreesPerPixel = 0.2f;
// Wheel steps multiply: a wheel movement of 2 gives 0.81 of the distance, and one of -2 undoes it,
// as long as no limit was met.
constexpr float kZoomStep = 0.9f;
constexpr float kStickDeadZone = 0.25f;

void turn_camera(Camera& camera, float yaw_change, float pitch_change) {
  // Clamped on every turn, so pushing on against a limit stores up nothing: at 75 the first turn
  // back moves the view at once.
  camera.yaw = std::clamp(camera.yaw + yaw_change, -kCameraYawLimit, kCameraYawLimit);
  camera.pitch = std::clamp(camera.pitch + pitch_change, -kCameraPitchLimit, kCameraPitchLimit);
}

void reset_camera(Camera& camera) { camera = Camera{}; }

// -1..1 past a dead zone, with a square curve so that small deflections steer finely.
float stick_deflection(int16_t axis) {
  // The axis reaches -32768, a little past -1 after the division, hence the clamp.
  const float value = std::clamp(axis / 32767.0f, -1.0f, 1.0f);
  const float size = std::fabs(value);
  if (size <= kStickDeadZone) return 0.0f;
  // Measured from the edge of the dead zone, so the speed starts from 0 there instead of jumping.
  // A deflection of 0.625 gives 0.5, and squared 0.25.
  const float curved = (size - kStickDeadZone) / (1.0f - kStickDeadZone);
  return std::copysign(curved * curved, value);
}

void steer_camera_with_right_stick(WindowSession& session) {
  SDL_Gamepad* pad = session.active_gamepad;
  if (!session.game.mode3d_active || !pad || !session.camera) return;
  const float x = stick_deflection(SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_RIGHTX));
  const float y = stick_deflection(SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_RIGHTY));
  if (x == 0.0f && y == 0.0f) return;
  // Fast forward runs about four frames in the time of one, so a quarter of the step keeps the
  // camera's speed per second the same.
  const float speed = session.game.fast_forward ? 0.5f : 2.0f;  // degrees per frame at full tilt
  turn_camera(*session.camera, -x * speed, y * speed);
}

void set_mouse_grab(WindowSession& session, bool grabbed) {
  session.game.mouse_grabbed = grabbed;
  SDL_SetWindowRelativeMouseMode(session.game.window, grabbed);
}

bool pad_button_is_bound(const Controls& controls, int32_t button) {
  return std::find(controls.pads.begin(), controls.pads.end(), button) != controls.pads.end();
}

void handle_camera_event(WindowSession& session, const SDL_Event& event) {
  Camera& camera = *session.camera;
  if (session.game.mouse_grabbed) {
    if (event.type == SDL_EVENT_MOUSE_MOTION) {
      turn_camera(camera, kMouseDegreesPerPixel * event.motion.xrel, -kMouseDegreesPerPixel * event.motion.yrel);
    } else if (event.type == SDL_EVENT_MOUSE_WHEEL) {
      camera.zoom = std::clamp(camera.zoom * std::pow(kZoomStep, event.wheel.y), kCameraZoomMin, kCameraZoomMax);
    } else if (event.type == SDL_EVENT_MOUSE_BUTTON_DOWN && event.button.button == SDL_BUTTON_RIGHT) {
      reset_camera(camera);
    }
  } else if (event.type == SDL_EVENT_MOUSE_BUTTON_DOWN && event.button.button == SDL_BUTTON_LEFT) {
    // The click that takes the grab does nothing else; motion, wheel and right click steer only
    // from then on.
    set_mouse_grab(session, true);
  }
  if (event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN && session.active_gamepad &&
      event.gbutton.which == SDL_GetGamepadID(session.active_gamepad) &&
      event.gbutton.button == SDL_GAMEPAD_BUTTON_RIGHT_STICK &&
      !pad_button_is_bound(session.settings->controls, SDL_GAMEPAD_BUTTON_RIGHT_STICK)) {
    // A right-stick button bound to a game action stays with the game and doesn't reset the view.
    reset_camera(camera);
  }
}

// --- Gamepads ---

void handle_gamepad_change(WindowSession& session, const SDL_Event& event) {
  if (event.type == SDL_EVENT_GAMEPAD_ADDED) {
    open_first_gamepad(session);
  } else if (event.type == SDL_EVENT_GAMEPAD_REMOVED && session.active_gamepad &&
             event.gdevice.which == SDL_GetGamepadID(session.active_gamepad)) {
    SDL_CloseGamepad(session.active_gamepad);
    // Cleared first, because open_first_gamepad does nothing while a pad is set.
    session.active_gamepad = nullptr;
    open_first_gamepad(session);
  }
}

PadReading read_pad(SDL_Gamepad* pad) {
  PadReading reading;
  if (!pad) return reading;
  reading.open = true;
  for (int button = 0; button < SDL_GAMEPAD_BUTTON_COUNT; ++button) {
    reading.buttons[button] = SDL_GetGamepadButton(pad, static_cast<SDL_GamepadButton>(button));
  }
  reading.left_trigger = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER);
  reading.right_trigger = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER);
  reading.left_x = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTX);
  reading.left_y = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTY);
  return reading;
}

// --- Hot keys ---

bool is_fullscreen(SDL_Window* window) { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0; }

void set_fullscreen(SDL_Window* window, bool fullscreen) {
  SDL_SetWindowFullscreen(window, fullscreen);
  if (fullscreen) {
    SDL_HideCursor();
  } else {
    SDL_ShowCursor();
  }
}

void toggle_fast_forward(GameWindow& game) {
  game.fast_forward = !game.fast_forward;
  const std::string title = game.fast_forward ? game.title + kFastForwardTitle : game.title;
  SDL_SetWindowTitle(game.window, title.c_str());
}

// Esc steps back one level at a time: out of the mouse grab, out of fullscreen, then out of the
// game.
bool handle_escape(WindowSession& session) {
  GameWindow& game = session.game;
  if (game.mode3d_active && game.mouse_grabbed) {
    set_mouse_grab(session, false);
  } else if (is_fullscreen(game.window)) {
    set_fullscreen(game.window, false);
  } else {
    // Nothing is left to step out of: handle_key passes this on and the game ends.
    return false;
  }
  return true;
}

// False when the key ends the game.
bool handle_key(WindowSession& session, Machine& machine, const SDL_KeyboardEvent& key) {
  switch (key.scancode) {
    case SDL_SCANCODE_F12:
      return false;
    case SDL_SCANCODE_ESCAPE:
      return handle_escape(session);
    case SDL_SCANCODE_F10:
      machine.reset_requested = 1;
      break;
    case SDL_SCANCODE_TAB:
      toggle_fast_forward(session.game);
      break;
    case SDL_SCANCODE_F11:
      set_fullscreen(session.game.window, !is_fullscreen(session.game.window));
      break;
    case SDL_SCANCODE_RETURN:
      // Return without Alt does nothing here and stays free as a game key, since bindings are read
      // from the keyboard state instead.
      if (key.mod & SDL_KMOD_ALT) set_fullscreen(session.game.window, !is_fullscreen(session.game.window));
      break;
    default:
      break;
  }
  return true;
}

// --- Sound ---

void queue_frame_sound(WindowSession& session, const Machine& machine) {
  if (!session.audio_stream || !machine.frame_samples) return;
  // Sound is dropped whole rather than cut, so no frame plays half its samples.
  if (SDL_GetAudioStreamQueued(session.audio_stream) >= kQueuedSoundLimit) return;
  const std::vector<int16_t>& samples = *machine.frame_samples;
  SDL_PutAudioStreamData(session.audio_stream, samples.data(), static_cast<int>(samples.size() * sizeof(int16_t)));
}

bool action_held(const Controls& controls, const ControllerInput& input, int action) {
  const int32_t key = controls.keys[action];
  // Scancode 0 is SDL's "unknown" and 512 is past its table: neither names a key.
  if (key >= 1 && key < SDL_SCANCODE_COUNT && key < input.key_count && input.keys && input.keys[key]) return true;
  const int32_t pad = controls.pads[action];
  if (!input.pad.open || pad == kPadNone) return false;
  if (pad == kPadLeftTrigger) return input.pad.left_trigger > kAxisThreshold;
  if (pad == kPadRightTrigger) return input.pad.right_trigger > kAxisThreshold;
  return pad >= 0 && pad < kPadButtonSlots && input.pad.buttons[pad];
}

}  // namespace

// Keeps the pointer, not a copy, so the session must outlive the frames played with it. Null makes
// the callback return false.
void set_window_session(WindowSession* session) { active_session = session; }

void open_first_gamepad(WindowSession& session) {
  if (session.active_gamepad) return;
  int count = 0;
  SDL_JoystickID* ids = SDL_GetGamepads(&count);
  // Takes just the first pad listed. If opening it fails, active_gamepad stays null and the next
  // pad added brings another try.
  if (ids && count > 0) session.active_gamepad = SDL_OpenGamepad(ids[0]);
  SDL_free(ids);
}

uint8_t controller_byte(const Controls& controls, const ControllerInput& input, int32_t& turbo_counter) {
  uint8_t buttons = 0;
  bool turbo_held = false;
  for (int action = 0; action < kActionCount; ++action) {
    if (!action_held(controls, input, action)) continue;
    if (action == kActionTurboB) {
      turbo_held = true;
    } else {
      buttons |= kActionBits[action];
    }
  }
  if (input.pad.open && controls.left_stick) {
    if (input.pad.left_x < -kAxisThreshold) buttons |= kPadLeft;
    if (input.pad.left_x > kAxisThreshold) buttons |= kPadRight;
    if (input.pad.left_y < -kAxisThreshold) buttons |= kPadUp;
    if (input.pad.left_y > kAxisThreshold) buttons |= kPadDown;
  }
  if (turbo_held) {
    // Counted modulo the period, which keeps the pattern and lets a hold last forever.
    turbo_counter = (turbo_counter + 1) % kTurboPeriod;
    // The counter is -1 while the button is up, so the first held frame counts 0 and presses B at
    // once. Counts 0-2 press, 3-5 release, then it starts again at 0.
    if (turbo_counter / 3 == 0) buttons |= kPadB;
  } else {
    turbo_counter = -1;
  }
  // The console's pad can't press both sides of the cross; the game misbehaves when it sees it.
  constexpr uint8_t kLeftRight = kPadLeft | kPadRight;
  constexpr uint8_t kUpDown = kPadUp | kPadDown;
  // Left and right together cancel to neither. This comes after keys, buttons and stick are
  // merged, since the two sides may come from different devices.
  if ((buttons & kLeftRight) == kLeftRight) buttons &= ~kLeftRight;
  if ((buttons & kUpDown) == kUpDown) buttons &= ~kUpDown;
  return buttons;
}

// In fast forward frames 0, 4, 8 and so on are shown, and the three between them are skipped.
bool frame_is_shown(bool fast_forward, uint64_t frame_count) { return !fast_forward || frame_count % 4 == 0; }

PacingStep pace_frame(uint64_t now, uint64_t deadline, bool fast_forward) {
  PacingStep step;
  if (now < deadline) step.sleep_ns = deadline - now;
  // Counting from the deadline keeps the pace steady when a frame is early; counting from now when
  // it is late forgives the delay instead of rushing later frames. With deadline 100 and now 90 it
  // sleeps 10 and counts from 100; with now 130 it doesn't sleep and counts from 130.
  step.next_deadline = std::max(now, deadline) + kFastForwardFrameNs + (fast_forward ? 0 : kNormalFrameExtraNs);
  return step;
}

void draw_fast_forward_glyph(Machine& machine) {
  const uint32_t colour = machine.colours[kGlyphColour];
  for (int32_t row = 0; row < static_cast<int32_t>(fast_forward_glyph.size()); ++row) {
    const std::string_view mask = fast_forward_glyph[row];
    for (int32_t column = 0; column < static_cast<int32_t>(mask.size()); ++column) {
      // Paints over the machine's own picture, so it has to run before present_frame to be seen.
      if (mask[column] == 'a') machine.pixel(kGlyphOrigin + column, kGlyphOrigin + row) = colour;
    }
  }
}

bool handle_window_events(WindowSession& session, Machine& machine) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_EVENT_QUIT) return false;
    // Key repeats are ignored, or holding Tab would flip fast forward over and over.
    if (event.type == SDL_EVENT_KEY_DOWN && !event.key.repeat && !handle_key(session, machine, event.key)) {
      return false;
    }
    if (session.game.mode3d_active && session.camera) handle_camera_event(session, event);
    handle_gamepad_change(session, event);
  }
  return true;
}

bool window_frame_callback(Machine& machine) {
  if (!active_session) return false;
  WindowSession& session = *active_session;
  // Events come first: polling them also refreshes SDL's keyboard state and may change the active
  // pad, both of which are read below.
  if (!handle_window_events(session, machine)) return false;

  ControllerInput input;
  input.keys = SDL_GetKeyboardState(&input.key_count);
  input.pad = read_pad(session.active_gamepad);
  // Set on skipped frames too, so the game gets fresh input at every frame while fast-forwarding.
  machine.pad1_buttons = controller_byte(session.settings->controls, input, session.turbo_counter);
  steer_camera_with_right_stick(session);

  if (frame_is_shown(session.game.fast_forward, machine.frame_count)) {
    // Sound follows the picture: in fast forward only every fourth frame is offered to the stream,
    // so it fills at about the normal rate.
    queue_frame_sound(session, machine);
    if (session.game.fast_forward) draw_fast_forward_glyph(machine);
    present_frame(session.game, *session.settings, machine);
  }

  const PacingStep step = pace_frame(SDL_GetTicksNS(), session.frame_deadline, session.game.fast_forward);
  if (step.sleep_ns > 0) SDL_DelayNS(step.sleep_ns);
  session.frame_deadline = step.next_deadline;
  return true;
}
