// The shader chain: its pure rules as tables, then real chains built and drawn on the X display
// (Mesa under Xvfb in CI), read back pixel by pixel.

#include "video/shader_chain.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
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
  // version_line and body are the two halves between which the chain can put its own defines. GLSL
  // allows just comments and blank space ahead of #version, so nothing may be inserted before it.
  struct Case {
    const char* name;
    std::string source;
    std::string version_line;
    std::string body;
  };
  // The version line is rebuilt from the number and the rest of the line, not copied: extra blanks
  // vanish, a missing number becomes 0, and a missing line end is added. Without that line end,
  // text placed after it would become part of the version line.
  const Case cases[] = {
      {"no version: whole text is the body", "void main() {}\n", "", "void main() {}\n"},
      {"comments before the version are dropped", "// a\n// b\n#version 130\nbody", "#version 130\n", "body"},
      {"a profile word stays on the version line", "#version 150 compatibility\nx", "#version 150 compatibility\n",
       "x"},
      {"core profile", "#version 330 core\nx\ny", "#version 330 core\n", "x\ny"},
      {"an embedded-systems version", "#version 300 es\nprecision mediump float;\n", "#version 300 es\n",
       "precision mediump float;\n"},
      {"a carriage return stays with its line", "#version 330 core\r\nx", "#version 330 core\r\n", "x"},
      {"a version line that ends the text", "#version 330 core", "#version 330 core\n", ""},
      {"blanks before the number are read past", "#version   120\nx", "#version 120\n", "x"},
      {"no digits gives 0 and keeps the text after the word", "#version core\nx", "#version 0 core\n", "x"},
      {"only the first occurrence counts", "#version 110\n#version 330\n", "#version 110\n", "#version 330\n"},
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
  // scale_set marks the scale as written in the preset. Without it the factors and types below
  // would be ignored, as the unscaled cases of the size test show.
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
  // A last pass can draw straight to the window when it has no scale keys, or is viewport-scaled
  // by exactly 1.0 on both axes. NaN equals nothing, so it doesn't count as 1.0 and the stock pass
  // is added.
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
  // The factors of 1.0 play no part for an absolute axis; its size comes from absolute_x and
  // absolute_y.
  ShaderPassSettings absolute = scaled(kScaleAbsolute, kScaleAbsolute, 1.0f, 1.0f);
  absolute.absolute_x = 320;
  absolute.absolute_y = 0;
  ShaderPassSettings unscaled_with_factor;
  // scale_set is left off here, so the factor 3 must have no effect: the result is 256, not 768.
  unscaled_with_factor.scale_x = 3.0f;
  const PassSize picture{640, 480};
  ShaderPassSettings absolute_below_one = scaled(kScaleAbsolute, kScaleAbsolute, 1.0f, 1.0f);
  absolute_below_one.absolute_x = -5;
  absolute_below_one.absolute_y = INT32_MIN;
  struct Case {
    const char* name;
    ShaderPassSettings pass;
    bool is_final;
    PassSize size;
    // The default input suits every row but the last, which overrides it to start near the integer
    // limit.
    PassSize input = {256, 240};
  };
  // Each axis is worked out by itself, rounded and held to 1..INT32_MAX. 256 / 3 = 85.3 gives 85,
  // and 480 * 0.001 = 0.48 gives 1 rather than an empty texture. NaN and negative infinity also
  // end at 1, while 64 times half of INT32_MAX stops at the maximum.
  const Case cases[] = {
      {"the final pass takes the picture's size", scaled(kScaleSource, kScaleSource, 4.0f, 4.0f), true, {640, 480}},
      {"no scale keys: the input's size, factor ignored", unscaled_with_factor, false, {256, 240}},
      {"source 1.5 of 256 is 384", scaled(kScaleSource, kScaleSource, 1.5f, 1.0f), false, {384, 240}},
      {"a tiny factor gives 1, not 0", scaled(kScaleSource, kScaleSource, 0.001f, 0.001f), false, {1, 1}},
      {"viewport factors scale the picture", scaled(kScaleViewport, kScaleViewport, 0.5f, 2.0f), false, {320, 960}},
      {"absolute sizes; no value gives 1", absolute, false, {320, 1}},
      {"rounding to nearest", scaled(kScaleSource, kScaleViewport, 1.0f / 3.0f, 0.001f), false, {85, 1}},
      {"a zero or negative factor gives 1", scaled(kScaleSource, kScaleViewport, 0.0f, -2.0f), false, {1, 1}},
      {"a NaN factor gives 1", scaled(kScaleViewport, kScaleSource, std::nanf(""), -INFINITY), false, {1, 1}},
      {"absolute sizes below 1 give 1", absolute_below_one, false, {1, 1}},
      // Source scaling pass after pass grows past any integer; it stops rather than wrapping.
      {"growth without bound stops at INT32_MAX", scaled(kScaleSource, kScaleSource, 64.0f, 64.0f), false,
       {INT32_MAX, INT32_MAX}, {INT32_MAX / 2, INT32_MAX}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(pass_output_size(row.pass, row.is_final, row.input, picture), row.size);
  }
}

ShaderPass chain_pass(const ShaderPassSettings& settings, bool is_final = false) {
  ShaderPass pass;
  pass.settings = settings;
  // The error texts name a pass by its path, so the two names show in the expected messages
  // whether an earlier pass or the final one was blamed.
  pass.settings.path = is_final ? "last.glsl" : "a.glsl";
  pass.is_final = is_final;
  return pass;
}

ShaderPassSettings absolute(int32_t width, int32_t height) {
  ShaderPassSettings pass = scaled(kScaleAbsolute, kScaleAbsolute, 1.0f, 1.0f);
  pass.absolute_x = width;
  pass.absolute_y = height;
  return pass;
}

TEST(PassTargets, EachWithinTheDriverAndAllWithinTheBudget) {
  const PassSize frame{512, 240};
  const PassTargetLimits driver{16384, 16384};
  const ShaderPass last = chain_pass(ShaderPassSettings{}, true);
  // A float target holds four 32-bit channels, 16 bytes a pixel instead of 4, so 512 x 512 takes 4
  // MiB rather than 1 MiB.
  ShaderPassSettings float_target = absolute(512, 512);
  float_target.float_framebuffer = true;
  // The flag sits on the pass that reads, but the mipmaps belong to the target of the pass before
  // it, so the extra memory is counted there.
  ShaderPassSettings mipmap_reader;
  mipmap_reader.mipmap_input = true;
  // The preset that grew a windowed run to 24 GB: 64 passes each at the largest absolute size.
  std::vector<ShaderPass> largest_everywhere(64, chain_pass(absolute(16384, 16384)));
  largest_everywhere.push_back(last);
  // The first of these passes already grows the 512 x 240 frame to 32768 x 15360, so the check
  // must stop at pass 0 and not carry on multiplying.
  std::vector<ShaderPass> growing(64, chain_pass(scaled(kScaleSource, kScaleSource, 64.0f, 64.0f)));
  growing.push_back(last);
  struct Case {
    const char* name;
    std::vector<ShaderPass> passes;
    // The limits hold the largest texture, the largest renderbuffer and the memory budget in
    // bytes. Rows that leave out the third value use the default, which the messages give as 2048
    // MiB.
    PassTargetLimits limits;
    std::string error;  // "" when the chain fits
    PassSize picture = {640, 480};
  };
  // The budget is inclusive: 512 * 512 * 4 bytes is exactly 1 MiB and passes. Mipmaps make that
  // 1.33 MiB, reported as 2. The 64 largest passes need 64 * 16384 * 16384 * 4 bytes, 65536 MiB, a
  // sum that doesn't fit in 32 bits.
  const Case cases[] = {
      {"a usual chain fits", {chain_pass(scaled(kScaleSource, kScaleSource, 2.0f, 2.0f)), last}, driver, ""},
      {"past the largest texture",
       {chain_pass(absolute(100, 100)), chain_pass(absolute(5000, 10)), last},
       {4096, 8192},
       "pass 1 (a.glsl) would render 5000 x 10 pixels at a 640 x 480 picture; the largest this driver renders "
       "into is 4096"},
      {"past the largest renderbuffer, the smaller limit",
       {chain_pass(absolute(10, 5000)), last},
       {8192, 4096},
       "pass 0 (a.glsl) would render 10 x 5000 pixels at a 640 x 480 picture; the largest this driver renders "
       "into is 4096"},
      {"the final pass draws into the window and needs no target", {last}, {256, 256}, "", {20000, 10000}},
      {"a viewport pass at a large picture",
       {chain_pass(scaled(kScaleViewport, kScaleViewport, 8.0f, 1.0f)), last},
       driver,
       "pass 0 (a.glsl) would render 30720 x 2160 pixels at a 3840 x 2160 picture; the largest this driver renders "
       "into is 16384",
       {3840, 2160}},
      {"exactly the budget", {chain_pass(absolute(512, 512)), last}, {16384, 16384, 1u << 20}, ""},
      {"a float target takes 16 bytes a pixel",
       {chain_pass(float_target), last},
       {16384, 16384, 1u << 20},
       "the passes would take 4 MiB of textures at a 640 x 480 picture; a shader chain may take at most 1 MiB"},
      {"mipmaps for the next pass add a third, rounded up to whole MiB",
       {chain_pass(absolute(512, 512)), chain_pass(mipmap_reader, true)},
       {16384, 16384, 1u << 20},
       "the passes would take 2 MiB of textures at a 640 x 480 picture; a shader chain may take at most 1 MiB"},
      {"64 passes of 16384 x 16384", largest_everywhere, driver,
       "the passes would take 65536 MiB of textures at a 640 x 480 picture; a shader chain may take at most "
       "2048 MiB"},
      {"growth without bound stops at the first pass too large", growing, driver,
       "pass 0 (a.glsl) would render 32768 x 15360 pixels at a 640 x 480 picture; the largest this driver renders "
       "into is 16384"},
      {"a driver reporting limits beyond any memory still sums them", largest_everywhere, {INT32_MAX, INT32_MAX},
       "the passes would take 65536 MiB of textures at a 640 x 480 picture; a shader chain may take at most "
       "2048 MiB"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::string error;
    // The return value and the text must agree: true leaves the error empty, false fills it. The
    // string is new for each row, so no earlier message can stand in for a missing one.
    EXPECT_EQ(check_pass_targets(row.passes, frame, row.picture, row.limits, error), row.error.empty());
    EXPECT_EQ(error, row.error);
  }
}

TEST(AliasDefines, EveryAliasInPassOrder) {
  // The middle pass has no alias and must add no line; a define made from an empty name would be a
  // bare _ALIAS.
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
  // One source holds both stages, and the chain picks one by defining VERTEX or FRAGMENT. The
  // comment ahead of #version makes each such shader pass through the version split too.
  // fragment_part must end with a line break, or #endif would join its last line.
  return std::string("// written by the test\n#version 120\n") + kVertexPart + "#elif defined(FRAGMENT)\n" +
         fragment_part + "#endif\n";
}

// These strings are built before main runs. shader() reads kVertexPart, which is constexpr and so
// already has its value by then.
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

// The window is square and small. Its height is also needed to turn rows counted from the top into
// OpenGL's rows counted from the bottom.
constexpr int32_t kWindowSize = 64;

class ShaderChainGl : public ::testing::Test {
 protected:
  // Each step that can't work on a machine without a display skips the test instead of failing it.
  // TearDown still runs after a skip, so it has to cope with whatever was reached here.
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
    // SDL_GL_CreateContext also makes the new context current, which the function loading below
    // relies on.
    context = SDL_GL_CreateContext(window);
    if (context == nullptr) GTEST_SKIP() << "no OpenGL 3 context: " << SDL_GetError();
    std::string error;
    if (!load_gl_functions(error)) GTEST_SKIP() << error;

    // The folder name holds the test's own name, so tests running side by side with the same seed
    // don't overwrite each other's shader files. It is set after the last skip, so an empty path
    // means there is nothing to delete.
    folder = std::filesystem::temp_directory_path() /
             ("zb_shader_chain_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was cut short may have left a folder of the same name; its files must not take
    // part in this test.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    // The chain owns textures, framebuffers and programs, and deleting these needs a live context,
    // so it is released before the context and the window go.
    if (context != nullptr) release_shader_chain(holder);
    if (!folder.empty()) std::filesystem::remove_all(folder);
    if (context != nullptr) SDL_GL_DestroyContext(context);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_GL_ResetAttributes();
  }

  std::string write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = folder / name;
    // Binary mode writes line ends and PNG bytes unchanged. The stream is a temporary that closes
    // at the end of this statement, so the file is complete before its path is handed on.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  std::string write_png(const std::string& name) {
    const std::string path = (folder / name).string();
    const uint8_t white[4] = {255, 255, 255, 255};
    // One opaque white texel: multiplying by it leaves a colour unchanged, so any darkening must
    // come from sampling outside it.
    stbi_write_png(path.c_str(), 1, 1, 4, white, 4);
    return path;
  }
  // RGBA at a window pixel, y counted from the top as the picture rectangle is.
  std::array<int, 4> pixel(int32_t x, int32_t y_from_top) {
    std::array<uint8_t, 4> rgba{};
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The row is turned over because OpenGL counts from the bottom: y 6 in a 64-row window is read
    // at 57.
    gl.glReadPixels(x, kWindowSize - 1 - y_from_top, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // The bytes are widened to int so that a failed comparison prints numbers instead of
    // characters.
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
  }

  // The largest size a pass target may have here: the smaller of the two driver limits.
  static int32_t largest_target() {
    GLint texture = 0;
    GLint renderbuffer = 0;
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    gl.glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    // A pass target must satisfy both limits, so the smaller one decides, as it does in the
    // chain's own check.
    return std::min(texture, renderbuffer);
  }

  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::filesystem::path folder;
  ShaderChainHolder holder;
};

TEST_F(ShaderChainGl, TwoPassesDrawTheFrameUprightIntoTheRectangle) {
  write("copy.glsl", kCopy);
  write("mark.glsl", kMark);
  // The preset covers three things at once: pass 0 doubles the 2 x 2 frame, pass 1 sees the frame
  // count modulo 2, and GAIN is raised from the shader's default of 0.5 to 1.0.
  const std::string preset = write("two.glslp",
                                   "shaders = 2\nshader0 = copy.glsl\nscale_type0 = source\nscale0 = 2\n"
                                   "shader1 = mark.glsl\nframe_count_mod1 = 2\nGAIN = 1.0\n");
  std::string error;
  ASSERT_TRUE(load_shader_preset(holder, preset, error)) << error;
  ASSERT_EQ(holder->passes.size(), 2u) << "a last pass without scale keys is final; no stock pass";
  EXPECT_TRUE(holder->passes[1].is_final);
  // Framebuffer 0 is the window itself, so the final pass owns no target.
  EXPECT_EQ(holder->passes[1].framebuffer, 0u);
  ASSERT_EQ(holder->parameters.size(), 1u);
  EXPECT_EQ(holder->parameters[0].value, 1.0f);

  // Top row red, green; bottom row yellow, black (0xAARRGGBB).
  const uint32_t frame[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFFFFFF00u, 0xFF000000u};
  // A 32 x 16 picture at (8, 4): GL's viewport starts 64 - 4 - 16 = 44 rows from the bottom.
  const ShaderDrawTarget target{8, 4, 32, 16, kWindowSize, kWindowSize};
  // The count is raised before drawing, so the three draws see 1, 2 and 3, which modulo 2 gives 1,
  // 0, 1. The shader divides by 255, so blue reads back as the count itself.
  const int expected_count[] = {1, 0, 1};
  for (int frame_index = 0; frame_index < 3; ++frame_index) {
    SCOPED_TRACE(frame_index);
    ASSERT_TRUE(draw_through_shader_chain(holder, frame, 2, 2, target, error)) << error;
    ASSERT_EQ(gl.glGetError(), GL_NO_ERROR);
    const int blue = expected_count[frame_index];
    // The picture covers columns 8 to 39 and rows 4 to 19, with a frame pixel filling 16 x 8
    // window pixels. The sample points keep away from the borders between colours, where linear
    // filtering could mix them.
    EXPECT_EQ(pixel(12, 6), (std::array<int, 4>{255, 0, blue, 255})) << "top left";
    EXPECT_EQ(pixel(32, 6), (std::array<int, 4>{0, 255, blue, 255})) << "top right";
    EXPECT_EQ(pixel(12, 16), (std::array<int, 4>{255, 255, blue, 255})) << "bottom left";
    EXPECT_EQ(pixel(32, 16), (std::array<int, 4>{0, 0, blue, 255})) << "bottom right";
    EXPECT_EQ(pixel(8, 4), (std::array<int, 4>{255, 0, blue, 255})) << "the rectangle's first pixel";
    // The points lie one pixel outside each edge: column 7, row 3, column 40 = 8 + 32 and row 20 =
    // 4 + 16, plus one far corner. They must be opaque black, so a draw that spills over its
    // rectangle fails.
    for (const auto& [x, y] : {std::pair{7, 4}, {8, 3}, {40, 10}, {12, 20}, {60, 60}}) {
      EXPECT_EQ(pixel(x, y), (std::array<int, 4>{0, 0, 0, 255})) << "bar at " << x << "," << y;
    }
  }
  // frame_count keeps the full count; the modulo applies to what the pass is given.
  EXPECT_EQ(holder->frame_count, 3u);
  EXPECT_EQ((PassSize{holder->passes[0].width, holder->passes[0].height}), (PassSize{4, 4}));
  EXPECT_EQ((PassSize{holder->passes[1].width, holder->passes[1].height}), (PassSize{32, 16}));
}

// The defines go after the whole version line: a profile word left behind them would be a stray
// token. Each shader moves red, green and blue one place round, so a copy can't pass for it.
TEST_F(ShaderChainGl, VersionLinesWithAProfileWordCompileAndDraw) {
  // The core and ES versions use in and out here, because attribute and varying aren't available
  // in them. This half ends with the #elif line, so that the ES case can put its precision
  // statement at the start of the fragment stage.
  const std::string core_vertex =
      "#if defined(VERTEX)\n"
      "in vec4 VertexCoord;\nin vec4 TexCoord;\nuniform mat4 MVPMatrix;\nout vec2 uv;\n"
      "void main() { gl_Position = MVPMatrix * VertexCoord; uv = TexCoord.xy; }\n"
      "#elif defined(FRAGMENT)\n";
  const std::string core_fragment =
      "uniform sampler2D Texture;\nin vec2 uv;\nout vec4 color;\n"
      "void main() { vec4 c = texture(Texture, uv); color = vec4(c.b, c.r, c.g, 1.0); }\n#endif\n";
  struct Case {
    const char* name;
    std::string source;
  };
  const Case cases[] = {
      {"core profile", "#version 330 core\n" + core_vertex + core_fragment},
      {"compatibility profile", "#version 150 compatibility\n" + std::string(kVertexPart) +
                                    "#elif defined(FRAGMENT)\nuniform sampler2D Texture;\nvarying vec2 uv;\n"
                                    "void main() { vec4 c = texture2D(Texture, uv);\n"
                                    "  gl_FragColor = vec4(c.b, c.r, c.g, 1.0); }\n#endif\n"},
      {"OpenGL ES 3.0", "#version 300 es\n" + core_vertex + "precision mediump float;\n" + core_fragment},
  };
  // Red 255, green 128, blue 0 are three different values, so after the shader's rotation the
  // result must be 0, 255, 128; a plain copy would leave red at 255.
  const uint32_t frame[1] = {0xFFFF8000u};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::string error;
    // The path given is a shader file, not a preset: the loader takes a single shader as a chain
    // of its own. Each case writes the same file again and replaces the chain in the holder.
    ASSERT_TRUE(load_shader_preset(holder, write("profile.glsl", row.source), error)) << error;
    ASSERT_TRUE(
        draw_through_shader_chain(holder, frame, 1, 1, ShaderDrawTarget{0, 0, 8, 8, kWindowSize, kWindowSize}, error))
        << error;
    EXPECT_EQ(gl.glGetError(), GL_NO_ERROR);
    const std::array<int, 4> got = pixel(4, 4);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1], 255);
    // 128 is the one value in between, and a stage working in medium precision may round it by
    // one.
    EXPECT_NEAR(got[2], 128, 1);
  }
}

// A window moved onto a larger display than the chain was checked for: the targets keep the
// checked picture's size, and the last pass still fills the whole picture.
TEST_F(ShaderChainGl, APictureLargerThanTheCheckedOneSizesTheTargetsAsThatOne) {
  write("copy.glsl", kCopy);
  const std::string preset = write("viewport.glslp",
                                   "shaders = 2\nshader0 = copy.glsl\nscale_type0 = viewport\nscale0 = 1\n"
                                   "shader1 = copy.glsl\n");
  std::string error;
  // The last argument is the picture size the chain is checked for. It also limits later draws, so
  // pass 0 can't outgrow what was counted against the budget.
  ASSERT_TRUE(load_shader_preset(holder, preset, error, PassSize{16, 12})) << error;
  const uint32_t frame[1] = {0xFF2040C0u};
  ASSERT_TRUE(draw_through_shader_chain(holder, frame, 1, 1, ShaderDrawTarget{0, 0, 40, 30, kWindowSize, kWindowSize},
                                        error))
      << error;
  // Viewport scaling at 1 would follow the picture to 40 x 30, but the target is held to 16 x 12.
  // The final pass has no target of its own and takes the full size.
  EXPECT_EQ((PassSize{holder->passes[0].width, holder->passes[0].height}), (PassSize{16, 12}));
  EXPECT_EQ((PassSize{holder->passes[1].width, holder->passes[1].height}), (PassSize{40, 30}));
  EXPECT_EQ(pixel(39, 29), (std::array<int, 4>{0x20, 0x40, 0xC0, 255})) << "the picture's last pixel";
  EXPECT_EQ(pixel(40, 30), (std::array<int, 4>{0, 0, 0, 255})) << "just outside it";

  ASSERT_TRUE(draw_through_shader_chain(holder, frame, 1, 1, ShaderDrawTarget{0, 0, 8, 6, kWindowSize, kWindowSize},
                                        error))
      << error;
  // The checked size is an upper bound, not a fixed size: an 8 x 6 picture makes the target shrink
  // to match.
  EXPECT_EQ((PassSize{holder->passes[0].width, holder->passes[0].height}), (PassSize{8, 6})) << "smaller still follows";
}

// A target the driver can't make fails the draw with its text rather than drawing black. The
// load refuses such a size, so it is set afterwards, standing in for a driver out of memory.
TEST_F(ShaderChainGl, ATargetThatGetsNoStorageFailsTheDraw) {
  write("copy.glsl", kCopy);
  const std::string preset = write("two.glslp",
                                   "shaders = 2\nshader0 = copy.glsl\nscale_type0 = absolute\nscale0 = 4\n"
                                   "shader1 = copy.glsl\n");
  std::string error;
  ASSERT_TRUE(load_shader_preset(holder, preset, error)) << error;
  const uint32_t frame[1] = {0xFFFFFFFFu};
  const ShaderDrawTarget target{0, 0, 8, 8, kWindowSize, kWindowSize};
  // This draw must succeed first. It shows the chain itself works, so the later failure can come
  // only from the changed size, and it also means a target already exists when the new one is
  // refused.
  ASSERT_TRUE(draw_through_shader_chain(holder, frame, 1, 1, target, error)) << error;

  const int32_t too_wide = largest_target() + 1;
  // The new size takes effect at the next draw, because the targets are sized while drawing and
  // not just once at load.
  holder->passes[0].settings.absolute_x = too_wide;
  EXPECT_FALSE(draw_through_shader_chain(holder, frame, 1, 1, target, error));
  // 0x0501 is GL_INVALID_VALUE, OpenGL's answer to a texture size above its limit. The height
  // stays at 4, the preset's value for both axes.
  EXPECT_EQ(error, "pass 0 (" + (folder / "copy.glsl").string() + "): OpenGL error 0x0501 while making its " +
                       std::to_string(too_wide) + " x 4 texture");
  EXPECT_EQ(gl.glGetError(), GL_NO_ERROR) << "the error was taken, not left for the next caller";
}

TEST_F(ShaderChainGl, EarlierPassesBindByNumberAndAlias) {
  write("copy.glsl", kCopy);
  // This shader reaches earlier images in three ways: OrigTexture is the frame fed to the chain,
  // FirstTexture is pass 0 by its alias, and Pass1TextureSize asks for a size without declaring
  // the matching sampler.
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
  // Source -1 stands for the original frame, and passes count from 0. In shader names they count
  // from 1, so Pass1 is source 0, the same pass as the alias.
  EXPECT_EQ(bound[0].source_pass, -1);
  EXPECT_EQ(bound[1].source_pass, 0);
  // A negative location means the shader has no such uniform. The binding is still kept, because
  // its size uniform has to be filled.
  EXPECT_LT(bound[1].texture_location, 0);
  EXPECT_GE(bound[1].texture_size_location, 0);
  EXPECT_EQ(bound[2].source_pass, 0);
  // The units are one for the pass's own input, one for Orig and one for the alias.
  EXPECT_EQ(pass_texture_units(holder->passes[1]), 3u) << "the size-only binding takes no unit";

  const uint32_t frame[4] = {};
  ASSERT_TRUE(
      draw_through_shader_chain(holder, frame, 2, 2, ShaderDrawTarget{0, 0, 16, 16, kWindowSize, kWindowSize}, error))
      << error;
  EXPECT_EQ(gl.glGetError(), GL_NO_ERROR);
  // Pass 1 is scaled by the viewport: twice the 16 x 16 picture is 32 x 32, and the stock pass
  // then brings it back to the window.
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
  // One more than the limit is the smallest width that must be refused, whatever the driver
  // allows.
  const uint32_t wide = static_cast<uint32_t>(limit) + 1;
  // The length is given explicitly because the literal contains zero bytes; built from a plain C
  // string, the header would stop at the first of them.
  std::string header("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // PNG stores its numbers with the highest byte first, so the shifts run from 24 down to 0.
  for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((wide >> shift) & 0xFF);
  header += std::string("\0\0\0\x01\x08\x06\0\0\0\0\0\0\0", 13);
  const std::string huge_png = write("huge.png", header);

  // Neither preset's pass files exist: the size check must refuse them before a pass is built.
  const int32_t largest = largest_target();
  // The side respects both the driver's limit and the chain's own, so each pass is acceptable
  // alone and it must be the total that is refused.
  const int32_t side = std::min(largest, kMaxPassSize);
  std::string every_pass_largest = "shaders = 64\n";
  for (int pass = 0; pass < 64; ++pass) {
    const std::string n = std::to_string(pass);
    every_pass_largest += "shader" + n + " = unbuilt.glsl\nfloat_framebuffer" + n + " = true\nscale_type" + n +
                          " = absolute\nscale" + n + " = " + std::to_string(side) + "\n";
  }
  // The product starts with a 64-bit value so that it can't overflow: 64 * 16384 * 16384 * 16
  // bytes is 2 to the 38th. The shift binds more loosely than the multiplication and so applies to
  // the whole product, giving 262144 MiB for that side.
  const uint64_t every_pass_mib = uint64_t{64} * side * side * 16 >> 20;
  // The second pass is 64 times a first one just wide enough to take it past the driver.
  const int32_t seed_width = largest / 64 + 1;
  const std::string past_the_driver = "shaders = 2\nshader0 = unbuilt.glsl\nscale_type0 = absolute\nscale_x0 = " +
                                      std::to_string(seed_width) + "\nscale_y0 = 1\nshader1 = unbuilt.glsl\n"
                                      "scale_type1 = source\nscale1 = 64\n";

  struct Case {
    const char* name;
    std::string preset;
    std::string error;
  };
  // No picture size is passed when these presets load, so the messages name the default of 3840 x
  // 2160. For a compile failure the expected text is just the beginning, because the driver's own
  // log follows and differs between drivers.
  const Case cases[] = {
      {"pass targets that add up past the chain's budget", every_pass_largest,
       "the passes would take " + std::to_string(every_pass_mib) +
           " MiB of textures at a 3840 x 2160 picture; a shader chain may take at most 2048 MiB"},
      {"a pass larger than the driver can render into", past_the_driver,
       "pass 1 (" + (folder / "unbuilt.glsl").string() + ") would render " + std::to_string(seed_width * 64) +
           " x 64 pixels at a 3840 x 2160 picture; the largest this driver renders into is " +
           std::to_string(largest)},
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
    // A working chain is loaded first, so the failed load has something to release; with an empty
    // holder the null check below would prove nothing.
    ASSERT_TRUE(load_shader_preset(holder, copy, error)) << error;
    EXPECT_FALSE(load_shader_preset(holder, write("broken.glslp", row.preset), error));
    // Comparing the first characters alone lets text follow the expected part, and a message
    // shorter than expected still fails.
    EXPECT_EQ(error.substr(0, row.error.size()), row.error) << error;
    EXPECT_EQ(holder, nullptr) << "the earlier chain is released and nothing of the new one is kept";
    EXPECT_EQ(gl.glGetError(), GL_NO_ERROR);
  }
}

// Each listing of a texture binds one more unit, so a long enough list outgrows any driver.
TEST_F(ShaderChainGl, MoreTextureUnitsThanTheDriverHasFailsTheBuild) {
  GLint units = 0;
  // The combined limit is the number of units shared by the shader stages of one program, and it
  // differs between drivers, so the test builds its lists from it.
  gl.glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  ASSERT_GT(units, 0);
  write_png("dot.png");
  write("lut.glsl", shader("uniform sampler2D Texture;\nuniform sampler2D Dot;\nvarying vec2 uv;\n"
                           "void main() { gl_FragColor = texture2D(Texture, uv) * texture2D(Dot, uv); }\n"));
  // The preset names the same texture again and again. Each listing counts as a lookup of its own,
  // so the number of units can be set exactly without writing more files or samplers.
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
  // units - 1 lookups plus the input use every unit. This is the largest case that must still
  // load, and the draw below proves that the last units work too.
  EXPECT_EQ(pass_texture_units(holder->passes[0]), static_cast<uint32_t>(units));
  const uint32_t frame[1] = {0xFFFFFFFFu};
  ASSERT_TRUE(
      draw_through_shader_chain(holder, frame, 1, 1, ShaderDrawTarget{0, 0, 8, 8, kWindowSize, kWindowSize}, error))
      << error;
  EXPECT_EQ(pixel(2, 2), (std::array<int, 4>{255, 255, 255, 255}));

  // One more listing makes units + 1 in all, the smallest case that must fail. The build then
  // gives up and leaves the holder empty, though a good chain was in it before.
  EXPECT_FALSE(load_shader_preset(holder, preset_with(units), error));
  EXPECT_EQ(error, "pass 0 (" + (folder / "lut.glsl").string() + ") needs " + std::to_string(units + 1) +
                       " texture units; this driver has " + std::to_string(units));
  EXPECT_EQ(holder, nullptr);
}

}  // namespace
