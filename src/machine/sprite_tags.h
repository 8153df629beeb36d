#pragma once
// Where the game placed its sprites and which part of its level map is on screen, as of the
// last OAM DMA: what the widescreen side columns and the 3D grid draw from.

#include <cstdint>

struct Machine;

struct SpriteTag {
  uint16_t position = 0;  // OAM-shadow X << 8 | Y when the game placed the sprite
  int8_t x_page = 0;      // the screen-x high byte the game computed: -1 left, 0 on, 1 right
  int32_t stamp = 0;      // Machine.oam_snapshot_count when tagged
};

struct SpriteView {
  uint8_t offscreen = 0;  // hidden by the game beyond the picture: drawn in a side column
  int8_t x_page = 0;
  uint8_t y = 0;
};

struct MapView {
  uint8_t valid = 0;
  int32_t scroll_pixels = 0;
  int32_t row_limit = 256;
  uint8_t row_base = 0;
  uint8_t map_bank = 0;
  uint8_t room_id = 0;
  uint16_t table_7b = 0;  // door list
  uint16_t table_60 = 0;  // block table
  uint16_t table_62 = 0;  // screen table
  uint16_t table_64 = 0;  // attribute-column table
  uint16_t table_66 = 0;  // metatile table
  uint16_t table_68 = 0;  // metatile property table
  uint16_t boss_view = 0;
  uint16_t boss_view_2 = 0;
};

// Called by the $4014 write right after the 256 OAM bytes were copied.
void snapshot_sprites(Machine& machine);
