#pragma once
// The Remix's share of the picture, at the fixed points where the frame renderer hands over: the
// arena overlay that repaints a boss room borrowed from another round, the tile banks and colours
// of sprites the Remix hooks tagged, and the pictures that stand in for groups of tagged sprites.
// Also the game's palette fade rule, which the renderer's door marks use as well.
//
// The overlay and the group boxes live in module storage for one frame; only the small
// pictures' facing (Machine.render_carry, render_carry_flag) is carried between frames.

#include <cstdint>

struct Machine;

// Colour number `colour` as the game's palette fade (RAM $044C) shows it: $0F counts as the row
// below $00, a fade below row 0 gives black ($0F), above row 3 white ($30). A colour with bit 7
// set is taken as it is (& $3F), unfaded.
uint8_t faded_colour(uint8_t colour, uint8_t fade);

// --- The arena overlay, set up once per frame before the background. ---

struct ArenaOverlay {
  bool on = false;
  uint8_t backdrop = 0;  // colour number of the backdrop on every line while on
};

ArenaOverlay arena_overlay_begin(Machine& machine);

// One background pixel as the renderer fetched it, for the overlay to recolour.
struct ArenaPixelQuery {
  bool playfield = false;  // the line lies above the split line
  uint8_t tile_row = 0;    // 0-29
  uint8_t column = 0;      // tile column 0-31
  uint8_t tile = 0;
  uint8_t value = 0;  // pattern value 0-3
  uint8_t palette = 0;
  uint8_t fine_x = 0;
  uint8_t fine_y = 0;
};

struct BackgroundPixel {
  uint32_t colour = 0;
  uint8_t mask = 0;  // 1 where the background counts as drawn for behind-background sprites
};

// Called only while the overlay of this frame is on.
BackgroundPixel arena_pixel(const Machine& machine, const ArenaPixelQuery& query);

// --- Sprites, during the sprite pass. ---

// A tagged sprite is drawn from its own room's sprite bank and colours.
struct SpriteLook {
  bool own = false;  // false: the renderer's bank and palette RAM colours apply
  uint8_t bank = 0;  // 4 KB CHR bank, 0-31
};

SpriteLook sprite_look(const Machine& machine, int sprite);
// The colour word of pattern value 1-3 with sprite palette 0-3, for a sprite whose look is own.
uint32_t sprite_look_colour(const Machine& machine, int sprite, uint8_t palette, uint8_t value);

constexpr uint8_t kNoSpriteGroup = 0xFF;

// Clears the group boxes; called at the start of every sprite pass.
void begin_sprite_groups();
// The group tag (0-15) whose picture replaces the sprite, or kNoSpriteGroup to draw it.
uint8_t sprite_group_for(const Machine& machine, int sprite);
void add_to_sprite_group(uint8_t group, int32_t x, int32_t top, uint8_t attributes);

// Where the group pictures go and how the frame is laid out.
struct GroupPictureTarget {
  uint32_t* frame = nullptr;         // W x 240 words, stride W
  uint32_t* sprite_layer = nullptr;  // the 3D record's sprite layer, or none
  int32_t width = 0;
  int32_t margin = 0;
  int32_t screen_x = 0;
  int32_t split_line = 0;
  uint8_t top_ppumask = 0;
  uint8_t current_ppumask = 0;
};

// Draws the pictures of this frame's sprite groups over everything drawn so far.
void draw_group_pictures(Machine& machine, const GroupPictureTarget& target);
