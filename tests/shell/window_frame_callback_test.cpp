/*
 * Tests what a game window does around each frame, first through plain function calls and then
 * through SDL itself. The controller byte, turbo pattern, fast-forward rule, pacing and glyph are
 * checked by passing values in and comparing results, with tables whose row names become test
 * names. The fixtures then build a session that points at their own settings and camera, feed it
 * through SDL's event queue, virtual joysticks and audio streams, and run the event handler or the
 * whole frame callback. The callback works on the session given to set_window_session, so the
 * fixtures that run it register theirs in SetUp and clear it first in TearDown. Where SDL has no
 * display, gamepad or audio to offer, these tests skip instead of failing.
 */
#include "shell/window_frame_callback.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "platform/x11_errors.h"
#include "shell/controls.h"
#include "shell/settings.h"
#include "support/window_settle.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The controller byte

// Default bindings: arrows, X (A), Z (B), A (Turbo B), Right Shift, Return; the d-pad, the
// face buttons, back and start.
constexpr int32_t kKeyUp = 82, kKeyDown = 81, kKeyLeft = 80, kKeyRight = 79, kKeyX = 27, kKeyZ = 29;
// SDL scancodes, used directly as indexes into the key table.
constexpr int32_t kKeyReturn = 40, kKeyRightShift = 229;
// Gamepad button numbers, used as indexes into PadReading::buttons. They are not to be mixed up
// with kPadUp, kPadA and the like, which are bits of the controller byte.
constexpr int32_t kPadDpadUp = 11, kPadDpadDown = 12, kPadDpadLeft = 13, kPadSouth = 0, kPadEast = 1;

// Starts with every key up. The index is not checked, so a key set here must lie in 0-599.
struct KeyboardState {
  std::array<bool, 600> keys{};  // wider than SDL's table, so index 512 exists to be ignored
};

// One row of the table. controls comes last and has a default, so a row names it only when its
// binding differs from the default ones.
struct ControllerCase {
  const char* name;
  std::vector<int32_t> keys_down;
  PadReading pad;
  uint8_t expected;
  Controls controls = default_controls();
};

// An open pad with these buttons held. Each number indexes the button array directly, so trigger
// bindings can't be given here; triggers() sets those axes instead.
PadReading pad_with(std::vector<int32_t> buttons) {
  PadReading pad;
  pad.open = true;
  for (int32_t button : buttons) pad.buttons[button] = true;
  return pad;
}

// An open pad with the left stick at this place. SDL's y axis grows downwards, so a positive y is
// a push down.
PadReading stick(int16_t x, int16_t y) {
  PadReading pad;
  pad.open = true;
  pad.left_x = x;
  pad.left_y = y;
  return pad;
}

// Both axes are set so that a row can prove which one a binding reads: with the left at 32767 and
// the right at 0, a binding to the right trigger must stay off.
PadReading triggers(int16_t left, int16_t right) {
  PadReading pad;
  pad.open = true;
  pad.left_trigger = left;
  pad.right_trigger = right;
  return pad;
}

// A trigger goes into the same slot as a button number, so it replaces the pad's default button
// for Start.
Controls start_on_trigger(int32_t trigger) {
  Controls controls = default_controls();
  controls.pads[kActionStart] = trigger;
  return controls;
}

// Takes keys outside the valid range as well, because the table checks that such a binding is
// ignored and not used as an index.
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

// The pad loses Select while the keyboard binding stays, so a row using this must get 0 from the
// pad alone.
Controls select_unbound_on_pad() {
  Controls controls = default_controls();
  controls.pads[kActionSelect] = kPadNone;
  return controls;
}

// Runs one frame for a row. input.keys points into the local keyboard, which outlives the call. A
// held key is written without a range check, which is why the row for the binding -5 holds no key
// at all.
uint8_t byte_for(const ControllerCase& row) {
  KeyboardState keyboard;
  for (int32_t key : row.keys_down) keyboard.keys[key] = true;
  ControllerInput input;
  input.keys = keyboard.keys.data();
  input.key_count = static_cast<int32_t>(keyboard.keys.size());
  input.pad = row.pad;
  // -1 is the counter's value while Turbo B is up, so each row starts with no hold in progress.
  // The updated counter is dropped, since a row covers a single frame.
  int32_t turbo_counter = -1;
  return controller_byte(row.controls, input, turbo_counter);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the row type's
// namespace. A failure then prints the row's name and not the bytes of the struct.
void PrintTo(const ControllerCase& row, std::ostream* out) { *out << row.name; }

class ControllerByte : public testing::TestWithParam<ControllerCase> {};

TEST_P(ControllerByte, FromKeysPadAndStick) { EXPECT_EQ(byte_for(GetParam()), GetParam().expected); }

// Opposite directions cancel after keys, d-pad and stick have been merged: the right key with the
// d-pad's left gives 0, not one of the two. The stick and trigger limits are strict, so 16384 is
// still at rest and 16385 counts. Key bindings are read for 1 to 511 only; the rows for 0 and 512
// hold that very key to prove it is skipped. Row names become part of the test names, so they must
// be unique and made of letters, digits and underscores.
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
                         // 20000 is past 16384 and so reads as down, against the d-pad's up.
                         PadReading pad = stick(0, 20000);
                         pad.buttons[kPadDpadUp] = true;
                         return pad;
                       }(), 0},
        ControllerCase{"pad_buttons_give_their_bits", {}, pad_with({kPadSouth, kPadEast, kPadDpadDown}),
                       kPadB | kPadA | kPadDown},
        ControllerCase{"pad_buttons_ignored_while_no_pad_is_open", {}, [] {
                         // The buttons stay set after the pad is marked closed, so a result of 0
                         // can only come from the open flag.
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
    // controller_byte moves turbo_counter on through the reference, so the frames must run in
    // order. Only the B bit is recorded, as one character a frame.
    pattern += (controller_byte(default_controls(), input, turbo_counter) & kPadB) ? 'B' : '.';
  }
  return pattern;
}

// The default key for Turbo B, as the list of default bindings above has it.
constexpr int32_t kKeyTurboB = 4;

// Fourteen frames hold two whole periods of six and the first two frames of a third, so both the
// lengths and the repeat are checked.
TEST(TurboB, ThreeFramesOnThreeOffFromTheFirstHeldFrame) {
  int32_t turbo_counter = -1;
  EXPECT_EQ(b_over_frames({kKeyTurboB}, 14, turbo_counter), "BBB...BBB...BB");
}

// The first hold stops after four frames, one frame into the off part. If the release did not put
// the counter back to -1, the next hold would go on with "..BB" and not start again with "BBB.".
TEST(TurboB, ReleaseStartsTheNextHoldWithBOn) {
  int32_t turbo_counter = -1;
  b_over_frames({kKeyTurboB}, 4, turbo_counter);
  EXPECT_EQ(b_over_frames({}, 1, turbo_counter), ".");
  EXPECT_EQ(turbo_counter, -1);
  EXPECT_EQ(b_over_frames({kKeyTurboB}, 4, turbo_counter), "BBB.");
}

// Twelve frames span two off parts of the turbo pattern, frames 3-5 and 9-11, where only the plain
// B key can keep the bit on.
TEST(TurboB, HeldWithBKeepsBOnThroughout) {
  int32_t turbo_counter = -1;
  EXPECT_EQ(b_over_frames({kKeyTurboB, kKeyZ}, 12, turbo_counter), "BBBBBBBBBBBB");
}

// The counter starts one below the largest int32_t, so a plain increment on each frame would soon
// overflow, which is undefined for signed integers. Where in the pattern the hold lands is left
// open; the test asks only that no run of on or off frames is longer than three.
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
  // Shown means that the frame number divides by four, or that fast forward is off. 4000000001
  // leaves a remainder of 1 and is too big for a signed 32-bit number. UINT64_MAX - 3 is 2^64 - 4,
  // the last multiple of four that the counter can hold.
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

// Nanoseconds. Written out as numbers here so that the rows don't take their expected values from
// the constants under test.
constexpr uint64_t kNormalFrame = 16639267;
// 16639267 / 4 is 4159816.75, cut to a whole nanosecond.
constexpr uint64_t kFastFrame = 4159816;

// All times are nanoseconds on the same clock. deadline is when this frame may go on,
// next_deadline when the following one may.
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

// The times are unsigned, so deadline - now may only be taken for an early frame. For now 9000 and
// deadline 5000 it would wrap round to an enormous sleep, where 0 is expected.
TEST_P(Pacing, SleepsToTheDeadlineAndSetsTheNext) {
  const PacingCase& row = GetParam();
  const PacingStep step = pace_frame(row.now, row.deadline, row.fast_forward);
  EXPECT_EQ(step.sleep_ns, row.sleep_ns);
  EXPECT_EQ(step.next_deadline, row.next_deadline);
}

// The next deadline is the later of now and the deadline, plus one period. An early frame counts
// from its deadline (5000, not 1000), so the time slept does not add up to a drift. A late frame
// counts from now (9000, not 5000), so the lost time is given up and no burst of short frames
// follows to make up for it.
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

// Fast forward's period is one constant and normal speed adds the other on top. With 4159816 for
// the first, the extra has to be 12479451 to reach 16639267 exactly, including the remainder lost
// in the division by four.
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
    // Row 7, for example, is compared with row 3. For rows 11-15 this goes below zero, so the
    // check on row below has to come before lit is indexed.
    const int source = row <= 5 ? row : 10 - row;  // rows 6-10 mirror rows 4-0
    for (int column = 0; column < 16; ++column) {
      bool expected = false;
      if (row <= 10) {
        // Becomes true if any listed column is this one, so columns 12-15, which no row lists, are
        // expected clear.
        for (int c : lit[source]) expected = expected || c == column;
      }
      EXPECT_EQ(fast_forward_glyph[row][column] == 'a', expected) << "row " << row << " column " << column;
    }
  }
}

// Compares every pixel of the frame, so a glyph that is moved, drawn twice or spilled outside its
// 16 by 16 square fails as well as one that is missing.
TEST(FastForwardGlyph, DrawnAtTheFramesLeftEdgeInColour20) {
  MachinePtr machine = machine_new();
  machine->frame_width = 428;  // widescreen: the glyph sits in the margin, at the frame's edge
  machine->colours[0x20] = 0xFFFEDCBA;
  // Opaque black differs from the glyph's colour, so a pixel that the drawing leaves alone can be
  // told from one it sets.
  machine->frame_buffer.fill(0xFF000000);
  draw_fast_forward_glyph(*machine);
  int lit = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < machine->frame_width; ++x) {
      // The range checks come first so that the glyph is indexed only with 0-15; with x below 8
      // the index would be negative.
      const bool in_glyph = x >= 8 && x < 24 && y >= 8 && y < 24 && fast_forward_glyph[y - 8][x - 8] == 'a';
      EXPECT_EQ(machine->pixel(x, y), in_glyph ? 0xFFFEDCBA : 0xFF000000) << x << "," << y;
      lit += in_glyph;
    }
  }
  // Rows 0-4 light 2, 4, 6, 8 and 10 pixels, 30 together. Their mirror gives 30 more and the
  // middle row 12, which makes 72.
  EXPECT_EQ(lit, 72);
  // These two corners are given as plain coordinates, so they also hold the glyph's place if the
  // table and the loop above were wrong together. Column 11 of row 5 lands at x 8 + 11 = 19 and y
  // 8 + 5 = 13.
  EXPECT_EQ(machine->pixel(8, 8), 0xFFFEDCBAu);
  EXPECT_EQ(machine->pixel(19, 13), 0xFFFEDCBAu);  // the end of the middle row
}

// ---------------------------------------------------------------------------------------------
// Hot keys, through events pushed into a real window's queue

class HotKeys : public testing::Test {
 protected:
  // A skip returns from here at once, but GoogleTest still runs TearDown, which therefore has to
  // cope with a window that was never made.
  void SetUp() override {
    if (!SDL_Init(SDL_INIT_VIDEO)) GTEST_SKIP() << "no display to open a window on: " << SDL_GetError();
    log_x11_errors_instead_of_ending();  // as the program does
    session.game.window = SDL_CreateWindow("Zorblax", 256, 240, 0);
    if (!session.game.window) GTEST_SKIP() << "no window: " << SDL_GetError();
    session.game.title = "Zorblax";
    session.settings = &settings;
    session.camera = &camera;
    // Opening a window queues events of its own. They are collected and thrown away here, so that
    // handle() meets only what the test pushes.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
  }
  // The window has to go before SDL_Quit, which shuts down the video system it belongs to.
  void TearDown() override {
    if (session.game.window) SDL_DestroyWindow(session.game.window);
    SDL_Quit();
  }

  // Queues a key press for the test's window. SDL copies the event, so the local one may go out of
  // scope. Only the scancode is filled in, not the key code, so the handler must tell keys apart
  // by scancode for these tests to pass.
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

  // Handles what is queued up to an event that ends the game. True means the game goes on, false
  // that it is to end.
  bool handle() { return handle_window_events(session, *machine); }

  bool fullscreen() const { return is_fullscreen(session.game.window); }
  bool wait_for(bool fullscreen) const { return wait_for_fullscreen(session.game.window, fullscreen); }

  // The session holds plain pointers to settings and camera. They are declared before it, so they
  // are destroyed after it.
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
  // Esc means something else in fullscreen, so the test is pointless unless the window starts
  // outside it.
  ASSERT_FALSE(fullscreen());
  push_key(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(handle());
}

// The handler returns as soon as an event ends the game and leaves the rest in SDL's queue. The
// F10 behind the F12 therefore has no effect in the first call and is found by the second.
TEST_F(HotKeys, EventsAfterTheEndingOneStayForLater) {
  push_key(SDL_SCANCODE_F12);
  push_key(SDL_SCANCODE_F10);
  EXPECT_FALSE(handle());
  EXPECT_EQ(machine->reset_requested, 0);
  EXPECT_TRUE(handle());
  EXPECT_EQ(machine->reset_requested, 1);
}

// The repeats are handled on their own first. Sent only together with a real press, a repeat
// wrongly taken for one could hide behind the press's own request.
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

// The title is checked both ways, because the suffix has to be built from the session's title each
// time and be gone again after the second press.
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

// Changing to fullscreen may take a while, so the test waits for each change before the next key.
// The first wait is an ASSERT: if the window never went fullscreen, the first Esc would end the
// game and the remaining checks would mean nothing.
TEST_F(HotKeys, EscInFullscreenLeavesItAndASecondEscEnds) {
  push_key(SDL_SCANCODE_F11);
  EXPECT_TRUE(handle());
  ASSERT_TRUE(wait_for(true)) << "F11 made no fullscreen (on X that needs a window manager)";
  push_key(SDL_SCANCODE_ESCAPE);
  EXPECT_TRUE(handle());
  EXPECT_TRUE(wait_for(false));
  push_key(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(handle());
}

// Goes in with the left Alt and out with the right one, so both are shown to count.
TEST_F(HotKeys, AltReturnTogglesFullscreen) {
  push_key(SDL_SCANCODE_RETURN, false, SDL_KMOD_LALT);
  EXPECT_TRUE(handle());
  ASSERT_TRUE(wait_for(true)) << "Alt+Return made no fullscreen (on X that needs a window manager)";
  push_key(SDL_SCANCODE_RETURN, false, SDL_KMOD_RALT);
  EXPECT_TRUE(handle());
  EXPECT_TRUE(wait_for(false));
}

// One of SDL's virtual joysticks, a gamepad with every axis and button, attached and opened; its
// id and joystick are kept in the lists for the fixture to close and detach.
SDL_JoystickID attach_virtual_gamepad(const char* name, std::vector<SDL_JoystickID>& attached,
                                      std::vector<SDL_Joystick*>& joysticks) {
  SDL_VirtualJoystickDesc desc;
  // Clears the description and records its size as the version, which SDL checks on attaching. It
  // must come before the fields are set, or it would wipe them.
  SDL_INIT_INTERFACE(&desc);
  desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
  desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
  desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
  desc.name = name;
  const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
  // On failure neither list has been touched. Otherwise both grow by one, so the same index gives
  // a pad's id and its joystick.
  if (id == 0) return 0;
  attached.push_back(id);
  joysticks.push_back(SDL_OpenJoystick(id));
  return id;
}

// ---------------------------------------------------------------------------------------------
// Whole frame callbacks without a window: gamepads through SDL's virtual joysticks, sound into
// a stream that no device drains

class FrameCallback : public testing::Test {
 protected:
  // No video is started and session.game.window is left unset, so these frames run without a
  // window. The session is registered last, once its pointers are in place.
  void SetUp() override {
    if (!SDL_Init(SDL_INIT_GAMEPAD | SDL_INIT_AUDIO)) GTEST_SKIP() << "no gamepad or audio: " << SDL_GetError();
    session.settings = &settings;
    session.camera = &camera;
    set_window_session(&session);
  }
  // The callback loses the session before anything in it is destroyed. The gamepad and joysticks
  // are closed before their devices are detached, and SDL_Quit comes last because the other calls
  // still need SDL running.
  void TearDown() override {
    set_window_session(nullptr);
    if (session.audio_stream) SDL_DestroyAudioStream(session.audio_stream);
    if (session.active_gamepad) SDL_CloseGamepad(session.active_gamepad);
    for (SDL_Joystick* joystick : joysticks) SDL_CloseJoystick(joystick);
    for (SDL_JoystickID id : attached) SDL_DetachVirtualJoystick(id);
    SDL_Quit();
  }

  // Attaching makes SDL report a new device, which the next frame() takes up; until then the
  // session knows nothing of the pad. The check is an EXPECT because GoogleTest's ASSERT macros
  // can't be used in a function that returns a value.
  SDL_JoystickID plug_in(const char* name) {
    const SDL_JoystickID id = attach_virtual_gamepad(name, attached, joysticks);
    EXPECT_NE(id, 0u) << SDL_GetError();
    return id;
  }

  // Both entries are removed at the same index, which keeps the lists matched and stops TearDown
  // from closing the pad a second time. The return right after the erase also ends the loop before
  // it goes on over the shifted lists. An id that isn't listed changes nothing.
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

  // 0 is never a valid joystick id in SDL, so it can stand for no pad in use.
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

// The first frame only opens the pad; buttons set after it are read by the frames that follow. The
// d-pad's left is released before the stick goes right, because the two together would cancel.
// Start stays held throughout, to show that a button keeps its bit from frame to frame.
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

// The second pad's arrival is handled while the first is in use and must not replace it. When the
// first goes, the same frame that notices has to find the other pad, which was plugged in earlier
// and sends no new arrival. With none left, the controller reads 0.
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

// The limit of 8820 bytes is a tenth of a second at 44100 two-byte samples a second. It is
// compared with what is already queued, not with the total afterwards: at 8818 bytes the frame's
// 734 samples, 1468 bytes, still go in whole and take the queue to 10286.
TEST_F(FrameCallback, FrameSoundIsQueuedWholeOrDroppedWholeAtTheLimit) {
  session.audio_stream = SDL_CreateAudioStream(&kGameSound, &kGameSound);
  ASSERT_NE(session.audio_stream, nullptr) << SDL_GetError();
  std::vector<int16_t> samples(734, 1000);
  // The machine only borrows the samples, so the vector has to live through each frame() call
  // below.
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
    // Skipped for the empty row, because an empty vector's data() may be null.
    if (!filler.empty()) SDL_PutAudioStreamData(session.audio_stream, filler.data(), row.already_queued);
    // Makes sure the filler was counted byte for byte; otherwise the sums below would be measured
    // from the wrong start.
    ASSERT_EQ(SDL_GetAudioStreamQueued(session.audio_stream), row.already_queued);
    EXPECT_TRUE(frame());
    EXPECT_EQ(SDL_GetAudioStreamQueued(session.audio_stream), row.already_queued + row.added);
  }
}

// Frames 1-3 must leave both the queue and the picture alone, and frame 4 must add 733 samples,
// 1466 bytes, and draw the glyph. Pixel 8,8 is the glyph's top left corner, which is lit.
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
    // Both the picture and the queue are emptied before each frame, so whatever is found
    // afterwards came from that frame alone.
    machine->frame_buffer.fill(0);
    SDL_ClearAudioStream(session.audio_stream);
    EXPECT_TRUE(frame());
    const bool shown = count == 4;
    EXPECT_EQ(SDL_GetAudioStreamQueued(session.audio_stream), shown ? 1466 : 0);
    EXPECT_EQ(machine->pixel(8, 8), shown ? 0xFF123456u : 0u);
  }
}

// The callback must check for a missing session before using it, and report that as the end of the
// game.
TEST_F(FrameCallback, WithoutASessionTheGameEnds) {
  set_window_session(nullptr);
  EXPECT_FALSE(frame());
}

// ---------------------------------------------------------------------------------------------
// The 3D camera: one frame's mouse events, keys, pad clicks and right stick, and the camera and
// the mouse grab they leave. Mouse events and keys are pushed into a real window's queue; the
// pads are two of SDL's virtual joysticks, the first of them the one in use.

enum class CameraInputKind : uint8_t { kMotion, kWheel, kMouseButton, kKey, kPadButton, kOtherPadButton };

// Which fields count depends on kind: motion uses x and y, the wheel only y, and the others only
// code.
struct CameraInput {
  CameraInputKind kind;
  float x = 0.0f;    // relative motion or wheel steps
  float y = 0.0f;
  int32_t code = 0;  // the mouse button, pad button or scancode
};

// Positive yrel is a move down the screen, as in SDL.
CameraInput motion(float xrel, float yrel) { return {CameraInputKind::kMotion, xrel, yrel}; }
// The steps go into y, SDL's vertical wheel; positive is away from the user.
CameraInput wheel(float steps) { return {CameraInputKind::kWheel, 0.0f, steps}; }
CameraInput click(int32_t button) { return {CameraInputKind::kMouseButton, 0.0f, 0.0f, button}; }
CameraInput key(SDL_Scancode scancode) { return {CameraInputKind::kKey, 0.0f, 0.0f, scancode}; }
CameraInput pad_press(int32_t button) { return {CameraInputKind::kPadButton, 0.0f, 0.0f, button}; }
CameraInput other_pad_press(int32_t button) { return {CameraInputKind::kOtherPadButton, 0.0f, 0.0f, button}; }

// The rows use designated initialisers, which C++ accepts only in the order of declaration, so
// moving a field here breaks rows that name it. The defaults describe the common case: 3D on, the
// mouse grabbed before and after, the stick at rest and the camera as newly made.
struct CameraCase {
  const char* name;
  std::vector<CameraInput> inputs;
  Camera after;
  bool grabbed_after = true;
  Camera before = {};
  bool grabbed_before = true;
  int16_t right_x = 0;  // the right stick, held through the frame
  int16_t right_y = 0;
  bool fast_forward = false;
  bool mode3d = true;
  bool right_stick_bound = false;  // Select is played with the right-stick click
};

void PrintTo(const CameraCase& row, std::ostream* out) { *out << row.name; }

class CameraSteering : public testing::TestWithParam<CameraCase> {
 protected:
  // SDL starts once for the whole table: starting the video again and again now and then finds
  // no display for a moment. Other tests' windows may take the focus meanwhile; the pads are
  // read all the same.
  static void SetUpTestSuite() {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    sdl_started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD);
    // Kept as a copy, because each row's SetUp reports it later, when SDL's own error text may
    // have changed.
    if (!sdl_started) sdl_error = SDL_GetError();
    log_x11_errors_instead_of_ending();  // as the program does
  }
  // The hint is put back so that suites run after this one get SDL's usual behaviour.
  static void TearDownTestSuite() {
    if (sdl_started) SDL_Quit();
    sdl_started = false;
    SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
  }

  void SetUp() override {
    if (!sdl_started) GTEST_SKIP() << "no display or gamepads: " << sdl_error;
    session.game.window = SDL_CreateWindow("Zorblax", 256, 240, 0);
    if (!session.game.window) GTEST_SKIP() << "no window: " << SDL_GetError();
    // The two pads are attached before one is chosen, so the session has a real choice to make.
    for (const char* name : {"pad in use", "other pad"}) {
      ASSERT_NE(attach_virtual_gamepad(name, attached, joysticks), 0u) << SDL_GetError();
    }
    open_first_gamepad(session);
    ASSERT_NE(session.active_gamepad, nullptr) << SDL_GetError();
    // The session may have opened either pad, so the joysticks are swapped if needed to put the
    // one in use at index 0. The ids are not swapped with them; after this point they serve only
    // to detach the pads, where order doesn't matter.
    if (SDL_GetGamepadID(session.active_gamepad) != attached[0]) std::swap(joysticks[0], joysticks[1]);
    // Open as a gamepad too, so that its buttons come as gamepad events like the pad in use's.
    other_gamepad = SDL_OpenGamepad(SDL_GetJoystickID(joysticks[1]));
    ASSERT_NE(other_gamepad, nullptr) << SDL_GetError();
    // Discards the events from the new window and pads, so the frame under test sees only the
    // row's inputs.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    session.settings = &settings;
    session.camera = &camera;
    session.game.camera = &camera;
    set_window_session(&session);
  }
  // SDL stays up for the next row, so everything made for this one has to be given back here by
  // hand. Each pointer is tested because SetUp may have stopped at any step.
  void TearDown() override {
    set_window_session(nullptr);
    if (session.active_gamepad) SDL_CloseGamepad(session.active_gamepad);
    if (other_gamepad) SDL_CloseGamepad(other_gamepad);
    for (SDL_Joystick* joystick : joysticks) SDL_CloseJoystick(joystick);
    for (SDL_JoystickID id : attached) SDL_DetachVirtualJoystick(id);
    if (session.game.window) SDL_DestroyWindow(session.game.window);
    // Closing the window and pads queues events too. Without this they would be waiting for the
    // next test that uses the same running SDL.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
  }

  // Turns one input into what SDL would deliver. Mouse and key events are pushed complete with the
  // window's id, while pad buttons change the virtual joystick's state and leave the event to SDL.
  void give(const CameraInput& input) {
    const SDL_WindowID window = SDL_GetWindowID(session.game.window);
    SDL_Event event{};
    switch (input.kind) {
      case CameraInputKind::kMotion:
        event.type = SDL_EVENT_MOUSE_MOTION;
        event.motion.windowID = window;
        event.motion.xrel = input.x;
        event.motion.yrel = input.y;
        break;
      case CameraInputKind::kWheel:
        event.type = SDL_EVENT_MOUSE_WHEEL;
        event.wheel.windowID = window;
        event.wheel.y = input.y;
        break;
      case CameraInputKind::kMouseButton:
        event.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
        event.button.windowID = window;
        event.button.button = static_cast<uint8_t>(input.code);
        event.button.down = true;
        break;
      case CameraInputKind::kKey:
        event.type = SDL_EVENT_KEY_DOWN;
        event.key.windowID = window;
        event.key.scancode = static_cast<SDL_Scancode>(input.code);
        event.key.down = true;
        break;
      case CameraInputKind::kPadButton:
      case CameraInputKind::kOtherPadButton:
        // The press comes as the pad's own event when the frame takes the events.
        SDL_SetJoystickVirtualButton(joysticks[input.kind == CameraInputKind::kPadButton ? 0 : 1], input.code, true);
        // Returns and does not break, since the event is still blank and must not be pushed.
        return;
    }
    SDL_PushEvent(&event);
  }

  // Shared by all rows, because SDL is started once for the suite while the other members are new
  // for each row.
  static inline bool sdl_started = false;
  static inline std::string sdl_error;
  Settings settings;
  Camera camera;
  WindowSession session;
  MachinePtr machine = machine_new();
  std::vector<SDL_JoystickID> attached;
  std::vector<SDL_Joystick*> joysticks;  // the pad in use first
  SDL_Gamepad* other_gamepad = nullptr;
};

// Sets the row's state, holds the stick, queues the inputs in order and runs exactly one frame.
// Order counts: in the row where Esc lets go of the mouse, the motion queued behind it must no
// longer turn the camera.
TEST_P(CameraSteering, OneFrameLeavesTheCameraAndTheGrab) {
  const CameraCase& row = GetParam();
  camera = row.before;
  session.game.mode3d_active = row.mode3d;
  session.game.fast_forward = row.fast_forward;
  // Only the session's flag: SDL drops queued motion whenever a window in relative mode gains
  // or loses the focus, which other tests' windows may cause at any moment.
  session.game.mouse_grabbed = row.grabbed_before;
  // Gives the stick click to an action, which must take away its use as a camera reset.
  if (row.right_stick_bound) settings.controls.pads[kActionSelect] = SDL_GAMEPAD_BUTTON_RIGHT_STICK;
  SDL_SetJoystickVirtualAxis(joysticks[0], SDL_GAMEPAD_AXIS_RIGHTX, row.right_x);
  SDL_SetJoystickVirtualAxis(joysticks[0], SDL_GAMEPAD_AXIS_RIGHTY, row.right_y);
  for (const CameraInput& input : row.inputs) give(input);
  // A multiple of four, so the frame is one that is shown in fast forward too.
  machine->frame_count = 4;

  EXPECT_TRUE(window_frame_callback(*machine));
  // The tolerances leave room for float rounding and for the expected stick turns, which are
  // written to five decimals.
  EXPECT_NEAR(camera.yaw, row.after.yaw, 1e-3);
  EXPECT_NEAR(camera.pitch, row.after.pitch, 1e-3);
  EXPECT_NEAR(camera.zoom, row.after.zoom, 1e-4);
  EXPECT_EQ(session.game.mouse_grabbed, row.grabbed_after);
  // Only a change is compared with SDL's own mode. A row that starts grabbed sets just the flag,
  // so if nothing changes SDL was never told and would disagree.
  if (row.grabbed_after != row.grabbed_before) {
    EXPECT_EQ(SDL_GetWindowRelativeMouseMode(session.game.window), row.grabbed_after) << "SDL follows the grab";
  }
}

// Differs from the resting view in all three values and lies inside every limit, so an unwanted
// reset, turn or zoom shows up.
constexpr Camera kTurned = {30.0f, -20.0f, 2.5f};
// The view that a reset goes back to.
constexpr Camera kResting = {0.0f, 0.0f, 1.0f};
constexpr int32_t kRightStickClick = SDL_GAMEPAD_BUTTON_RIGHT_STICK;

// The stick's curve, (size - 0.25) / 0.75 squared, at 2 degrees a frame at full tilt: 16,384 is
// just over half way (a straight line would turn 0.667 degrees), 24,575 three quarters (1.333).
constexpr float kHalfTiltTurn = 0.22225f;
// Traced: 24575 / 32767 is 0.74999, less 0.25 and divided by 0.75 gives 0.66665, squared 0.44443,
// times 2 degrees 0.88886.
constexpr float kThreeQuarterTiltTurn = 0.88886f;

// The mouse turns 0.2 degrees a pixel with y reversed: motion(10, -5) gives yaw 2 and pitch 1.
// Each wheel step up multiplies the zoom by 0.9, so two steps down give 1 / 0.81, and twenty up
// would reach 0.12 but stop at 0.3. Yaw stops at 75 either way and pitch at 60, so 70 + 20 becomes
// 75. The stick turns yaw the opposite way to the mouse. Its 8191 is 0.24998 of full tilt, just
// inside the dead zone, and fast forward cuts 2 degrees a frame to 0.5.
INSTANTIATE_TEST_SUITE_P(
    Events, CameraSteering,
    testing::Values(
        CameraCase{.name = "grabbed_mouse_turns_a_fifth_of_a_degree_a_pixel", .inputs = {motion(10, -5)},
                   .after = {2.0f, 1.0f, 1.0f}},
        CameraCase{.name = "motions_add_up", .inputs = {motion(10, 0), motion(15, 20)}, .after = {5.0f, -4.0f, 1.0f}},
        CameraCase{.name = "yaw_held_at_75", .inputs = {motion(100, 0)}, .after = {75.0f, 0.0f, 1.0f},
                   .before = {70.0f, 0.0f, 1.0f}},
        CameraCase{.name = "yaw_held_at_minus_75", .inputs = {motion(-1000, 0)}, .after = {-75.0f, 0.0f, 1.0f}},
        CameraCase{.name = "pitch_held_at_60", .inputs = {motion(0, -1000)}, .after = {0.0f, 60.0f, 1.0f}},
        CameraCase{.name = "pitch_held_at_minus_60", .inputs = {motion(0, 1000)}, .after = {0.0f, -60.0f, 1.0f}},
        CameraCase{.name = "wheel_up_zooms_in_by_a_tenth", .inputs = {wheel(1)}, .after = {0.0f, 0.0f, 0.9f}},
        CameraCase{.name = "wheel_down_zooms_out", .inputs = {wheel(-2)}, .after = {0.0f, 0.0f, 1.0f / 0.81f}},
        CameraCase{.name = "zoom_held_at_0_3", .inputs = {wheel(20)}, .after = {0.0f, 0.0f, 0.3f}},
        CameraCase{.name = "zoom_held_at_3", .inputs = {wheel(-20)}, .after = {0.0f, 0.0f, 3.0f},
                   .before = {0.0f, 0.0f, 2.0f}},
        CameraCase{.name = "right_click_resets", .inputs = {click(SDL_BUTTON_RIGHT)}, .after = kResting,
                   .before = kTurned},
        CameraCase{.name = "other_clicks_while_grabbed_change_nothing",
                   .inputs = {click(SDL_BUTTON_LEFT), click(SDL_BUTTON_MIDDLE)}, .after = kTurned, .before = kTurned},
        CameraCase{.name = "without_the_grab_the_mouse_steers_nothing",
                   .inputs = {motion(50, 50), wheel(3), click(SDL_BUTTON_RIGHT)}, .after = kTurned,
                   .grabbed_after = false, .before = kTurned, .grabbed_before = false},
        CameraCase{.name = "left_click_grabs_the_mouse", .inputs = {click(SDL_BUTTON_LEFT)}, .after = kTurned,
                   .before = kTurned, .grabbed_before = false},
        CameraCase{.name = "esc_lets_go_of_the_mouse_and_the_game_goes_on",
                   .inputs = {key(SDL_SCANCODE_ESCAPE), motion(10, 0)}, .after = kResting, .grabbed_after = false},
        CameraCase{.name = "outside_3d_nothing_steers",
                   .inputs = {click(SDL_BUTTON_LEFT), motion(10, 10), wheel(1), click(SDL_BUTTON_RIGHT),
                              pad_press(kRightStickClick)},
                   .after = kTurned, .grabbed_after = false, .before = kTurned, .grabbed_before = false,
                   .right_x = 32767, .mode3d = false},
        CameraCase{.name = "stick_full_right_turns_the_view_left", .inputs = {}, .after = {-2.0f, 0.0f, 1.0f},
                   .right_x = 32767},
        CameraCase{.name = "stick_full_down_lifts_the_eye", .inputs = {}, .after = {0.0f, 2.0f, 1.0f},
                   .right_y = 32767},
        CameraCase{.name = "stick_at_its_lowest_counts_as_full_tilt", .inputs = {}, .after = {2.0f, -2.0f, 1.0f},
                   .right_x = -32768, .right_y = -32768},
        CameraCase{.name = "stick_within_the_dead_zone_turns_nothing", .inputs = {}, .after = kTurned,
                   .before = kTurned, .right_x = 8191, .right_y = -8191},
        CameraCase{.name = "stick_follows_a_square_curve", .inputs = {},
                   .after = {-kHalfTiltTurn, -kThreeQuarterTiltTurn, 1.0f}, .right_x = 16384, .right_y = -24575},
        CameraCase{.name = "stick_in_fast_forward_turns_a_quarter_as_fast", .inputs = {},
                   .after = {-0.5f, 0.5f, 1.0f}, .right_x = 32767, .right_y = 32767, .fast_forward = true},
        CameraCase{.name = "stick_held_at_the_limits", .inputs = {}, .after = {-75.0f, 60.0f, 1.0f},
                   .before = {-74.5f, 59.5f, 1.0f}, .right_x = 32767, .right_y = 32767},
        CameraCase{.name = "stick_steers_without_the_mouse_grab", .inputs = {}, .after = {-2.0f, 0.0f, 1.0f},
                   .grabbed_after = false, .grabbed_before = false, .right_x = 32767},
        CameraCase{.name = "stick_click_resets_when_no_action_has_it", .inputs = {pad_press(kRightStickClick)},
                   .after = kResting, .grabbed_after = false, .before = kTurned, .grabbed_before = false},
        CameraCase{.name = "stick_click_played_by_an_action_does_not_reset",
                   .inputs = {pad_press(kRightStickClick)}, .after = kTurned, .before = kTurned,
                   .right_stick_bound = true},
        CameraCase{.name = "stick_click_of_another_pad_does_not_reset",
                   .inputs = {other_pad_press(kRightStickClick)}, .after = kTurned, .before = kTurned},
        CameraCase{.name = "other_pad_buttons_do_not_reset", .inputs = {pad_press(SDL_GAMEPAD_BUTTON_SOUTH)},
                   .after = kTurned, .before = kTurned}),
    [](const testing::TestParamInfo<CameraCase>& info) { return std::string(info.param.name); });

}  // namespace
