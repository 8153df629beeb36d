#include "video/shader_folder.h"

#include <SDL3/SDL_filesystem.h>

#include <algorithm>

#include "platform/platform.h"

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

#ifdef _WIN32
// Windows takes either separator, and the folder (SDL's base path + "shaders/") and a file
// dialog's answer spell them differently.
bool same_path_char(char a, char b) { return a == b || (is_separator(a) && is_separator(b)); }
#else
bool same_path_char(char a, char b) { return a == b; }
#endif

// Where the folder's own text ends inside path, past its separator; 0 when path isn't inside.
size_t inside_offset(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.size() <= folder.size()) return 0;
  if (!std::equal(folder.begin(), folder.end(), path.begin(), same_path_char)) return 0;
  if (is_separator(folder.back())) return folder.size();
  if (!is_separator(path[folder.size()]) || path.size() == folder.size() + 1) return 0;
  return folder.size() + 1;
}

}  // namespace

std::string shaders_folder() {
  const char* base = SDL_GetBasePath();  // owned by SDL
  return shaders_folder(base == nullptr ? std::string() : std::string(base));
}

std::string shaders_folder(const std::string& base) {
  if (base.empty()) return {};
  const std::string folder = base + "shaders/";
  // The stock shader marks a real install: a stray folder of the same name is not used.
  return is_regular_file(folder + "stock.glsl") ? folder : std::string();
}

std::string resolve_shader_path(const std::string& setting) { return resolve_shader_path(setting, shaders_folder()); }

std::string resolve_shader_path(const std::string& setting, const std::string& folder) {
  if (setting.empty() || is_absolute_path(setting)) return setting;
  return folder + setting;
}

bool is_inside_folder(const std::string& path, const std::string& folder) { return inside_offset(path, folder) != 0; }

std::string shader_setting_for_file(const std::string& path, const std::string& folder) {
  const size_t offset = inside_offset(path, folder);
  if (offset == 0) return path;
  std::string relative = path.substr(offset);
#ifdef _WIN32
  // Stored as the stock presets are named, so that a stock file chosen in the dialog is shown
  // as that preset, and settings.ini reads the same on every system.
  std::replace(relative.begin(), relative.end(), '\\', '/');
#endif
  return relative;
}
