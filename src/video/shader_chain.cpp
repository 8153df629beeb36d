/*
 * Runs the emulated picture through a preset's list of GLSL passes and puts the result in a
 * rectangle of the window. Loading reads the preset, checks the size of its targets before making
 * any GL object, loads lookup textures, compiles the passes, and records which names each program
 * uses. Drawing uploads the frame, sizes the targets, and runs the passes in order, each reading
 * the texture of the one before, with the last drawing into the window. The holder keeps
 * everything between frames; a failed load leaves it empty, while a failed draw leaves the chain
 * in place. Loading, drawing and releasing need the GL context current.
 */
#include "video/shader_chain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/machine.h"
#include "platform/platform.h"
#include "video/gl_functions.h"

// The only decoder the chain needs: lookup textures are PNG images.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace {

// Copies its input with alpha set to 1. It goes through the same compile and name lookup as a pass
// from disk, so it uses the same VERTEX and FRAGMENT switches and uniform names.
constexpr const char* kStockSource =
    "#version 110\n#if defined(VERTEX)\nattribute vec4 VertexCoord;\nattribute vec4 TexCoord;\nuniform mat4 "
    "MVPMatrix;\nvarying vec2 uv;\nvoid main() { gl_Position = MVPMatrix * VertexCoord; uv = TexCoord.xy; "
    "}\n#elif defined(FRAGMENT)\nuniform sampler2D Texture;\nvarying vec2 uv;\nvoid main() { gl_FragColor = "
    "vec4(texture2D(Texture, uv).rgb, 1.0); }\n#endif\n";

constexpr size_t kInfoLogBytes = 4096;

// The widest frame the Machine can hand over; pass targets are checked and sized for no more.
constexpr PassSize kLargestFrame{kMaxFrameWidth, kFrameHeight};

// Corners (0,0), (1,0), (0,1), (1,1) as a triangle strip.
constexpr float kQuad[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

// Column order. The window matrix turns the quad upside down so texture row 0, the frame's top
// line, lands at the window's top; pass textures keep row 0 at the bottom, as GL reads them.
constexpr float kWindowMatrix[16] = {2, 0, 0, 0, 0, -2, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
// Here corner (0,0) goes to (-1,-1), the bottom left; with the window matrix it goes to (-1,1),
// the top left.
constexpr float kPassMatrix[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};

// Skips ids that are 0, so it also serves a chain whose construction stopped halfway. The reset at
// the end forgets the ids, and a second call finds nothing to delete.
void destroy_shader_chain(ShaderChain& chain) {
  for (ShaderPass& pass : chain.passes) {
    if (pass.program != 0) gl.glDeleteProgram(pass.program);
    if (pass.framebuffer != 0) gl.glDeleteFramebuffers(1, &pass.framebuffer);
    if (pass.texture != 0) gl.glDeleteTextures(1, &pass.texture);
  }
  for (ShaderLut& lut : chain.luts) {
    if (lut.texture != 0) gl.glDeleteTextures(1, &lut.texture);
  }
  if (chain.source_texture != 0) gl.glDeleteTextures(1, &chain.source_texture);
  if (chain.quad_buffer != 0) gl.glDeleteBuffers(1, &chain.quad_buffer);
  chain = ShaderChain{};
}

// Serves the frame and pass textures as well as the lookup textures. A filter of 1 means linear
// and other values mean nearest. The texture stays bound afterwards.
void set_lut_sampling(uint32_t texture, int32_t filter, uint32_t wrap, bool mipmaps) {
  gl.glBindTexture(GL_TEXTURE_2D, texture);
  const GLint mag = filter == 1 ? GL_LINEAR : GL_NEAREST;
  // A mipmap filter on a texture without mipmaps would make it incomplete, so it is chosen only
  // when they are wanted. Magnifying has no mipmap variants.
  const GLint min = !mipmaps ? mag : (filter == 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));
  // Takes effect with the clamp-to-border wrap mode, where reads outside the picture then give
  // transparent black.
  const GLfloat transparent_black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  gl.glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, transparent_black);
}

// GL leaves the value alone when a query fails, so the result is then 0, a limit that admits
// nothing.
GLint gl_integer(GLenum name) {
  GLint value = 0;
  gl.glGetIntegerv(name, &value);
  return value;
}

// --- Lookup textures ---

bool load_lut(const ShaderLutSettings& settings, ShaderLut& lut, std::string& error) {
  // Every message starts with this, and the causes that are known are appended to it.
  const std::string failed = "cannot load texture " + settings.path;
  // One byte past the cap tells a file of exactly the cap from a larger one.
  std::vector<uint8_t> bytes;
  FileFailure failure = FileFailure::kNone;
  if (!read_file(settings.path, bytes, kMaxLutFileBytes + 1, &failure)) {
    // A failure without words of its own gives null, which must not be joined to a string; the
    // plain message is used then.
    const char* refused = refusal_words(failure);
    error = failed + (refused != nullptr ? std::string(": it ") + refused : "");
    return false;
  }
  if (bytes.size() > kMaxLutFileBytes) {
    error = failed + ": the file is larger than " + std::to_string(kMaxLutFileBytes >> 20) + " MiB";
    return false;
  }
  const int length = static_cast<int>(bytes.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  // The header alone first, so a huge image is refused before its pixels are allocated.
  if (stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) == 0) {
    error = failed;
    return false;
  }
  const GLint limit = gl_integer(GL_MAX_TEXTURE_SIZE);
  // Tested against the driver because glTexImage2D would only raise an error and leave a texture
  // without pixels.
  if (width > limit || height > limit) {
    error = failed + ": " + std::to_string(width) + " x " + std::to_string(height) +
            " pixels is over this driver's limit of " + std::to_string(limit);
    return false;
  }
  // The 4 asks for RGBA whatever the file holds; the channel count written back is still the
  // file's own, so it is not used for the upload.
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4);
  if (pixels == nullptr) {
    error = failed;
    return false;
  }
  lut.name = settings.name;
  // From here on nothing in this function fails, so the texture always reaches the caller inside
  // lut.
  gl.glGenTextures(1, &lut.texture);
  gl.glBindTexture(GL_TEXTURE_2D, lut.texture);
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  stbi_image_free(pixels);
  // Builds the smaller levels from the base level, so it has to follow the upload.
  if (settings.mipmap) gl.glGenerateMipmap(GL_TEXTURE_2D);
  set_lut_sampling(lut.texture, settings.linear ? 1 : 0, settings.wrap_mode, settings.mipmap);
  return true;
}

// --- Compiling ---

bool compile_shader_stage(GLenum stage, const std::string& first, const std::string& second, const char* third,
                          uint32_t& shader, std::string& error) {
  // GL joins the three texts without adding line breaks, so the version line and the defines must
  // each end in one. The version has to come first, as GLSL allows no code before it.
  const GLuint created = gl.glCreateShader(stage);
  const GLchar* texts[3] = {first.c_str(), second.c_str(), third};
  gl.glShaderSource(created, 3, texts, nullptr);
  gl.glCompileShader(created);
  GLint compiled = 0;
  gl.glGetShaderiv(created, GL_COMPILE_STATUS, &compiled);
  if (compiled != 0) {
    shader = created;
    return true;
  }
  // One byte more than GL is told about, so the text ends in a zero even if GL writes nothing.
  std::vector<GLchar> log(kInfoLogBytes, '\0');
  gl.glGetShaderInfoLog(created, static_cast<GLsizei>(log.size() - 1), nullptr, log.data());
  error = std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log.data();
  // On failure the caller's id is not written, and nothing is left to release for this stage.
  gl.glDeleteShader(created);
  return false;
}

bool build_pass_program(ShaderPass& pass, const std::string& source, const std::string& defines,
                        std::string& error) {
  const ShaderVersionSplit split = split_shader_version(source);
  // Both stages get the same text but for one define, since a source file holds its vertex and
  // fragment code together. PARAMETER_UNIFORM is the switch by which such sources declare their
  // parameters as uniforms, which is how bind_pass_uniforms finds them.
  const std::string common = "#define PARAMETER_UNIFORM\n" + defines;
  uint32_t vertex = 0;
  uint32_t fragment = 0;
  if (!compile_shader_stage(GL_VERTEX_SHADER, split.version_line, "#define VERTEX\n" + common,
                            split.body.c_str(), vertex, error)) {
    return false;
  }
  if (!compile_shader_stage(GL_FRAGMENT_SHADER, split.version_line, "#define FRAGMENT\n" + common,
                            split.body.c_str(), fragment, error)) {
    // The vertex stage is not attached to a program yet, so it has to be deleted by hand here.
    gl.glDeleteShader(vertex);
    return false;
  }
  pass.program = gl.glCreateProgram();
  gl.glAttachShader(pass.program, vertex);
  gl.glAttachShader(pass.program, fragment);
  // Takes effect at the link, so it has to stand before it. In a compatibility context a draw may
  // need attribute 0 to be an enabled array, and this keeps the linker from giving that place to
  // an attribute fed with a constant.
  gl.glBindAttribLocation(pass.program, 0, "VertexCoord");
  gl.glLinkProgram(pass.program);
  gl.glDeleteShader(vertex);
  gl.glDeleteShader(fragment);
  GLint linked = 0;
  gl.glGetProgramiv(pass.program, GL_LINK_STATUS, &linked);
  if (linked != 0) return true;
  std::vector<GLchar> log(kInfoLogBytes, '\0');
  gl.glGetProgramInfoLog(pass.program, static_cast<GLsizei>(log.size() - 1), nullptr, log.data());
  error = std::string("link: ") + log.data();
  gl.glDeleteProgram(pass.program);
  // Cleared so that destroying the chain does not delete the same program again.
  pass.program = 0;
  return false;
}

// --- Finding the names a pass uses ---

void bind_semantic_texture(ShaderPass& pass, const std::string& name, int32_t source) {
  // One source can be used by three uniforms: its texture and two sizes. A source of -1 stands for
  // the uploaded frame, and other numbers are indexes of earlier passes.
  SemanticTextureBinding binding;
  binding.texture_location = gl.glGetUniformLocation(pass.program, (name + "Texture").c_str());
  binding.texture_size_location = gl.glGetUniformLocation(pass.program, (name + "TextureSize").c_str());
  binding.input_size_location = gl.glGetUniformLocation(pass.program, (name + "InputSize").c_str());
  binding.source_pass = source;
  // A name the program does not use is dropped, so drawing walks a short list instead of every
  // possible name.
  if (binding.texture_location < 0 && binding.texture_size_location < 0 && binding.input_size_location < 0) return;
  pass.semantic_textures.push_back(binding);
}

bool ends_with(const std::string& text, const char* suffix) {
  const size_t length = std::strlen(suffix);
  // The length test runs first; without it the subtraction would wrap for a text shorter than the
  // suffix.
  return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

void bind_attributes(ShaderPass& pass) {
  GLint count = 0;
  gl.glGetProgramiv(pass.program, GL_ACTIVE_ATTRIBUTES, &count);
  for (GLint k = 0; k < count; ++k) {
    GLchar name[128] = {};
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    gl.glGetActiveAttrib(pass.program, static_cast<GLuint>(k), sizeof name, &length, &size, &type, name);
    const std::string attribute(name);
    // Built-in inputs are listed as active too, but they have no location to set.
    if (attribute.rfind("gl_", 0) == 0) continue;
    const GLint location = gl.glGetAttribLocation(pass.program, name);
    if (location < 0) continue;
    // Names such as TexCoord or LUTTexCoord all get the quad's corners; any other attribute, a
    // vertex colour for example, is given a constant in draw_pass.
    pass.attributes.push_back({location, attribute == "VertexCoord" || ends_with(attribute, "TexCoord")});
  }
}

void bind_pass_uniforms(ShaderPass& pass, int32_t j, const ShaderChain& chain) {
  // Gives -1 for a name that is absent or was optimised away, and the drawing code tests for that.
  const auto find = [&](const std::string& name) { return gl.glGetUniformLocation(pass.program, name.c_str()); };
  pass.mvp_location = find("MVPMatrix");
  pass.texture_location = find("Texture");
  pass.input_size_location = find("InputSize");
  pass.texture_size_location = find("TextureSize");
  pass.output_size_location = find("OutputSize");
  pass.frame_count_location = find("FrameCount");
  pass.frame_direction_location = find("FrameDirection");
  pass.final_viewport_size_location = find("FinalViewportSize");

  bind_semantic_texture(pass, "Orig", -1);
  // Going back past the first pass reaches the frame.
  bind_semantic_texture(pass, "PassPrev" + std::to_string(j + 1), -1);
  // Names count from 1 and indexes from 0. For j = 2, Pass1 and PassPrev2 are index 0, Pass2 and
  // PassPrev1 are index 1, and PassPrev3 is the frame. Stopping before j keeps a pass from reading
  // its own target.
  for (int32_t i = 0; i < j; ++i) {
    bind_semantic_texture(pass, "Pass" + std::to_string(i + 1), i);
    bind_semantic_texture(pass, "PassPrev" + std::to_string(j - i), i);
    const std::string& alias = chain.passes[static_cast<size_t>(i)].settings.alias;
    if (!alias.empty()) bind_semantic_texture(pass, alias, i);
  }
  // No earlier frames are kept, so every history name gives the current one.
  bind_semantic_texture(pass, "Prev", -1);
  for (int32_t digit = 1; digit <= 6; ++digit) bind_semantic_texture(pass, "Prev" + std::to_string(digit), -1);

  // Bindings hold indexes into the chain's lists, so those lists must not be reordered once the
  // passes are bound.
  for (size_t i = 0; i < chain.luts.size(); ++i) {
    const GLint location = find(chain.luts[i].name);
    if (location >= 0) pass.lut_bindings.push_back({location, static_cast<uint32_t>(i)});
  }
  for (size_t i = 0; i < chain.parameters.size(); ++i) {
    const GLint location = find(chain.parameters[i].name);
    if (location >= 0) pass.parameter_bindings.push_back({location, static_cast<uint32_t>(i)});
  }
  bind_attributes(pass);
}

// --- Construction ---

bool build_chain(ShaderChain& chain, const std::string& path, std::string& error) {
  // The order of steps matters: limits before GL objects, all sources before any parameter lookup,
  // and the locations before the unit count.
  ShaderPreset preset;
  if (!read_shader_preset(path, preset, error)) return false;
  for (ShaderPassSettings& settings : preset.passes) {
    ShaderPass pass;
    // Takes the settings out of the preset; its texture list and value map are still needed
    // further down.
    pass.settings = std::move(settings);
    chain.passes.push_back(std::move(pass));
  }
  if (needs_stock_pass(chain.passes.back().settings)) {
    ShaderPass stock;
    stock.settings.path = kStockPassPath;
    chain.passes.push_back(std::move(stock));
  }
  // Set after the stock pass may have been added, so the pass that draws into the window is the
  // one at the end.
  chain.passes.back().is_final = true;

  // Before anything is made: each pass within the limits could still add up to more memory than
  // the machine has, and a pass past the driver's largest texture would only draw black.
  const PassTargetLimits limits{gl_integer(GL_MAX_TEXTURE_SIZE), gl_integer(GL_MAX_RENDERBUFFER_SIZE)};
  if (!check_pass_targets(chain.passes, kLargestFrame, chain.largest_picture, limits, error)) return false;

  for (const ShaderLutSettings& settings : preset.luts) {
    ShaderLut lut;
    const bool loaded = load_lut(settings, lut, error);
    // Kept even on failure so that its texture, if one was made, is deleted with the chain.
    chain.luts.push_back(std::move(lut));
    if (!loaded) return false;
  }

  // Covers the aliases of all passes, so each source sees the full set whatever its place in the
  // chain.
  const std::string defines = alias_defines(chain.passes);
  for (size_t n = 0; n < chain.passes.size(); ++n) {
    ShaderPass& pass = chain.passes[n];
    std::string source;
    if (pass.settings.path == kStockPassPath) {
      source = kStockSource;
    } else if (!read_text_file(pass.settings.path, source, error)) {
      return false;
    }
    // Gathers from every pass into one list, which is why the loop that looks up uniforms comes
    // after this one: a pass may use a parameter that a later source declares.
    collect_pragma_parameters(source, chain.parameters);
    std::string pass_error;
    if (!build_pass_program(pass, source, defines, pass_error)) {
      error = "pass " + std::to_string(n) + " (" + pass.settings.path + "): " + pass_error;
      return false;
    }
  }
  // Waits until all sources are read, so the preset's values meet the complete list.
  apply_parameter_values(preset.map, chain.parameters);

  // Past the driver's unit count a pass would bind nothing useful on every frame; refuse it now.
  const GLint units = gl_integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
  for (size_t n = 0; n < chain.passes.size(); ++n) {
    ShaderPass& pass = chain.passes[n];
    bind_pass_uniforms(pass, static_cast<int32_t>(n), chain);
    // Counted from the bindings just made, so names the program does not use cost nothing.
    const uint32_t needed = pass_texture_units(pass);
    if (needed > static_cast<uint32_t>(units < 0 ? 0 : units)) {
      error = "pass " + std::to_string(n) + " (" + pass.settings.path + ") needs " + std::to_string(needed) +
              " texture units; this driver has " + std::to_string(units);
      return false;
    }
  }

  // The first pass is the reader of the uploaded frame, so its filter, wrap and mipmap settings
  // apply to it.
  const ShaderPassSettings& first = chain.passes.front().settings;
  gl.glGenTextures(1, &chain.source_texture);
  set_lut_sampling(chain.source_texture, first.filter_linear, first.wrap_mode, first.mipmap_input);
  // A texture is sampled with the settings of the pass that reads it.
  for (size_t n = 0; n + 1 < chain.passes.size(); ++n) {
    const ShaderPassSettings& reader = chain.passes[n + 1].settings;
    gl.glGenFramebuffers(1, &chain.passes[n].framebuffer);
    gl.glGenTextures(1, &chain.passes[n].texture);
    set_lut_sampling(chain.passes[n].texture, reader.filter_linear, reader.wrap_mode, reader.mipmap_input);
  }
  gl.glGenBuffers(1, &chain.quad_buffer);
  gl.glBindBuffer(GL_ARRAY_BUFFER, chain.quad_buffer);
  gl.glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
  gl.glBindBuffer(GL_ARRAY_BUFFER, 0);

  // One check at the end stands for all the calls above, because GL keeps an error until it is
  // read.
  const GLenum code = gl.glGetError();
  if (code != GL_NO_ERROR) {
    char text[64];
    std::snprintf(text, sizeof text, "OpenGL error 0x%04X while setting up", code);
    error = text;
    return false;
  }
  return true;
}

// --- Drawing ---

std::string gl_error_text(GLenum code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", code);
  return text;
}

// Errors from before the allocation would otherwise be taken for its own. A lost context keeps
// reporting, so the draining stops after a few.
void clear_gl_errors() {
  for (int i = 0; i < 8 && gl.glGetError() != GL_NO_ERROR; ++i) {
  }
}

// Gives the pass's texture storage of a new size and attaches it to the framebuffer. Both stay
// bound; drawing binds what it needs afterwards.
bool allocate_pass_storage(ShaderPass& pass, size_t index, PassSize size, std::string& error) {
  clear_gl_errors();
  gl.glBindTexture(GL_TEXTURE_2D, pass.texture);
  // Float wins when a pass asks for both float and sRGB.
  if (pass.settings.float_framebuffer) {
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, size.width, size.height, 0, GL_RGBA, GL_FLOAT, nullptr);
  } else {
    const GLint format = pass.settings.srgb_framebuffer ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    gl.glTexImage2D(GL_TEXTURE_2D, 0, format, size.width, size.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  gl.glBindFramebuffer(GL_FRAMEBUFFER, pass.framebuffer);
  gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pass.texture, 0);
  // Out of memory, most likely: the driver's limits were checked when the chain was built.
  const GLenum code = gl.glGetError();
  // On failure the caller returns before it records the new size, so the next frame tries again.
  if (code == GL_NO_ERROR) return true;
  error = "pass " + std::to_string(index) + " (" + pass.settings.path + "): OpenGL error " + gl_error_text(code) +
          " while making its " + std::to_string(size.width) + " x " + std::to_string(size.height) + " texture";
  return false;
}

void upload_frame(ShaderChain& chain, const uint32_t* pixels, int32_t width, int32_t height) {
  gl.glActiveTexture(GL_TEXTURE0);
  gl.glBindTexture(GL_TEXTURE_2D, chain.source_texture);
  // Loading a lookup texture sets the alignment to 1, so the value for 4-byte pixels is set again
  // here.
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // With an unchanged size the storage is reused and only the pixels are replaced.
  if (width == chain.source_width && height == chain.source_height) {
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
  } else {
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    chain.source_width = width;
    chain.source_height = height;
  }
  // The smaller levels do not follow the base level by themselves, so they are rebuilt for each
  // uploaded frame.
  if (chain.passes.front().settings.mipmap_input) gl.glGenerateMipmap(GL_TEXTURE_2D);
}

// Each axis is capped on its own, so the proportions can change: 3000 x 500 within 1920 x 1080
// becomes 1920 x 500.
PassSize within(PassSize size, PassSize bound) {
  return PassSize{std::min(size.width, bound.width), std::min(size.height, bound.height)};
}

// Sized within the frame and picture the chain was checked for: every size grows with them, so
// no window can make the targets larger than the check allowed.
bool size_passes(ShaderChain& chain, PassSize picture, std::string& error) {
  // Only the offscreen passes are sized from the capped picture; the final one takes the real
  // rectangle, as it needs no storage.
  const PassSize sizing_picture = within(picture, chain.largest_picture);
  PassSize input = within(PassSize{chain.source_width, chain.source_height}, kLargestFrame);
  for (size_t n = 0; n < chain.passes.size(); ++n) {
    ShaderPass& pass = chain.passes[n];
    const PassSize size =
        pass_output_size(pass.settings, pass.is_final, input, pass.is_final ? picture : sizing_picture);
    // Remaking storage is costly and loses the contents, so it happens only when the size differs
    // from the one recorded.
    if (!pass.is_final && !(size == PassSize{pass.width, pass.height})) {
      if (!allocate_pass_storage(pass, n, size, error)) return false;
    }
    // Recorded after the storage was made, since set_uniforms and the viewport take the numbers as
    // the texture's true size.
    pass.width = size.width;
    pass.height = size.height;
    input = size;
  }
  return true;
}

// A texture together with its size, because shaders are told the size in separate uniforms.
struct PassInput {
  uint32_t texture = 0;
  PassSize size;
};

// Expects the pass's program to be in use, as uniforms go to the current program. It also binds
// the textures and leaves the last unit it used active.
void set_uniforms(const ShaderChain& chain, const ShaderPass& pass, PassInput input, PassSize picture) {
  if (pass.mvp_location >= 0) {
    gl.glUniformMatrix4fv(pass.mvp_location, 1, GL_FALSE, pass.is_final ? kWindowMatrix : kPassMatrix);
  }
  const auto set_size = [](GLint location, PassSize size) {
    if (location >= 0) gl.glUniform2f(location, static_cast<float>(size.width), static_cast<float>(size.height));
  };
  set_size(pass.input_size_location, input.size);
  // Both sizes are the same here because the textures are allocated without padding around the
  // picture.
  set_size(pass.texture_size_location, input.size);
  set_size(pass.output_size_location, PassSize{pass.width, pass.height});
  set_size(pass.final_viewport_size_location, picture);
  const uint32_t modulus = pass.settings.frame_count_mod;
  // A modulus of 0 means no wrapping, and the test also avoids dividing by it. With 60, frame 130
  // is passed as 10.
  const uint32_t frames = modulus == 0 ? chain.frame_count : chain.frame_count % modulus;
  if (pass.frame_count_location >= 0) gl.glUniform1i(pass.frame_count_location, static_cast<GLint>(frames));
  if (pass.frame_direction_location >= 0) gl.glUniform1i(pass.frame_direction_location, 1);
  // Values are read from the chain on each draw, so a changed parameter shows in the next frame
  // without rebuilding.
  for (const IndexBinding& binding : pass.parameter_bindings) {
    gl.glUniform1f(binding.location, chain.parameters[binding.index].value);
  }

  // Unit 0 holds the direct input, and the others follow from unit 1. A pass that samples the
  // frame as Orig and one lookup texture has them on units 1 and 2.
  gl.glActiveTexture(GL_TEXTURE0);
  gl.glBindTexture(GL_TEXTURE_2D, input.texture);
  if (pass.texture_location >= 0) gl.glUniform1i(pass.texture_location, 0);
  GLint unit = 0;
  for (const SemanticTextureBinding& binding : pass.semantic_textures) {
    // Starts as the uploaded frame, which is what a source_pass of -1 asks for.
    PassInput source{chain.source_texture, {chain.source_width, chain.source_height}};
    if (binding.source_pass >= 0) {
      const ShaderPass& earlier = chain.passes[static_cast<size_t>(binding.source_pass)];
      source = PassInput{earlier.texture, {earlier.width, earlier.height}};
    }
    // A program may use only the sizes of a source; that takes no unit, and pass_texture_units
    // counts by the same rule.
    if (binding.texture_location >= 0) {
      gl.glActiveTexture(GL_TEXTURE1 + static_cast<GLenum>(unit));
      gl.glBindTexture(GL_TEXTURE_2D, source.texture);
      gl.glUniform1i(binding.texture_location, unit + 1);
      ++unit;
    }
    set_size(binding.texture_size_location, source.size);
    set_size(binding.input_size_location, source.size);
  }
  for (const IndexBinding& binding : pass.lut_bindings) {
    gl.glActiveTexture(GL_TEXTURE1 + static_cast<GLenum>(unit));
    gl.glBindTexture(GL_TEXTURE_2D, chain.luts[binding.index].texture);
    gl.glUniform1i(binding.location, unit + 1);
    ++unit;
  }
}

void draw_pass(const ShaderPass& pass) {
  for (const AttributeBinding& attribute : pass.attributes) {
    const GLuint location = static_cast<GLuint>(attribute.location);
    if (attribute.from_quad) {
      gl.glEnableVertexAttribArray(location);
      // The pointer is tied to the buffer bound at this moment, so the caller binds the quad
      // buffer first. Position and texture coordinates read the same two floats from 0 to 1; GL
      // fills in z as 0 and w as 1.
      gl.glVertexAttribPointer(location, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    } else {
      gl.glDisableVertexAttribArray(location);
      // White at full strength, so a shader that multiplies by such an attribute leaves the colour
      // as it was.
      gl.glVertexAttrib4f(location, 1.0f, 1.0f, 1.0f, 1.0f);
    }
  }
  gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // An array left enabled would still be read by a later pass or by other drawing code that does
  // not set it.
  for (const AttributeBinding& attribute : pass.attributes) {
    if (attribute.from_quad) gl.glDisableVertexAttribArray(static_cast<GLuint>(attribute.location));
  }
}

}  // namespace

// --- Pure parts ---

ShaderVersionSplit split_shader_version(const std::string& source) {
  // Splits off the #version line so that defines can be put between it and the body. Text in front
  // of it ends up in neither part.
  const size_t at = source.find("#version");
  // Without a version the whole source is the body and the defines come first.
  if (at == std::string::npos) return ShaderVersionSplit{"", source};
  const char* after_word = source.c_str() + at + std::strlen("#version");
  char* number_end = nullptr;
  const unsigned long version = std::strtoul(after_word, &number_end, 10);
  // strtoul leaves the end at the word when there are no digits.
  const size_t rest_start = static_cast<size_t>(number_end - source.c_str());
  // The search gives npos when the line is the last one without a line break, and the minimum
  // turns that into the end of the text.
  const size_t line_end = std::min(source.find('\n', rest_start), source.size());
  const std::string rest = source.substr(rest_start, line_end - rest_start);
  // Capped at the size because substr throws for a start beyond it. For "#version 130 core" and a
  // body below, the number is 130, the rest is " core", and the body starts after the break.
  const size_t body_start = std::min(line_end + 1, source.size());
  return ShaderVersionSplit{"#version " + std::to_string(version) + rest + "\n", source.substr(body_start)};
}

// A last pass with no scale draws straight into the window. One with a scale of its own, say twice
// the source, must render into a texture of that size first, and the added stock pass then
// stretches it over the picture.
bool needs_stock_pass(const ShaderPassSettings& last) {
  if (!last.scale_set) return false;
  // A NaN factor compares unequal to 1.0, so it too gets the stock pass.
  const bool viewport_exactly = last.scale_type_x == kScaleViewport && last.scale_type_y == kScaleViewport &&
                                last.scale_x == 1.0f && last.scale_y == 1.0f;
  return !viewport_exactly;
}

// A pass with the alias FIRST adds the line "#define FIRST_ALIAS"; passes without an alias add
// nothing.
std::string alias_defines(const std::vector<ShaderPass>& passes) {
  std::string defines;
  for (const ShaderPass& pass : passes) {
    if (!pass.settings.alias.empty()) defines += "#define " + pass.settings.alias + "_ALIAS\n";
  }
  return defines;
}

namespace {
int32_t axis_size(int32_t type, float factor, int32_t absolute, int32_t input, int32_t picture) {
  // The absolute size stands unless one of the two relative types replaces it. A factor of 2.5 on
  // a source of 256 gives 640, and 0.001 gives 0.256, which is raised to 1.
  double size = absolute;
  if (type == kScaleViewport) size = static_cast<double>(factor) * picture;
  if (type == kScaleSource) size = static_cast<double>(factor) * input;
  // Also NaN. Bounded before lround, whose long may be no wider than the result.
  if (!(size >= 1.0)) return 1;
  if (size >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(std::lround(size));
}

// In double: a driver may report limits whose square times 16 no integer holds, and the sum is
// only compared and reported in MiB.
double target_bytes(const ShaderPass& pass, PassSize size, bool mipmapped) {
  // Four channels of 4 bytes in a float target, of 1 byte otherwise: 1920 x 1080 takes about 31.6
  // MiB as float and 7.9 as bytes.
  const double bytes = static_cast<double>(size.width) * size.height * (pass.settings.float_framebuffer ? 16 : 4);
  // Each level has a quarter of the pixels of the one above, and 1 + 1/4 + 1/16 and so on comes to
  // 4/3.
  return mipmapped ? bytes * 4.0 / 3.0 : bytes;
}

std::string size_text(PassSize size) { return std::to_string(size.width) + " x " + std::to_string(size.height); }
}  // namespace

PassSize pass_output_size(const ShaderPassSettings& pass, bool is_final, PassSize input, PassSize picture) {
  // Tested first, so the final pass fills the picture even if its settings carry a scale.
  if (is_final) return picture;
  // Without a scale the pass keeps the size it reads, so a size chosen early carries on through
  // the passes after it.
  if (!pass.scale_set) return input;
  return PassSize{axis_size(pass.scale_type_x, pass.scale_x, pass.absolute_x, input.width, picture.width),
                  axis_size(pass.scale_type_y, pass.scale_y, pass.absolute_y, input.height, picture.height)};
}

bool check_pass_targets(const std::vector<ShaderPass>& passes, PassSize frame, PassSize picture,
                        const PassTargetLimits& limits, std::string& error) {
  // The target is a texture as well as a framebuffer attachment, so the smaller of the two limits
  // counts.
  const int32_t largest = std::min(limits.max_texture_size, limits.max_renderbuffer_size);
  double total = 0.0;
  PassSize input = frame;
  for (size_t n = 0; n < passes.size(); ++n) {
    const ShaderPass& pass = passes[n];
    const PassSize size = pass_output_size(pass.settings, pass.is_final, input, picture);
    // Walks the sizes as size_passes does, each output being the next input; the two have to stay
    // alike for the check to hold at drawing time.
    input = size;
    if (pass.is_final) continue;  // draws into the window, which has no target of its own
    if (size.width > largest || size.height > largest) {
      error = "pass " + std::to_string(n) + " (" + pass.settings.path + ") would render " + size_text(size) +
              " pixels at a " + size_text(picture) + " picture; the largest this driver renders into is " +
              std::to_string(largest);
      return false;
    }
    // Whether a target gets mipmaps is decided by the pass that reads it, hence the look at n + 1.
    total += target_bytes(pass, size, n + 1 < passes.size() && passes[n + 1].settings.mipmap_input);
  }
  if (total > static_cast<double>(limits.max_total_bytes)) {
    // Rounded up, so a total just over a whole number of MiB is not reported as that number.
    const auto mebibytes = static_cast<uint64_t>(std::ceil(total / static_cast<double>(1 << 20)));
    error = "the passes would take " + std::to_string(mebibytes) + " MiB of textures at a " +
            size_text(picture) + " picture; a shader chain may take at most " +
            std::to_string(limits.max_total_bytes >> 20) + " MiB";
    return false;
  }
  return true;
}

uint32_t pass_texture_units(const ShaderPass& pass) {
  // Starts at 1 for unit 0, which set_uniforms binds even if the program does not sample it.
  uint32_t units = 1;
  for (const SemanticTextureBinding& binding : pass.semantic_textures) {
    if (binding.texture_location >= 0) ++units;
  }
  return units + static_cast<uint32_t>(pass.lut_bindings.size());
}

// --- Building and releasing ---

bool load_shader_preset(ShaderChainHolder& holder, const std::string& path, std::string& error,
                        PassSize largest_picture) {
  // The old chain goes first, so its textures do not add to the memory of the new one, and a
  // failed load ends with an empty holder.
  release_shader_chain(holder);
  auto chain = std::make_unique<ShaderChain>();
  // Raised to at least 1 x 1, so a picture size of 0 or less cannot reach the size check.
  chain->largest_picture = PassSize{std::max(largest_picture.width, 1), std::max(largest_picture.height, 1)};
  if (!build_chain(*chain, path, error)) {
    // Deletes whatever GL objects were made before the step that failed.
    destroy_shader_chain(*chain);
    return false;
  }
  holder = std::move(chain);
  return true;
}

void release_shader_chain(ShaderChainHolder& holder) {
  // The GL objects are deleted before the chain that holds their ids is freed; an empty holder is
  // accepted.
  if (holder) destroy_shader_chain(*holder);
  holder.reset();
}

// --- Drawing ---

bool draw_through_shader_chain(ShaderChainHolder& holder, const uint32_t* pixels, int32_t width, int32_t height,
                               const ShaderDrawTarget& target, std::string& error) {
  // With no chain loaded nothing is drawn, and that counts as success and not as an error.
  if (!holder) return true;
  ShaderChain& chain = *holder;
  ++chain.frame_count;
  // Has to come before size_passes, which reads the frame's size as recorded by the upload.
  upload_frame(chain, pixels, width, height);
  const PassSize picture{target.out_width, target.out_height};
  // Returns before the window is cleared, so a failed frame has drawn nothing into it.
  if (!size_passes(chain, picture, error)) return false;

  // State left on by other drawing, the 3D view's depth test for example, would change or hide the
  // passes' output.
  gl.glDisable(GL_BLEND);
  gl.glDisable(GL_DEPTH_TEST);
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glDisable(GL_CULL_FACE);
  gl.glDisable(GL_FRAMEBUFFER_SRGB);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  gl.glViewport(0, 0, target.window_width, target.window_height);
  // Clears the whole window, not just the picture, so the area around the rectangle is black.
  gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  gl.glClear(GL_COLOR_BUFFER_BIT);
  gl.glBindBuffer(GL_ARRAY_BUFFER, chain.quad_buffer);

  PassInput input{chain.source_texture, {width, height}};
  for (size_t n = 0; n < chain.passes.size(); ++n) {
    const ShaderPass& pass = chain.passes[n];
    if (pass.is_final) {
      // In a window 1080 high, a picture 960 high placed 20 rows from the top gets a viewport
      // starting at 1080 - 20 - 960 = 100.
      gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
      gl.glDisable(GL_FRAMEBUFFER_SRGB);
      // GL counts rows from the bottom; the rectangle's y is from the top.
      gl.glViewport(target.x, target.window_height - target.y - target.out_height, target.out_width,
                    target.out_height);
    } else {
      gl.glBindFramebuffer(GL_FRAMEBUFFER, pass.framebuffer);
      // Makes GL encode linear shader output as sRGB while writing. It is switched for each pass,
      // so the setting of one does not carry over to the next.
      if (pass.settings.srgb_framebuffer) {
        gl.glEnable(GL_FRAMEBUFFER_SRGB);
      } else {
        gl.glDisable(GL_FRAMEBUFFER_SRGB);
      }
      gl.glViewport(0, 0, pass.width, pass.height);
    }
    gl.glUseProgram(pass.program);
    set_uniforms(chain, pass, input, picture);
    draw_pass(pass);
    // Built after the pass has drawn and before the next one reads it. Only a pass before the last
    // has a texture, so n + 1 exists here.
    if (!pass.is_final && chain.passes[n + 1].settings.mipmap_input) {
      gl.glActiveTexture(GL_TEXTURE0);
      gl.glBindTexture(GL_TEXTURE_2D, pass.texture);
      gl.glGenerateMipmap(GL_TEXTURE_2D);
    }
    // set_uniforms may have left a higher unit active; going back to unit 0 keeps later binds on
    // the unit other code expects.
    gl.glActiveTexture(GL_TEXTURE0);
    // Passes the new texture and its size on to the next round; after the final pass the value is
    // not read again.
    input = PassInput{pass.texture, {pass.width, pass.height}};
  }
  // Puts back the program, buffer and sRGB setting, but blending, depth test, scissor and culling
  // stay off for the caller.
  gl.glUseProgram(0);
  gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
  gl.glDisable(GL_FRAMEBUFFER_SRGB);
  return true;
}
