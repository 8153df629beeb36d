/*
 * Reading goes in two stages: the preset's text is first flattened, includes and all, into one key
 * map, and the passes and lookup textures are then read out of that map. Which of two assignments
 * wins is therefore settled before a key is interpreted. An entry carries the folder of the file
 * that set it, and relative shader and texture paths are joined to that folder, not to the top
 * preset's. Failure is a false return with a message in the caller's string. The parameter
 * functions work on shader source: declarations are collected first, then the map's values replace
 * their defaults.
 */
#include "video/shader_preset.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

const char kReferenceWord[] = "#reference";
const char kPragmaWord[] = "#pragma parameter";
const char kSingleShaderEnding[] = ".glsl";

// The carriage return makes files with Windows line ends read the same as others, since lines are
// split at the line feed alone.
bool is_trimmed_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// sscanf's idea of white space, which the parameter lines are parsed by.
bool is_c_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// compare clips the count to the text's length, so a line shorter than the prefix just compares
// unequal.
bool starts_with(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The size test comes first because path.size() - ending would wrap for a shorter path. A preset
// "a.glslp" doesn't match: its last five bytes are "glslp".
bool is_single_shader(const std::string& path) {
  const size_t ending = std::strlen(kSingleShaderEnding);
  return path.size() > ending && path.compare(path.size() - ending, ending, kSingleShaderEnding) == 0;
}

// Null for an absent key and for an empty value alike.
const PresetEntry* find_value(const PresetMap& map, const std::string& key) {
  const auto found = map.find(key);
  if (found == map.end() || found->second.value.empty()) return nullptr;
  return &found->second;
}

// The index goes after the whole prefix, axis letter included: "scale_type_x" with 2 gives
// "scale_type_x2".
std::string indexed(const char* prefix, int32_t index) { return prefix + std::to_string(index); }

// Words are matched exactly, case included. On an unknown word type keeps the value it had.
bool parse_scale_type(const std::string& value, int32_t& type) {
  if (value == "source") {
    type = kScaleSource;
  } else if (value == "viewport") {
    type = kScaleViewport;
  } else if (value == "absolute") {
    type = kScaleAbsolute;
  } else {
    return false;
  }
  return true;
}

// One axis's value key as found, so an error can name the line the player wrote.
struct AxisValue {
  std::string key;
  const PresetEntry* entry = nullptr;
};

// The pointers lead into the pass being filled, while type is a copy, so the pass's scale types
// must be settled before this is built.
struct AxisFields {
  int32_t type = kScaleSource;
  float* factor = nullptr;
  int32_t* absolute = nullptr;
};

std::string pass_label(int32_t index) { return "pass " + std::to_string(index); }

// Only what is too large is refused here: past these bounds the texture would be one the GPU
// can't make. A small, zero, negative or missing value is kept, and the pass then renders one
// pixel on that axis (pass_output_size): a word that isn't a number reads as 0, as atof has it.
bool apply_axis(const AxisFields& axis, const AxisValue& value, int32_t index, std::string& error) {
  if (axis.type == kScaleAbsolute) {
    if (value.entry == nullptr) return true;  // size 0
    const double size = std::strtod(value.entry->value.c_str(), nullptr);
    // lround takes halves away from zero, so 16384.5 would become 16385 and is refused, while
    // 16384.4 is kept as 16384. Infinity is refused here too; NaN compares false and goes on to
    // the next step.
    if (size >= kMaxPassSize + 0.5) {
      error = "bad absolute size in " + pass_label(index) + ": " + value.key + " = " + value.entry->value +
              " (it must be at most " + std::to_string(kMaxPassSize) + " pixels)";
      return false;
    }
    // lround has no answer for NaN or for what long can't hold; both are below one pixel anyway.
    const double bounded = std::isnan(size) ? 0.0 : std::max(size, static_cast<double>(INT32_MIN));
    *axis.absolute = static_cast<int32_t>(std::lround(bounded));
    return true;
  }
  // Unlike a missing absolute size, a missing factor leaves the field at its default of 1.
  if (value.entry == nullptr) return true;
  const double factor = std::strtod(value.entry->value.c_str(), nullptr);
  // Compared as a double, before float rounding could bring a value just above 64 down to it. NaN
  // passes this test.
  if (factor > kMaxScaleFactor) {
    error = "bad scale factor in " + pass_label(index) + ": " + value.key + " = " + value.entry->value +
            " (it must be at most " + std::to_string(static_cast<int32_t>(kMaxScaleFactor)) + ")";
    return false;
  }
  // A double below float's range has no float to convert to; NaN stays NaN.
  *axis.factor = static_cast<float>(std::max(factor, static_cast<double>(-FLT_MAX)));
  return true;
}

bool read_scale(const PresetMap& map, int32_t index, ShaderPassSettings& pass, std::string& error) {
  const PresetEntry* both = find_value(map, indexed("scale_type", index));
  const PresetEntry* x_type = find_value(map, indexed("scale_type_x", index));
  const PresetEntry* y_type = find_value(map, indexed("scale_type_y", index));
  pass.scale_set = both != nullptr || x_type != nullptr || y_type != nullptr;
  if (!pass.scale_set) return true;  // the value keys mean nothing without a type

  // One key for both axes overrides the per-axis keys, even ones that would not parse.
  bool types_read = true;
  if (both != nullptr) {
    types_read = parse_scale_type(both->value, pass.scale_type_x);
    pass.scale_type_y = pass.scale_type_x;
  } else {
    if (x_type != nullptr) types_read = parse_scale_type(x_type->value, pass.scale_type_x);
    if (y_type != nullptr && types_read) types_read = parse_scale_type(y_type->value, pass.scale_type_y);
  }
  if (!types_read) {
    error = "bad scale type in pass " + std::to_string(index);
    return false;
  }

  // The shared value key wins over the per-axis ones, whichever type keys were used. With
  // scale_type_x0 = absolute, scale_type_y0 = source and scale0 = 2, x becomes 2 pixels and y
  // twice the source.
  AxisValue x{indexed("scale", index), find_value(map, indexed("scale", index))};
  AxisValue y = x;
  if (x.entry == nullptr) {
    x = AxisValue{indexed("scale_x", index), find_value(map, indexed("scale_x", index))};
    y = AxisValue{indexed("scale_y", index), find_value(map, indexed("scale_y", index))};
  }
  // x is applied first and a failure there skips y, so the message names the first bad axis.
  return apply_axis(AxisFields{pass.scale_type_x, &pass.scale_x, &pass.absolute_x}, x, index, error) &&
         apply_axis(AxisFields{pass.scale_type_y, &pass.scale_y, &pass.absolute_y}, y, index, error);
}

// An unknown word is no error here, unlike an unknown scale type.
uint32_t wrap_mode_of(const std::string& value) {
  if (value == "clamp_to_edge") return kWrapClampToEdge;
  if (value == "repeat") return kWrapRepeat;
  if (value == "mirrored_repeat") return kWrapMirroredRepeat;
  return kWrapClampToBorder;
}

// The rest of a "#pragma parameter" line, read as sscanf would: a name, a quoted label, then
// the default. RetroArch's minimum, maximum and step after it are not used here.
bool parse_parameter(const std::string& rest, ShaderParameter& parameter) {
  constexpr size_t kMaxNameBytes = 127;
  size_t at = 0;
  while (at < rest.size() && is_c_space(rest[at])) ++at;
  const size_t name_start = at;
  while (at < rest.size() && !is_c_space(rest[at]) && at - name_start < kMaxNameBytes) ++at;
  if (at == name_start) return false;
  const size_t open = rest.find('"');
  if (open == std::string::npos) return false;
  const size_t close = rest.find('"', open + 1);
  if (close == std::string::npos) return false;
  // strtof skips the blanks after the label and stops at the end of rest, which the caller has cut
  // to one line. From CURVE "Curvature" 0.5 0.0 1.0 the name is CURVE and the value 0.5.
  const char* number = rest.c_str() + close + 1;
  char* number_end = nullptr;
  const float value = std::strtof(number, &number_end);
  if (number_end == number) return false;
  parameter = ShaderParameter{rest.substr(name_start, at - name_start), value};
  return true;
}

}  // namespace

// --- Reading ---

bool read_shader_preset(const std::string& path, ShaderPreset& preset, std::string& error) {
  // Clears what an earlier read left, since the map and both lists are added to below.
  preset = ShaderPreset{};
  int32_t count = 1;
  if (is_single_shader(path)) {
    // A lone shader is given the key a preset would have. Its empty folder makes join_path return
    // the path as it came, and count stays 1 without a "shaders" key.
    preset.map["shader0"] = PresetEntry{path, ""};
  } else if (!read_preset(path, preset.map, error) || !preset_pass_count(preset.map, path, count, error)) {
    return false;
  }
  for (int32_t index = 0; index < count; ++index) {
    // A fresh object for every pass: read_scale and apply_axis leave fields untouched for missing
    // keys and rely on the defaults being there.
    ShaderPassSettings pass;
    if (!read_pass_settings(preset.map, index, pass, error)) return false;
    preset.passes.push_back(std::move(pass));
  }
  return read_lut_settings(preset.map, preset.luts, error);
}

bool read_preset(const std::string& path, PresetMap& map, std::string& error) {
  // Keys already in the map are moved in and stay unless the file sets them again. The map is
  // moved back on failure too, so the caller keeps what was read.
  PresetReading reading{std::move(map), {}, 0};
  const bool read = read_preset_include(path, reading, 0);
  map = std::move(reading.map);
  if (!read) error = reading.error;
  return read;
}

bool read_preset_include(const std::string& path, PresetReading& reading, uint32_t depth) {
  // Depths 0 to 16 are read, so a chain may be 17 files long. A file that references itself ends
  // here instead of recursing without end.
  if (depth > kMaxReferenceDepth) {
    reading.error = "too many nested #reference lines in " + path;
    return false;
  }
  // Depth alone would not bound the work: two references per file down to depth 16 make 131071
  // files. A file referenced twice is read and counted twice.
  if (reading.files_opened >= kMaxPresetFiles) {
    reading.error = "too many #reference files (more than " + std::to_string(kMaxPresetFiles) + ") at " + path;
    return false;
  }
  ++reading.files_opened;
  std::string text;
  if (!read_text_file(path, text, reading.error)) return false;

  // Both the entries below and nested references are relative to this file, not to the one that
  // included it.
  const std::string folder = folder_of(path);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = trim(text.substr(start, end - start));
    start = end + 1;
    // This test must come before the one for '#', which would skip the include as a comment. The
    // target is read on the spot, so its keys replace those set above this line and are replaced
    // by those set below it.
    if (starts_with(line, kReferenceWord)) {
      const std::string target = parse_preset_value(line.substr(std::strlen(kReferenceWord)));
      if (!read_preset_include(join_path(folder, target), reading, depth + 1)) return false;
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    // The split is at the first '=', so a value may hold more of them.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    // Value and folder are replaced together, so an overriding path is relative to the file that
    // overrides. A later empty value hides an earlier one, because find_value treats it as absent.
    reading.map[trim(line.substr(0, equals))] = PresetEntry{parse_preset_value(line.substr(equals + 1)), folder};
  }
  return true;
}

bool preset_pass_count(const PresetMap& map, const std::string& path, int32_t& count, std::string& error) {
  const PresetEntry* shaders = find_value(map, "shaders");
  // strtol rather than atoi: the same digits, and a number too long for int is defined.
  const long listed = shaders == nullptr ? 0 : std::strtol(shaders->value.c_str(), nullptr, 10);
  // Text that isn't a number reads as 0 and fails here, as does a missing key; a number too long
  // for long comes back as its largest or smallest value and fails as well. The cast below
  // therefore can't lose anything.
  if (listed < 1 || listed > kMaxPresetPasses) {
    error = "no shaders in " + path;
    return false;
  }
  count = static_cast<int32_t>(listed);
  return true;
}

bool read_pass_settings(const PresetMap& map, int32_t index, ShaderPassSettings& pass, std::string& error) {
  const PresetEntry* shader = find_value(map, indexed("shader", index));
  if (shader == nullptr) {
    error = "preset has no shader" + std::to_string(index);
    return false;
  }
  pass.path = join_path(shader->folder, shader->value);
  // All three states are kept here, so that an unset filter can be told from nearest. The
  // framebuffer and mipmap flags below fold unset into false.
  pass.filter_linear = preset_bool(map, indexed("filter_linear", index));
  pass.wrap_mode = preset_wrap_mode(map, indexed("wrap_mode", index));
  if (const PresetEntry* mod = find_value(map, indexed("frame_count_mod", index))) {
    // Base 0 as RetroArch reads it: 0x is hexadecimal and a leading 0 octal.
    pass.frame_count_mod = static_cast<uint32_t>(std::strtoul(mod->value.c_str(), nullptr, 0));
  }
  pass.srgb_framebuffer = preset_bool(map, indexed("srgb_framebuffer", index)) == 1;
  pass.float_framebuffer = preset_bool(map, indexed("float_framebuffer", index)) == 1;
  pass.mipmap_input = preset_bool(map, indexed("mipmap_input", index)) == 1;
  if (const PresetEntry* alias = find_value(map, indexed("alias", index))) pass.alias = alias->value;
  return read_scale(map, index, pass, error);
}

bool read_lut_settings(const PresetMap& map, std::vector<ShaderLutSettings>& luts, std::string& error) {
  const PresetEntry* textures = find_value(map, "textures");
  if (textures == nullptr) return true;
  const std::string& list = textures->value;
  size_t start = 0;
  // After the last name start is one past the size, which ends the loop: "A;B" goes 0, 2, 4. A
  // list ending in ';' gets one more turn with an empty name, which is skipped.
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    const std::string name = trim(list.substr(start, end - start));
    start = end + 1;
    if (name.empty()) continue;
    // The name from the list is itself the key that holds the file.
    const PresetEntry* file = find_value(map, name);
    if (file == nullptr) {
      error = "no file given for texture " + name;
      return false;
    }
    ShaderLutSettings lut;
    lut.name = name;
    lut.path = join_path(file->folder, file->value);
    lut.mipmap = preset_bool(map, name + "_mipmap") == 1;
    // An absent key gives -1, which counts as linear here but as no mipmap in the line above.
    lut.linear = preset_bool(map, name + "_linear") != 0;
    lut.wrap_mode = preset_wrap_mode(map, name + "_wrap_mode");
    luts.push_back(std::move(lut));
  }
  return true;
}

// --- Parameters ---

void collect_pragma_parameters(std::string& source, std::vector<ShaderParameter>& parameters) {
  const size_t word = std::strlen(kPragmaWord);
  size_t at = source.find(kPragmaWord);
  while (at != std::string::npos) {
    size_t end = source.find('\n', at);
    if (end == std::string::npos) end = source.size();
    ShaderParameter parameter;
    if (parse_parameter(source.substr(at + word, end - at - word), parameter)) {
      // Names already in the vector on entry count too, so one vector passed along for several
      // sources holds a name once, with the default met first.
      const bool known = std::any_of(parameters.begin(), parameters.end(),
                                     [&](const ShaderParameter& p) { return p.name == parameter.name; });
      if (!known) parameters.push_back(std::move(parameter));
    }
    // Blanked whether or not it parsed. Overwriting with spaces and leaving the line feed keeps
    // the source's length and line numbers, so compiler messages still point at the right line,
    // and end stays valid for the next search.
    std::fill(source.begin() + static_cast<std::ptrdiff_t>(at), source.begin() + static_cast<std::ptrdiff_t>(end), ' ');
    at = source.find(kPragmaWord, end);
  }
}

// Run this after collect_pragma_parameters: it changes parameters already declared and adds none
// for other keys.
void apply_parameter_values(const PresetMap& map, std::vector<ShaderParameter>& parameters) {
  for (ShaderParameter& parameter : parameters) {
    if (const PresetEntry* entry = find_value(map, parameter.name)) {
      // A value that isn't a number gives 0, not the shader's default.
      parameter.value = std::strtof(entry->value.c_str(), nullptr);
    }
  }
}

// --- Text and paths ---

std::string trim(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && is_trimmed_blank(text[first])) ++first;
  while (last > first && is_trimmed_blank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::string parse_preset_value(const std::string& text) {
  const std::string trimmed = trim(text);
  // Quotes protect a '#': "a#b.glsl" # note gives a#b.glsl, while 2.0 # note gives 2.0. Blanks
  // inside the quotes are kept.
  if (!trimmed.empty() && trimmed[0] == '"') {
    const size_t close = trimmed.find('"', 1);
    return trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return trim(trimmed.substr(0, trimmed.find('#')));
}

std::string folder_of(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  // Never empty, so a bare file name still gives a folder that join_path can put in front of
  // another name.
  if (separator == std::string::npos) return "./";
  return path.substr(0, separator + 1);
}

// No separator is added, so folder must end in one or be empty.
std::string join_path(const std::string& folder, const std::string& path) {
  if (!path.empty() && is_absolute_path(path)) return path;
  return folder + path;
}

bool read_text_file(const std::string& path, std::string& text) {
  std::string error;
  return read_text_file(path, text, error);
}

bool read_text_file(const std::string& path, std::string& text, std::string& error) {
  // One byte past the cap tells a file of exactly the cap from a larger one.
  std::vector<uint8_t> bytes;
  FileFailure failure = FileFailure::kNone;
  if (!read_file(path, bytes, kMaxShaderTextBytes + 1, &failure)) {
    // The reason is added to the message when there are words for it; a null leaves the plain
    // "cannot read" form.
    const char* refused = refusal_words(failure);
    error = "cannot read " + path + (refused != nullptr ? std::string(": it ") + refused : "");
    return false;
  }
  if (bytes.size() > kMaxShaderTextBytes) {
    // The shift turns bytes into MiB: 4194304 >> 20 is 4.
    error = "cannot read " + path + ": it is larger than " + std::to_string(kMaxShaderTextBytes >> 20) + " MiB";
    return false;
  }
  text.assign(bytes.begin(), bytes.end());
  return true;
}

int32_t preset_bool(const PresetMap& map, const std::string& key) {
  const PresetEntry* entry = find_value(map, key);
  if (entry == nullptr) return -1;
  // The comparison is exact, so "True" and "1.0" give 0, the same as "false".
  return entry->value == "1" || entry->value == "true" ? 1 : 0;
}

uint32_t preset_wrap_mode(const PresetMap& map, const std::string& key) {
  const PresetEntry* entry = find_value(map, key);
  return entry == nullptr ? kWrapClampToBorder : wrap_mode_of(entry->value);
}
