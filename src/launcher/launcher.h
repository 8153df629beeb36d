#pragma once
// The launcher: the window before each game where the player picks the game, its options and
// the controls.

#include <string>

struct Settings;

// Edits the settings in place while the player chooses; true when a game is to start, false
// when the player quits or closes the window. prototype_usable and why_not tell whether the
// Japanese prototype can be picked, and why not.
bool run_launcher(Settings& settings, bool prototype_usable, const std::string& why_not);

// Runs in the launcher's place, for tests; null gives the launcher back.
using LauncherHandler = bool (*)(Settings& settings, bool prototype_usable, const std::string& why_not);
void set_launcher_handler(LauncherHandler handler);
