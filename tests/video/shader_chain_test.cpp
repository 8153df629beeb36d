// The shader chain: its pure rules as tables, then real chains built and drawn on the X display
// (Mesa under Xvfb in CI), read back pixel by pixel.

#include "video/shader_chain.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "video/gl_functions.h"

namespace {

// --- Pure parts ---

TEST(ShaderVersion, SplitsTheFirstVersionLineFromTheBody) {
  struct Case {
    const char* name;
    std::string source;
    std::string version_line;
    std::string body;
  };
  const Case cases[] = {
      {"no version: whole text is the body", "void main() {}\n", "", "void main() {}\n"},
      {"comments before the version are dropped", "// a\n// b\n#version 130\nbody", "#version 130\n", "\nbody"},
      {"a profile word stays at the body's start", "#version 150 compatibility\nx", "#version 150\n",
       " compatibility\nx"},
      {"blanks before the number are read past", "#version   120\nx", "#version 120\n", "\nx"},
      {"no digits gives 0 and keeps the text after the word", "#version core\nx", "#version 0\n", " core\nx"},
      {"only the first occurrence counts", "#version 110\n#version 330\n", "#version 110\n", "\n#version 330\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const ShaderVersionSplit split = split_shader_version(row.source);
    EXPECT_EQ(split.version_line, row.version_line);
    EXPECT_EQ(split.body, row.body);
  }
}

ShaderPassSettings scaled(int32_t type_x, int32_t type_y, float scale_x, float scale_y) {
  ShaderPassSettings pass;
  pass.scale_set = true;
  pass.scale_type_x = type_x;
  pass.scale_type_y = type_y;
  pass.scale_x = scale_x;
  pass.scale_y = scale_y;
  return pass;
}

TEST(StockPass, AppendedUnlessTheLastPassFillsTheViewportExactly) {
  struct Case {
    const char* name;
    ShaderPassSettings last;
    bool appended;
  };
  const Case cases[] = {
      {"no scale keys: renders at its input and draws straight to the window", ShaderPassSettings{}, false},
      {"viewport at 1.0 stays final", scaled(kScaleViewport, kScaleViewport, 1.0f, 1.0f), false},
      {"viewport at 2.0", scaled(kScaleViewport, kScaleViewport, 2.0f, 2.0f), true},
      {"source scaling", scaled(kScaleSource, kScaleSource, 1.0f, 1.0f), true},
      {"viewport on one axis only", scaled(kScaleViewport, kScaleAbsolute, 1.0f, 1.0f), true},
      {"a NaN factor", scaled(kScaleViewport, kScaleViewport, 1.0f, std::nanf("")), true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(needs_stock_pass(row.last), row.appended);
  }
}

TEST(PassSize, FollowsTheScaleRules) {
  ShaderPassSettings absolute = scaled(kScaleAbsolute, kScaleAbsolute, 1.0f, 1.0f);
  absolute.absolute_x = 320;
  absolute.absolute_y = 0;
  ShaderPassSettings unscaled_with_factor;
  unscaled_with_factor.scale_x = 3.0f;
  const PassSize input{256, 240};
  const PassSize picture{640, 480};
  struct Case {
    const char* name;
    ShaderPassSettings pass;
    bool is_final;
    PassSize size;
  };
  const Case cases[] = {
      {"the final pass takes the picture's size", scaled(kScaleSource, kScaleSource, 4.0f, 4.0f), true, {640, 480}},
      {"no scale keys: the input's size, factor ignored", unscaled_with_factor, false, {256, 240}},
      {"source 1.5 of 256 is 384", scaled(kScaleSource, kScaleSource, 1.5f, 1.0f), false, {384, 240}},
      {"a tiny factor gives 1, not 0", scaled(kScaleSource, kScaleSource, 0.001f, 0.001f), false, {1, 1}},
      {"viewport factors scale the picture", scaled(kScaleViewport, kScaleViewport, 0.5f, 2.0f), false, {320, 960}},
      {"absolute sizes; no value gives 1", absolute, false, {320, 1}},
      {"rounding to nearest", scaled(kScaleSource, kScaleViewport, 1.0f / 3.0f, 0.001f), false, {85, 1}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(pass_output_size(row.pass, row.is_final, input, picture), row.size);
  }
}

TEST(AliasDefines, EveryAliasInPassOrder) {
  std::vector<ShaderPass> passes(3);
  passes[0].settings.alias = "First";
  passes[2].settings.alias = "Third";
  EXPECT_EQ(alias_defines(passes), "#define First_ALIAS\n#define Third_ALIAS\n");
}

// --- Real chains ---

constexpr const char* kVertexPart =
    "#if defined(VERTEX)\n"
    "attribute vec4 VertexCoord;\nattribute vec4 TexCoord;\nuniform mat4 MVPMatrix;\nvarying vec2 uv;\n"
    "void main() { gl_Position = MVPMatrix * VertexCoord; uv = TexCoord.xy; }\n";

std::string shader(const std::string& fragment_part) {
  return std::string("// written by the test\n#version 120\n") + kVertexPart + "#elif defined(FRAGMENT)\n" +
         fragment_part + "#endif\n";
}

const std::string kCopy = shader(
    "uniform sampler2D Texture;\nvarying vec2 uv;\n"
    "void main() { gl_FragColor = texture2D(Texture, uv); }\n");

// Red as it comes, green times a parameter whose default (0.5) the preset overrides, and the
// frame count in blue.
const std::string kMark = shader(
    "#pragma parameter GAIN \"Gain\" 0.5 0.0 1.0\n"
    "uniform sampler2D Texture;\nuniform int FrameCount;\nuniform float GAIN;\nvarying vec2 uv;\n"
    "void main() { vec4 c = texture2D(Texture, uv);\n"
    "  gl_FragColor = vec4(c.r, c.g * GAIN, float(FrameCount) / 255.0, 1.0); }\n");

constexpr int32_t kWindowSize = 64;

class ShaderChainGl : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no X display (DISPLAY is not set)";
    if (!SDL_Init(SDL_INIT_VIDEO)) GTEST_SKIP() << "SDL video: " << SDL_GetError();
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    window = SDL_CreateWindow("chain", kWindowSize, kWindowSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr) GTEST_SKIP() << "no OpenGL window: " << SDL_GetError();
    context = SDL_GL_CreateContext(window);
    if (context == nullptr) GTEST_SKIP() << "no OpenGL 3 context: " << SDL_GetError();
    std::string error;
    if (!load_gl_functions(error)) GTEST_SKIP() << error;

    folder = std::filesystem::temp_directory_path() /
             ("zb_shader_chain_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    if (context != nullptr) release_shader_chain(holder);
    if (!folder.empty()) std::filesystem::remove_all(folder);
    if (context != nullptr) SDL_GL_DestroyContext(context);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_GL_ResetAttributes();
  }

  std::string write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = folder / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  std::string write_png(const std::string& name) {
    const std::string path = (folder / name).string();
    const uint8_t white[4] = {255, 255, 255, 255};
    stbi_write_png(path.c_str(), 1, 1, 4, white, 4);
    return path;
  }
  // RGBA at a window pixel, y counted from the top as the picture rectangle is.
  std::array<int, 4> pixel(int32_t x, int32_t y_from_top) {
    std::array<uint8_t, 4> rgba{};
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(x, kWindowSize - 1 - y_from_top, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
  }

  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::filesystem::path folder;
  ShaderChainHolder holder;
};

TEST_F(ShaderChainGl, TwoPassesDrawTheFrameUprightIntoTheRectangle) {
  write("copy.glsl", kCopy);
  write("mark.glsl", kMark);
  const std::string preset = write("two.glslp",
                                   "shaders = 2\nshader0 = copy.glsl\nscale_type0 = source\nscale0 = 2\n"
                                   "shader1 = mark.glsl\nframe_count_mod1 = 2\nGAIN = 1.0\n");
  std::string error;
  ASSERT_TRUE(load_shader_preset(holder, preset, error)) << error;
  ASSERT_EQ(holder->passes.size(), 2u) << "a last pass without scale keys is final; no stock pass";
  EXPECT_TRUE(holder->passes[1].is_final);
  EXPECT_EQ(holder->passes[1].framebuffer, 0u);
  ASSERT_EQ(holder->parameters.size(), 1u);
  EXPECT_EQ(holder->parameters[0].value, 1.0f);

  // Top row red, green; bottom row yellow, black (0xAARRGGBB).
  const uint32_t frame[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFFFFFF00u, 0xFF000000u};
  // A 32 x 16 picture at (8, 4): GL's viewport starts 64 - 4 - 16 = 44 rows from the bottom.
  const ShaderDrawTarget target{8, 4, 32, 16, kWindowSize, kWindowSize};
  const int expected_count[] = {1, 0, 1};
  for (int frame_index = 0; frame_index < 3; ++frame_index) {
    SCOPED_TRACE(frame_index);
    draw_through_shader_chain(holder, frame, 2, 2, target);
    ASSERT_EQ(gl.glGetError(), GL_NO_ERROR);
    const int blue = expected_count[frame_index];
    EXPECT_EQ(pixel(12, 6), (std::array<int, 4>{255, 0, blue, 255})) << "top left";
    EXPECT_EQ(pixel(32, 6), (std::array<int, 4>{0, 255, blue, 255})) << "top right";
    EXPECT_EQ(pixel(12, 16), (std::array<int, 4>{255, 255, blue, 255})) << "bottom left";
    EXPECT_EQ(pixel(32, 16), (std::array<int, 4>{0, 0, blue, 255})) << "bottom right";
    EXPECT_EQ(pixel(8, 4), (std::array<int, 4>{255, 0, blue, 255})) << "the rectangle's first pixel";
    for (const auto& [x, y] : {std::pair{7, 4}, {8, 3}, {40, 10}, {12, 20}, {60, 60}}) {
      EXPECT_EQ(pixel(x, y), (std::array<int, 4>{0, 0, 0, 255})) << "bar at " << x << "," << y;
    }
  }
  EXPECT_EQ(holder->frame_count, 3u);
  EXPECT_EQ((PassSize{holder->passes[0].width, holder->passes[0].height}), (PassSize{4, 4}));
  EXPECT_EQ((PassSize{holder->passes[1].width, holder->passes[1].height}), (PassSize{32, 16}));
}

TEST_F(ShaderChainGl, EarlierPassesBindByNumberAndAlias) {
  write("copy.glsl", kCopy);
  write("uses.glsl", shader("uniform sampler2D Texture;\nuniform sampler2D OrigTexture;\n"
                            "uniform sampler2D FirstTexture;\nuniform vec2 Pass1TextureSize;\nvarying vec2 uv;\n"
                            "void main() { gl_FragColor = texture2D(Texture, uv) + texture2D(OrigTexture, uv)\n"
                            "  + texture2D(FirstTexture, uv) + vec4(Pass1TextureSize, 0.0, 0.0); }\n"));
  const std::string preset = write("alias.glslp",
                                   "shaders = 2\nshader0 = copy.glsl\nalias0 = First\nshader1 = uses.glsl\n"
                                   "scale_type1 = viewport\nscale1 = 2.0\n");
  std::string error;
  ASSERT_TRUE(load_shader_preset(holder, preset, error)) << error;
  ASSERT_EQ(holder->passes.size(), 3u) << "a viewport pass at 2.0 gets the stock pass behind it";
  EXPECT_EQ(holder->passes[2].settings.path, kStockPassPath);
  EXPECT_TRUE(holder->passes[2].is_final);
  const std::vector<SemanticTextureBinding>& bound = holder->passes[1].semantic_textures;
  ASSERT_EQ(bound.size(), 3u) << "Orig, Pass1 (size only) and the alias";
  EXPECT_EQ(bound[0].source_pass, -1);
  EXPECT_EQ(bound[1].source_pass, 0);
  EXPECT_LT(bound[1].texture_location, 0);
  EXPECT_GE(bound[1].texture_size_location, 0);
  EXPECT_EQ(bound[2].source_pass, 0);
  EXPECT_EQ(pass_texture_units(holder->passes[1]), 3u) << "the size-only binding takes no unit";

  const uint32_t frame[4] = {};
  draw_through_shader_chain(holder, frame, 2, 2, ShaderDrawTarget{0, 0, 16, 16, kWindowSize, kWindowSize});
  EXPECT_EQ(gl.glGetError(), GL_NO_ERROR);
  EXPECT_EQ((PassSize{holder->passes[1].width, holder->passes[1].height}), (PassSize{32, 32}));
}

TEST_F(ShaderChainGl, ABrokenPresetFailsWithItsTextAndLeavesNothing) {
  const std::string copy = write("copy.glsl", kCopy);
  const std::string broken = write("broken.glsl", shader("void main() { gl_FragColor = undeclared; }\n"));
  const std::string missing_png = (folder / "missing.png").string();
  // A PNG header claiming a width past any driver's limit; nothing after it needs to be valid.
  const GLint limit = [] {
    GLint value = 0;
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    return value;
  }();
  const uint32_t wide = static_cast<uint32_t>(limit) + 1;
  std::string header("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((wide >> shift) & 0xFF);
  header += std::string("\0\0\0\x01\x08\x06\0\0\0\0\0\0\0", 13);
  const std::string huge_png = write("huge.png", header);

  struct Case {
    const char* name;
    std::string preset;
    std::string error;
  };
  const Case cases[] = {
      {"a fragment stage that doesn't compile", "shaders = 2\nshader0 = copy.glsl\nshader1 = broken.glsl\n",
       "pass 1 (" + broken + "): fragment shader: "},
      {"a pass file that isn't there", "shaders = 1\nshader0 = nowhere.glsl\n",
       "cannot read " + (folder / "nowhere.glsl").string()},
      {"a texture file that isn't there", "shaders = 1\nshader0 = copy.glsl\ntextures = Missing\nMissing = missing.png\n",
       "cannot load texture " + missing_png},
      {"a texture wider than the driver allows", "shaders = 1\nshader0 = copy.glsl\ntextures = Huge\nHuge = huge.png\n",
       "cannot load texture " + huge_png + ": " + std::to_string(wide) + " x 1 pixels is over this driver's limit of " +
           std::to_string(limit)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::string error;
    ASSERT_TRUE(load_shader_preset(holder, copy, error)) << error;
    EXPECT_FALSE(load_shader_preset(holder, write("broken.glslp", row.preset), error));
    EXPECT_EQ(error.substr(0, row.error.size()), row.error) << error;
    EXPECT_EQ(holder, nullptr) << "the earlier chain is released and nothing of the new one is kept";
    EXPECT_EQ(gl.glGetError(), GL_NO_ERROR);
  }
}

// Each listing of a texture binds one more unit, so a long enough list outgrows any driver.
TEST_F(ShaderChainGl, MoreTextureUnitsThanTheDriverHasFailsTheBuild) {
  GLint units = 0;
  gl.glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  ASSERT_GT(units, 0);
  write_png("dot.png");
  write("lut.glsl", shader("uniform sampler2D Texture;\nuniform sampler2D Dot;\nvarying vec2 uv;\n"
                           "void main() { gl_FragColor = texture2D(Texture, uv) * texture2D(Dot, uv); }\n"));
  const auto preset_with = [&](GLint listed) {
    std::string list;
    for (GLint i = 0; i < listed; ++i) list += "Dot;";
    // Clamped to the edge: under linear sampling a border would darken the one texel.
    return write("lut.glslp", "shaders = 1\nshader0 = lut.glsl\nDot = dot.png\nDot_wrap_mode = clamp_to_edge\n"
                              "textures = \"" + list + "\"\n");
  };
  std::string error;
  // The input takes unit 0, so the lookups may use every other one.
  ASSERT_TRUE(load_shader_preset(holder, preset_with(units - 1), error)) << error;
  EXPECT_EQ(pass_texture_units(holder->passes[0]), static_cast<uint32_t>(units));
  const uint32_t frame[1] = {0xFFFFFFFFu};
  draw_through_shader_chain(holder, frame, 1, 1, ShaderDrawTarget{0, 0, 8, 8, kWindowSize, kWindowSize});
  EXPECT_EQ(pixel(2, 2), (std::array<int, 4>{255, 255, 255, 255}));

  EXPECT_FALSE(load_shader_preset(holder, preset_with(units), error));
  EXPECT_EQ(error, "pass 0 (" + (folder / "lut.glsl").string() + ") needs " + std::to_string(units + 1) +
                       " texture units; this driver has " + std::to_string(units));
  EXPECT_EQ(holder, nullptr);
}

}  // namespace
