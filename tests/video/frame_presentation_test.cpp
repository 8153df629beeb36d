/*
 * Checks the arithmetic that places the picture, without opening a window or a renderer. A pixel
 * shape and a scale give a window size, and settings with an output size give the picture's
 * rectangle. That rectangle and the frame's width then give the size of the texture that an uneven
 * fill is scaled through. The expected numbers are worked out by hand, so a change in rounding or
 * centring fails a named row by an exact amount.
 */
#include "video/frame_presentation.h"

#include <gtest/gtest.h>

#include "shell/settings.h"

namespace {

constexpr PictureShape kSquare{.widescreen = false, .aspect_8_7 = false};
constexpr PictureShape k87{.widescreen = false, .aspect_8_7 = true};
constexpr PictureShape kWideSquare{.widescreen = true, .aspect_8_7 = false};
constexpr PictureShape kWide87{.widescreen = true, .aspect_8_7 = true};

// The defaults mean integer scaling with no cap: a fullscreen_scale of 0 sets no limit, as the
// 1920 x 1080 fullscreen row that reaches scale 4 shows.
Settings picture_settings(PictureShape shape, bool fill = false, int32_t fullscreen_scale = 0) {
  Settings settings;
  settings.widescreen = shape.widescreen;
  settings.aspect_8_7 = shape.aspect_8_7;
  settings.fill = fill;
  settings.fullscreen_scale = fullscreen_scale;
  return settings;
}

struct SizeCase {
  const char* name;
  PictureShape shape;
  int32_t scale;
  PixelSize size;
};

TEST(WindowSize, FollowsTheShapeAndScale) {
  // The width is rounded once, after scaling. 8:7 pixels at scale 3 are 256 * 3 * 8 / 7 = 877.71,
  // so 878; rounding first would give 3 * 293 = 879. The widescreen 8:7 frame has 374 columns
  // rather than 428, so scale 3 gives 374 * 3 * 8 / 7 = 1282.29, so 1282.
  const SizeCase cases[] = {
      {"square pixels, scale 3", kSquare, 3, {768, 720}},
      {"8:7 pixels, scale 3", k87, 3, {878, 720}},
      {"widescreen square, scale 3", kWideSquare, 3, {1284, 720}},
      {"widescreen 8:7, scale 3", kWide87, 3, {1282, 720}},
      {"8:7 at scale 1 rounds 292.57 up", k87, 1, {293, 240}},
      {"widescreen 8:7 at scale 1 rounds 427.43 down", kWide87, 1, {427, 240}},
      {"8:7 at scale 16", k87, 16, {4681, 3840}},
      {"a scale below 1 opens at scale 1", kSquare, 0, {256, 240}},
  };
  for (const SizeCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(window_size(row.shape, row.scale), row.size);
  }
}

TEST(WindowSize, MinimumIsTheScaleOnePicture) {
  EXPECT_EQ(minimum_window_size(kSquare), (PixelSize{256, 240}));
  EXPECT_EQ(minimum_window_size(k87), (PixelSize{293, 240}));
  EXPECT_EQ(minimum_window_size(kWideSquare), (PixelSize{428, 240}));
  EXPECT_EQ(minimum_window_size(kWide87), (PixelSize{427, 240}));
}

struct RectCase {
  const char* name;
  Settings settings;
  PixelSize output;
  bool fullscreen;
  PictureRect picture;
};

TEST(PictureRect, IntegerScalingTakesTheLargestScaleThatFits) {
  // The scale is the largest whole number whose rounded picture fits both ways, and the leftover
  // is halved towards zero. For 700 x 600 the height allows 2 and the width allows 2, so 512 x 480
  // sits at (700 - 512) / 2 = 94 and (600 - 480) / 2 = 60. Below scale 1 the same sum goes
  // negative: (200 - 256) / 2 = -28.
  const RectCase cases[] = {
      {"700 x 600, square: scale 2 centred", picture_settings(kSquare), {700, 600}, false, {94, 60, 512, 480}},
      {"1920 x 1080 fullscreen, 8:7: scale 4", picture_settings(k87), {1920, 1080}, true, {375, 60, 1170, 960}},
      {"fullscreen scale 3 caps it", picture_settings(k87, false, 3), {1920, 1080}, true, {521, 180, 878, 720}},
      {"a fullscreen scale above the fit changes nothing", picture_settings(k87, false, 9), {1920, 1080}, true,
       {375, 60, 1170, 960}},
      {"in a window the fullscreen scale is ignored", picture_settings(k87, false, 3), {1920, 1080}, false,
       {375, 60, 1170, 960}},
      {"an exact fit has no bars", picture_settings(k87), {878, 720}, false, {0, 0, 878, 720}},
      {"one column short drops a scale", picture_settings(k87), {877, 720}, false, {146, 120, 585, 480}},
      {"the height limits too", picture_settings(kWideSquare), {1920, 700}, false, {532, 110, 856, 480}},
      {"widescreen 8:7 at 1920 x 1080", picture_settings(kWide87), {1920, 1080}, false, {105, 60, 1710, 960}},
      {"smaller than scale 1: cut at the edges", picture_settings(kSquare), {200, 100}, false, {-28, -70, 256, 240}},
      {"an odd leftover truncates", picture_settings(kSquare), {257, 241}, false, {0, 0, 256, 240}},
  };
  for (const RectCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(picture_rect(row.settings, row.output, row.fullscreen), row.picture);
  }
}

TEST(PictureRect, FillScalesToTheHeightAtTheExactShape) {
  // Fill takes the full height and turns to the full width when that would be too wide. With 8:7
  // pixels 1080 lines need 1316.53 columns, so 1317, at x 301 after 301.5 is truncated. Widescreen
  // square needs 1926 of 1920 columns, so the width decides: 1920 * 240 / 428 = 1076.6, so 1077
  // lines.
  const RectCase cases[] = {
      {"square pixels", picture_settings(kSquare, true), {1920, 1080}, false, {384, 0, 1152, 1080}},
      {"8:7 pixels", picture_settings(k87, true), {1920, 1080}, false, {301, 0, 1317, 1080}},
      {"widescreen square is too wide: fits the width", picture_settings(kWideSquare, true), {1920, 1080}, false,
       {0, 1, 1920, 1077}},
      {"widescreen 8:7", picture_settings(kWide87, true), {1920, 1080}, false, {0, 1, 1920, 1078}},
      {"fullscreen scale is no limit for fill", picture_settings(k87, true, 1), {1920, 1080}, true,
       {301, 0, 1317, 1080}},
      {"1280 x 720 square", picture_settings(kSquare, true), {1280, 720}, false, {256, 0, 768, 720}},
      {"a tall window fits the width", picture_settings(kSquare, true), {400, 900}, false, {0, 262, 400, 375}},
  };
  for (const RectCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(picture_rect(row.settings, row.output, row.fullscreen), row.picture);
  }
}

TEST(PictureRect, OutputWithoutAreaGivesNoPicture) {
  for (const bool fill : {false, true}) {
    // Each side is zero once on its own and one is negative, so a test of only one side, or only
    // for zero, would fail here. The empty picture is then passed on, as it must not produce a
    // target either.
    for (const PixelSize output : {PixelSize{0, 0}, PixelSize{1280, 0}, PixelSize{0, 720}, PixelSize{-1, 5}}) {
      SCOPED_TRACE(testing::Message() << (fill ? "fill " : "integer ") << output.width << " x " << output.height);
      const PictureRect picture = picture_rect(picture_settings(k87, fill), output, false);
      EXPECT_TRUE(picture.empty());
      EXPECT_TRUE(intermediate_target_size(picture, 256, fill).empty());
    }
  }
}

TEST(FillAspect, IsThePictureAtItsPixelShape) {
  EXPECT_DOUBLE_EQ(fill_aspect(kSquare) * 240, 256.0);
  // The shape comes from the rounded width at scale 16: 4681 / 16 = 292.5625, not the unrounded
  // 292.571. Widescreen likewise gives 6839 / 16 = 427.4375. The fill rows above depend on these
  // values.
  EXPECT_DOUBLE_EQ(fill_aspect(k87) * 240, 292.5625);
  EXPECT_DOUBLE_EQ(fill_aspect(kWideSquare) * 240, 428.0);
  EXPECT_DOUBLE_EQ(fill_aspect(kWide87) * 240, 427.4375);
}

struct TargetCase {
  const char* name;
  PictureRect picture;
  int32_t frame_width;
  bool fill;
  PixelSize target;
};

TEST(IntermediateTarget, IsTheSmallestWholeMultipleAboveAnUnevenPicture) {
  // Each axis is rounded up to a whole multiple of the frame by itself. 1317 / 256 is 5.1, so 6 *
  // 256 = 1536, while 1080 / 240 is 4.5, so 5 * 240 = 1200. An empty size means that no
  // intermediate is needed.
  const TargetCase cases[] = {
      {"8:7 fill at 1080 lines", {301, 0, 1317, 1080}, 256, true, {1536, 1200}},
      {"square fill at 720 lines is an exact 3 x 3", {256, 0, 768, 720}, 256, true, {}},
      {"a whole height but an uneven width", {0, 0, 1000, 720}, 256, true, {1024, 720}},
      {"a whole width but an uneven height", {0, 0, 768, 700}, 256, true, {768, 720}},
      {"widescreen 8:7 frame", {0, 1, 1920, 1078}, 374, true, {2244, 1200}},
      {"integer scaling never uses one", {375, 60, 1170, 960}, 256, false, {}},
      {"a picture smaller than the frame", {0, 0, 200, 100}, 256, true, {256, 240}},
  };
  for (const TargetCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(intermediate_target_size(row.picture, row.frame_width, row.fill), row.target);
  }
}

}  // namespace
