// The real launcher window, driven by pushed SDL events: keys, and clicks at the places where
// the launcher's last frame drew its items.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "launcher/launcher.h"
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

void push_key(SDL_Window* window, SDL_Scancode scancode, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
  e.key.windowID = SDL_GetWindowID(window);
  e.key.scancode = scancode;
  e.key.key = SDL_GetKeyFromScancode(scancode, SDL_KMOD_NONE, false);
  e.key.down = down;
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
void key(SDL_Scancode scancode) {
  script.steps.push_back([scancode](SDL_Window* w, int) {
    push_key(w, scancode, true);
    push_key(w, scancode, false);
    return true;
  });
}

// Moves the pointer onto the item (the real one too: ImGui reads it where the system has one),
// then presses and releases the left button over a few frames.
void click(const std::string& name) {
  auto where = std::make_shared<SDL_FPoint>();
  auto tries = std::make_shared<int>(0);
  auto last = std::make_shared<SDL_FRect>();
  // A popup's first frame lays it out hidden, elsewhere: the click waits until the item has
  // stood still for a frame.
  script.steps.push_back([name, where, tries, last](SDL_Window* w, int) {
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
    *where = SDL_FPoint{rect.x + rect.w / 2.0f, rect.y + rect.h / 2.0f};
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

}  // namespace
