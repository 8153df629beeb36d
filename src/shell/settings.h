#pragma once
// Every option the player can set, and settings.ini, the plain key=value text that keeps them
// between runs. The program writes the file whole; a person may edit it by hand, so the reader
// takes what it understands and skips the rest silently.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/controls.h"

// --- The record ---

// One for the whole run; the defaults are those of a first start.
struct Settings {
  // Window and display
  int32_t mode = 0;  // 0 windowed, 1 fullscreen (desktop), 2 exclusive (its own display mode)
  std::string display;  // monitor name; empty = the primary one
  int32_t window_scale = 3;  // 1-16
  int32_t fullscreen_scale = 0;  // 0 = the largest integer scale that fits, else 1-16
  int32_t exclusive_width = 0;  // 0 = the desktop's
  int32_t exclusive_height = 0;
  float exclusive_hz = 0.0f;
  // Picture
  bool aspect_8_7 = true;  // the console's 8:7 pixels; false = square
  bool fill = false;  // fill the screen height with a non-integer scale
  bool widescreen = false;
  bool mode3d = false;
  std::string palette;  // empty = the generated default palette
  std::string shader;  // preset or shader file; empty = none
  // Sound and music; neither music flag = the sound chip plays it
  bool sound = true;
  bool music_off = false;
  bool music_midi = false;
  std::string soundfont;  // empty = the first one listed
  int32_t midi_pulse1 = 80;  // General MIDI programs, 0-127
  int32_t midi_pulse2 = 80;
  int32_t midi_triangle = 33;
  Controls controls = default_controls();
  // Game
  int32_t difficulty = 1;  // 0 casual, 1 normal, 2 nasty
  bool prototype = false;  // play the Japanese prototype
  std::string language = "default";  // "default" (each game's own text), "en" or "ja"
  bool remix = false;
  std::string remix_seed;  // empty = a new random seed for each game
  std::string remix_last_seed;
  bool totem_pole = false;  // the unused Totem Pole boss (prototype)
  bool totem_finished = true;  // its finished behaviour, with the added attack
  bool fix_round7_key = false;  // round 7 needs all 3 bosses
  // Trainers
  bool trainer_infinite_life = false;
  bool trainer_full_life = false;
  bool trainer_start_round = false;
  int32_t trainer_start_round_number = 2;  // 2-8
  bool trainer_super_jump = false;
  bool trainer_moon_jump = false;
  bool trainer_always_glorp = false;
  bool trainer_mark_doors = false;
  // Program
  bool leaderboards = true;  // record finished runs in leaderboards.ini
  bool show_launcher = true;

  bool operator==(const Settings&) const = default;
};

// --- settings.ini in the settings home ---

// Reads settings.ini over the record, a byte-order mark before the first line skipped; a
// missing or unreadable file changes nothing. False when the file is there but couldn't be
// opened or read (it says so in the log): the program then plays with the record as it was and
// must not save over the player's file.
bool load_settings(Settings& settings);

// Writes all of the record through a temporary file beside settings.ini (beside the file a link
// there leads to), which replaces the old file only once it is complete, under settings.ini's
// lock. False, with the old file untouched, when anything fails or when the record can't be
// written so that it reads back the same (settings_writable).
bool save_settings(const Settings& settings);

// --- The same over any path ---

bool load_settings_from(Settings& settings, const std::string& path);
bool save_settings_to(const Settings& settings, const std::string& path);

// --- The text itself ---

// Bytes read at most; a person's file is a few kilobytes, and the rest of a huge one is ignored.
// Lines have no limit of their own, so a value of any length the writer writes reads back.
constexpr size_t kSettingsFileLimit = size_t{4} << 20;

// False when the record would not read back as written: a text value holds CR or LF (the format
// has no escapes, so it would become a line of its own), or the file would be longer than
// kSettingsFileLimit.
bool settings_writable(const Settings& settings);

// The whole file for the record, with its fixed comment lines; values as stored.
std::string settings_file_text(const Settings& settings);

// Applies each line of settings.ini text over the record; keys missing keep their values.
void read_settings_text(Settings& settings, std::string_view text);
