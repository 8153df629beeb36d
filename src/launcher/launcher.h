#pragma once
// The launcher: the window before each game where the player picks the game, its options and
// the controls.

#include <SDL3/SDL.h>

#include <string>

struct Settings;

// Edits the settings in place while the player chooses; true when a game is to start, false
// when the player quits or closes the window. prototype_usable and why_not tell whether the
// Japanese prototype can be picked, and why not. Without a display, window or renderer it
// returns true at once: the game starts with the settings as they are.
bool run_launcher(Settings& settings, bool prototype_usable, const std::string& why_not);

// Runs in the launcher's place, for tests; null gives the launcher back.
using LauncherHandler = bool (*)(Settings& settings, bool prototype_usable, const std::string& why_not);
void set_launcher_handler(LauncherHandler handler);

// --- For tests that drive the real window ---

// before_events runs at the top of each loop iteration (the test pushes its events there);
// drawn runs after a frame is drawn and before it is presented (for screenshots). frame counts
// the drawn frames from 0.
struct LauncherTestHooks {
  void (*before_events)(SDL_Window* window, int frame) = nullptr;
  void (*drawn)(SDL_Renderer* renderer, int frame) = nullptr;
};
void set_launcher_test_hooks(const LauncherTestHooks& hooks);

// Where the last frame drew the item noted under this name (a button's label, a combo's ID or
// a list entry's label), in window coordinates. False when it wasn't drawn.
bool launcher_item_rect(const std::string& name, SDL_FRect& rect);

// Whether the last launcher found a CJK font for its Japanese label.
bool launcher_cjk_font_loaded();
