// Real windows on the X display (scripts/test starts a private Xvfb), drawn by SDL's software
// renderer so that the pixels read back are exactly what was drawn.

#include "video/game_window.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "support/recorded_boxes.h"
#include "support/test_system.h"
#include "support/window_settle.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/rom_file.h"
#include "platform/message_box.h"
#include "platform/x11_errors.h"
#include "shell/settings.h"
#include "video/frame_presentation.h"

namespace {

// --- The choices, without a window ---

TEST(WindowTitle, IsTheRomTitleWithTheRemixSeed) {
  // An empty seed adds no suffix at all, not even the separator.
  EXPECT_EQ(game_window_title(0, ""), rom_info(0).title);
  EXPECT_EQ(game_window_title(1, "00AF-1234"), std::string(rom_info(1).title) + " - Remix 00AF-1234");
}

TEST(DisplayChoice, MatchesNamesExactly) {
  // The result is an index into this list with the null entry counted, so "DP-1" is 1. A null must
  // be skipped without being read, and it doesn't equal the empty name: that finds index 3 here
  // and nothing in the next list without an empty entry.
  const std::vector<const char*> names = {nullptr, "DP-1", "DP-10", ""};
  EXPECT_EQ(find_display_by_name(names, "DP-1"), 1);
  EXPECT_EQ(find_display_by_name(names, "DP-10"), 2) << "no prefix match";
  EXPECT_EQ(find_display_by_name(names, ""), 3) << "a display without a name never matches";
  EXPECT_EQ(find_display_by_name({nullptr, "DP-1"}, ""), -1);
  EXPECT_EQ(find_display_by_name(names, "dp-1"), -1);
  // The name holds six characters with a NUL after "DP-1". A comparison that stops at the NUL
  // would wrongly find index 1.
  EXPECT_EQ(find_display_by_name(names, std::string("DP-1\0x", 6)), -1) << "the lengths must be equal";
}

TEST(ExclusiveMode, CompletesTheSettingsFromTheDesktop) {
  const DisplayModeRequest desktop{2560, 1440, 144.0f};
  struct Case {
    const char* name;
    int32_t width;
    int32_t height;
    float hz;
    const DisplayModeRequest* desktop;
    DisplayModeRequest request;
  };
  // Width and height each fall back to the desktop's when 0, but the rate follows the width alone.
  // With only a height of 1080 the 75 Hz setting is ignored and the request is 2560 x 1080 at 144.
  // Without a desktop mode the unset values stay 0, and so does the rate unless a width is set.
  const Case cases[] = {
      {"nothing set: the desktop's mode", 0, 0, 75.0f, &desktop, {2560, 1440, 144.0f}},
      {"a height alone keeps it, with the desktop's width and rate", 0, 1080, 75.0f, &desktop, {2560, 1080, 144.0f}},
      {"a width takes the settings' rate", 1920, 0, 75.0f, &desktop, {1920, 1440, 75.0f}},
      {"everything set", 1920, 1080, 60.0f, &desktop, {1920, 1080, 60.0f}},
      {"no desktop mode, nothing set", 0, 0, 75.0f, nullptr, {0, 0, 0.0f}},
      {"no desktop mode, a width", 1920, 0, 75.0f, nullptr, {1920, 0, 75.0f}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    Settings settings;
    settings.exclusive_width = row.width;
    settings.exclusive_height = row.height;
    settings.exclusive_hz = row.hz;
    const DisplayModeRequest request = exclusive_mode_request(settings, row.desktop);
    EXPECT_EQ(request.width, row.request.width);
    EXPECT_EQ(request.height, row.request.height);
    // Exact float comparison works here because the rates are passed through, not calculated.
    EXPECT_EQ(request.refresh_rate, row.request.refresh_rate);
  }
}

// --- Real windows ---


// Empty when SDL's video is up; else why not. Once per test process.
const std::string& video_unavailable() {
  // A static's initialiser runs once, so SDL is started by the first test that asks and every
  // later test gets the same answer. SDL stays initialised between tests.
  static const std::string reason = [] {
    // The hint has to be in place before a renderer is created, and it holds for the whole
    // process.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display. Either an X or a Wayland display is
    // enough to go on.
    if ((display == nullptr || display[0] == '\0') && (wayland == nullptr || wayland[0] == '\0')) {
      return std::string("no display to open windows on (DISPLAY is not set)");
    }
    if (!SDL_Init(SDL_INIT_VIDEO)) return std::string("SDL video: ") + SDL_GetError();
    log_x11_errors_instead_of_ending();  // as the program does
    return std::string();
  }();
  return reason;
}

// Frame pixel (x, y) as red = x's low byte, green = y, blue = 0x80 | x's high bits: never black,
// and each pixel tells where in the frame it came from.
uint32_t pattern(int x, int y) {
  // Example: x 300 is 0x12C, so at y 10 red is 0x2C, green 0x0A and blue 0x80 | 1 = 0x81. A row
  // number fits one byte because a frame has 240 lines, and a column number needs the extra bit
  // once the frame is wider than 256.
  return 0xFF000000u | static_cast<uint32_t>(x & 0xFF) << 16 | static_cast<uint32_t>(y) << 8 |
         0x80u | static_cast<uint32_t>(x >> 8);
}
// Undoes pattern(): the 0x80 marker is masked off blue and the remaining bits go back above red,
// so 0x2C and 0x81 give 0x2C + 0x100 = 300. It works only on unblended pixels, since a mixed
// colour decodes to an unrelated column.
int pattern_x(uint32_t pixel) { return static_cast<int>((pixel >> 16 & 0xFF) | (pixel & 0x7F) << 8); }
int pattern_y(uint32_t pixel) { return static_cast<int>(pixel >> 8 & 0xFF); }
// No alpha here, because read_back() strips it from each pixel before anything is compared.
constexpr uint32_t kBlack = 0x000000;

struct Screen {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB

  // Rows are stored one after the other without padding. There is no bounds check, so x and y must
  // lie inside the screen.
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The shared set-up for tests with a real window. A test changes the settings, calls open(), may
// call resize(), then uses draw() and compares the returned pixels with a rectangle worked out by
// hand. The window, machine and settings are members, so a test can also inspect the textures that
// the drawing code leaves in them.
class GameWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves the machine unset, but TearDown still runs, so destroy_game_window() also
    // gets a window that was never created.
    if (!video_unavailable().empty()) GTEST_SKIP() << video_unavailable();
    shown_boxes.clear();
    // Message boxes go to a recorder, so a warning can be counted and doesn't hold up the test
    // run.
    set_message_box_handler(record_box);
    // The pixel tests count on this base: scale 2 with square pixels opens a 512 x 480 window.
    settings.window_scale = 2;
    settings.aspect_8_7 = false;
    machine = machine_new();
  }
  void TearDown() override {
    destroy_game_window(game);
    set_message_box_handler(nullptr);
  }

  // Frame width from the settings, as the play pass sets it, and the pattern drawn over it.
  void open() {
    // Widescreen 8:7 needs fewer columns than widescreen square, as each is drawn wider: 374 * 8 /
    // 7 is about 427, close to the 428 square ones. The margin is the extra width on each side: 0,
    // 59 or 86 columns.
    machine->frame_width = !settings.widescreen ? 256 : settings.aspect_8_7 ? 374 : 428;
    machine->widescreen_margin = (machine->frame_width - 256) / 2;
    // The frame width must be set first, as it decides how many columns are filled.
    fill_pattern();
    ASSERT_TRUE(create_game_window(game, settings, *machine, "")) << SDL_GetError();
    SDL_SyncWindow(game.window);
    // A first frame at the opening size, as the game shows one before any resize.
    present_frame(game, settings, *machine);
  }
  void fill_pattern() {
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < machine->frame_width; ++x) machine->pixel(x, y) = pattern(x, y);
    }
  }
  void resize(int width, int height) {
    SDL_SetWindowSize(game.window, width, height);
    // The renderer takes the new size when the resize event arrives, as in the frame callback.
    wait_for_window(game.window, [&](SDL_Window*) {
      SDL_Rect view{};
      SDL_GetRenderViewport(game.renderer, &view);
      return view.w == width && view.h == height;
    });
    int output_width = 0;
    int output_height = 0;
    SDL_GetCurrentRenderOutputSize(game.renderer, &output_width, &output_height);
    ASSERT_EQ(output_width, width) << "the window didn't take the size";
    ASSERT_EQ(output_height, height);
  }
  // The back buffer as the frame leaves it, before the present.
  Screen draw() {
    // Draws without presenting, because a back buffer's content is not guaranteed once it has been
    // presented.
    EXPECT_TRUE(draw_plain_frame(game, settings, *machine));
    return read_back();
  }
  Screen read_back() {
    Screen screen;
    SDL_Surface* read = SDL_RenderReadPixels(game.renderer, nullptr);
    if (read == nullptr) {
      ADD_FAILURE() << SDL_GetError();
      return screen;
    }
    // The renderer chooses the format it hands back. Converting gives one known layout, so a pixel
    // can be read as a single 0xAARRGGBB number. The result is a separate surface, so the first
    // can be freed at once.
    SDL_Surface* argb = SDL_ConvertSurface(read, SDL_PIXELFORMAT_ARGB8888);
    SDL_DestroySurface(read);
    screen.width = argb->w;
    screen.height = argb->h;
    for (int y = 0; y < argb->h; ++y) {
      // Rows are found through the pitch, in bytes, because a surface may pad its rows beyond
      // width * 4.
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
      for (int x = 0; x < argb->w; ++x) screen.pixels.push_back(row[x] & 0xFFFFFF);
    }
    SDL_DestroySurface(argb);
    return screen;
  }

  // Everything outside the picture is black.
  static void expect_black_bars(const Screen& screen, const PictureRect& picture) {
    int coloured = 0;
    for (int y = 0; y < screen.height; ++y) {
      for (int x = 0; x < screen.width; ++x) {
        // The right and bottom edges are exclusive: a picture at x 94 and 512 wide ends with
        // column 605.
        const bool inside = x >= picture.x && x < picture.x + picture.width && y >= picture.y &&
                            y < picture.y + picture.height;
        // Mismatches are counted and reported once, so a picture that is off by one doesn't print
        // a failure for each of its pixels.
        if (!inside && screen.at(x, y) != kBlack) ++coloured;
      }
    }
    EXPECT_EQ(coloured, 0) << "pixels outside the picture that are not black";
  }
  // Every frame pixel is an exact scale x scale block at the picture's place.
  static void expect_blocks(const Screen& screen, const PictureRect& picture, int scale) {
    int wrong = 0;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        // Integer division maps a block back to its frame pixel: at scale 2 the picture's columns
        // 0 and 1 both expect frame column 0. The alpha of the pattern is masked off to match the
        // stored pixels.
        if (screen.at(picture.x + x, picture.y + y) != (pattern(x / scale, y / scale) & 0xFFFFFF)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "pixels of the picture that are not their frame pixel's block";
  }
  // Sharp but uneven columns: left to right every frame column once, each min_run or max_run
  // wide; every frame row exactly row_scale lines high.
  static void expect_columns(const Screen& screen, const PictureRect& picture, int frame_width, int row_scale,
                             int min_run, int max_run) {
    // A sample of lines is enough, as the columns are the same on each. The step of 37 is a
    // multiple of neither 2 nor 3, so the samples fall on different lines within the blocks at
    // both row scales used.
    for (int y = 0; y < picture.height; y += 37) {
      SCOPED_TRACE(testing::Message() << "line " << y);
      int column = 0;
      int run = 0;
      for (int x = 0; x < picture.width; ++x) {
        const uint32_t pixel = screen.at(picture.x + x, picture.y + y);
        ASSERT_EQ(pattern_y(pixel), y / row_scale) << "x " << x;
        const int frame_x = pattern_x(pixel);
        // A change of column ends a run. The new column has to be the next one, which catches
        // skipped, repeated and blended columns, and the run just finished has to have an allowed
        // width. The assertions leave the function at the first error instead of repeating it
        // along the line.
        if (frame_x != column) {
          ASSERT_EQ(frame_x, column + 1) << "x " << x;
          ASSERT_GE(run, min_run) << "column " << column;
          ASSERT_LE(run, max_run) << "column " << column;
          column = frame_x;
          run = 0;
        }
        ++run;
      }
      // The last column reached must be the frame's last, otherwise the right edge was cut off.
      EXPECT_EQ(column, frame_width - 1);
    }
  }

  Settings settings;
  MachinePtr machine;
  GameWindow game;
};

TEST_F(GameWindowTest, OpensAtTheScaleWithItsTitleAndMinimum) {
  settings.window_scale = 3;
  settings.aspect_8_7 = true;
  // Set beforehand so that the check below proves creation clears it; a fresh GameWindow might be
  // false anyway.
  game.fast_forward = true;
  // The version has to be set before the window is created, because the title is taken from it.
  machine->version = 1;
  machine->frame_width = 256;
  ASSERT_TRUE(create_game_window(game, settings, *machine, "1234-ABCD")) << SDL_GetError();
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(game.window, &width, &height);
  EXPECT_EQ(width, 878);
  EXPECT_EQ(height, 720);
  SDL_GetWindowMinimumSize(game.window, &width, &height);
  EXPECT_EQ(width, 293);
  EXPECT_EQ(height, 240);
  const std::string title = std::string(rom_info(1).title) + " - Remix 1234-ABCD";
  EXPECT_EQ(game.title, title);
  EXPECT_EQ(SDL_GetWindowTitle(game.window), title);
  EXPECT_FALSE(game.fast_forward) << "a new window starts without fast forward";
  EXPECT_EQ(SDL_GetWindowFlags(game.window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_FULLSCREEN), 0u);
  EXPECT_EQ(game.frame_texture_width, 256);
  EXPECT_TRUE(shown_boxes.empty());
}

// The launcher's three display modes: Windowed opens a window at the scale; Fullscreen and
// Exclusive open it fullscreen over the whole display (on X the window manager does that),
// Exclusive with a display mode of its own, here the desktop's.
TEST_F(GameWindowTest, TheDisplayModesOpenAWindowOrCoverTheDisplay) {
  // The expected fullscreen size is read from the display, so the test doesn't depend on the
  // resolution it runs at.
  const SDL_DisplayMode* desktop = SDL_GetDesktopDisplayMode(SDL_GetPrimaryDisplay());
  ASSERT_NE(desktop, nullptr) << SDL_GetError();
  for (const int mode : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    settings.mode = mode;
    machine->frame_width = 256;
    ASSERT_TRUE(create_game_window(game, settings, *machine, "")) << SDL_GetError();
    const int expected_width = mode == 0 ? 512 : desktop->w;
    const int expected_height = mode == 0 ? 480 : desktop->h;
    int width = 0;
    int height = 0;
    // The sizes are written by the predicate itself, so after a timeout they still hold the last
    // values seen and the checks below report those. Both the flag and the size are awaited, since
    // they can change at different moments.
    wait_for_window(game.window, [&](SDL_Window* window) {
      SDL_GetWindowSize(window, &width, &height);
      return is_fullscreen(window) == (mode != 0) && width == expected_width && height == expected_height;
    });
    EXPECT_EQ(is_fullscreen(game.window), mode != 0);
    EXPECT_EQ(width, expected_width);
    EXPECT_EQ(height, expected_height);
    // Under Wine the exclusive window covers the display, but SDL reports its mode as none.
    if (!running_under_wine()) {
      // SDL returns a mode only for exclusive fullscreen. For a borderless window over the desktop
      // it returns null, which is what tells mode 1 from mode 2.
      EXPECT_EQ(SDL_GetWindowFullscreenMode(game.window) != nullptr, mode == 2);
    }
    EXPECT_EQ(SDL_CursorVisible(), mode == 0) << "fullscreen hides the pointer";
    // Each pass needs a window of its own. The pointer's visibility belongs to SDL and not to the
    // window, so it has to be restored separately or the next pass would start with it hidden.
    destroy_game_window(game);
    SDL_ShowCursor();
  }
}

TEST_F(GameWindowTest, AnUnknownDisplayNameOpensOnThePrimaryDisplay) {
  // A name that no display has must not make opening fail.
  settings.display = "no such display";
  open();
  EXPECT_EQ(SDL_GetDisplayForWindow(game.window), SDL_GetPrimaryDisplay());
}

TEST_F(GameWindowTest, IntegerScalingDrawsExactBlocksBetweenBlackBars) {
  open();
  resize(700, 600);
  const Screen screen = draw();
  const PictureRect picture{94, 60, 512, 480};
  expect_black_bars(screen, picture);
  expect_blocks(screen, picture, 2);
}

TEST_F(GameWindowTest, AtTheMinimumSizeThePictureFillsTheWindow) {
  open();
  // At 256 x 240 the scale is 1 and no bars are left, so each window pixel must be one frame
  // pixel.
  resize(256, 240);
  const Screen screen = draw();
  expect_blocks(screen, PictureRect{0, 0, 256, 240}, 1);
}

TEST_F(GameWindowTest, EightBySevenPixelsAreEvenlySpreadColumns) {
  settings.aspect_8_7 = true;
  settings.window_scale = 3;
  open();
  resize(1000, 800);
  const Screen screen = draw();
  const PictureRect picture{61, 40, 878, 720};
  expect_black_bars(screen, picture);
  // 878 columns for 256 frame columns is 3.43 each, so runs of 3 and 4 are right, while 720 lines
  // are exactly 3 for each row.
  expect_columns(screen, picture, 256, 3, 3, 4);
}

TEST_F(GameWindowTest, WidescreenSquarePixelsAreExactBlocks) {
  settings.widescreen = true;
  open();
  const Screen screen = draw();
  // No resize here: the window opens at 428 * 2 = 856 by 480, so the picture has to cover it
  // completely.
  ASSERT_EQ(screen.width, 856);
  ASSERT_EQ(screen.height, 480);
  expect_blocks(screen, PictureRect{0, 0, 856, 480}, 2);
}

TEST_F(GameWindowTest, WidescreenEightBySevenUsesTheWholeWiderFrame) {
  settings.widescreen = true;
  settings.aspect_8_7 = true;
  open();
  resize(900, 500);
  const Screen screen = draw();
  // Scale 2 gives 374 * 2 * 8 / 7 = 854.86, so 855 columns, and the leftover 45 is halved to 22.
  // Each frame column is 855 / 374 = 2.29 wide, hence runs of 2 or 3.
  const PictureRect picture{22, 10, 855, 480};
  expect_black_bars(screen, picture);
  expect_columns(screen, picture, 374, 2, 2, 3);
}

TEST_F(GameWindowTest, FillGoesThroughAnIntermediateKeptWhileItsSizeHolds) {
  settings.fill = true;
  settings.aspect_8_7 = true;
  open();
  resize(1000, 720);
  Screen screen = draw();
  // 720 lines at 8:7 are 877.69 columns: 878 at x 61, from a 1024 x 720 target.
  expect_black_bars(screen, PictureRect{61, 0, 878, 720});
  // The first, a middle and the last column of the picture (61 + 878 - 1 = 938), halfway down.
  // Only "not black" is asked, as scaling down from the intermediate may mix neighbouring colours.
  for (const int x : {61, 500, 938}) EXPECT_NE(screen.at(x, 360), kBlack) << "x " << x;
  ASSERT_NE(game.scaling_texture, nullptr);
  EXPECT_EQ(game.scaling_texture_width, 1024);
  EXPECT_EQ(game.scaling_texture_height, 720);
  const SDL_PropertiesID marked = SDL_GetTextureProperties(game.scaling_texture);
  // The mark lives and dies with the texture. Comparing pointers would prove less, because a new
  // texture can be given the address of the freed one.
  SDL_SetBooleanProperty(marked, "zorblax.test.mark", true);

  resize(1000, 700);  // 853 x 700 still rounds up to 1024 x 720
  screen = draw();
  expect_black_bars(screen, PictureRect{73, 0, 853, 700});
  EXPECT_TRUE(SDL_GetBooleanProperty(SDL_GetTextureProperties(game.scaling_texture), "zorblax.test.mark", false))
      << "the target was remade though its size held";

  resize(1300, 1000);  // 1219 x 1000 needs 1280 x 1200
  draw();
  EXPECT_EQ(game.scaling_texture_width, 1280);
  EXPECT_EQ(game.scaling_texture_height, 1200);
  // A new texture has no such property, so the default of false comes back and shows that the
  // target was really replaced.
  EXPECT_FALSE(SDL_GetBooleanProperty(SDL_GetTextureProperties(game.scaling_texture), "zorblax.test.mark", false));
}

TEST_F(GameWindowTest, FillAtAWholeMultipleDrawsDirectly) {
  settings.fill = true;
  open();
  resize(1000, 720);  // 768 x 720, exactly 3 x 3
  const Screen screen = draw();
  const PictureRect picture{116, 0, 768, 720};
  expect_black_bars(screen, picture);
  expect_blocks(screen, picture, 3);
  // Both axes are whole multiples, so the fill needs no intermediate and its blocks stay exact.
  EXPECT_EQ(game.scaling_texture, nullptr);
}

TEST_F(GameWindowTest, PresentPutsThePictureInTheWindow) {
  open();
  resize(600, 500);
  present_frame(game, settings, *machine);
  const PictureRect picture{44, 10, 512, 480};
  // Reads back after the present, without drawing again, so that what is checked comes from
  // present_frame() and not from draw().
  const Screen screen = read_back();
  expect_black_bars(screen, picture);
  expect_blocks(screen, picture, 2);
}

TEST_F(GameWindowTest, AnOutputWithoutAreaDrawsNothing) {
  // What a minimised window's renderer reports: a target of no size.
  SDL_Surface* nothing = SDL_CreateSurface(0, 0, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(nothing, nullptr) << SDL_GetError();
  // A separate GameWindow with a renderer but no window, so the fixture's own stays untouched.
  GameWindow minimised;
  minimised.renderer = SDL_CreateSoftwareRenderer(nothing);
  ASSERT_NE(minimised.renderer, nullptr) << SDL_GetError();
  for (const bool fill : {false, true}) {
    settings.fill = fill;
    // The false result tells the caller that nothing was drawn. Both scaling modes have to return
    // before they create a texture, which the null checks after the loop confirm.
    EXPECT_FALSE(draw_plain_frame(minimised, settings, *machine));
    present_frame(minimised, settings, *machine);
  }
  EXPECT_EQ(minimised.frame_texture, nullptr);
  EXPECT_EQ(minimised.scaling_texture, nullptr);
  // The renderer draws into the surface, so it has to go before the surface is freed.
  destroy_game_window(minimised);
  SDL_DestroySurface(nothing);
}

TEST_F(GameWindowTest, AFrameWidthChangeRemakesTheFrameTexture) {
  open();
  // The window was opened with a 256-wide frame. The texture must follow the machine's frame width
  // at the next draw, without the window being created again.
  machine->frame_width = 428;
  fill_pattern();
  draw();
  EXPECT_EQ(game.frame_texture_width, 428);
  float width = 0;
  float height = 0;
  SDL_GetTextureSize(game.frame_texture, &width, &height);
  EXPECT_EQ(width, 428.0f);
  EXPECT_EQ(height, 240.0f);
}

TEST_F(GameWindowTest, AShaderSettingFallsBackToSharpPixelsWithOneBox) {
  settings.shader = "crt/royale.slangp";
  open();
  // By now open() has created the window and presented a frame, so one box means that presenting
  // didn't warn a second time.
  ASSERT_EQ(shown_boxes.size(), 1u);
  EXPECT_EQ(shown_boxes[0].kind, MessageBoxKind::kWarning);
  EXPECT_EQ(shown_boxes[0].title, "Zorblax: shader");
  const std::string start = "The shader couldn't be used, so the game runs without it.\n\ncrt/royale.slangp\n\n";
  // rfind with position 0 can match only at the start, so this is a prefix test. The text after it
  // is the reason, whose wording isn't fixed here.
  EXPECT_EQ(shown_boxes[0].text.rfind(start, 0), 0u) << shown_boxes[0].text;
  EXPECT_GT(shown_boxes[0].text.size(), start.size()) << "the reason follows the path";
  const Screen screen = draw();
  expect_blocks(screen, PictureRect{0, 0, 512, 480}, 2);
}

TEST_F(GameWindowTest, ExclusiveModeThatDoesNotExistUsesTheDesktopMode) {
  settings.mode = 2;
  // A size no display offers, so that the search for a matching mode fails.
  settings.exclusive_width = 100000;
  settings.exclusive_height = 100000;
  testing::internal::CaptureStderr();
  machine->frame_width = 256;
  const bool created = create_game_window(game, settings, *machine, "");
  // The capture is ended before the assertion, which could otherwise leave the test with stderr
  // still redirected.
  const std::string logged = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(created) << SDL_GetError();
  EXPECT_EQ(logged.rfind("no 100000x100000 video mode, using the desktop's: ", 0), 0u) << logged;
  EXPECT_FALSE(SDL_CursorVisible());
  // The pointer's state outlives the window, so it is restored for later tests in the same
  // process.
  SDL_ShowCursor();
}

TEST_F(GameWindowTest, ARendererThatCantBeMadeFails) {
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "no such driver");
  machine->frame_width = 256;
  const bool created = create_game_window(game, settings, *machine, "");
  // Restored straight after the call, before any check. video_unavailable() sets this hint only
  // once per process, so a later test would otherwise fail to get a renderer.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  EXPECT_FALSE(created);
  EXPECT_STRNE(SDL_GetError(), "");
  // Cleans up whatever the failed creation left behind and must reset the pointers, as TearDown
  // will pass the same object in again.
  destroy_game_window(game);
  EXPECT_EQ(game.window, nullptr);
  EXPECT_EQ(game.renderer, nullptr);
  EXPECT_EQ(game.frame_texture, nullptr);
}

}  // namespace
