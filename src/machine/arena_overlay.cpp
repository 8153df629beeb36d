#include "machine/arena_overlay.h"

#include <array>

#include "features/remix_hooks.h"
#include "machine/machine.h"

namespace {

constexpr uint16_t kFadeOffset = 0x044C;
constexpr uint16_t kBossId = 0x0057;
constexpr uint8_t kBlack = 0x0F;
constexpr uint8_t kWhite = 0x30;
// The console has no colour below row 0: $0F stands one row under $00 so that fades reach it.
constexpr uint8_t kBelowRowZero = 0xF0;
// The boss whose room the game draws itself even when it is another round's.
constexpr uint8_t kSelfDrawnBoss = 21;

constexpr int kFirstBossRow = 8;  // the boss room of round k is room row 8 + k
constexpr int kArenaRows = 24;    // the playfield's tile rows; the status bar lies below
constexpr int kArenaColumns = 32;
constexpr int kOtherLayouts = 3;
constexpr uint32_t kChrWindow = 0x20000;
constexpr uint32_t kPatternBankBytes = 0x1000;

using ArenaTable = std::array<std::array<uint8_t, kArenaColumns>, kArenaRows>;

// One frame's overlay: the arena tables of the shown room and the player's round's room.
struct OverlayFrame {
  bool on = false;
  ArenaTable shown_tile{};
  ArenaTable round_tile{};
  ArenaTable round_palette{};
  ArenaTable fixed{};  // 1 where every layout of the shown room has the same tile
  uint32_t pattern_base = 0;
  std::array<uint8_t, 13> palette{};  // backdrop, then 3 colours per background palette
};

// Module work buffer: one frame is rendered at a time.
OverlayFrame overlay;

// The player's round and the round whose boss room the game runs, when they differ.
struct BossRooms {
  bool substituted = false;
  int round = 0;
  int shown = 0;
};

BossRooms boss_rooms(Machine& machine) {
  BossRooms rooms;
  const MapView& view = machine.map_view;
  if (view.valid) {
    // The picture shows the frame whose sprites the last OAM DMA copied: take its answer.
    rooms.substituted = (view.boss_view >> 8) != 0;
    rooms.round = static_cast<int8_t>(view.boss_view_2 & 0xFF);
    rooms.shown = static_cast<int8_t>(view.boss_view_2 >> 8);
  } else {
    rooms.substituted = remix_room_bosses(machine, rooms.round, rooms.shown);
  }
  return rooms;
}

bool in_round_range(int round) { return round >= 0 && round < kRounds; }

// A one-screen map view of a room row with the layout that starts at screen `first_screen`.
MapView room_view(const RemixState& remix, int room_row, uint8_t first_screen) {
  const RemixRoomRow& row = remix.room_rows[room_row];
  MapView view;
  view.valid = 1;
  view.scroll_pixels = 0;
  view.row_limit = 256;
  view.row_base = first_screen;
  view.map_bank = row.map_bank;
  view.table_60 = row.block_ptr;
  view.table_62 = row.layout_ptr;
  view.table_64 = row.ptr_c;
  view.table_66 = row.ptr_d;
  return view;
}

void build_tables(const Machine& machine, int round, int shown) {
  const RemixState& remix = machine.remix;
  const MapView shown_view = room_view(remix, kFirstBossRow + shown, remix.boss_slots[shown][0]);
  const MapView round_view = room_view(remix, kFirstBossRow + round, remix.boss_slots[round][0]);
  uint8_t unused_palette = 0;
  for (int row = 0; row < kArenaRows; ++row) {
    for (int column = 0; column < kArenaColumns; ++column) {
      map_tile(machine, shown_view, column, row, overlay.shown_tile[row][column], unused_palette);
      map_tile(machine, round_view, column, row, overlay.round_tile[row][column], overlay.round_palette[row][column]);
      overlay.fixed[row][column] = 1;
    }
  }
  for (int layout = 1; layout <= kOtherLayouts; ++layout) {
    if (remix.slot_present[shown][layout] == 0) continue;
    const MapView other = room_view(remix, kFirstBossRow + shown, remix.boss_slots[shown][layout]);
    for (int row = 0; row < kArenaRows; ++row) {
      for (int column = 0; column < kArenaColumns; ++column) {
        uint8_t tile = 0;
        map_tile(machine, other, column, row, tile, unused_palette);
        if (tile != overlay.shown_tile[row][column]) overlay.fixed[row][column] = 0;
      }
    }
  }
}

// Pattern value at (fine_x, fine_y) of a tile of the round's bank; bytes beyond the CHR ROM
// read as 0.
uint8_t round_pattern_value(const Machine& machine, uint8_t tile, uint8_t fine_x, uint8_t fine_y) {
  const uint32_t offset = overlay.pattern_base + 16u * tile + fine_y;
  if (offset + 8 >= machine.chr_rom.size()) return 0;
  const int shift = 7 - fine_x;
  return static_cast<uint8_t>(((machine.chr_rom[offset] >> shift) & 1) | (((machine.chr_rom[offset + 8] >> shift) & 1) << 1));
}

uint32_t round_colour(const Machine& machine, uint8_t palette, uint8_t value) {
  return machine.colours[overlay.palette[3 * palette + value] & 0x3F];
}

}  // namespace

uint8_t faded_colour(uint8_t colour, uint8_t fade) {
  if (colour & 0x80) return colour & 0x3F;
  const uint8_t shifted = static_cast<uint8_t>((colour == kBlack ? kBelowRowZero : colour) + fade);
  if (shifted & 0x80) return kBlack;
  if (shifted >= 0x40) return kWhite;
  return shifted;
}

ArenaOverlay arena_overlay_begin(Machine& machine) {
  overlay.on = false;
  if (!machine.remix.active) return {};
  const BossRooms rooms = boss_rooms(machine);
  // Rounds come from game RAM and the snapshot: out of range they would index past the tables.
  if (!rooms.substituted || machine.ram[kBossId] == kSelfDrawnBoss || !in_round_range(rooms.round) ||
      !in_round_range(rooms.shown)) {
    return {};
  }
  build_tables(machine, rooms.round, rooms.shown);
  const int round_row = kFirstBossRow + rooms.round;
  overlay.pattern_base = (machine.remix.room_bg_chr[round_row] * kPatternBankBytes) % kChrWindow;
  const uint8_t fade = machine.ram[kFadeOffset];
  for (size_t entry = 0; entry < overlay.palette.size(); ++entry) {
    overlay.palette[entry] = faded_colour(machine.remix.room_colours_a[round_row][entry], fade);
  }
  overlay.on = true;
  return {true, static_cast<uint8_t>(overlay.palette[0] & 0x3F)};
}

BackgroundPixel arena_pixel(const Machine& machine, const ArenaPixelQuery& query) {
  const uint8_t value = query.value & 3;
  const uint8_t palette = query.palette & 3;
  if (!overlay.on) {
    // Not this frame's overlay: the plain background rule.
    if (value == 0) return {machine.colours[machine.palette_ram[0] & 0x3F], 0};
    return {machine.colours[machine.palette_ram[4 * palette + value] & 0x3F], 1};
  }
  const BackgroundPixel backdrop{machine.colours[overlay.palette[0] & 0x3F], 0};
  if (!query.playfield) {
    // The status bar keeps its tiles and takes the round's colours.
    if (value == 0) return backdrop;
    return {round_colour(machine, palette, value), 1};
  }
  if (query.tile_row >= kArenaRows) return backdrop;
  const int row = query.tile_row;
  const int column = query.column % kArenaColumns;
  if (query.tile != overlay.shown_tile[row][column]) {
    // The game has drawn over the room's layout: its pixels stay, in its own colours.
    if (value != 0) return {machine.colours[machine.palette_ram[4 * palette + value] & 0x3F], 1};
    if (overlay.fixed[row][column]) return backdrop;
  }
  const uint8_t repainted = round_pattern_value(machine, overlay.round_tile[row][column], query.fine_x & 7, query.fine_y & 7);
  if (repainted == 0) return backdrop;
  return {round_colour(machine, overlay.round_palette[row][column], repainted), 1};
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
