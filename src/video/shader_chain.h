#pragma once
// The GLSL shader chain: one program per preset pass, each but the last drawing into a texture
// of its own, the last into the game window's picture rectangle. Built once with the game
// window's OpenGL context current and drawn once per presented frame; the uniform, sampler and
// attribute names follow RetroArch's, so existing ".glslp" presets run unchanged.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "video/shader_preset.h"

// --- The chain ---

struct PassSize {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const PassSize&) const = default;
};

// A sampler of a named texture (Orig, PassN, an alias...) with its two size uniforms.
struct SemanticTextureBinding {
  int32_t texture_location = -1;  // -1: the uniform is absent
  int32_t texture_size_location = -1;
  int32_t input_size_location = -1;
  int32_t source_pass = -1;  // -1: the current frame; else an earlier pass's output
};

// A uniform fed from a list of the chain: a lookup texture or a parameter.
struct IndexBinding {
  int32_t location = -1;
  uint32_t index = 0;
};

struct AttributeBinding {
  int32_t location = -1;
  bool from_quad = false;  // reads the quad's coordinates; otherwise a constant (1, 1, 1, 1)
};

struct ShaderPass {
  ShaderPassSettings settings;  // path is "(stock)" for the built-in pass-through pass
  uint32_t program = 0;
  uint32_t framebuffer = 0;  // 0 for the final pass
  uint32_t texture = 0;      // what the pass renders into; 0 for the final pass
  int32_t width = 0;         // current output size, 0 until the first frame
  int32_t height = 0;
  bool is_final = false;  // draws into the window

  int32_t mvp_location = -1;
  int32_t texture_location = -1;
  int32_t input_size_location = -1;
  int32_t texture_size_location = -1;
  int32_t output_size_location = -1;
  int32_t frame_count_location = -1;
  int32_t frame_direction_location = -1;
  int32_t final_viewport_size_location = -1;
  std::vector<SemanticTextureBinding> semantic_textures;
  std::vector<IndexBinding> lut_bindings;
  std::vector<IndexBinding> parameter_bindings;
  std::vector<AttributeBinding> attributes;
};

struct ShaderLut {
  std::string name;  // as listed in "textures"; samplers of this name get it
  uint32_t texture = 0;
};

struct ShaderChain {
  std::vector<ShaderPass> passes;  // drawing order, 1 to 65
  std::vector<ShaderLut> luts;
  std::vector<ShaderParameter> parameters;  // in order of first declaration
  uint32_t source_texture = 0;              // receives each game frame
  uint32_t quad_buffer = 0;
  int32_t source_width = 0;  // of the last uploaded frame
  int32_t source_height = 0;
  uint32_t frame_count = 0;  // frames drawn
  // The picture the pass targets were checked for when the chain was built; a larger one (the
  // window moved to a larger display) sizes them as this one would, and the last pass still
  // fills the whole picture.
  PassSize largest_picture;
};

// Empty, or the only owner of one chain. Dropping it frees memory only: GL names need
// release_shader_chain with the chain's context current.
using ShaderChainHolder = std::unique_ptr<ShaderChain>;

inline constexpr const char* kStockPassPath = "(stock)";
// A lookup image file larger than this is refused before it is decoded.
inline constexpr size_t kMaxLutFileBytes = 64u << 20;

// What the pass targets of one chain may take together. A heavy preset at a 4K picture (a dozen
// passes, a few of them float textures the picture's size) needs well under 1 GiB; past 2 GiB a
// preset is no longer a picture filter but a way to run a machine without a large GPU out of
// memory. A target takes 4 bytes a pixel, 16 with float_framebuffer, a third more with mipmaps.
inline constexpr uint64_t kMaxChainTargetBytes = uint64_t{2} << 30;

// The picture a chain is checked for when its caller knows of no display: a 4K one.
inline constexpr PassSize kDefaultLargestPicture{3840, 2160};

// --- Building and releasing (GL context current, `gl` loaded) ---

// Releases any chain the holder has, then builds the preset's (or single .glsl's) chain into it.
// Its pass targets are checked, before anything is made, for the widest frame and the largest
// picture the chain will be drawn at (the display's size, say). On failure the holder is empty
// and error holds the message; nothing of the chain survives.
bool load_shader_preset(ShaderChainHolder& holder, const std::string& path, std::string& error,
                        PassSize largest_picture = kDefaultLargestPicture);

// Deletes the held chain's GL objects and leaves the holder empty.
void release_shader_chain(ShaderChainHolder& holder);

// --- Drawing ---

// Where the frame goes: the picture rectangle (top-left corner, y counted from the window's top)
// inside the window's drawable area, all in pixels.
struct ShaderDrawTarget {
  int32_t x = 0;
  int32_t y = 0;
  int32_t out_width = 0;
  int32_t out_height = 0;
  int32_t window_width = 0;
  int32_t window_height = 0;
};

// Uploads a frame of 0xAARRGGBB words (rows of exactly width pixels, top row first) and runs
// every pass. Does nothing with an empty holder. The caller swaps the window afterwards. False,
// with error set, when a pass target couldn't be given its storage: the chain can't draw, and
// its caller gives it up.
bool draw_through_shader_chain(ShaderChainHolder& holder, const uint32_t* pixels, int32_t width, int32_t height,
                               const ShaderDrawTarget& target, std::string& error);

// --- Pure parts ---

// The version line must come first in what is compiled, the defines after it; a profile word
// ("330 core", "300 es") belongs on that line, so the rest of it goes along.
struct ShaderVersionSplit {
  std::string version_line;  // "#version N" and the rest of its line, then "\n"; "" when there is none
  std::string body;          // what follows that line; text before "#version" is dropped
};
ShaderVersionSplit split_shader_version(const std::string& source);

// A last pass that doesn't render exactly at the viewport's size needs the stock pass behind it
// to bring its output into the window.
bool needs_stock_pass(const ShaderPassSettings& last);

// "#define <alias>_ALIAS\n" for every pass with an alias, in pass order.
std::string alias_defines(const std::vector<ShaderPass>& passes);

// A pass's output size from its input size and the picture's size; the final pass always
// renders at the picture's size. No axis is below 1, and one that grows without bound (source
// scaling pass after pass) stops at INT32_MAX.
PassSize pass_output_size(const ShaderPassSettings& pass, bool is_final, PassSize input, PassSize picture);

// What the driver and the chain's budget allow the pass targets.
struct PassTargetLimits {
  int32_t max_texture_size = 0;       // GL_MAX_TEXTURE_SIZE
  int32_t max_renderbuffer_size = 0;  // GL_MAX_RENDERBUFFER_SIZE: some drivers draw into no larger
  uint64_t max_total_bytes = kMaxChainTargetBytes;
};

// Sizes every pass but the final one for this frame and picture, as a draw would, and checks
// each target against the driver's limits and all of them against the total. False with the
// message naming the first pass too large, or the total.
bool check_pass_targets(const std::vector<ShaderPass>& passes, PassSize frame, PassSize picture,
                        const PassTargetLimits& limits, std::string& error);

// Units one pass binds: its input at unit 0, then each present semantic sampler and each lookup
// texture binding.
uint32_t pass_texture_units(const ShaderPass& pass);
