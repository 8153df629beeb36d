#pragma once
// Where SoundFonts are found: the stock soundfonts/ folder next to the program and the player's
// own soundfonts/ in the settings home. Nothing here opens a file: whether one really is a
// SoundFont shows only when it is loaded.

#include <cstdint>
#include <string>
#include <vector>

struct SoundFontEntry {
  std::string name;  // the file name without its ".sf2" ending
  std::string path;  // stock: the file name alone; player's: folder + file name
  uint8_t user = 0;  // 0 stock folder, 1 player's folder
};

using SoundFontList = std::vector<SoundFontEntry>;

// --- The folders ---

// The settings home + "soundfonts/", whether or not it exists: the folder messages point to.
std::string my_soundfonts_dir();

// The program's folder + "soundfonts/" when that is a directory, else "".
std::string base_soundfonts_dir();

// --- The setting ---

// "" for ""; an absolute path as it is; otherwise the stock folder followed by the name, which
// without a stock folder is the name alone.
std::string resolve_soundfont_path(const std::string& name);
std::string resolve_soundfont_path(const std::string& name, const std::string& stock_folder);

// --- The list ---

// Appends the regular files of the folder itself (no subfolder is entered) whose names end in
// ".sf2" (any case), sorted by name in byte order; a link counts as what it leads to. A missing
// or unreadable folder adds nothing.
void scan_soundfont_folder(const std::string& folder, uint8_t user, SoundFontList& out);

// The stock SoundFonts, then the player's.
SoundFontList list_soundfonts();
SoundFontList list_soundfonts(const std::string& stock_folder, const std::string& user_folder);
