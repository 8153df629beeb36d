#include "shell/window_frame_callback.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "shell/controls.h"
#include "shell/settings.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The controller byte

// Default bindings: arrows, X (A), Z (B), A (Turbo B), Right Shift, Return; the d-pad, the
// face buttons, back and start.
constexpr int32_t kKeyUp = 82, kKeyDown = 81, kKeyLeft = 80, kKeyRight = 79, kKeyX = 27, kKeyZ = 29;
constexpr int32_t kKeyReturn = 40, kKeyRightShift = 229;
constexpr int32_t kPadDpadUp = 11, kPadDpadDown = 12, kPadDpadLeft = 13, kPadSouth = 0, kPadEast = 1;

struct KeyboardState {
  std::array<bool, 600> keys{};  // wider than SDL's table, so index 512 exists to be ignored
};

struct ControllerCase {
  const char* name;
  std::vector<int32_t> keys_down;
  PadReading pad;
  uint8_t expected;
  Controls controls = default_controls();
};

PadReading pad_with(std::vector<int32_t> buttons) {
  PadReading pad;
  pad.open = true;
  for (int32_t button : buttons) pad.buttons[button] = true;
  return pad;
}

PadReading stick(int16_t x, int16_t y) {
  PadReading pad;
  pad.open = true;
  pad.left_x = x;
  pad.left_y = y;
  return pad;
}

PadReading triggers(int16_t left, int16_t right) {
  PadReading pad;
  pad.open = true;
  pad.left_trigger = left;
  pad.right_trigger = right;
  return pad;
}

Controls start_on_trigger(int32_t trigger) {
  Controls controls = default_controls();
  controls.pads[kActionStart] = trigger;
  return controls;
}

Controls a_on_key(int32_t key) {
  Controls controls = default_controls();
  controls.keys[kActionA] = key;
  return controls;
}

Controls without_stick() {
  Controls controls = default_controls();
  controls.left_stick = false;
  return controls;
}

Controls select_unbound_on_pad() {
  Controls controls = default_controls();
  controls.pads[kActionSelect] = kPadNone;
  return controls;
}

uint8_t byte_for(const ControllerCase& row) {
  KeyboardState keyboard;
  for (int32_t key : row.keys_down) keyboard.keys[key] = true;
  ControllerInput input;
  input.keys = keyboard.keys.data();
  input.key_count = static_cast<int32_t>(keyboard.keys.size());
  input.pad = row.pad;
  int32_t turbo_counter = -1;
  return controller_byte(row.controls, input, turbo_counter);
}

void PrintTo(const ControllerCase& row, std::ostream* out) { *out << row.name; }

class ControllerByte : public testing::TestWithParam<ControllerCase> {};

TEST_P(ControllerByte, FromKeysPadAndStick) { EXPECT_EQ(byte_for(GetParam()), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Rules, ControllerByte,
    testing::Values(
        ControllerCase{"nothing_held", {}, {}, 0},
        ControllerCase{"each_default_key_gives_its_bit",
                       {kKeyUp, kKeyX, kKeyZ, kKeyRightShift, kKeyReturn}, {},
                       kPadUp | kPadA | kPadB | kPadSelect | kPadStart},
        ControllerCase{"left_and_right_keys_cancel", {kKeyLeft, kKeyRight, kKeyX}, {}, kPadA},
        ControllerCase{"up_and_down_keys_cancel", {kKeyUp, kKeyDown, kKeyRight}, {}, kPadRight},
        ControllerCase{"key_and_dpad_of_opposite_sides_cancel", {kKeyRight}, pad_with({kPadDpadLeft}), 0},
        ControllerCase{"dpad_and_stick_of_opposite_sides_cancel", {}, [] {
                         PadReading pad = stick(0, 20000);
                         pad.buttons[kPadDpadUp] = true;
                         return pad;
                       }(), 0},
        ControllerCase{"pad_buttons_give_their_bits", {}, pad_with({kPadSouth, kPadEast, kPadDpadDown}),
                       kPadB | kPadA | kPadDown},
        ControllerCase{"pad_buttons_ignored_while_no_pad_is_open", {}, [] {
                         PadReading pad = pad_with({kPadSouth, kPadDpadLeft});
                         pad.open = false;
                         return pad;
                       }(), 0},
        ControllerCase{"pad_binding_none_reads_nothing", {}, pad_with({4}), 0, select_unbound_on_pad()},
        ControllerCase{"stick_at_exactly_minus_16384_is_not_left", {}, stick(-16384, 0), 0},
        ControllerCase{"stick_past_minus_16384_is_left", {}, stick(-16385, 0), kPadLeft},
        ControllerCase{"stick_at_exactly_16384_is_not_right", {}, stick(16384, 0), 0},
        ControllerCase{"stick_past_16384_is_right", {}, stick(16385, 0), kPadRight},
        ControllerCase{"stick_up_and_down", {}, stick(0, -32768), kPadUp},
        ControllerCase{"stick_down", {}, stick(0, 32767), kPadDown},
        ControllerCase{"stick_ignored_when_switched_off", {}, stick(-32768, 32767), 0, without_stick()},
        ControllerCase{"left_trigger_at_exactly_16384_is_not_pressed", {}, triggers(16384, 0), 0,
                       start_on_trigger(kPadLeftTrigger)},
        ControllerCase{"left_trigger_past_16384_is_pressed", {}, triggers(16385, 0), kPadStart,
                       start_on_trigger(kPadLeftTrigger)},
        ControllerCase{"right_trigger_reads_the_right_axis", {}, triggers(32767, 0), 0,
                       start_on_trigger(kPadRightTrigger)},
        ControllerCase{"right_trigger_past_16384_is_pressed", {}, triggers(0, 16385), kPadStart,
                       start_on_trigger(kPadRightTrigger)},
        ControllerCase{"key_binding_0_is_ignored", {0}, {}, 0, a_on_key(0)},
        ControllerCase{"key_binding_512_is_ignored", {512}, {}, 0, a_on_key(512)},
        ControllerCase{"key_binding_511_is_read", {511}, {}, kPadA, a_on_key(511)},
        ControllerCase{"negative_key_binding_is_ignored", {}, {}, 0, a_on_key(-5)}),
    [](const testing::TestParamInfo<ControllerCase>& info) { return std::string(info.param.name); });

// One frame after another with the same keys held; the counter carries over as in a game.
std::string b_over_frames(std::vector<int32_t> keys_down, int frames, int32_t& turbo_counter) {
  KeyboardState keyboard;
  for (int32_t key : keys_down) keyboard.keys[key] = true;
  ControllerInput input;
  input.keys = keyboard.keys.data();
  input.key_count = static_cast<int32_t>(keyboard.keys.size());
  std::string pattern;
  for (int frame = 0; frame < frames; ++frame) {
    pattern += (controller_byte(default_controls(), input, turbo_counter) & kPadB) ? 'B' : '.';
  }
  return pattern;
}

constexpr int32_t kKeyTurboB = 4;

TEST(TurboB, ThreeFramesOnThreeOffFromTheFirstHeldFrame) {
  int32_t turbo_counter = -1;
  EXPECT_EQ(b_over_frames({kKeyTurboB}, 14, turbo_counter), "BBB...BBB...BB");
}

TEST(TurboB, ReleaseStartsTheNextHoldWithBOn) {
  int32_t turbo_counter = -1;
  b_over_frames({kKeyTurboB}, 4, turbo_counter);
  EXPECT_EQ(b_over_frames({}, 1, turbo_counter), ".");
  EXPECT_EQ(turbo_counter, -1);
  EXPECT_EQ(b_over_frames({kKeyTurboB}, 4, turbo_counter), "BBB.");
}

TEST(TurboB, HeldWithBKeepsBOnThroughout) {
  int32_t turbo_counter = -1;
  EXPECT_EQ(b_over_frames({kKeyTurboB, kKeyZ}, 12, turbo_counter), "BBBBBBBBBBBB");
}

TEST(TurboB, ALongHoldKeepsItsPattern) {
  int32_t turbo_counter = 2147483646;  // whatever a counter holds, it never overflows
  b_over_frames({kKeyTurboB}, 1, turbo_counter);
  EXPECT_GE(turbo_counter, 0);
  const std::string pattern = b_over_frames({kKeyTurboB}, 24, turbo_counter);
  EXPECT_EQ(pattern.find("BBBB"), std::string::npos) << pattern;
  EXPECT_EQ(pattern.find("...."), std::string::npos) << pattern;
}

// ---------------------------------------------------------------------------------------------
// Fast forward and pacing

TEST(FastForward, OnlyEveryFourthFrameIsShown) {
  const struct {
    bool fast_forward;
    uint64_t frame;
    bool shown;
  } rows[] = {{false, 1, true}, {false, 3, true}, {true, 0, true},  {true, 1, false},
              {true, 2, false}, {true, 3, false}, {true, 4, true},  {true, 4000000001, false},
              {true, UINT64_MAX - 3, true}};
  for (const auto& row : rows) {
    EXPECT_EQ(frame_is_shown(row.fast_forward, row.frame), row.shown) << row.fast_forward << " " << row.frame;
  }
}

constexpr uint64_t kNormalFrame = 16639267;
constexpr uint64_t kFastFrame = 4159816;

struct PacingCase {
  const char* name;
  uint64_t now;
  uint64_t deadline;
  bool fast_forward;
  uint64_t sleep_ns;
  uint64_t next_deadline;
};

void PrintTo(const PacingCase& row, std::ostream* out) { *out << row.name; }

class Pacing : public testing::TestWithParam<PacingCase> {};

TEST_P(Pacing, SleepsToTheDeadlineAndSetsTheNext) {
  const PacingCase& row = GetParam();
  const PacingStep step = pace_frame(row.now, row.deadline, row.fast_forward);
  EXPECT_EQ(step.sleep_ns, row.sleep_ns);
  EXPECT_EQ(step.next_deadline, row.next_deadline);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Pacing,
    testing::Values(PacingCase{"early_frame_waits_for_its_deadline", 1000, 5000, false, 4000, 5000 + kNormalFrame},
                    PacingCase{"frame_on_its_deadline_does_not_wait", 5000, 5000, false, 0, 5000 + kNormalFrame},
                    PacingCase{"late_frame_starts_the_next_period_from_now", 9000, 5000, false, 0,
                               9000 + kNormalFrame},
                    PacingCase{"fast_forward_frame_is_a_quarter", 1000, 5000, true, 4000, 5000 + kFastFrame},
                    PacingCase{"late_fast_forward_frame", 1000000000, 5000, true, 0, 1000000000 + kFastFrame},
                    PacingCase{"first_frame_of_a_game", 777, 777, false, 0, 777 + kNormalFrame}),
    [](const testing::TestParamInfo<PacingCase>& info) { return std::string(info.param.name); });

TEST(Pacing, PeriodsAreTheConsolesFrameAndAQuarterOfIt) {
  EXPECT_EQ(kFastForwardFrameNs + kNormalFrameExtraNs, kNormalFrame);  // about 60.0988 per second
  EXPECT_EQ(kFastForwardFrameNs, kNormalFrame / 4);
}

// ---------------------------------------------------------------------------------------------
// The fast-forward glyph

TEST(FastForwardGlyph, IsTwoTrianglesTouchingInTheMiddleRow) {
  // Columns lit per row of the symbol's rows 0-10; rows 11-15 are clear.
  const std::vector<std::vector<int>> lit = {
      {0, 6}, {0, 1, 6, 7}, {0, 1, 2, 6, 7, 8}, {0, 1, 2, 3, 6, 7, 8, 9}, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10},
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
  for (int row = 0; row < 16; ++row) {
    const int source = row <= 5 ? row : 10 - row;  // rows 6-10 mirror rows 4-0
    for (int column = 0; column < 16; ++column) {
      bool expected = false;
      if (row <= 10) {
        for (int c : lit[source]) expected = expected || c == column;
      }
      EXPECT_EQ(fast_forward_glyph[row][column] == 'a', expected) << "row " << row << " column " << column;
    }
  }
}

TEST(FastForwardGlyph, DrawnAtTheFramesLeftEdgeInColour20) {
  MachinePtr machine = machine_new();
  machine->frame_width = 428;  // widescreen: the glyph sits in the margin, at the frame's edge
  machine->colours[0x20] = 0xFFFEDCBA;
  machine->frame_buffer.fill(0xFF000000);
  draw_fast_forward_glyph(*machine);
  int lit = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < machine->frame_width; ++x) {
      const bool in_glyph = x >= 8 && x < 24 && y >= 8 && y < 24 && fast_forward_glyph[y - 8][x - 8] == 'a';
      EXPECT_EQ(machine->pixel(x, y), in_glyph ? 0xFFFEDCBA : 0xFF000000) << x << "," << y;
      lit += in_glyph;
    }
  }
  EXPECT_EQ(lit, 72);
  EXPECT_EQ(machine->pixel(8, 8), 0xFFFEDCBAu);
  EXPECT_EQ(machine->pixel(19, 13), 0xFFFEDCBAu);  // the end of the middle row
}

// ---------------------------------------------------------------------------------------------
// Hot keys, through events pushed into a real window's queue

class HotKeys : public testing::Test {
 protected:
  void SetUp() override {
    if (!SDL_Init(SDL_INIT_VIDEO)) GTEST_SKIP() << "no display to open a window on: " << SDL_GetError();
    session.game.window = SDL_CreateWindow("Zorblax", 256, 240, 0);
    if (!session.game.window) GTEST_SKIP() << "no window: " << SDL_GetError();
    session.game.title = "Zorblax";
    session.settings = &settings;
    session.camera = &camera;
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
  }
  void TearDown() override {
    if (session.game.window) SDL_DestroyWindow(session.game.window);
    SDL_Quit();
  }

  void push_key(SDL_Scancode scancode, bool repeat = false, SDL_Keymod mod = SDL_KMOD_NONE) const {
    SDL_Event event{};
    event.type = SDL_EVENT_KEY_DOWN;
    event.key.windowID = SDL_GetWindowID(session.game.window);
    event.key.scancode = scancode;
    event.key.down = true;
    event.key.repeat = repeat;
    event.key.mod = mod;
    SDL_PushEvent(&event);
  }

  bool handle() { return handle_window_events(session, *machine); }

  bool fullscreen() const { return (SDL_GetWindowFlags(session.game.window) & SDL_WINDOW_FULLSCREEN) != 0; }

  Settings settings;
  Camera camera;
  WindowSession session;
  MachinePtr machine = machine_new();
};

TEST_F(HotKeys, NoEventsGoesOn) { EXPECT_TRUE(handle()); }

TEST_F(HotKeys, F12EndsTheGame) {
  push_key(SDL_SCANCODE_F12);
  EXPECT_FALSE(handle());
}

TEST_F(HotKeys, ClosingTheWindowEndsTheGame) {
  SDL_Event event{};
  event.type = SDL_EVENT_QUIT;
  SDL_PushEvent(&event);
  EXPECT_FALSE(handle());
}

TEST_F(HotKeys, EscOutsideFullscreenEndsTheGame) {
  ASSERT_FALSE(fullscreen());
  push_key(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(handle());
}

TEST_F(HotKeys, EventsAfterTheEndingOneStayForLater) {
  push_key(SDL_SCANCODE_F12);
  push_key(SDL_SCANCODE_F10);
  EXPECT_FALSE(handle());
  EXPECT_EQ(machine->reset_requested, 0);
  EXPECT_TRUE(handle());
  EXPECT_EQ(machine->reset_requested, 1);
}

TEST_F(HotKeys, F10RequestsAResetAndItsRepeatsDoNot) {
  push_key(SDL_SCANCODE_F10, true);
  push_key(SDL_SCANCODE_F10, true);
  EXPECT_TRUE(handle());
  EXPECT_EQ(machine->reset_requested, 0) << "a held key's repeats are not presses";
  push_key(SDL_SCANCODE_F10);
  push_key(SDL_SCANCODE_F10, true);
  EXPECT_TRUE(handle());
  EXPECT_EQ(machine->reset_requested, 1);
}

TEST_F(HotKeys, RepeatsOfEndingKeysDoNotEnd) {
  push_key(SDL_SCANCODE_F12, true);
  push_key(SDL_SCANCODE_ESCAPE, true);
  EXPECT_TRUE(handle());
}

TEST_F(HotKeys, TabTogglesFastForwardAndTheTitle) {
  push_key(SDL_SCANCODE_TAB);
  EXPECT_TRUE(handle());
  EXPECT_TRUE(session.game.fast_forward);
  EXPECT_STREQ(SDL_GetWindowTitle(session.game.window), "Zorblax - Fast forward (4x)");
  push_key(SDL_SCANCODE_TAB);
  EXPECT_TRUE(handle());
  EXPECT_FALSE(session.game.fast_forward);
  EXPECT_STREQ(SDL_GetWindowTitle(session.game.window), "Zorblax");
}

TEST_F(HotKeys, OtherKeysChangeNothing) {
  push_key(SDL_SCANCODE_X);
  push_key(SDL_SCANCODE_RETURN);  // without Alt
  EXPECT_TRUE(handle());
  EXPECT_EQ(machine->reset_requested, 0);
  EXPECT_FALSE(session.game.fast_forward);
  EXPECT_FALSE(fullscreen());
}

TEST_F(HotKeys, EscInFullscreenLeavesItAndASecondEscEnds) {
  push_key(SDL_SCANCODE_F11);
  EXPECT_TRUE(handle());
  SDL_SyncWindow(session.game.window);
  if (!fullscreen()) GTEST_SKIP() << "this display can't make windows fullscreen";
  push_key(SDL_SCANCODE_ESCAPE);
  EXPECT_TRUE(handle());
  SDL_SyncWindow(session.game.window);
  EXPECT_FALSE(fullscreen());
  push_key(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(handle());
}

TEST_F(HotKeys, AltReturnTogglesFullscreen) {
  push_key(SDL_SCANCODE_RETURN, false, SDL_KMOD_LALT);
  EXPECT_TRUE(handle());
  SDL_SyncWindow(session.game.window);
  if (!fullscreen()) GTEST_SKIP() << "this display can't make windows fullscreen";
  push_key(SDL_SCANCODE_RETURN, false, SDL_KMOD_RALT);
  EXPECT_TRUE(handle());
  SDL_SyncWindow(session.game.window);
  EXPECT_FALSE(fullscreen());
}

// ---------------------------------------------------------------------------------------------
// Whole frame callbacks without a window: gamepads through SDL's virtual joysticks, sound into
// a stream that no device drains

class FrameCallback : public testing::Test {
 protected:
  void SetUp() override {
    if (!SDL_Init(SDL_INIT_GAMEPAD | SDL_INIT_AUDIO)) GTEST_SKIP() << "no gamepad or audio: " << SDL_GetError();
    session.settings = &settings;
    session.camera = &camera;
    set_window_session(&session);
  }
  void TearDown() override {
    set_window_session(nullptr);
    if (session.audio_stream) SDL_DestroyAudioStream(session.audio_stream);
    if (session.active_gamepad) SDL_CloseGamepad(session.active_gamepad);
    for (SDL_Joystick* joystick : joysticks) SDL_CloseJoystick(joystick);
    for (SDL_JoystickID id : attached) SDL_DetachVirtualJoystick(id);
    SDL_Quit();
  }

  SDL_JoystickID plug_in(const char* name) {
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = name;
    const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
    EXPECT_NE(id, 0u) << SDL_GetError();
    attached.push_back(id);
    joysticks.push_back(SDL_OpenJoystick(id));
    return id;
  }

  void unplug(SDL_JoystickID id) {
    for (size_t i = 0; i < attached.size(); ++i) {
      if (attached[i] != id) continue;
      SDL_CloseJoystick(joysticks[i]);
      SDL_DetachVirtualJoystick(id);
      attached.erase(attached.begin() + i);
      joysticks.erase(joysticks.begin() + i);
      return;
    }
  }

  SDL_Joystick* joystick_of(SDL_JoystickID id) const {
    for (size_t i = 0; i < attached.size(); ++i) {
      if (attached[i] == id) return joysticks[i];
    }
    return nullptr;
  }

  SDL_JoystickID active_id() const {
    return session.active_gamepad ? SDL_GetGamepadID(session.active_gamepad) : 0;
  }

  bool frame() { return window_frame_callback(*machine); }

  Settings settings;
  Camera camera;
  WindowSession session;
  MachinePtr machine = machine_new();
  std::vector<SDL_JoystickID> attached;
  std::vector<SDL_Joystick*> joysticks;
};

TEST_F(FrameCallback, PluggingInOpensThePadAndItsButtonsReachTheController) {
  const SDL_JoystickID id = plug_in("first pad");
  EXPECT_TRUE(frame());
  ASSERT_EQ(active_id(), id);
  SDL_SetJoystickVirtualButton(joystick_of(id), SDL_GAMEPAD_BUTTON_DPAD_LEFT, true);
  SDL_SetJoystickVirtualButton(joystick_of(id), SDL_GAMEPAD_BUTTON_START, true);
  EXPECT_TRUE(frame());
  EXPECT_EQ(machine->pad1_buttons, kPadLeft | kPadStart);
  SDL_SetJoystickVirtualButton(joystick_of(id), SDL_GAMEPAD_BUTTON_DPAD_LEFT, false);
  SDL_SetJoystickVirtualAxis(joystick_of(id), SDL_GAMEPAD_AXIS_LEFTX, 32767);
  EXPECT_TRUE(frame());
  EXPECT_EQ(machine->pad1_buttons, kPadRight | kPadStart);
}

TEST_F(FrameCallback, ASecondPadChangesNothingUntilTheFirstIsUnplugged) {
  const SDL_JoystickID first = plug_in("first pad");
  EXPECT_TRUE(frame());
  const SDL_JoystickID second = plug_in("second pad");
  EXPECT_TRUE(frame());
  EXPECT_EQ(active_id(), first);
  unplug(first);
  EXPECT_TRUE(frame());
  EXPECT_EQ(active_id(), second);
  unplug(second);
  EXPECT_TRUE(frame());
  EXPECT_EQ(session.active_gamepad, nullptr);
  EXPECT_EQ(machine->pad1_buttons, 0);
}

// The game's own format on both sides, so the queue counts the bytes put in.
constexpr SDL_AudioSpec kGameSound = {SDL_AUDIO_S16LE, 1, 44100};

TEST_F(FrameCallback, FrameSoundIsQueuedWholeOrDroppedWholeAtTheLimit) {
  session.audio_stream = SDL_CreateAudioStream(&kGameSound, &kGameSound);
  ASSERT_NE(session.audio_stream, nullptr) << SDL_GetError();
  std::vector<int16_t> samples(734, 1000);
  machine->frame_samples = &samples;
  const struct {
    const char* name;
    int already_queued;
    int added;
  } rows[] = {{"empty_queue", 0, 1468}, {"just_below_the_limit", 8818, 1468}, {"at_the_limit", 8820, 0},
              {"above_the_limit", 20000, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SDL_ClearAudioStream(session.audio_stream);
    const std::vector<uint8_t> filler(row.already_queued, 0);
    if (!filler.empty()) SDL_PutAudioStreamData(session.audio_stream, filler.data(), row.already_queued);
    ASSERT_EQ(SDL_GetAudioStreamQueued(session.audio_stream), row.already_queued);
    EXPECT_TRUE(frame());
    EXPECT_EQ(SDL_GetAudioStreamQueued(session.audio_stream), row.already_queued + row.added);
  }
}

TEST_F(FrameCallback, FastForwardShowsAndSoundsOnlyEveryFourthFrameWithItsGlyph) {
  session.audio_stream = SDL_CreateAudioStream(&kGameSound, &kGameSound);
  ASSERT_NE(session.audio_stream, nullptr) << SDL_GetError();
  std::vector<int16_t> samples(733, 1000);
  machine->frame_samples = &samples;
  machine->colours[0x20] = 0xFF123456;
  session.game.fast_forward = true;
  for (uint64_t count = 1; count <= 4; ++count) {
    SCOPED_TRACE(count);
    machine->frame_count = count;
    machine->frame_buffer.fill(0);
    SDL_ClearAudioStream(session.audio_stream);
    EXPECT_TRUE(frame());
    const bool shown = count == 4;
    EXPECT_EQ(SDL_GetAudioStreamQueued(session.audio_stream), shown ? 1466 : 0);
    EXPECT_EQ(machine->pixel(8, 8), shown ? 0xFF123456u : 0u);
  }
}

TEST_F(FrameCallback, WithoutASessionTheGameEnds) {
  set_window_session(nullptr);
  EXPECT_FALSE(frame());
}

}  // namespace
