// The OpenGL presentation paths in real windows on the X display: a shader preset's passes
// reaching the window's pixels, the fallbacks to the plain path and to 2D, and the 3D start.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "machine/frame3d.h"
#include "machine/machine.h"
#include "platform/message_box.h"
#include "platform/x11_errors.h"
#include "shell/settings.h"
#include "support/recorded_boxes.h"
#include "support/test_system.h"
#include "video/frame_presentation.h"
#include "video/game_window.h"
#include "video/gl_functions.h"

namespace {

constexpr const char* kShaderBoxStart = "The shader couldn't be used, so the game runs without it.\n\n";
constexpr const char* k3dBoxStart = "3D mode couldn't start (it needs OpenGL 3.0), so the game runs in 2D.\n\n";

const std::string kVertexPart =
    "#if defined(VERTEX)\n"
    "attribute vec4 VertexCoord;\nattribute vec4 TexCoord;\nuniform mat4 MVPMatrix;\nvarying vec2 uv;\n"
    "void main() { gl_Position = MVPMatrix * VertexCoord; uv = TexCoord.xy; }\n";

std::string shader(const std::string& fragment_part) {
  return "#version 120\n" + kVertexPart + "#elif defined(FRAGMENT)\n" + fragment_part + "#endif\n";
}

// Red, green and blue moved one place round: only the second pass running shows it.
const std::string kCopy = shader(
    "uniform sampler2D Texture;\nvarying vec2 uv;\nvoid main() { gl_FragColor = texture2D(Texture, uv); }\n");
const std::string kRotate = shader(
    "uniform sampler2D Texture;\nvarying vec2 uv;\n"
    "void main() { vec4 c = texture2D(Texture, uv); gl_FragColor = vec4(c.b, c.r, c.g, 1.0); }\n");

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

class GlPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no X display (DISPLAY is not set)";
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (!SDL_Init(SDL_INIT_VIDEO)) GTEST_SKIP() << "SDL video: " << SDL_GetError();
    log_x11_errors_instead_of_ending();  // as the program does
    shown_boxes.clear();
    set_message_box_handler(record_box);
    folder = std::filesystem::temp_directory_path() / ("zorblax_gl_paths_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    settings.window_scale = 2;
    settings.aspect_8_7 = false;
    machine = machine_new();
    machine->frame_width = 256;
  }
  void TearDown() override {
    destroy_game_window(game);
    set_message_box_handler(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::string write(const std::string& name, const std::string& text) const {
    const std::filesystem::path path = folder / name;
    std::ofstream(path) << text;
    return path.string();
  }

  // "" when this display gives an OpenGL context at all, else why not: only then may a GL path
  // test skip. A context that exists but fails a path is the fault the test is there to catch.
  static std::string gl_unavailable() {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* probe = SDL_CreateWindow("probe", 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (probe == nullptr) return std::string("no OpenGL window: ") + SDL_GetError();
    SDL_GLContext context = SDL_GL_CreateContext(probe);
    std::string unavailable = context == nullptr ? std::string("no OpenGL context: ") + SDL_GetError() : "";
    if (context != nullptr) SDL_GL_DestroyContext(context);
    SDL_DestroyWindow(probe);
    SDL_GL_ResetAttributes();
    return unavailable;
  }

  static std::string box_texts() {
    std::string texts;
    for (const ShownBox& box : shown_boxes) texts += "\n[" + box.title + "] " + box.text;
    return texts;
  }

  // The 3D mode as the play pass starts it: the record, and its 288-column frame.
  void choose_3d() {
    frame3d = std::make_unique<Frame3D>();
    machine->frame3d = frame3d.get();
    machine->widescreen_margin = 16;
    machine->frame_width = 288;
    game.mode3d_active = true;
  }

  // The back buffer's pixel at (x, y), y counted from the window's top.
  Rgb read_pixel(int x, int y) const {
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(game.window, &width, &height);
    uint8_t rgba[4] = {0, 0, 0, 0};
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return Rgb{rgba[0], rgba[1], rgba[2]};
  }

  std::filesystem::path folder;
  Settings settings;
  MachinePtr machine;
  std::unique_ptr<Frame3D> frame3d;
  GameWindow game;
};

void expect_near(Rgb actual, Rgb expected) {
  EXPECT_NEAR(actual.r, expected.r, 1);
  EXPECT_NEAR(actual.g, expected.g, 1);
  EXPECT_NEAR(actual.b, expected.b, 1);
}

TEST_F(GlPathsTest, ATwoPassPresetColoursTheWindow) {
  write("copy.glsl", kCopy);
  write("rotate.glsl", kRotate);
  settings.shader = write("two.glslp",
                          "shaders = 2\nshader0 = copy.glsl\nscale_type0 = source\nscale0 = 1\n"
                          "shader1 = rotate.glsl\n");
  if (const std::string unavailable = gl_unavailable(); !unavailable.empty()) GTEST_SKIP() << unavailable;
  ASSERT_TRUE(create_game_window(game, settings, *machine, "")) << SDL_GetError();
  ASSERT_TRUE(shown_boxes.empty()) << "a box the test didn't ask for:" << box_texts();
  ASSERT_TRUE(game.shader_chain);
  EXPECT_NE(game.gl_context, nullptr);
  EXPECT_EQ(game.renderer, nullptr) << "only one path is set up";

  // Top half 0xFF0080, bottom half 0x20C040.
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 256; ++x) machine->frame_buffer[y * 256 + x] = y < 120 ? 0xFFFF0080u : 0xFF20C040u;
  }
  ASSERT_TRUE(draw_gl_frame(game, settings, *machine));
  // The 512 x 480 window holds the picture at scale 2; the top stays on top.
  expect_near(read_pixel(256, 100), Rgb{0x80, 0xFF, 0x00});
  expect_near(read_pixel(10, 10), Rgb{0x80, 0xFF, 0x00});
  expect_near(read_pixel(256, 380), Rgb{0x40, 0x20, 0xC0});
  expect_near(read_pixel(500, 470), Rgb{0x40, 0x20, 0xC0});
}

// The program's own stock.glsl, which marks its shaders folder, passes the picture through.
TEST_F(GlPathsTest, TheStockShaderDrawsThePictureUnchanged) {
  settings.shader = std::string(ZB_TEST_SOURCE_DIR) + "/../../shaders/stock.glsl";
  if (const std::string unavailable = gl_unavailable(); !unavailable.empty()) GTEST_SKIP() << unavailable;
  ASSERT_TRUE(create_game_window(game, settings, *machine, "")) << SDL_GetError();
  ASSERT_TRUE(shown_boxes.empty()) << "a box the test didn't ask for:" << box_texts();
  ASSERT_TRUE(game.shader_chain);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 256; ++x) machine->frame_buffer[y * 256 + x] = y < 120 ? 0xFFFF0080u : 0xFF20C040u;
  }
  ASSERT_TRUE(draw_gl_frame(game, settings, *machine));
  expect_near(read_pixel(256, 100), Rgb{0xFF, 0x00, 0x80});
  expect_near(read_pixel(256, 380), Rgb{0x20, 0xC0, 0x40});
}

// The profile word has to stay on the version line, ahead of the chain's defines; a core shader
// has none of the older names (attribute, gl_FragColor, texture2D) to fall back on.
TEST_F(GlPathsTest, ACoreProfileShaderDrawsThroughTheChain) {
  settings.shader = write("core.glsl",
                          "#version 330 core\n"
                          "#if defined(VERTEX)\n"
                          "in vec4 VertexCoord;\nin vec4 TexCoord;\nuniform mat4 MVPMatrix;\nout vec2 uv;\n"
                          "void main() { gl_Position = MVPMatrix * VertexCoord; uv = TexCoord.xy; }\n"
                          "#elif defined(FRAGMENT)\n"
                          "uniform sampler2D Texture;\nin vec2 uv;\nout vec4 color;\n"
                          "void main() { vec4 c = texture(Texture, uv); color = vec4(c.b, c.r, c.g, 1.0); }\n"
                          "#endif\n");
  if (const std::string unavailable = gl_unavailable(); !unavailable.empty()) GTEST_SKIP() << unavailable;
  ASSERT_TRUE(create_game_window(game, settings, *machine, "")) << SDL_GetError();
  ASSERT_TRUE(shown_boxes.empty()) << "a box the test didn't ask for:" << box_texts();
  ASSERT_TRUE(game.shader_chain);
  for (uint32_t& pixel : machine->frame_buffer) pixel = 0xFFFF0080u;
  ASSERT_TRUE(draw_gl_frame(game, settings, *machine));
  expect_near(read_pixel(256, 240), Rgb{0x80, 0xFF, 0x00});
  EXPECT_EQ(gl.glGetError(), GL_NO_ERROR);
}

// A chain whose targets get no storage at a frame gives way as a broken preset does at the
// start: one box, then the plain path in the same window. The load refuses a target too large
// for the driver, so the size is set after it, standing in for a driver out of memory.
TEST_F(GlPathsTest, AChainThatCantDrawGivesWayToThePlainPath) {
  write("copy.glsl", kCopy);
  settings.shader = write("two.glslp",
                          "shaders = 2\nshader0 = copy.glsl\nscale_type0 = absolute\nscale0 = 64\n"
                          "shader1 = copy.glsl\n");
  if (const std::string unavailable = gl_unavailable(); !unavailable.empty()) GTEST_SKIP() << unavailable;
  ASSERT_TRUE(create_game_window(game, settings, *machine, "")) << SDL_GetError();
  ASSERT_TRUE(shown_boxes.empty()) << "a box the test didn't ask for:" << box_texts();
  ASSERT_TRUE(draw_gl_frame(game, settings, *machine));
  EXPECT_EQ(game.shader_path, settings.shader);

  GLint largest = 0;
  gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  game.shader_chain->passes[0].settings.absolute_x = largest + 1;
  EXPECT_FALSE(draw_gl_frame(game, settings, *machine));
  ASSERT_EQ(shown_boxes.size(), 1u) << box_texts();
  EXPECT_EQ(shown_boxes[0].title, "Zorblax: shader");
  const std::string start = kShaderBoxStart + settings.shader + "\n\n";
  EXPECT_EQ(shown_boxes[0].text.rfind(start, 0), 0u) << shown_boxes[0].text;
  EXPECT_NE(shown_boxes[0].text.find("OpenGL error 0x0501 while making its " + std::to_string(largest + 1) +
                                     " x 64 texture"),
            std::string::npos)
      << shown_boxes[0].text;
  EXPECT_FALSE(game.shader_chain);
  EXPECT_EQ(game.gl_context, nullptr);
  EXPECT_TRUE(game.shader_path.empty());
  ASSERT_NE(game.renderer, nullptr);
  EXPECT_TRUE(draw_plain_frame(game, settings, *machine)) << "the next frame draws through the plain path";
}

TEST_F(GlPathsTest, ABrokenPresetFallsBackToThePlainPathWithOneBox) {
  settings.shader = write("broken.glslp", "shaders = 1\nshader0 = missing.glsl\n");
  ASSERT_TRUE(create_game_window(game, settings, *machine, "")) << SDL_GetError();
  ASSERT_EQ(shown_boxes.size(), 1u);
  EXPECT_EQ(shown_boxes[0].kind, MessageBoxKind::kWarning);
  EXPECT_EQ(shown_boxes[0].title, "Zorblax: shader");
  const std::string start = kShaderBoxStart + settings.shader + "\n\n";
  EXPECT_EQ(shown_boxes[0].text.rfind(start, 0), 0u) << shown_boxes[0].text;
  EXPECT_GT(shown_boxes[0].text.size(), start.size()) << "the reason follows the path";
  EXPECT_EQ(game.gl_context, nullptr);
  EXPECT_FALSE(game.shader_chain);
  EXPECT_NE(game.renderer, nullptr);
  EXPECT_FALSE(draw_gl_frame(game, settings, *machine));
  EXPECT_TRUE(draw_plain_frame(game, settings, *machine));
}

TEST_F(GlPathsTest, TheThreeDPathStartsAndDrawsTheRecord) {
  if (const std::string unavailable = gl_unavailable(); !unavailable.empty()) GTEST_SKIP() << unavailable;
  choose_3d();
  ASSERT_TRUE(create_game_window(game, settings, *machine, "")) << SDL_GetError();
  ASSERT_TRUE(shown_boxes.empty()) << "a box the test didn't ask for:" << box_texts();
  EXPECT_TRUE(game.mode3d_active);
  EXPECT_NE(game.gl_context, nullptr);
  EXPECT_TRUE(game.mouse_grabbed);
  EXPECT_EQ(game.renderer, nullptr);
  EXPECT_EQ(machine->frame3d, frame3d.get());
  EXPECT_EQ(machine->widescreen_margin, 16) << "the 3D frame keeps its side columns";
  EXPECT_TRUE(draw_gl_frame(game, settings, *machine));
  EXPECT_EQ(gl.glGetError(), GL_NO_ERROR);
}

// Mesa reads the override once per process, so the window is made in a fresh one.
TEST_F(GlPathsTest, WithoutOpenGl30ThreeDFallsBackToTwoDWithOneBox) {
  if (running_under_wine()) GTEST_SKIP() << "under Wine, Mesa's version override can't hold the OpenGL version below 3.0";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  set_env("MESA_GL_VERSION_OVERRIDE", "2.1");
  settings.widescreen = true;
  settings.aspect_8_7 = true;
  EXPECT_EXIT(
      {
        choose_3d();
        machine->widescreen_margin = 86;
        machine->frame_width = 428;
        std::string fault;
        if (!create_game_window(game, settings, *machine, "")) fault = "no window";
        else if (game.mode3d_active || machine->frame3d != nullptr) fault = "still in 3D";
        else if (machine->widescreen_margin != 59) fault = "margin " + std::to_string(machine->widescreen_margin);
        else if (shown_boxes.size() != 1 || shown_boxes[0].title != std::string("Zorblax: 3D mode")) fault = "boxes";
        else if (shown_boxes[0].text.rfind(k3dBoxStart, 0) != 0) fault = "box text";
        else if (shown_boxes[0].text.find("OpenGL 3.0 or newer") == std::string::npos) fault = shown_boxes[0].text;
        else if (game.renderer == nullptr || game.gl_context != nullptr) fault = "not the plain path";
        std::fprintf(stderr, "%s\n", fault.empty() ? "fell back to 2D" : fault.c_str());
        std::fflush(stderr);
        std::_Exit(fault.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "fell back to 2D");
  unset_env("MESA_GL_VERSION_OVERRIDE");
}

}  // namespace
