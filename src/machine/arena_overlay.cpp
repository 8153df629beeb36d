#include "machine/arena_overlay.h"

#include "machine/machine.h"

namespace {

constexpr uint16_t kFadeOffset = 0x044C;
constexpr uint8_t kBlack = 0x0F;
constexpr uint8_t kWhite = 0x30;
// The console has no colour below row 0: $0F stands one row under $00 so that fades reach it.
constexpr uint8_t kBelowRowZero = 0xF0;

}  // namespace

uint8_t faded_colour(uint8_t colour, uint8_t fade) {
  if (colour & 0x80) return colour & 0x3F;
  const uint8_t shifted = static_cast<uint8_t>((colour == kBlack ? kBelowRowZero : colour) + fade);
  if (shifted & 0x80) return kBlack;
  if (shifted >= 0x40) return kWhite;
  return shifted;
}

ArenaOverlay arena_overlay_begin(Machine&) { return {}; }

BackgroundPixel arena_pixel(const Machine& machine, const ArenaPixelQuery& query) {
  if (query.value == 0) return {machine.colours[machine.palette_ram[0] & 0x3F], 0};
  return {machine.colours[machine.palette_ram[4 * query.palette + query.value] & 0x3F], 1};
}

SpriteLook sprite_look(const Machine& machine, int sprite) {
  const uint8_t room = machine.remix.sprite_view_tag[sprite];
  if (room >= kRooms) return {};
  return {true, static_cast<uint8_t>(machine.remix.room_sprite_chr[room] % 32)};
}

uint32_t sprite_look_colour(const Machine& machine, int sprite, uint8_t palette, uint8_t value) {
  const uint8_t room = machine.remix.sprite_view_tag[sprite];
  const uint8_t colour = machine.remix.room_colours_b[room % kRooms][(3 * palette + value - 1) % 12];
  return machine.colours[faded_colour(colour, machine.ram[kFadeOffset]) & 0x3F];
}

void begin_sprite_groups() {}

uint8_t sprite_group_for(const Machine&, int) { return kNoSpriteGroup; }

void add_to_sprite_group(uint8_t, int32_t, int32_t, uint8_t) {}

void draw_group_pictures(Machine&, const GroupPictureTarget&) {}
