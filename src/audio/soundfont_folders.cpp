#include "audio/soundfont_folders.h"

#include <SDL3/SDL_filesystem.h>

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

namespace {

struct FolderScan {
  std::string prefix;  // the folder with its separator
  uint8_t user = 0;
  SoundFontList found;
};

// The folder's own entries only: a glob of it would walk every subfolder, and links in them that
// lead back up would make the walk endless. A link counts as what it leads to, so a linked font
// is listed and a linked folder is not entered.
SDL_EnumerationResult SDLCALL add_if_soundfont(void* data, const char* /*folder*/, const char* name) {
  auto& scan = *static_cast<FolderScan*>(data);
  const std::string listed = name;
  if (has_ending_ignoring_case(listed, ".sf2") && is_regular_file(scan.prefix + listed)) {
    scan.found.push_back(
        SoundFontEntry{listed.substr(0, listed.size() - 4), scan.user != 0 ? scan.prefix + listed : listed, scan.user});
  }
  return SDL_ENUM_CONTINUE;
}

}  // namespace

void scan_soundfont_folder(const std::string& folder, uint8_t user, SoundFontList& out) {
  if (folder.empty() || !is_folder(folder)) return;
  FolderScan scan{with_separator(folder), user, {}};
  if (!SDL_EnumerateDirectory(folder.c_str(), add_if_soundfont, &scan)) return;
  // std::string compares bytes as unsigned values: capitals first, a prefix before its longer names.
  std::sort(scan.found.begin(), scan.found.end(),
            [](const SoundFontEntry& a, const SoundFontEntry& b) { return a.name < b.name; });
  out.insert(out.end(), scan.found.begin(), scan.found.end());
}

SoundFontList list_soundfonts() { return list_soundfonts(base_soundfonts_dir(), my_soundfonts_dir()); }

SoundFontList list_soundfonts(const std::string& stock_folder, const std::string& user_folder) {
  SoundFontList list;
  scan_soundfont_folder(stock_folder, 0, list);
  scan_soundfont_folder(user_folder, 1, list);
  return list;
}
