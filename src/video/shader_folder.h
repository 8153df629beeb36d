#pragma once
// Where shader presets are found. The shader setting names a preset or shader by its absolute
// path or relative to the program's own shaders folder; the launcher stores a file chosen inside
// that folder in the relative form.

#include <string>

// --- The folder ---

// The program's folder + "shaders/" while "stock.glsl" is a regular file in it, else "". Checked
// afresh on every call.
std::string shaders_folder();

// The same under the given program folder (ending in a separator); "" for an empty one.
std::string shaders_folder(const std::string& base);

// --- The setting ---

// "" for "" (no shader); an absolute path as it is; otherwise the shaders folder followed by the
// setting, which without a shaders folder leaves it relative to the working folder.
std::string resolve_shader_path(const std::string& setting);
std::string resolve_shader_path(const std::string& setting, const std::string& folder);

// True when path names something below folder. The match must end at a separator, so
// "/x/shaders2/a.glsl" is not inside "/x/shaders" nor "/x/shaders/". On Windows '/' and '\'
// match each other.
bool is_inside_folder(const std::string& path, const std::string& folder);

// The setting for a chosen file: its path relative to the shaders folder when it is inside it
// (on Windows with '/' between its folders, as the stock presets are named), else the path as
// chosen.
std::string shader_setting_for_file(const std::string& path, const std::string& folder);
