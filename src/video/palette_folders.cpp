/*
 * Finds the palette files on offer and turns the palette setting into a path. Stock palettes are
 * kept as names relative to the folder under SDL's base path, a player's palettes as full paths,
 * and resolve_palette_path relies on that difference. The overloads without folders look them up
 * on every call and pass them on to the ones that do the work. Listing loads each .pal file once
 * to see whether it is usable.
 */
#include "video/palette_folders.h"

#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_stdinc.h>

#include <algorithm>

#include "platform/platform.h"

std::string base_palettes_dir() {
  const char* base = SDL_GetBasePath();  // owned by SDL
  if (base == nullptr) return {};
  const std::string folder = std::string(base) + "palettes/";
  return is_folder(folder) ? folder : std::string();
}

std::string my_palettes_dir() { return config_home() + "palettes/"; }

PaletteFolders palette_folders() { return PaletteFolders{base_palettes_dir(), my_palettes_dir()}; }

std::string resolve_palette_path(const std::string& setting) {
  return resolve_palette_path(setting, base_palettes_dir());
}

std::string resolve_palette_path(const std::string& setting, const std::string& stock_folder) {
  if (setting.empty() || is_absolute_path(setting)) return setting;
  return with_separator(stock_folder) + setting;
}

std::string migrate_palette_name(const std::string& setting) { return migrate_palette_name(setting, palette_folders()); }

std::string migrate_palette_name(const std::string& setting, const PaletteFolders& folders) {
  if (setting.empty() || is_absolute_path(setting) || !has_ending_ignoring_case(setting, ".txt")) return setting;
  const std::string wanted = name_slug(file_stem(setting));
  // Slugs let a changed spelling match: "My Colours.txt" and "my-colours.pal" both give
  // "mycolours". Without a match the old setting is returned unchanged.
  for (const PaletteEntry& entry : list_palettes(folders)) {
    // A player's file never takes over a stock name: the setting is relative to the stock folder.
    if (entry.user == 0 && name_slug(file_stem(entry.path)) == wanted) return entry.path;
  }
  return setting;
}

void scan_palette_folder(const std::string& folder, uint8_t user, PaletteList& list) {
  if (folder.empty() || !is_folder(folder)) return;
  const std::string prefix = with_separator(folder);
  int count = 0;
  // A null pattern lists everything, subfolders included, with paths relative to folder. The array
  // and its strings are one allocation, released by the single SDL_free below.
  char** names = SDL_GlobDirectory(folder.c_str(), nullptr, SDL_GlobFlags{0}, &count);
  if (names == nullptr) return;
  PaletteList found;
  for (int i = 0; i < count; ++i) {
    const std::string listed = names[i];
    if (!has_ending_ignoring_case(listed, ".pal")) continue;
    const std::string full_path = prefix + listed;
    NesPalette scratch{};
    std::string name;
    std::string error;
    // The colours are thrown away; a file that does not load is left out without a message.
    if (!load_palette_file(full_path, scratch, &name, error)) continue;
    found.push_back(PaletteEntry{name, user != 0 ? full_path : listed, user});
  }
  SDL_free(names);
  // std::string's order compares bytes as unsigned values: capitals before small letters.
  std::sort(found.begin(), found.end(),
            [](const PaletteEntry& a, const PaletteEntry& b) { return a.name < b.name; });
  // Only this folder's entries were sorted, so earlier ones in list keep their place ahead of
  // them.
  list.insert(list.end(), found.begin(), found.end());
}

PaletteList list_palettes() { return list_palettes(palette_folders()); }

PaletteList list_palettes(const PaletteFolders& folders) {
  PaletteList list;
  scan_palette_folder(folders.stock, 0, list);
  scan_palette_folder(folders.player, 1, list);
  return list;
}

std::string name_slug(const std::string& text) {
  std::string slug;
  for (const char byte : text) {
    if (byte >= 'A' && byte <= 'Z') {
      slug += static_cast<char>(byte - 'A' + 'a');
    } else if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
      slug += byte;
    }
  }
  return slug;
}
