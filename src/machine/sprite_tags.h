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

// Hook in the game's sprite routine, after it has written a sprite's Y and X to the OAM shadow
// ($0200 + X) and computed the high byte of its screen x in A, before it hides a sprite that is
// off its screen. Records the sprite for the side columns and for the Remix's sprite groups.
// Changes no register, flag or game RAM.
void tag_sprite(Machine& machine);

// A byte of the level map at a 6502 address: the fixed bank at $C000, the view's map bank at
// $8000, 0 below and 0 from a bank or offset the cartridge lacks.
uint8_t level_byte(const Machine& machine, const MapView& view, uint16_t address);

// Called by the $4014 write right after the 256 OAM bytes were copied: the sprite views and the
// map view for the frame whose sprites were just copied.
void snapshot_sprites(Machine& machine);

// Tile number and 2-bit palette number of the level cell at (column, row), in 8x8 tiles from the
// level's first screen, rows 0-23 of the playfield. Every read stays inside the PRG ROM whatever
// the view holds: a byte outside the ROM, or in a map bank of 8 or more, reads as 0. Always true.
bool map_tile(const Machine& machine, const MapView& view, int32_t column, int32_t row, uint8_t& tile,
              uint8_t& palette);
