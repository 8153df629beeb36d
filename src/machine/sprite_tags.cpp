#include "machine/sprite_tags.h"

#include "features/remix_hooks.h"
#include "machine/machine.h"

namespace {

// The game's own variables.
constexpr uint16_t kMapFlags = 0x0024;  // bit 3: the level stays drawable while GameMode is not 0
constexpr uint16_t kFineScroll = 0x0025;
constexpr uint16_t kMapBank = 0x0040;
constexpr uint16_t kGameMode = 0x004C;
constexpr uint16_t kGameState = 0x004D;
constexpr uint16_t kRoomId = 0x004F;
constexpr uint16_t kScreenPage = 0x0050;
constexpr uint16_t kFirstScreen = 0x0051;
constexpr uint16_t kBossRoomFlag = 0x0052;
constexpr uint16_t kBlockTable = 0x0060;
constexpr uint16_t kScreenTable = 0x0062;
constexpr uint16_t kAttributeTable = 0x0064;
constexpr uint16_t kMetatileTable = 0x0066;
constexpr uint16_t kPropertyTable = 0x0068;
constexpr uint16_t kDoorList = 0x007B;
constexpr uint16_t kOamShadow = 0x0200;  // sprite i at + 4i: Y, tile, attributes, X
constexpr uint16_t kLastScreen = 0x032E;

constexpr uint8_t kPlaying = 5;
constexpr uint8_t kHiddenY = 0xF0;
constexpr uint8_t kMaxLastScreen = 15;
constexpr uint8_t kPrgBanks = 8;
constexpr uint32_t kPrgBankSize = 0x4000;
constexpr uint32_t kFixedBankOffset = 7 * kPrgBankSize;

uint16_t ram_word(const Machine& machine, uint16_t address) {
  return static_cast<uint16_t>(machine.ram[address] | machine.ram[address + 1] << 8);
}

bool in_switchable_bank(uint16_t address) { return address >= 0x8000 && address < 0xC000; }

// The level tables the game points at can be read from the PRG ROM as a level map.
bool level_tables_readable(const Machine& machine) {
  if (machine.ram[kGameState] != kPlaying) return false;
  if (machine.ram[kLastScreen] > kMaxLastScreen || machine.ram[kMapBank] >= kPrgBanks) return false;
  for (uint16_t pointer : {kBlockTable, kScreenTable, kAttributeTable, kMetatileTable}) {
    if (!in_switchable_bank(ram_word(machine, pointer))) return false;
  }
  return true;
}

// One sprite's view for the renderer. While the level view is kept (GameMode 1-127 with a valid
// view) a sprite the game did not place in this period keeps the view it had.
void update_sprite_view(Machine& machine, int sprite, int32_t period, bool keep_untagged) {
  const SpriteTag& tag = machine.sprite_tags[sprite];
  RemixState& remix = machine.remix;
  const bool tagged = tag.stamp == period;
  const bool owned = remix.sprite_tag_stamp[sprite] == static_cast<uint32_t>(period);
  if (keep_untagged && !tagged && !owned) return;

  const uint8_t* oam = &machine.ram[kOamShadow + 4 * sprite];
  // The game hides an off-screen sprite by its Y; an X moved since the tag means the sprite
  // is no longer the one that was tagged.
  const bool hidden_as_tagged = oam[0] == kHiddenY && (tag.position >> 8) == oam[3];
  const bool offscreen = tagged && tag.x_page != 0 && hidden_as_tagged;
  machine.sprite_views[sprite] = {static_cast<uint8_t>(offscreen), tag.x_page, static_cast<uint8_t>(tag.position)};
  remix.sprite_view_tag[sprite] = owned ? remix.sprite_owner_tag[sprite] : kNoTag;
  remix.sprite_room_view[sprite] = owned ? remix.sprite_room_tag[sprite] : kNoTag;
}

void copy_level_variables(const Machine& machine, MapView& view) {
  view.row_base = machine.ram[kFirstScreen];
  view.map_bank = machine.ram[kMapBank];
  view.row_limit = 256 * (machine.ram[kLastScreen] + 1);
  view.room_id = machine.ram[kRoomId];
  view.scroll_pixels = 256 * static_cast<int8_t>(machine.ram[kScreenPage]) + machine.ram[kFineScroll];
  view.table_7b = ram_word(machine, kDoorList);
  view.table_60 = ram_word(machine, kBlockTable);
  view.table_62 = ram_word(machine, kScreenTable);
  view.table_64 = ram_word(machine, kAttributeTable);
  view.table_66 = ram_word(machine, kMetatileTable);
  view.table_68 = ram_word(machine, kPropertyTable);
}


}  // namespace

uint8_t level_byte(const Machine& machine, const MapView& view, uint16_t address) {
  uint32_t offset = 0;
  if (address >= 0xC000) {
    offset = kFixedBankOffset + (address - 0xC000);
  } else if (address >= 0x8000 && view.map_bank < kPrgBanks) {
    offset = view.map_bank * kPrgBankSize + (address - 0x8000);
  } else {
    return 0;
  }
  return offset < machine.prg_rom.size() ? machine.prg_rom[offset] : 0;
}

void tag_sprite(Machine& machine) {
  const uint8_t offset = machine.x;
  const int sprite = offset / 4;
  const int32_t period = machine.oam_snapshot_count;
  const uint8_t y = machine.ram[kOamShadow + offset];
  const uint8_t x = machine.ram[kOamShadow + offset + 3];
  machine.sprite_tags[sprite] = {static_cast<uint16_t>(x << 8 | y), static_cast<int8_t>(machine.a), period};

  RemixState& remix = machine.remix;
  remix.sprite_owner_tag[sprite] = remix.current_owner_tag;
  remix.sprite_tag_stamp[sprite] = static_cast<uint32_t>(period);
  remix.sprite_room_tag[sprite] = remix.boss_room_tagging ? machine.active_tag : kNoTag;

  const uint8_t group = machine.active_tag;
  if (group >= machine.tag_top_y.size()) return;
  if (machine.tag_stamp[group] != static_cast<uint32_t>(period) || y < machine.tag_top_y[group]) {
    machine.tag_top_y[group] = y;
    machine.tag_stamp[group] = static_cast<uint32_t>(period);
  }
}

void snapshot_sprites(Machine& machine) {
  const int32_t period = machine.oam_snapshot_count;
  const int8_t mode = static_cast<int8_t>(machine.ram[kGameMode]);
  MapView& view = machine.map_view;
  // During the game's screen changes (GameMode 1-127) the picture keeps what it last showed.
  const bool keep = mode > 0 && view.valid;

  for (int sprite = 0; sprite < kSprites; ++sprite) update_sprite_view(machine, sprite, period, keep);
  machine.oam_snapshot_count = period + 1;

  const bool readable = level_tables_readable(machine);
  if (keep) {
    view.valid = (machine.ram[kMapFlags] & 0x08) && readable;
  } else {
    view.valid = mode == 0 && readable;
    int round = 0;
    int room_round = 0;
    const bool other_room = remix_room_bosses(machine, round, room_round);
    view.boss_view = static_cast<uint16_t>(other_room << 8 | machine.ram[kBossRoomFlag] >> 7);
    view.boss_view_2 = static_cast<uint16_t>((room_round & 0xFF) << 8 | (round & 0xFF));
  }
  copy_level_variables(machine, view);
}

bool map_tile(const Machine& machine, const MapView& view, int32_t column, int32_t row, uint8_t& tile,
              uint8_t& palette) {
  const uint32_t col = static_cast<uint32_t>(column);
  const uint32_t r = static_cast<uint32_t>(row);
  auto byte_at = [&](uint32_t address) { return level_byte(machine, view, static_cast<uint16_t>(address)); };

  // Screens of eight 32-pixel blocks, each entry a block number and an attribute column.
  const uint32_t entry = view.table_62 + 16 * ((col / 32 + view.row_base) % 256) + 2 * ((col / 4) % 8);
  const uint8_t block = byte_at(entry);
  const uint8_t attribute_column = byte_at(entry + 1);
  // A block: twelve metatiles of its left 16-pixel column, then twelve of its right one.
  const uint8_t metatile = byte_at(view.table_60 + 24 * block + r / 2 + ((col & 2) ? 12 : 0));
  tile = byte_at(view.table_66 + 4 * metatile + 2 * (r % 2) + col % 2);
  const uint8_t attribute = byte_at(view.table_64 + 6 * attribute_column + r / 4);
  const uint32_t quadrant = 2 * ((r / 2) % 2) + (col / 2) % 2;
  palette = (attribute >> (2 * quadrant)) & 3;
  return true;
}
