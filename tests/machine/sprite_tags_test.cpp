/*
 * Follows a sprite from its placement by the game to the view built at the OAM DMA, then the
 * reading of the level map. tag_sprite takes position from the OAM shadow and offset and screen
 * page from the CPU registers, and records them with the current tags. snapshot_sprites compares
 * the records with the shadow, builds the sprite and map views and opens a new period. Records are
 * stamped with the period number, oam_snapshot_count, which tells a sprite placed this period from
 * a leftover. map_tile turns a map view, column and row into a tile and a palette.
 */
#include "machine/sprite_tags.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "machine_fixture.h"

namespace {

// The game's variables, written out here rather than taken from the code under test.
constexpr uint16_t kMapFlags = 0x0024;
constexpr uint16_t kFineScroll = 0x0025;
constexpr uint16_t kMapBank = 0x0040;
constexpr uint16_t kGameMode = 0x004C;
constexpr uint16_t kGameState = 0x004D;
constexpr uint16_t kRoomId = 0x004F;
constexpr uint16_t kScreenPage = 0x0050;
constexpr uint16_t kFirstScreen = 0x0051;
constexpr uint16_t kBossRoomFlag = 0x0052;
constexpr uint16_t kRoundNumber = 0x0097;
constexpr uint16_t kLastScreen = 0x032E;
// Four bytes per sprite, with Y at offset 0 and X at offset 3.
constexpr uint16_t kOamShadow = 0x0200;

constexpr uint8_t kNone = 0xFF;

void set_word(Machine& machine, uint16_t address, uint16_t value) {
  machine.ram[address] = static_cast<uint8_t>(value);
  machine.ram[address + 1] = static_cast<uint8_t>(value >> 8);
}

// A game in play on a level whose tables the map view can read.
MachinePtr level_machine() {
  MachinePtr machine = make_powered_machine();
  machine->ram[kGameState] = 5;
  machine->ram[kGameMode] = 0;
  machine->ram[kMapBank] = 3;
  machine->ram[kLastScreen] = 3;
  // All six pointers lie in the switchable window $8000-$BFFF. The validity cases further down
  // change one value at a time from this state.
  set_word(*machine, 0x0060, 0x9000);
  set_word(*machine, 0x0062, 0x8000);
  set_word(*machine, 0x0064, 0xB000);
  set_word(*machine, 0x0066, 0xA000);
  set_word(*machine, 0x0068, 0xA800);
  set_word(*machine, 0x007B, 0x8800);
  return machine;
}

// The game writes sprite `index` to its OAM shadow and passes the hook with screen-x high byte
// x_page.
void place_sprite(Machine& machine, int index, uint8_t y, uint8_t x, int8_t x_page) {
  // The shadow is written before the hook runs because tag_sprite takes Y and X from there. The X
  // register carries the entry's byte offset, so index 63 gives 252 and 64 would wrap to 0. A
  // carries the page, with -1 as 0xFF.
  machine.ram[kOamShadow + 4 * index] = y;
  machine.ram[kOamShadow + 4 * index + 3] = x;
  machine.x = static_cast<uint8_t>(4 * index);
  machine.a = static_cast<uint8_t>(x_page);
  tag_sprite(machine);
}

void hide_sprite(Machine& machine, int index) { machine.ram[kOamShadow + 4 * index] = 0xF0; }

// --- The sprite hook. ---

TEST(TagSprite, RecordsTheSpriteAsPlacedAndChangesNothingTheGameSees) {
  MachinePtr machine = level_machine();
  machine->oam_snapshot_count = 7;
  machine->remix.current_owner_tag = 0x0B;
  // Z set and N clear don't fit A = 0xFF, so a hook that recomputed the flags from A would be
  // caught.
  machine->flag_z = 1;
  machine->flag_n = 0;
  machine->ram[0x0224] = 0x31;  // sprite 9: Y
  machine->ram[0x0227] = 0x9C;  // and X
  const auto ram = machine->ram;
  machine->x = 4 * 9;
  machine->a = 0xFF;
  tag_sprite(*machine);

  EXPECT_EQ(machine->sprite_tags[9].position, 0x9C31) << "X << 8 | Y";
  EXPECT_EQ(machine->sprite_tags[9].x_page, -1);
  EXPECT_EQ(machine->sprite_tags[9].stamp, 7);
  EXPECT_EQ(machine->remix.sprite_owner_tag[9], 0x0B);
  EXPECT_EQ(machine->remix.sprite_tag_stamp[9], 7u);
  EXPECT_EQ(machine->remix.sprite_room_tag[9], kNone) << "no group is being tagged";
  EXPECT_EQ(machine->a, 0xFF);
  EXPECT_EQ(machine->x, 36);
  EXPECT_EQ(machine->flag_z, 1);
  EXPECT_EQ(machine->flag_n, 0);
  EXPECT_TRUE(std::equal(ram.begin(), ram.end(), machine->ram.begin()));
}

TEST(TagSprite, PositionIsTheShadowsXAndY) {
  MachinePtr machine = level_machine();
  place_sprite(*machine, 63, 0x12, 0xF8, 1);
  EXPECT_EQ(machine->sprite_tags[63].position, 0xF812);
  EXPECT_EQ(machine->sprite_tags[63].x_page, 1);
}

TEST(TagSprite, RoomTagIsTheActiveGroupWhileTagging) {
  MachinePtr machine = level_machine();
  machine->active_tag = 5;
  machine->remix.boss_room_tagging = 1;
  place_sprite(*machine, 2, 0x40, 0x40, 0);
  EXPECT_EQ(machine->remix.sprite_room_tag[2], 5);
  // active_tag is still 5; the switch alone decides whether it is recorded.
  machine->remix.boss_room_tagging = 0;
  place_sprite(*machine, 2, 0x40, 0x40, 0);
  EXPECT_EQ(machine->remix.sprite_room_tag[2], kNone);
}

TEST(TagSprite, GroupTopIsTheSmallestYOfTheCurrentPeriod) {
  MachinePtr machine = level_machine();
  machine->active_tag = 3;
  machine->oam_snapshot_count = 10;
  machine->tag_top_y[3] = 0x08;  // from an earlier period
  machine->tag_stamp[3] = 9;
  // Stamp 9 isn't the current 10, so the old 0x08 is discarded even though it is smaller. After
  // that the minimum is kept: 0x60, then 0x50, and 0x70 changes nothing.
  place_sprite(*machine, 0, 0x60, 0x10, 0);
  EXPECT_EQ(machine->tag_top_y[3], 0x60) << "a new period starts afresh";
  EXPECT_EQ(machine->tag_stamp[3], 10u);
  place_sprite(*machine, 1, 0x50, 0x10, 0);
  place_sprite(*machine, 2, 0x70, 0x10, 0);
  EXPECT_EQ(machine->tag_top_y[3], 0x50);

  // Moves the period to 11, which makes 0x50 stale, so the larger 0x90 replaces it.
  snapshot_sprites(*machine);
  place_sprite(*machine, 3, 0x90, 0x10, 0);
  EXPECT_EQ(machine->tag_top_y[3], 0x90);
  EXPECT_EQ(machine->tag_stamp[3], 11u);
}

// Tags above 15 have no group entry and must not be used as an index. The sprite's own room tag
// still stores them unchanged.
TEST(TagSprite, NoGroupOrATagAbove15TouchesNoGroupTop) {
  for (uint8_t tag : {uint8_t{16}, uint8_t{0x80}, kNone}) {
    MachinePtr machine = level_machine();
    machine->active_tag = tag;
    machine->remix.boss_room_tagging = 1;
    place_sprite(*machine, 4, 0x20, 0x30, 0);
    EXPECT_TRUE(std::all_of(machine->tag_top_y.begin(), machine->tag_top_y.end(), [](uint8_t y) { return y == 0; }))
        << int{tag};
    EXPECT_TRUE(std::all_of(machine->tag_stamp.begin(), machine->tag_stamp.end(), [](uint32_t s) { return s == 0; }))
        << int{tag};
    EXPECT_EQ(machine->remix.sprite_room_tag[4], tag);
  }
}

// --- Sprite views at the OAM DMA. ---

struct ViewCase {
  const char* name;
  int8_t x_page;
  uint8_t y_after;  // the shadow's Y at the DMA
  int x_move;       // change of the shadow's X after the tag
  SpriteView view;
};

// A sprite counts as offscreen when three things hold together: its tagged page isn't 0, the
// shadow's Y is 0xF0, and the shadow's X equals the tagged X. In the moved case X goes from 0x90
// to 0x98, so the last condition fails and the flag stays 0.
TEST(SnapshotSprites, AnOffscreenSpriteIsOneTheGameHidAtItsTaggedX) {
  const ViewCase cases[] = {
      {"right of the screen, hidden where tagged", 1, 0xF0, 0, {1, 1, 0x44}},
      {"left of the screen, hidden where tagged", -1, 0xF0, 0, {1, -1, 0x44}},
      {"hidden, then moved", 1, 0xF0, 8, {0, 1, 0x44}},
      {"off its screen but not hidden", 1, 0x44, 0, {0, 1, 0x44}},
      {"hidden on its screen", 0, 0xF0, 0, {0, 0, 0x44}},
      {"on its screen", 0, 0x44, 0, {0, 0, 0x44}},
  };
  for (const ViewCase& row : cases) {
    MachinePtr machine = level_machine();
    place_sprite(*machine, 12, 0x44, 0x90, row.x_page);
    machine->ram[kOamShadow + 48] = row.y_after;
    machine->ram[kOamShadow + 51] = static_cast<uint8_t>(0x90 + row.x_move);
    snapshot_sprites(*machine);
    const SpriteView& view = machine->sprite_views[12];
    EXPECT_EQ(view.offscreen, row.view.offscreen) << row.name;
    EXPECT_EQ(view.x_page, row.view.x_page) << row.name;
    // The view has the tagged 0x44 even where the shadow now holds 0xF0, so the position from
    // before the hiding isn't lost.
    EXPECT_EQ(view.y, row.view.y) << row.name;
  }
}

struct StaleCase {
  const char* name;
  uint8_t game_mode;
  bool view_valid;
  SpriteView view;  // of a sprite tagged only in the period before
};

// The first snapshot gives a view marked offscreen; the second finds the sprite still hidden at
// the same X, but with an old stamp. Rebuilding from the old tag clears the flag, keeping the view
// retains it. It is kept for GameMode 1 to 127, positive as a signed byte, and only if the map
// view was valid.
TEST(SnapshotSprites, ASpriteNotTaggedSinceTheLastDma) {
  const StaleCase cases[] = {
      {"GameMode 0: rebuilt from the old tag, never offscreen", 0, true, {0, 1, 0x30}},
      {"GameMode 1-127 with a valid view: kept", 1, true, {1, 1, 0x30}},
      {"GameMode 127 with a valid view: kept", 0x7F, true, {1, 1, 0x30}},
      {"GameMode 1-127 without a valid view: rebuilt", 1, false, {0, 1, 0x30}},
      {"GameMode 128 and above: rebuilt", 0x80, true, {0, 1, 0x30}},
  };
  for (const StaleCase& row : cases) {
    MachinePtr machine = level_machine();
    place_sprite(*machine, 5, 0x30, 0x70, 1);
    hide_sprite(*machine, 5);
    snapshot_sprites(*machine);  // the sprite's period
    ASSERT_EQ(machine->sprite_views[5].offscreen, 1) << row.name;
    machine->ram[kGameMode] = row.game_mode;
    // Replaces the first snapshot's result, so the second one starts from the flag this case asks
    // for.
    machine->map_view.valid = row.view_valid;
    snapshot_sprites(*machine);  // a period in which the game did not place it
    const SpriteView& view = machine->sprite_views[5];
    EXPECT_EQ(view.offscreen, row.view.offscreen) << row.name;
    EXPECT_EQ(view.x_page, row.view.x_page) << row.name;
    EXPECT_EQ(view.y, row.view.y) << row.name;
  }
}

TEST(SnapshotSprites, RemixViewsCopyTheTagsOfSpritesDrawnThisPeriod) {
  MachinePtr machine = level_machine();
  machine->remix.current_owner_tag = 0x0A;
  machine->active_tag = 4;
  machine->remix.boss_room_tagging = 1;
  place_sprite(*machine, 0, 0x20, 0x20, 0);
  // The hook picks the tags up at placement, so changing them here affects sprite 1 and leaves
  // sprite 0's record alone.
  machine->remix.current_owner_tag = kNone;
  machine->remix.boss_room_tagging = 0;
  place_sprite(*machine, 1, 0x20, 0x28, 0);
  snapshot_sprites(*machine);
  EXPECT_EQ(machine->remix.sprite_view_tag[0], 0x0A);
  EXPECT_EQ(machine->remix.sprite_room_view[0], 4);
  EXPECT_EQ(machine->remix.sprite_view_tag[1], kNone);
  EXPECT_EQ(machine->remix.sprite_room_view[1], kNone);
  EXPECT_EQ(machine->remix.sprite_view_tag[2], kNone) << "never drawn";

  // Next period, GameMode 0: sprites not drawn again lose their tags.
  snapshot_sprites(*machine);
  EXPECT_EQ(machine->remix.sprite_view_tag[0], kNone);
  EXPECT_EQ(machine->remix.sprite_room_view[0], kNone);
}

TEST(SnapshotSprites, RemixViewsAreKeptWithTheSpriteViewDuringAScreenChange) {
  MachinePtr machine = level_machine();
  machine->remix.current_owner_tag = 0x0A;
  place_sprite(*machine, 0, 0x20, 0x20, 0);
  snapshot_sprites(*machine);
  ASSERT_TRUE(machine->map_view.valid);
  // GameMode 2 with a valid map view keeps the old view: sprite 0 isn't placed again, yet its
  // owner tag stays, unlike in GameMode 0.
  machine->ram[kGameMode] = 2;
  snapshot_sprites(*machine);
  EXPECT_EQ(machine->remix.sprite_view_tag[0], 0x0A);
}

TEST(SnapshotSprites, ASpriteOwnedButNotTaggedThisPeriodIsShownOnscreen) {
  // Only the Remix stamp names this period (a tag stamp may lag behind it).
  MachinePtr machine = level_machine();
  place_sprite(*machine, 8, 0x30, 0x70, 1);
  hide_sprite(*machine, 8);
  snapshot_sprites(*machine);
  machine->ram[kGameMode] = 1;
  // Brings the remix stamp up to the current period while the tag's own stamp remains one behind.
  // GameMode 1 would otherwise keep the old view with offscreen 1, so the 0 below proves that it
  // was rebuilt.
  machine->remix.sprite_tag_stamp[8] = static_cast<uint32_t>(machine->oam_snapshot_count);
  machine->remix.sprite_owner_tag[8] = 0x0C;
  snapshot_sprites(*machine);
  EXPECT_EQ(machine->sprite_views[8].offscreen, 0);
  EXPECT_EQ(machine->sprite_views[8].x_page, 1);
  EXPECT_EQ(machine->remix.sprite_view_tag[8], 0x0C);
}

TEST(SnapshotSprites, EachDmaOpensANewPeriod) {
  MachinePtr machine = level_machine();
  // Counting from 1 keeps zeroed stamps from matching the first period.
  EXPECT_EQ(machine->oam_snapshot_count, 1);
  snapshot_sprites(*machine);
  snapshot_sprites(*machine);
  EXPECT_EQ(machine->oam_snapshot_count, 3);
}

// --- The map view at the OAM DMA. ---

struct ValidityCase {
  const char* name;
  uint16_t address;  // one RAM byte or word changed from a readable level
  uint16_t value;
  bool word;
  bool valid;
};

// The last-screen variable is an index, so 15 means 16 screens, the most accepted; bank 7 is
// likewise the highest bank. GameMode 1 fails because this machine has no earlier valid view to
// continue.
TEST(SnapshotSprites, MapViewIsValidOnlyWhileTheLevelTablesCanBeRead) {
  const ValidityCase cases[] = {
      {"a readable level", kGameMode, 0, false, true},
      {"block table at $C123 (fixed bank)", 0x0060, 0xC123, true, false},
      {"screen table at $7FFF", 0x0062, 0x7FFF, true, false},
      {"attribute table at $BFFF", 0x0064, 0xBFFF, true, true},
      {"metatile table at $8000", 0x0066, 0x8000, true, true},
      {"metatile table at $C000", 0x0066, 0xC000, true, false},
      {"the property table is not checked", 0x0068, 0x1234, true, true},
      {"16 screens", kLastScreen, 15, false, true},
      {"17 screens", kLastScreen, 16, false, false},
      {"map bank 7", kMapBank, 7, false, true},
      {"map bank 8", kMapBank, 8, false, false},
      {"another game state", kGameState, 4, false, false},
      {"GameMode 1 after no valid view", kGameMode, 1, false, false},
      {"GameMode $80", kGameMode, 0x80, false, false},
  };
  for (const ValidityCase& row : cases) {
    MachinePtr machine = level_machine();
    if (row.word) {
      set_word(*machine, row.address, row.value);
    } else {
      machine->ram[row.address] = static_cast<uint8_t>(row.value);
    }
    snapshot_sprites(*machine);
    EXPECT_EQ(machine->map_view.valid, row.valid) << row.name;
  }
}

TEST(SnapshotSprites, DuringAScreenChangeTheViewNeedsMapFlagBit3) {
  // 0xF7 has all bits set except bit 3, so no other bit can stand in for it.
  for (const auto& [flags, valid] : {std::pair{0x08, true}, std::pair{0xF7, false}}) {
    MachinePtr machine = level_machine();
    // GameMode 0 has to yield a valid view first; a screen change can only continue one.
    snapshot_sprites(*machine);
    ASSERT_TRUE(machine->map_view.valid);
    machine->ram[kGameMode] = 3;
    machine->ram[kMapFlags] = static_cast<uint8_t>(flags);
    snapshot_sprites(*machine);
    EXPECT_EQ(machine->map_view.valid, valid) << "RAM $24 = " << flags;
  }
  MachinePtr machine = level_machine();
  snapshot_sprites(*machine);
  machine->ram[kGameMode] = 3;
  machine->ram[kMapFlags] = 0x08;
  machine->ram[kMapBank] = 9;
  snapshot_sprites(*machine);
  EXPECT_FALSE(machine->map_view.valid) << "the tables must still be readable";
}

// row_limit is 256 per screen, counted from the last screen's index: (3 + 1) * 256 = 1024, and
// index 0 gives 256. The screen page is signed: 0xFF is -1, so scroll_pixels becomes -256 + 52 =
// -204.
TEST(SnapshotSprites, CopiesTheLevelVariables) {
  MachinePtr machine = level_machine();
  machine->ram[kLastScreen] = 3;
  machine->ram[kFirstScreen] = 0x21;
  machine->ram[kRoomId] = 6;
  machine->ram[kScreenPage] = 2;
  machine->ram[kFineScroll] = 0x34;
  snapshot_sprites(*machine);
  const MapView& view = machine->map_view;
  EXPECT_EQ(view.row_limit, 1024) << "four screens";
  EXPECT_EQ(view.row_base, 0x21);
  EXPECT_EQ(view.map_bank, 3);
  EXPECT_EQ(view.room_id, 6);
  EXPECT_EQ(view.scroll_pixels, 2 * 256 + 0x34);
  EXPECT_EQ(view.table_60, 0x9000);
  EXPECT_EQ(view.table_62, 0x8000);
  EXPECT_EQ(view.table_64, 0xB000);
  EXPECT_EQ(view.table_66, 0xA000);
  EXPECT_EQ(view.table_68, 0xA800);
  EXPECT_EQ(view.table_7b, 0x8800);

  machine->ram[kScreenPage] = 0xFF;  // a page left of the level
  machine->ram[kGameState] = 2;      // copied even for a view that is not valid
  machine->ram[kLastScreen] = 0;
  snapshot_sprites(*machine);
  EXPECT_EQ(machine->map_view.scroll_pixels, -256 + 0x34);
  EXPECT_EQ(machine->map_view.row_limit, 256);
}

// Bit 0 of boss_view is the boss-room bit; bit 8 is set with the remix active in another round's
// boss room. boss_view_2 has the round number in its low byte and that other round, counted from
// 0, in its high byte: round 6 with round number 2 gives 0x0502. With no other round the high byte
// is 0xFF.
TEST(SnapshotSprites, BossViewsFromTheRemix) {
  MachinePtr machine = level_machine();
  machine->ram[kBossRoomFlag] = 0x80;
  snapshot_sprites(*machine);
  EXPECT_EQ(machine->map_view.boss_view, 0x0001) << "Remix off: only the boss-room bit";
  EXPECT_EQ(machine->map_view.boss_view_2, 0x0000) << "outputs left at 0";

  machine->remix.active = 1;
  machine->ram[kRoundNumber] = 2;
  machine->ram[kRoomId] = 13;  // round 6's boss room
  snapshot_sprites(*machine);
  EXPECT_EQ(machine->map_view.boss_view, 0x0101);
  EXPECT_EQ(machine->map_view.boss_view_2, 0x0502);

  machine->ram[kRoomId] = 10;  // the round's own boss room
  snapshot_sprites(*machine);
  EXPECT_EQ(machine->map_view.boss_view, 0x0001);
  EXPECT_EQ(machine->map_view.boss_view_2, 0xFF02) << "no other round: -1";

  // A fresh lookup for room 13 would give 0x0502 again, so 0xFF02 below shows that none was made.
  machine->ram[kRoomId] = 13;
  machine->ram[kGameMode] = 1;  // during a screen change the last answer stays
  snapshot_sprites(*machine);
  EXPECT_EQ(machine->map_view.boss_view_2, 0xFF02);
}

// --- Reading the level map. ---

struct MapFixture : ::testing::Test {
  MachinePtr machine = make_powered_machine();
  MapView view;
  static constexpr size_t kBank3 = 3 * 0x4000;

  void SetUp() override {
    // Zeroed so that entries a test doesn't set read as block 0, metatile 0 and attribute column
    // 0.
    std::fill(machine->prg_rom.begin() + kBank3, machine->prg_rom.begin() + kBank3 + 0x4000, 0);
    view.valid = 1;
    view.map_bank = 3;
    view.table_62 = 0x8000;
    view.table_60 = 0x9000;
    view.table_66 = 0xA000;
    view.table_64 = 0xB000;
  }
  // Meant for $8000-$BFFF only: $C000 would land in bank 4, not in the fixed bank. The reference
  // must not be held across a reassignment of prg_rom.
  uint8_t& bank3(uint16_t address) { return machine->prg_rom[kBank3 + (address - 0x8000)]; }
};

TEST_F(MapFixture, ColumnAndRowPickScreenBlockMetatileAndTile) {
  // Column 37, row 5 from first screen 2: block 1 of screen 3, the block's left column
  // (bit 1 of 37 clear), metatile row 2, the metatile's bottom-right tile.
  view.row_base = 2;
  // A screen is 8 blocks of 4 columns, with 2 bytes for a block. 37 = 32 + 5 is one screen on from
  // 2, and 5 / 4 = 1 is the block, so the entry is at $8032.
  bank3(0x8000 + 16 * 3 + 2 * 1) = 5;      // block number
  bank3(0x8000 + 16 * 3 + 2 * 1 + 1) = 7;  // attribute column
  // A block has 24 bytes: 12 metatiles of its left column, then 12 of its right. Tile row 5 / 2 is
  // metatile row 2, at $907A.
  bank3(0x9000 + 24 * 5 + 2) = 9;          // metatile
  bank3(0xA000 + 4 * 9 + 3) = 0x5D;        // bottom-right tile
  // An attribute column has six bytes, one per four tile rows, and 5 / 4 = 1. Inside that 4x4 area
  // the tile is at column 1, row 1, the top-left quarter, whose palette is in bits 0-1.
  bank3(0xB000 + 6 * 7 + 1) = 0x1B;        // attribute row 1: quadrants 3, 2, 1, 0
  uint8_t tile = 0, palette = 0;
  EXPECT_TRUE(map_tile(*machine, view, 37, 5, tile, palette));
  EXPECT_EQ(tile, 0x5D);
  EXPECT_EQ(palette, 3) << "quadrant 0";
}

TEST_F(MapFixture, RightColumnOfABlockAndTheTileQuarters) {
  bank3(0x9000 + 12 + 1) = 2;  // block 0, right column, metatile row 1
  for (int i = 0; i < 4; ++i) bank3(static_cast<uint16_t>(0xA000 + 4 * 2 + i)) = static_cast<uint8_t>(0x40 + i);
  struct Row {
    int column, row;
    uint8_t tile;
  };
  // The tile number is 2 * (row & 1) + (column & 1): column 2, row 3 gives 2 and so tile 0x42.
  for (const Row& cell : {Row{2, 2, 0x40}, Row{3, 2, 0x41}, Row{2, 3, 0x42}, Row{3, 3, 0x43}}) {
    uint8_t tile = 0, palette = 0;
    map_tile(*machine, view, cell.column, cell.row, tile, palette);
    EXPECT_EQ(tile, cell.tile) << cell.column << "," << cell.row;
  }
}

TEST_F(MapFixture, PaletteQuadrantOfTheAttributeByte) {
  // Six attribute bytes cover all 24 rows, and row 23 uses the last one. 0x1B gives the four
  // quadrants different palettes: 3, 2, 1, 0 from the lowest bits up.
  for (int i = 0; i < 6; ++i) bank3(static_cast<uint16_t>(0xB000 + i)) = 0x1B;  // 00 01 10 11
  struct Row {
    const char* name;
    int column, row;
    uint8_t palette;
  };
  const Row cells[] = {
      {"top left", 0, 0, 3},        {"top right", 2, 1, 2},     {"bottom left", 1, 2, 1},
      {"bottom right", 3, 3, 0},    {"next 32 pixels", 4, 4, 3}, {"bottom right again", 7, 7, 0},
      {"last playfield row", 0, 23, 1},
  };
  for (const Row& cell : cells) {
    uint8_t tile = 0, palette = 0;
    map_tile(*machine, view, cell.column, cell.row, tile, palette);
    EXPECT_EQ(palette, cell.palette) << cell.name;
  }
}

TEST_F(MapFixture, AScreenEntryAtBFFFTakesItsAttributeColumnFromTheFixedBank) {
  view.table_62 = 0xBFFF;
  bank3(0xBFFF) = 0;
  // The entry's second byte lies past the window, so its address has to be mapped on its own;
  // adding 1 to the offset in bank 3 would read bank 4. Attribute column 2 starts at $B00C, where
  // 0x02 gives quadrant 0 palette 2.
  machine->prg_rom[0x1C000] = 2;  // $C000
  bank3(0xB000 + 6 * 2) = 0x02;
  uint8_t tile = 0, palette = 0;
  map_tile(*machine, view, 0, 0, tile, palette);
  EXPECT_EQ(palette, 2);
}

TEST_F(MapFixture, TablesInTheFixedBankAndBelow8000) {
  view.table_66 = 0xC100;
  machine->prg_rom[0x1C100] = 0x77;  // metatile 0's top-left tile
  uint8_t tile = 0, palette = 0;
  map_tile(*machine, view, 0, 0, tile, palette);
  EXPECT_EQ(tile, 0x77);

  view.table_66 = 0x7FF0;  // work RAM and cartridge RAM are not map data
  // The variable still holds 0x77 here, so the 0 expected below has to be written by this call.
  map_tile(*machine, view, 0, 0, tile, palette);
  EXPECT_EQ(tile, 0);
}

struct BadViewCase {
  const char* name;
  uint8_t map_bank;
  size_t prg_size;
};

// In the first case the bytes of bank 8 exist, so a check against the ROM size alone would let
// 0x11 through. In the third, bank 3 would start at 0xC000 in a ROM of 0x8000 bytes.
TEST_F(MapFixture, AnyViewReadsInsideThePrgRom) {
  // A block number, metatile and tile that would all be non-zero if read.
  const BadViewCase cases[] = {
      {"map bank 8 of a ROM with a ninth bank", 8, 9 * 0x4000},
      {"map bank 255", 255, 8 * 0x4000},
      {"a bank past a short ROM", 3, 2 * 0x4000},
  };
  for (const BadViewCase& row : cases) {
    machine->prg_rom.assign(row.prg_size, 0x11);
    view.map_bank = row.map_bank;
    // 0xAA would remain if an output were left unset, so both must be written even when nothing
    // can be read.
    uint8_t tile = 0xAA, palette = 0xAA;
    EXPECT_TRUE(map_tile(*machine, view, 37, 5, tile, palette)) << row.name;
    EXPECT_EQ(tile, 0) << row.name;
    EXPECT_EQ(palette, 0) << row.name;
  }

  // A short ROM has no fixed bank at $1C000 either.
  machine->prg_rom.assign(0x10000, 0x11);
  // Bank 0 exists in this ROM, but the four tables point above $C000, to offsets from 0x1C000 up,
  // past its 0x10000 bytes. Column 1000 is block 2 of screen 31, 500 bytes after $FFF0, so that
  // address also runs past $FFFF.
  view.map_bank = 0;
  view.table_62 = 0xFFF0;
  view.table_60 = 0xFF00;
  view.table_66 = 0xFE00;
  view.table_64 = 0xFD00;
  uint8_t tile = 0xAA, palette = 0xAA;
  map_tile(*machine, view, 1000, 1000, tile, palette);
  EXPECT_EQ(tile, 0);
  EXPECT_EQ(palette, 0);
}

}  // namespace
