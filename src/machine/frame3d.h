#pragma once
// The 3D frame record: what the experimental 3D mode draws from besides the finished frame. The
// frame renderer fills it at the end of every frame: the background and the sprites as separate
// layers, and a grid saying which kind of block covers each 8x8 cell of the playfield. The play
// pass or the headless runner owns it and points Machine.frame3d at it; the Machine never does.
//
// A record is about a megabyte: keep it on the heap.

#include <array>
#include <cstdint>

#include "machine/machine.h"

constexpr int32_t kGridRows = 24;     // the 192-pixel playfield in 8-pixel rows
constexpr int32_t kGridColumns = 66;  // a 512-pixel frame plus the partial cells at both ends

struct Frame3D {
  int32_t width = kPictureWidth;    // the frame's width W, = Machine.frame_width
  int32_t height = kFrameHeight;    // the playfield's height: the split line, at most 240
  uint8_t grid_valid = 0;           // 1 when the grid was filled this frame (side-map mode)
  uint8_t widescreen = 0;           // the game's widescreen setting; set by the creator only
  int32_t scroll = 0;               // frame column of the picture's column 0 on playfield lines
  int32_t margin = 0;               // Machine.widescreen_margin, as the frame used it
  // Background layer: the frame before the sprites, W x 240 words with row stride W.
  std::array<uint32_t, kMaxFrameWidth * kFrameHeight> image{};
  // Sprite layer, same layout: 0 where no sprite was drawn, else its colour with top byte $FF.
  std::array<uint32_t, kMaxFrameWidth * kFrameHeight> sprite_image{};
  int32_t grid_x_origin = 0;        // frame x of grid column 0's left edge: 0 to -7
  int32_t column_count = 0;         // grid columns filled; 0 when the grid is not valid
  int32_t first_column = 0;         // the level's tile column under frame column 0
  // Per cell, the property byte of the metatile covering it (2 and 4 are raised), 0 for none.
  std::array<std::array<uint8_t, kGridColumns>, kGridRows> grid{};
  uint32_t backdrop = 0xFF000000u;  // the colour of palette RAM entry 0
};

// Where the frame just drawn placed the picture and the level.
struct Frame3DPlacement {
  int32_t view_x = 0;               // level x shown at frame column 0
  int32_t screen_x = 0;             // frame column of the picture's column 0 on playfield lines
  bool side_map = false;            // the side columns showed the level map
  int32_t split_line = kFrameHeight;  // may lie below the frame
};

// Fills the header of the record Machine.frame3d points to and, in side-map mode, its grid
// from the level map. Whatever the map data or the Machine's sizes hold, it writes inside the
// record and reads inside the PRG ROM. Does nothing without a record.
void fill_3d_grid(Machine& machine, const Frame3DPlacement& placement);
