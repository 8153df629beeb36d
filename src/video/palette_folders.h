#pragma once
// Where palette files are found: the stock palettes/ folder next to the program and the
// player's own palettes/ in the settings home. The palette setting names a stock file relative
// to its folder, or any file by its absolute path.

#include <cstdint>
#include <string>
#include <vector>

#include "video/palette_file.h"  // file_stem, shared with the loader

struct PaletteEntry {
  std::string name;  // the file's stem, as the loader gives it
  std::string path;  // stock: the name in the folder, as listed; player's: folder + name
  uint8_t user = 0;  // 0 stock folder, 1 player's folder
};

using PaletteList = std::vector<PaletteEntry>;

struct PaletteFolders {
  std::string stock;   // "" when there is none
  std::string player;  // given whether or not it exists
};

// --- The folders ---

// The program's folder + "palettes/" when that is a directory, else "".
std::string base_palettes_dir();

// The settings home + "palettes/".
std::string my_palettes_dir();

PaletteFolders palette_folders();

// --- The setting ---

// "" for "" (the generated palette); an absolute path as it is; otherwise the stock folder
// followed by the setting, which without a stock folder leaves it relative to the working folder.
std::string resolve_palette_path(const std::string& setting);
std::string resolve_palette_path(const std::string& setting, const std::string& stock_folder);

// Older settings named a ".txt" file; they become the stock ".pal" file whose stem has the same
// slug (Warm_Tones.txt finds "Warm Tones.pal"). Anything else, and a name with no such stock
// file, stays as it is.
std::string migrate_palette_name(const std::string& setting);
std::string migrate_palette_name(const std::string& setting, const PaletteFolders& folders);

// --- The list ---

// Appends the folder's ".pal" files that load, sorted by name in byte order. Files that fail to
// load are left out without a word; a missing folder adds nothing.
void scan_palette_folder(const std::string& folder, uint8_t user, PaletteList& list);

// The stock palettes, then the player's; the two groups are never mixed.
PaletteList list_palettes();
PaletteList list_palettes(const PaletteFolders& folders);

// --- Names ---

// ASCII letters and digits of the text, lower-cased; everything else dropped.
std::string name_slug(const std::string& text);
