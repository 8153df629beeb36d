#include "audio/soundfont_folders.h"

#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_stdinc.h>

#include <algorithm>

#include "platform/platform.h"

std::string my_soundfonts_dir() { return config_home() + "soundfonts/"; }

std::string base_soundfonts_dir() {
  const char* base = SDL_GetBasePath();  // owned by SDL
  if (base == nullptr) return {};
  const std::string folder = std::string(base) + "soundfonts/";
  return is_folder(folder) ? folder : std::string();
}

std::string resolve_soundfont_path(const std::string& name) { return resolve_soundfont_path(name, base_soundfonts_dir()); }

std::string resolve_soundfont_path(const std::string& name, const std::string& stock_folder) {
  if (name.empty() || is_absolute_path(name)) return name;
  return with_separator(stock_folder) + name;
}

void scan_soundfont_folder(const std::string& folder, uint8_t user, SoundFontList& out) {
  if (folder.empty() || !is_folder(folder)) return;
  int count = 0;
  char** names = SDL_GlobDirectory(folder.c_str(), nullptr, SDL_GlobFlags{0}, &count);
  if (names == nullptr) return;
  const std::string prefix = with_separator(folder);
  SoundFontList found;
  for (int i = 0; i < count; ++i) {
    const std::string listed = names[i];
    if (!has_ending_ignoring_case(listed, ".sf2")) continue;
    found.push_back(SoundFontEntry{listed.substr(0, listed.size() - 4), user != 0 ? prefix + listed : listed, user});
  }
  SDL_free(names);
  // std::string compares bytes as unsigned values: capitals first, a prefix before its longer names.
  std::sort(found.begin(), found.end(),
            [](const SoundFontEntry& a, const SoundFontEntry& b) { return a.name < b.name; });
  out.insert(out.end(), found.begin(), found.end());
}

SoundFontList list_soundfonts() { return list_soundfonts(base_soundfonts_dir(), my_soundfonts_dir()); }

SoundFontList list_soundfonts(const std::string& stock_folder, const std::string& user_folder) {
  SoundFontList list;
  scan_soundfont_folder(stock_folder, 0, list);
  scan_soundfont_folder(user_folder, 1, list);
  return list;
}
