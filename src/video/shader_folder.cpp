#include "video/shader_folder.h"

#include <SDL3/SDL_filesystem.h>

#include "platform/platform.h"

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Where the folder's own text ends inside path, past its separator; 0 when path isn't inside.
size_t inside_offset(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.size() <= folder.size()) return 0;
  if (path.compare(0, folder.size(), folder) != 0) return 0;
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
  return offset == 0 ? path : path.substr(offset);
}
