#pragma once
// Drawing one frame into the game window, and the size rules behind it: how big the window is
// made, how far it may shrink, and where the picture sits inside whatever size the window has
// now. The rules are plain functions so that they can be checked without a window.

#include <cstdint>

struct GameWindow;
struct Machine;
struct Settings;

// --- The picture's shape ---

// The frame is 256 columns, or 428 (square) or 374 (8:7) with widescreen. The console's pixels
// are 8/7 as wide as they are high; square pixels show the frame as it is stored.
struct PictureShape {
  bool widescreen = false;
  bool aspect_8_7 = true;
};

PictureShape picture_shape(const Settings& settings);

struct PixelSize {
  int32_t width = 0;
  int32_t height = 0;

  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const PixelSize&) const = default;
};

struct PictureRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const PictureRect&) const = default;
};

// --- Sizes at a whole scale ---

// The picture's width at scale s: 256 s, (2048 s + 3) / 7, 428 s or (2992 s + 3) / 7.
int32_t picture_width(PictureShape shape, int32_t scale);

// The window a game opens with: the picture at Settings.window_scale (at least 1).
PixelSize window_size(PictureShape shape, int32_t scale);

// The picture at scale 1; the window is never made smaller.
PixelSize minimum_window_size(PictureShape shape);

// --- Where the picture goes in an output of a given size ---

// The largest scale, at least 1, whose picture fits the output both ways; a fullscreen_limit
// above 0 caps it (it counts only in fullscreen, which the caller decides).
int32_t integer_scale(PictureShape shape, PixelSize output, int32_t fullscreen_limit);

// Width over height of the picture at its exact pixel shape, for fill scaling.
double fill_aspect(PictureShape shape);

// Picture size and place, centred: integer scaling, or with Settings.fill the output's height
// (or width, where the height would make it too wide). Offsets go negative when even scale 1
// doesn't fit, so the edges are cut. An output without area gives an empty rectangle.
PictureRect picture_rect(const Settings& settings, PixelSize output, bool fullscreen);

// Fill scaling draws the frame first with sharp pixels onto the smallest whole multiple of the
// frame that covers the picture and shrinks that smoothly, so no column comes out wider than
// its neighbours. Empty when the picture is itself a whole multiple, or without fill.
PixelSize intermediate_target_size(PictureRect picture, int32_t frame_width, bool fill);

// --- Drawing ---

// The plain path up to the present: uploads Machine.frame_buffer and draws it into the
// renderer's back buffer over black bars. False, with nothing drawn, when there is nothing to
// draw on (no plain path, or a minimised window whose output has no area).
bool draw_plain_frame(GameWindow& game, const Settings& settings, const Machine& machine);

// The shader or 3D path up to the swap: draws into the GL context's back buffer, the 3D view
// over the whole window, the shader chain into the picture rectangle. False, with nothing
// drawn, without a GL path, without a 3D record, or in an output without area; also when the
// chain can't draw, which gives the shader path up for the plain one.
bool draw_gl_frame(GameWindow& game, const Settings& settings, const Machine& machine);
