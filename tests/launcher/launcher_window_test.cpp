// The real launcher window, driven by pushed SDL events: keys, and clicks at the places where
// the launcher's last frame drew its items.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "platform/x11_errors.h"
#include "shell/settings.h"
#include "support/test_files.h"
#include "support/test_system.h"

namespace {

namespace fs = std::filesystem;

// A list of steps, one run per frame; a step returns false to be run again next frame.
struct Script {
  std::deque<std::function<bool(SDL_Window*, int)>> steps;
  int frames = 0;
  std::string missing;  // an item a step looked for and the launcher never drew
};
Script script;

void run_script(SDL_Window* window, int frame) {
  script.frames = frame;
  // A launcher that doesn't end its loop would hang the suite: give up after a while.
  if (frame > 600) {
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&quit);
    return;
  }
  if (!script.steps.empty() && script.steps.front()(window, frame)) script.steps.pop_front();
}

// Screenshots go to ZB_LAUNCHER_SHOTS when it is set, for a person to look at.
std::string shot_name;
int shot_frame = -1;

void take_shot(SDL_Renderer* renderer, int frame) {
  if (frame != shot_frame || shot_name.empty()) return;
  const char* folder = std::getenv("ZB_LAUNCHER_SHOTS");
  if (folder == nullptr) return;
  if (SDL_Surface* surface = SDL_RenderReadPixels(renderer, nullptr)) {
    SDL_SaveBMP(surface, (std::string(folder) + "/" + shot_name + ".bmp").c_str());
    SDL_DestroySurface(surface);
  }
}

void push_key(SDL_Window* window, SDL_Scancode scancode, bool down, SDL_Keymod mod = SDL_KMOD_NONE) {
  SDL_Event e{};
  e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
  e.key.windowID = SDL_GetWindowID(window);
  e.key.scancode = scancode;
  // The key as unshifted: X's keymap makes Shift+Tab a key that SDL doesn't name.
  e.key.key = SDL_GetKeyFromScancode(scancode, SDL_KMOD_NONE, false);
  e.key.mod = mod;
  e.key.down = down;
  SDL_PushEvent(&e);
}

// Typed text as the system delivers it; the text must outlive the event.
void push_text(SDL_Window* window, const char* text) {
  SDL_Event e{};
  e.type = SDL_EVENT_TEXT_INPUT;
  e.text.windowID = SDL_GetWindowID(window);
  e.text.text = text;
  SDL_PushEvent(&e);
}

void push_mouse(SDL_Window* window, Uint32 type, float x, float y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_EVENT_MOUSE_MOTION) {
    e.motion.windowID = SDL_GetWindowID(window);
    e.motion.x = x, e.motion.y = y;
  } else {
    e.button.windowID = SDL_GetWindowID(window);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.down = type == SDL_EVENT_MOUSE_BUTTON_DOWN;
    e.button.clicks = 1;
    e.button.x = x, e.button.y = y;
  }
  SDL_PushEvent(&e);
}

// Under Wine the windows of the tests running beside these take the pointer and the focus from
// the launcher's window now and then, and a pushed click is lost; the keys are not. The tests
// that click run where the display is the system's own.
#define SKIP_CLICKS_UNDER_WINE() \
  if (running_under_wine()) GTEST_SKIP() << "Wine loses pushed clicks to the other tests' windows"

// --- Steps ---

void wait_frames(int n) {
  auto left = std::make_shared<int>(n);
  script.steps.push_back([left](SDL_Window*, int) { return --*left <= 0; });
}

// Down and up together: ImGui takes them a frame apart.
void key(SDL_Scancode scancode, SDL_Keymod mod = SDL_KMOD_NONE) {
  script.steps.push_back([scancode, mod](SDL_Window* w, int) {
    push_key(w, scancode, true, mod);
    push_key(w, scancode, false, mod);
    return true;
  });
}

void type(const char* text) {
  script.steps.push_back([text](SDL_Window* w, int) {
    push_text(w, text);
    return true;
  });
}

// Moves the pointer onto the item (the real one too: ImGui reads it where the system has one),
// then presses and releases the left button over a few frames. across is where along the item's
// width the click lands, for items of several parts.
void click(const std::string& name, float across = 0.5f) {
  auto where = std::make_shared<SDL_FPoint>();
  auto tries = std::make_shared<int>(0);
  auto last = std::make_shared<SDL_FRect>();
  // A popup's first frame lays it out hidden, elsewhere: the click waits until the item has
  // stood still for a frame.
  script.steps.push_back([name, across, where, tries, last](SDL_Window* w, int) {
    SDL_FRect rect;
    const bool drawn = launcher_item_rect(name, rect);
    const bool still = drawn && rect.x == last->x && rect.y == last->y && rect.w == last->w && rect.h == last->h;
    if (drawn) *last = rect;
    if (!still) {
      if (++*tries > 30) {
        script.missing = name;
        script.steps.clear();
        SDL_Event quit{};
        quit.type = SDL_EVENT_QUIT;
        SDL_PushEvent(&quit);
      }
      return false;
    }
    *where = SDL_FPoint{rect.x + rect.w * across, rect.y + rect.h / 2.0f};
    SDL_WarpMouseInWindow(w, where->x, where->y);
    push_mouse(w, SDL_EVENT_MOUSE_MOTION, where->x, where->y);
    return true;
  });
  // Each frame puts the pointer back, should another test's window have moved it meanwhile.
  for (const Uint32 type : {SDL_EVENT_MOUSE_MOTION, SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_EVENT_MOUSE_BUTTON_UP}) {
    script.steps.push_back([where, type](SDL_Window* w, int) {
      SDL_WarpMouseInWindow(w, where->x, where->y);
      push_mouse(w, SDL_EVENT_MOUSE_MOTION, where->x, where->y);
      if (type != SDL_EVENT_MOUSE_MOTION) push_mouse(w, type, where->x, where->y);
      return true;
    });
  }
}

// The next drawn frame is written to ZB_LAUNCHER_SHOTS/<name>.bmp.
void shoot(const std::string& name) {
  wait_frames(8);  // tooltips and popups settle
  script.steps.push_back([name](SDL_Window*, int frame) {
    shot_name = name;
    shot_frame = frame;
    return true;
  });
  wait_frames(2);
}

class LauncherWindow : public testing::Test {
 protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("zorblax_launcher_window_" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    const char* previous = std::getenv("ZB_CONFIG_HOME");
    had_home = previous != nullptr;
    if (previous) kept_home = previous;
    set_env("ZB_CONFIG_HOME", home.string());
    if (std::getenv("DISPLAY") == nullptr || !SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
      GTEST_SKIP() << "no display for a launcher window";
    }
    log_x11_errors_instead_of_ending();  // as the program does
    script = Script{};
    shot_name.clear();
    shot_frame = -1;
    set_launcher_test_hooks(LauncherTestHooks{run_script, take_shot});
  }

  void TearDown() override {
    set_launcher_test_hooks(LauncherTestHooks{});
    SDL_Quit();
    if (had_home) {
      set_env("ZB_CONFIG_HOME", kept_home);
    } else {
      unset_env("ZB_CONFIG_HOME");
    }
    fs::remove_all(home);
  }

  bool run(bool prototype = false) {
    const bool started = run_launcher(settings, prototype, "\"Proto.nes\" wasn't found in the roms folder.");
    EXPECT_EQ(script.missing, "") << "the launcher never drew this item";
    EXPECT_TRUE(script.steps.empty()) << "the launcher ended before the script did";
    EXPECT_LT(script.frames, 600) << "the launcher didn't end by itself";
    return started;
  }

  fs::path home;
  std::string kept_home;
  bool had_home = false;
  Settings settings;
};

TEST_F(LauncherWindow, StartReturnsTrueAndKeepsTheSettings) {
  SKIP_CLICKS_UNDER_WINE();
  wait_frames(3);
  shoot("main");
  click("START");
  const Settings before = settings;
  EXPECT_TRUE(run());
  Settings expected = before;
  expected.display = settings.display;  // leaving names the display it was on
  EXPECT_FALSE(settings.display.empty());
  EXPECT_EQ(settings_file_text(settings), settings_file_text(expected));
}

TEST_F(LauncherWindow, EnterStartsTheGame) {
  wait_frames(3);
  key(SDL_SCANCODE_RETURN);
  EXPECT_TRUE(run());
}

TEST_F(LauncherWindow, QuitReturnsFalse) {
  SKIP_CLICKS_UNDER_WINE();
  wait_frames(3);
  click("Quit");
  EXPECT_FALSE(run());
}

TEST_F(LauncherWindow, EscapeReturnsFalse) {
  wait_frames(3);
  key(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(run());
}

TEST_F(LauncherWindow, EscapeThatClosesAListDoesNotLeave) {
  SKIP_CLICKS_UNDER_WINE();
  wait_frames(3);
  click("##difficulty");
  wait_frames(3);
  key(SDL_SCANCODE_ESCAPE);  // closes the list
  wait_frames(3);
  click("START");
  EXPECT_TRUE(run()) << "the Escape that closed the list didn't also quit";
}

// ImGui hands Enter to the item that has keyboard focus (Tab and Shift+Tab move it); the game
// starts from Enter only when that item is START or there is none.
TEST_F(LauncherWindow, EnterOnTheFocusedQuitQuits) {
  wait_frames(3);
  key(SDL_SCANCODE_TAB, SDL_KMOD_LSHIFT);  // from START, which has the focus at first
  shoot("focus_on_quit");
  key(SDL_SCANCODE_RETURN);
  EXPECT_FALSE(run()) << "Enter on Quit quits and starts nothing";
}

TEST_F(LauncherWindow, EnterOnTheFocusedStartStarts) {
  wait_frames(3);
  key(SDL_SCANCODE_TAB, SDL_KMOD_LSHIFT);
  key(SDL_SCANCODE_TAB);
  key(SDL_SCANCODE_RETURN);
  EXPECT_TRUE(run());
}

TEST_F(LauncherWindow, EnterOnAFocusedCheckboxOnlyTogglesIt) {
  // Back from START: Quit, Controls..., the Shader list, the Music list (Instruments... is
  // disabled), the Sound checkbox.
  wait_frames(3);
  for (int i = 0; i < 5; ++i) key(SDL_SCANCODE_TAB, SDL_KMOD_LSHIFT);
  shoot("focus_on_sound");
  key(SDL_SCANCODE_RETURN);
  wait_frames(3);
  key(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(run()) << "Enter on a checkbox started the game";
  EXPECT_FALSE(settings.sound) << "Enter on the Sound checkbox turns sound off";
}

// Escape in a box being typed in puts its text back and leaves the box, as ImGui does; the
// launcher stays open, with what was changed before.
TEST_F(LauncherWindow, EscapeInTheSeedBoxOnlyLeavesTheBox) {
  SKIP_CLICKS_UNDER_WINE();
  settings.remix = true;
  wait_frames(3);
  click("Infinite Life");
  click("##remix_seed");
  type("1a2b");
  wait_frames(2);
  key(SDL_SCANCODE_ESCAPE);
  wait_frames(3);
  click("START");
  EXPECT_TRUE(run()) << "Escape in the seed box ended the launcher";
  EXPECT_TRUE(settings.trainer_infinite_life);
  EXPECT_EQ(settings.remix_seed, "") << "Escape puts the box's text back";
}

TEST_F(LauncherWindow, EscapeInTheRoundBoxOnlyLeavesTheBox) {
  SKIP_CLICKS_UNDER_WINE();
  wait_frames(3);
  click("Infinite Life");
  click("##start_round", 0.15f);  // the number, left of its - and + buttons
  wait_frames(2);
  key(SDL_SCANCODE_ESCAPE);
  wait_frames(3);
  click("START");
  EXPECT_TRUE(run()) << "Escape in the round box ended the launcher";
  EXPECT_TRUE(settings.trainer_infinite_life);
}

TEST_F(LauncherWindow, EnterInTheSeedBoxStartsWithTheTypedSeed) {
  SKIP_CLICKS_UNDER_WINE();
  settings.remix = true;
  wait_frames(3);
  click("##remix_seed");
  type("1a2b-3c4d");
  wait_frames(2);
  key(SDL_SCANCODE_RETURN);
  EXPECT_TRUE(run());
  EXPECT_EQ(settings.remix_seed, "1A2B-3C4D");
}

// Where the system has no file dialog SDL answers at once with an error: the launcher says so
// under the shader row and logs SDL's reason.
TEST_F(LauncherWindow, OtherFileWithoutAFileDialogSaysWhy) {
  SKIP_CLICKS_UNDER_WINE();
  SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "none");
  static bool shown = false;
  shown = false;
  wait_frames(3);
  click("##shader");
  click("Other file...");
  auto frames = std::make_shared<int>(0);
  script.steps.push_back([frames](SDL_Window*, int) {
    SDL_FRect rect;
    shown = launcher_item_rect("file dialog error", rect);
    return shown || ++*frames > 30;
  });
  shoot("file_dialog_error");
  click("START");
  testing::internal::CaptureStderr();
  const bool started = run();
  const std::string logged = testing::internal::GetCapturedStderr();
  SDL_ResetHint(SDL_HINT_FILE_DIALOG_DRIVER);
  EXPECT_TRUE(started);
  EXPECT_TRUE(shown) << "no line under the shader row";
  EXPECT_NE(logged.find("file dialog: File dialog driver unsupported"), std::string::npos) << logged;
  EXPECT_EQ(settings.shader, "");
}

TEST_F(LauncherWindow, ClosingTheWindowReturnsFalse) {
  wait_frames(3);
  script.steps.push_back([](SDL_Window* w, int) {
    SDL_Event e{};
    e.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
    e.window.windowID = SDL_GetWindowID(w);
    SDL_PushEvent(&e);
    return true;
  });
  EXPECT_FALSE(run());
}

// What the player changes is in the record, and from there in the settings.ini the caller saves.
TEST_F(LauncherWindow, ChangedOptionsLandInTheSavedSettingsIni) {
  SKIP_CLICKS_UNDER_WINE();
  wait_frames(3);
  click("##difficulty");
  click("Nasty (hard)");
  click("Infinite Life");
  click("Moon Jump");
  click("Super Jump");  // turns Moon Jump off again
  click("##remix");
  click("Fullscreen");
  click("START");
  EXPECT_TRUE(run());
  ASSERT_TRUE(save_settings(settings));
  const std::string text = read_whole(home / "zorblax" / "settings.ini");
  for (const char* line : {"difficulty=nasty\n", "trainer.infinite_life=1\n", "trainer.super_jump=1\n",
                           "trainer.moon_jump=0\n", "remix=1\n"}) {
    EXPECT_NE(text.find(as_text_file(line)), std::string::npos) << line << "in:\n" << text;
  }
  EXPECT_EQ(settings.mode, 1);
  Settings back;
  load_settings(back);
  EXPECT_EQ(back, settings) << "what the launcher left reads back the same";
}

TEST_F(LauncherWindow, ControlsDialogCapturesAKey) {
  SKIP_CLICKS_UNDER_WINE();
  wait_frames(3);
  click("Controls...");
  shoot("controls");
  click("key:A");
  shoot("controls_capturing");
  key(SDL_SCANCODE_Z);  // B's key: B loses it
  click("pad:Select");
  key(SDL_SCANCODE_DELETE);
  click("Done");
  key(SDL_SCANCODE_ESCAPE);  // the dialog has closed, so this leaves
  EXPECT_FALSE(run());
  EXPECT_EQ(settings.controls.keys[kActionA], SDL_SCANCODE_Z);
  EXPECT_EQ(settings.controls.keys[kActionB], kKeyNone);
  EXPECT_EQ(settings.controls.pads[kActionSelect], kPadNone);
}

TEST_F(LauncherWindow, EscapeInsideTheControlsDialogOnlyCancelsTheCapture) {
  SKIP_CLICKS_UNDER_WINE();
  wait_frames(3);
  click("Controls...");
  click("key:Up");
  key(SDL_SCANCODE_ESCAPE);
  key(SDL_SCANCODE_ESCAPE);  // a modal dialog is open: no leaving
  click("Reset to defaults");
  click("Done");
  click("START");
  settings.controls.left_stick = false;
  EXPECT_TRUE(run());
  EXPECT_EQ(settings.controls, default_controls()) << "reset also turns the left stick back on";
}

TEST_F(LauncherWindow, LeaderboardsAndInstrumentsDialogs) {
  SKIP_CLICKS_UNDER_WINE();
  settings.music_midi = true;
  settings.midi_pulse1 = 200;
  wait_frames(3);
  click("View...");
  shoot("leaderboards");
  click("Done");
  click("Instruments...");
  shoot("instruments");
  click("Reset to defaults");
  click("Done");
  wait_frames(2);
  click("Quit");
  EXPECT_FALSE(run());
  EXPECT_EQ(settings.midi_pulse1, 80);
  EXPECT_EQ(settings.midi_triangle, 33);
}

TEST_F(LauncherWindow, OpenListsForALook) {
  SKIP_CLICKS_UNDER_WINE();
  settings.mode = 2;
  wait_frames(3);
  click("##music");
  shoot("music_list");
  key(SDL_SCANCODE_ESCAPE);
  wait_frames(3);
  click("##scale");
  shoot("scale_list");
  key(SDL_SCANCODE_ESCAPE);
  wait_frames(3);
  click("Quit");
  EXPECT_FALSE(run());
}

// Files put into the player's folders while the launcher is open show up when a list opens.
TEST_F(LauncherWindow, NewSoundFontsAndPalettesAppearWhenTheirListOpens) {
  SKIP_CLICKS_UNDER_WINE();
  const fs::path fonts = home / "zorblax" / "soundfonts";
  const fs::path palettes = home / "zorblax" / "palettes";
  wait_frames(3);
  script.steps.push_back([fonts, palettes](SDL_Window*, int) {
    fs::create_directories(fonts);
    fs::create_directories(palettes);
    std::ofstream(fonts / "Mine.sf2") << "not opened here";
    std::ofstream(palettes / "Dark.pal", std::ios::binary) << std::string(192, '\x10');
    return true;
  });
  click("##music");
  click("MIDI: Mine");
  click("##palette");
  click("palette:Dark");
  shoot("after_lists");
  click("START");
  EXPECT_TRUE(run());
  EXPECT_TRUE(settings.music_midi);
  EXPECT_FALSE(settings.music_off);
  // The settings home's own folders are named with '/' after it.
  EXPECT_EQ(settings.soundfont, home.string() + "/zorblax/soundfonts/Mine.sf2");
  EXPECT_EQ(settings.palette, home.string() + "/zorblax/palettes/Dark.pal");
}

TEST_F(LauncherWindow, NoMusicAndTheNesChipFromTheMusicList) {
  SKIP_CLICKS_UNDER_WINE();
  settings.music_midi = true;
  settings.soundfont = "Gone.sf2";
  wait_frames(3);
  click("##music");
  click("No music");
  click("START");
  EXPECT_TRUE(run());
  EXPECT_TRUE(settings.music_off);
  EXPECT_TRUE(settings.music_midi) << "No music leaves the MIDI choice under it";
}

// A palette that no longer loads is previewed with the default colours and its error; the
// setting stays as it was.
TEST_F(LauncherWindow, APaletteThatDoesNotLoadKeepsItsSetting) {
  SKIP_CLICKS_UNDER_WINE();
  settings.palette = (home / "gone.pal").string();
  wait_frames(3);
  shoot("palette_error");
  click("START");
  EXPECT_TRUE(run());
  EXPECT_EQ(settings.palette, (home / "gone.pal").string());
}

// The Japanese entry is spelled in Japanese when a CJK font was merged into ImGui's own.
TEST_F(LauncherWindow, JapaneseLabelWithTheCjkFont) {
  SKIP_CLICKS_UNDER_WINE();
  SDL_PathInfo info{};
  const bool have_font = SDL_GetPathInfo("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", &info);
  static bool glyph_found = false;
  glyph_found = false;
  settings.language = "ja";
  wait_frames(3);
  click("##language");
  script.steps.push_back([](SDL_Window*, int) {
    SDL_FRect drawn;
    glyph_found = ImGui::GetFont()->IsGlyphInFont(0x65E5) &&  // 日
                  launcher_item_rect("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", drawn) && drawn.w > 0.0f;
    return true;
  });
  shoot("language_list");
  key(SDL_SCANCODE_ESCAPE);
  wait_frames(3);
  click("Quit");
  EXPECT_FALSE(run(true));
  SDL_FRect rect;
  EXPECT_FALSE(launcher_item_rect("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", rect)) << "items are forgotten on leaving";
  if (!have_font) GTEST_SKIP() << "fonts-ipafont-gothic is not installed";
  EXPECT_TRUE(launcher_cjk_font_loaded());
  EXPECT_TRUE(glyph_found);
}

// A display scale at which the page is larger than this 1280 x 1024 screen: the page is scaled
// down until the window and its frame fit the usable area, so START and Quit are on screen.
class LauncherWindowAtScale : public LauncherWindow {
 protected:
  void SetUp() override {
    // Read once per process, when SDL's video starts: so set before the fixture starts it.
    SDL_SetHint(SDL_HINT_VIDEO_X11_SCALING_FACTOR, "1.75");
    LauncherWindow::SetUp();
  }
  void TearDown() override {
    LauncherWindow::TearDown();
    SDL_ResetHint(SDL_HINT_VIDEO_X11_SCALING_FACTOR);
  }
};

// Where an item or the window's frame lies outside the display's usable area.
std::vector<std::string> off_screen;

TEST_F(LauncherWindowAtScale, StartAndQuitAreInsideTheUsableArea) {
  if (SDL_GetDisplayContentScale(SDL_GetPrimaryDisplay()) != 1.75f) {
    GTEST_SKIP() << "the display's scale can't be forced to 1.75 here (an X11 hint, read once per process)";
  }
  static SDL_Point window_size;
  off_screen.clear();
  window_size = SDL_Point{};
  wait_frames(5);
  script.steps.push_back([](SDL_Window* w, int) {
    SDL_SyncWindow(w);
    SDL_Rect usable{};
    SDL_GetDisplayUsableBounds(SDL_GetDisplayForWindow(w), &usable);
    int x = 0, y = 0, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowPosition(w, &x, &y);
    SDL_GetWindowSize(w, &window_size.x, &window_size.y);
    SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right);
    const auto check = [&](const std::string& what, float x0, float y0, float x1, float y1) {
      if (x0 < usable.x || y0 < usable.y || x1 > usable.x + usable.w || y1 > usable.y + usable.h) {
        off_screen.push_back(what + " spans (" + std::to_string(std::lround(x0)) + "," +
                             std::to_string(std::lround(y0)) + ")-(" + std::to_string(std::lround(x1)) + "," +
                             std::to_string(std::lround(y1)) + ")");
      }
    };
    check("the frame", static_cast<float>(x - left), static_cast<float>(y - top),
          static_cast<float>(x + window_size.x + right), static_cast<float>(y + window_size.y + bottom));
    for (const char* name : {"START", "Quit"}) {
      SDL_FRect rect;
      if (!launcher_item_rect(name, rect)) {
        off_screen.push_back(std::string(name) + " wasn't drawn");
        continue;
      }
      check(name, x + rect.x, y + rect.y, x + rect.x + rect.w, y + rect.y + rect.h);
    }
    return true;
  });
  shoot("scaled");
  key(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(run());
  EXPECT_LT(window_size.x, 1960) << "not scaled down";
  EXPECT_GT(window_size.x, 1120) << "scaled down further than the screen needs";
  for (const std::string& problem : off_screen) ADD_FAILURE() << problem << ", outside the usable area";
}

}  // namespace
