#pragma once
// RetroArch shader presets: a ".glslp" text of key = value lines with "#reference" includes, or
// a single ".glsl" shader that counts as a preset of one pass. Reading happens once, when the
// shader chain is loaded; what comes out is plain settings that the chain builds its GL objects
// from. Nothing here touches OpenGL.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// --- The preset map ---

struct PresetEntry {
  std::string value;   // as parse_preset_value gives it
  std::string folder;  // of the file whose line set the key, ending in a separator; "" for a single .glsl
};

// Keys compared byte by byte; a later assignment replaces value and folder. An empty value
// counts as absent for every lookup.
using PresetMap = std::map<std::string, PresetEntry>;

// One reading of a preset and its includes. The file count spans the whole reading, so a preset
// whose includes fan out can't make the reader open files without end.
struct PresetReading {
  PresetMap map;
  std::string error;
  uint32_t files_opened = 0;
};

// --- Settings handed to the shader chain ---

// OpenGL wrap modes, by value: this code includes no GL header.
constexpr uint32_t kWrapClampToBorder = 0x812D;
constexpr uint32_t kWrapClampToEdge = 0x812F;
constexpr uint32_t kWrapRepeat = 0x2901;
constexpr uint32_t kWrapMirroredRepeat = 0x8370;

constexpr int32_t kScaleSource = 0;
constexpr int32_t kScaleViewport = 1;
constexpr int32_t kScaleAbsolute = 2;

// One pass as the preset describes it; the chain's ShaderPass starts from these fields.
struct ShaderPassSettings {
  std::string path;
  int32_t filter_linear = -1;  // -1 unset, 0 nearest, 1 linear
  uint32_t wrap_mode = kWrapClampToBorder;
  uint32_t frame_count_mod = 0;  // 0 = none
  bool srgb_framebuffer = false;
  bool float_framebuffer = false;
  bool mipmap_input = false;
  std::string alias;
  bool scale_set = false;  // false: the pass renders at the size of its input
  int32_t scale_type_x = kScaleSource;
  int32_t scale_type_y = kScaleSource;
  float scale_x = 1.0f;
  float scale_y = 1.0f;
  int32_t absolute_x = 0;
  int32_t absolute_y = 0;
};

// A lookup texture; the passes' samplers of the same name find it.
struct ShaderLutSettings {
  std::string name;
  std::string path;
  bool mipmap = false;
  bool linear = true;  // unlike passes, an absent key means linear
  uint32_t wrap_mode = kWrapClampToBorder;
};

struct ShaderParameter {
  std::string name;
  float value = 0.0f;
};

struct ShaderPreset {
  PresetMap map;
  std::vector<ShaderPassSettings> passes;  // 1 to 64, as the preset lists them
  std::vector<ShaderLutSettings> luts;     // in "textures" list order
};

// The limits a preset is held to when it is read.
constexpr uint32_t kMaxReferenceDepth = 16;      // the top file is depth 0
constexpr uint32_t kMaxPresetFiles = 64;         // every file of one reading, the top one included
constexpr int32_t kMaxPresetPasses = 64;
constexpr int32_t kMaxPassSize = 16384;          // pixels, for an absolute size
constexpr float kMaxScaleFactor = 64.0f;         // 64 times the 256-pixel picture is 16384
constexpr size_t kMaxShaderTextBytes = 4u << 20;

// --- Reading ---

// The whole preset: a single ".glsl" (lower case, longer than the five bytes of the ending) or a
// preset file with its includes, then every pass's settings and every lookup texture's keys.
// On failure error holds the message and the preset is not to be used.
bool read_shader_preset(const std::string& path, ShaderPreset& preset, std::string& error);

// Reads a preset file and everything it references into the map. On failure the map may hold
// what was read before it.
bool read_preset(const std::string& path, PresetMap& map, std::string& error);

// The same for a file at nesting depth depth; read_preset is this at depth 0.
bool read_preset_include(const std::string& path, PresetReading& reading, uint32_t depth);

// The pass count from "shaders": fails with "no shaders in " + path outside 1 to 64.
bool preset_pass_count(const PresetMap& map, const std::string& path, int32_t& count, std::string& error);

// Pass index's settings (keys ending in the index). Fails on a missing shader, a bad scale
// type, and a scale factor above 64 or an absolute size above 16384; smaller values, down to
// none at all, are kept and give at least one pixel when the pass is sized.
bool read_pass_settings(const PresetMap& map, int32_t index, ShaderPassSettings& pass, std::string& error);

// The "textures" list with each name's file and sampling keys.
bool read_lut_settings(const PresetMap& map, std::vector<ShaderLutSettings>& luts, std::string& error);

// --- Parameters ---

// Declares the parameters of every "#pragma parameter" line in a pass source (a name already
// declared keeps its first default) and blanks those lines, so the compiler never sees them.
void collect_pragma_parameters(std::string& source, std::vector<ShaderParameter>& parameters);

// Each parameter takes the preset's value of the key of its name, when that is not empty.
void apply_parameter_values(const PresetMap& map, std::vector<ShaderParameter>& parameters);

// --- Text and paths ---

// Leading and trailing blanks, tabs, carriage returns and line feeds removed.
std::string trim(const std::string& text);

// Trimmed; a leading double quote keeps what follows up to the next quote (or the end),
// otherwise the text is cut at its first "#" and trimmed again.
std::string parse_preset_value(const std::string& text);

// Up to and including the last slash or backslash; "./" for a bare file name.
std::string folder_of(const std::string& path);

// path unchanged when it is absolute, else folder followed directly by path.
std::string join_path(const std::string& folder, const std::string& path);

// The whole file as text, unchanged; false when it can't be read or is over kMaxShaderTextBytes.
bool read_text_file(const std::string& path, std::string& text);

// The same, with "cannot read " + path or the too-large message in error.
bool read_text_file(const std::string& path, std::string& text, std::string& error);

// -1 absent or empty; 1 for exactly "1" or "true"; 0 for anything else.
int32_t preset_bool(const PresetMap& map, const std::string& key);

// "clamp_to_edge", "repeat" and "mirrored_repeat"; anything else clamps to the border.
uint32_t preset_wrap_mode(const PresetMap& map, const std::string& key);
