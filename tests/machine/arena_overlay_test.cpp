// The Remix's share of the picture: a hand-built Remix state whose player stands in another
// round's boss room, probed through the overlay's pixel rule and through whole frames; and the
// pictures that replace groups of tagged sprites, checked pixel word by pixel word.

#include "machine/arena_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "machine/frame_renderer.h"
#include "machine_fixture.h"

namespace {

// The game's variables, written out here rather than taken from the code under test.
constexpr uint16_t kGameMode = 0x004C;
constexpr uint16_t kGameState = 0x004D;
constexpr uint16_t kRoomId = 0x004F;
constexpr uint16_t kBossRoomFlag = 0x0052;
constexpr uint16_t kBossId = 0x0057;
constexpr uint16_t kRoundNumber = 0x0097;
constexpr uint16_t kScreenId = 0x032F;
constexpr uint16_t kFadeOffset = 0x044C;

// Colour word of colour number n: every word tells its number. No alpha, so that the sprite
// layer's forced top byte shows.
constexpr uint32_t colour(uint32_t n) { return (4 * n) * 0x010101u; }

constexpr int kRound = 2;  // the player's round: room row 10
constexpr int kShown = 5;  // the round whose boss room the game runs: room row 13
constexpr uint8_t kLayoutTile = 0x20;    // every cell of the shown room's first layout
constexpr uint8_t kChangedTile = 0x21;   // columns 0-3 of its second layout
constexpr uint8_t kRoundTile = 0x30;     // every cell of the round's room: value 2 left, 0 right
constexpr uint8_t kRoundChrBank = 5;
constexpr uint8_t kGameTile = 0x55;      // a tile the game draws over the layout
// Round palette entry i is colour $20 + i: value v of palette p is $20 + 3p + v.
constexpr uint32_t round_colour(int palette, int value) { return colour(0x20 + 3 * palette + value); }
constexpr uint32_t kRoundBackdrop = colour(0x20);

void write_prg(Machine& machine, int bank, uint16_t address, uint8_t value) {
  machine.prg_rom[bank * 0x4000 + (address - 0x8000)] = value;
}

// One room in a PRG bank of its own: block 0 of metatile 0 of tile `tile` everywhere, whose
// attribute bytes $E4 give quadrant q palette q; and block 1 of metatile 1 of tile tile + 1.
void write_room(Machine& machine, int room_row, uint8_t bank, uint8_t tile) {
  std::fill_n(machine.prg_rom.begin() + bank * 0x4000, 0x4000, 0);
  for (int i = 0; i < 4; ++i) {
    write_prg(machine, bank, static_cast<uint16_t>(0xA000 + i), tile);
    write_prg(machine, bank, static_cast<uint16_t>(0xA004 + i), static_cast<uint8_t>(tile + 1));
  }
  for (int i = 0; i < 24; ++i) write_prg(machine, bank, static_cast<uint16_t>(0x9018 + i), 1);
  for (int i = 0; i < 6; ++i) write_prg(machine, bank, static_cast<uint16_t>(0xB000 + i), 0xE4);
  machine.remix.room_rows[room_row] = {bank, 0x9000, 0x8000, 0xB000, 0xA000};
}

// The player is in round 3 (2) and stands in round 6's (5) boss room.
MachinePtr make_substituted_room() {
  MachinePtr machine = make_powered_machine();
  Machine& m = *machine;
  for (int i = 0; i < 64; ++i) m.colours[i] = colour(i);
  for (int i = 0; i < 32; ++i) m.palette_ram[i] = static_cast<uint8_t>(i);
  m.map_view.valid = 0;
  m.ram[kGameState] = 5;
  m.ram[kGameMode] = 0;
  m.ram[kBossRoomFlag] = 0x80;
  m.ram[kRoundNumber] = kRound;
  m.ram[kRoomId] = 8 + kShown;
  m.ram[kBossId] = 0;
  m.ram[kFadeOffset] = 0;

  RemixState& remix = m.remix;
  remix.active = 1;
  write_room(m, 8 + kShown, 3, kLayoutTile);
  // The second layout starts at screen 1, whose first block column (tile columns 0-3) is block 1.
  write_prg(m, 3, 0x8010, 1);
  remix.boss_slots[kShown] = {0, 1, 0, 0, 0, 0, 0, 0};
  remix.slot_present[kShown] = {0, 1, 0, 0, 0, 0, 0, 0};
  write_room(m, 8 + kRound, 4, kRoundTile);
  remix.room_bg_chr[8 + kRound] = kRoundChrBank;
  for (int row = 0; row < 8; ++row) {
    m.chr_rom[kRoundChrBank * 0x1000 + 16 * kRoundTile + row] = 0x00;
    m.chr_rom[kRoundChrBank * 0x1000 + 16 * kRoundTile + row + 8] = 0xF0;
  }
  for (int i = 0; i < 13; ++i) remix.room_colours_a[8 + kRound][i] = static_cast<uint8_t>(0x20 + i);
  return machine;
}

TEST(FadedColour, MatchesTheGamesFadeTable) {
  struct Case {
    const char* name;
    uint8_t colour;
    uint8_t fade;
    uint8_t expected;
  };
  const Case cases[] = {
      {"fade $F0 takes a colour a row down", 0x21, 0xF0, 0x11},
      {"fade $F0 leaves black black", 0x0F, 0xF0, 0x0F},
      {"fade $10 lifts black to row 0", 0x0F, 0x10, 0x00},
      {"fade $30 past row 3 is white", 0x21, 0x30, 0x30},
      {"bit 7 ignores any fade", 0xA5, 0x10, 0x25},
      {"bit 7 ignores the fade to white", 0xA5, 0x30, 0x25},
      {"below row 0 is black", 0x05, 0xF0, 0x0F},
      {"no fade", 0x18, 0x00, 0x18},
  };
  for (const Case& row : cases) EXPECT_EQ(faded_colour(row.colour, row.fade), row.expected) << row.name;
}

TEST(ArenaOverlay, RepaintsTheRoomAsTheRoundsBossRoom) {
  MachinePtr machine = make_substituted_room();
  const ArenaOverlay overlay = arena_overlay_begin(*machine);
  ASSERT_TRUE(overlay.on);
  EXPECT_EQ(overlay.backdrop, 0x20);

  struct Case {
    const char* name;
    ArenaPixelQuery query;
    BackgroundPixel expected;
  };
  // Fields: playfield, tile row, column, tile, value, palette, fine x, fine y.
  const Case cases[] = {
      {"the layout's tile shows the round's tile in its cell's palette",
       {true, 2, 10, kLayoutTile, 1, 0, 1, 3}, {round_colour(3, 2), 1}},
      {"the round's tile, transparent there, shows the backdrop",
       {true, 2, 10, kLayoutTile, 1, 0, 5, 3}, {kRoundBackdrop, 0}},
      {"the cell's round palette follows the round room's attributes",
       {true, 0, 2, kLayoutTile, 1, 0, 0, 0}, {round_colour(1, 2), 1}},
      {"a tile the game drew keeps its pixel in palette RAM colours",
       {true, 0, 10, kGameTile, 3, 1, 1, 0}, {colour(7), 1}},
      {"a transparent pixel of a drawn tile on a static cell is the backdrop",
       {true, 0, 10, kGameTile, 0, 1, 1, 0}, {kRoundBackdrop, 0}},
      {"a transparent pixel of a drawn tile where layouts differ shows the round's tile",
       {true, 0, 2, kChangedTile, 0, 1, 1, 0}, {round_colour(1, 2), 1}},
      {"playfield lines below tile row 23 are backdrop",
       {true, 25, 10, kLayoutTile, 3, 0, 1, 0}, {kRoundBackdrop, 0}},
      {"the status bar keeps its tiles in the round's colours",
       {false, 26, 10, kGameTile, 2, 1, 1, 0}, {round_colour(1, 2), 1}},
      {"the status bar's value 0 is the backdrop",
       {false, 26, 10, kGameTile, 0, 1, 1, 0}, {kRoundBackdrop, 0}},
  };
  for (const Case& row : cases) {
    const BackgroundPixel pixel = arena_pixel(*machine, row.query);
    EXPECT_EQ(pixel.colour, row.expected.colour) << row.name;
    EXPECT_EQ(pixel.mask, row.expected.mask) << row.name;
  }
}

TEST(ArenaOverlay, RoundPaletteTakesTheFade) {
  MachinePtr machine = make_substituted_room();
  machine->ram[kFadeOffset] = 0xF0;
  const ArenaOverlay overlay = arena_overlay_begin(*machine);
  ASSERT_TRUE(overlay.on);
  EXPECT_EQ(overlay.backdrop, 0x10);
  const BackgroundPixel pixel = arena_pixel(*machine, {false, 26, 0, 0, 2, 1, 0, 0});
  EXPECT_EQ(pixel.colour, colour(0x15));
}

TEST(ArenaOverlay, StaysOffOutsideItsCases) {
  struct Case {
    const char* name;
    std::function<void(Machine&)> setup;
    bool on;
  };
  auto snapshot = [](uint16_t boss_view, uint16_t boss_view_2) {
    return [=](Machine& m) {
      m.map_view.valid = 1;
      m.map_view.boss_view = boss_view;
      m.map_view.boss_view_2 = boss_view_2;
    };
  };
  const Case cases[] = {
      {"Remix off", [](Machine& m) { m.remix.active = 0; }, false},
      {"the round's own boss room", [](Machine& m) { m.ram[kRoomId] = 8 + kRound; }, false},
      {"boss 21 draws its room itself", [](Machine& m) { m.ram[kBossId] = 21; }, false},
      {"the snapshot's answer stands in for the live one",
       [&](Machine& m) {
         snapshot(0x0100, kShown << 8 | kRound)(m);
         m.ram[kRoomId] = 8 + kRound;
       },
       true},
      {"the snapshot says no other room", snapshot(0x0000, kShown << 8 | kRound), false},
      {"the snapshot's round is 8", snapshot(0x0100, kShown << 8 | 8), false},
      {"the snapshot's shown round is -1", snapshot(0x0100, 0xFF00 | kRound), false},
      {"the snapshot's shown round is 9", snapshot(0x0100, 9 << 8 | kRound), false},
      {"the snapshot's round is negative", snapshot(0x0100, kShown << 8 | 0x80), false},
  };
  for (const Case& row : cases) {
    MachinePtr machine = make_substituted_room();
    row.setup(*machine);
    EXPECT_EQ(arena_overlay_begin(*machine).on, row.on) << row.name;
  }
}

TEST(ArenaOverlay, ReadsOfBadTablesStayInTheRoms) {
  struct Case {
    const char* name;
    std::function<void(Machine&)> setup;
    BackgroundPixel expected;
  };
  // Level bytes outside the PRG ROM read as 0: tile 0 in palette 0, whose row 7 in the
  // fixture's CHR ($07, $0F) has value 3 at fine column 7. Pattern bytes outside the CHR ROM
  // read as 0: the backdrop.
  const Case cases[] = {
      {"map banks beyond the PRG ROM",
       [](Machine& m) {
         m.remix.room_rows[8 + kRound].map_bank = 200;
         m.remix.room_rows[8 + kShown].map_bank = 8;
       },
       {round_colour(0, 3), 1}},
      {"a PRG ROM cut short", [](Machine& m) { m.prg_rom.resize(0x100); }, {round_colour(0, 3), 1}},
      {"a CHR bank beyond a short CHR ROM",
       [](Machine& m) {
         m.prg_rom.resize(0x100);
         m.chr_rom.resize(0x1000);
         m.remix.room_bg_chr[8 + kRound] = 0xFF;
       },
       {kRoundBackdrop, 0}},
      {"no CHR ROM at all",
       [](Machine& m) {
         m.prg_rom.resize(0x100);
         m.chr_rom.clear();
       },
       {kRoundBackdrop, 0}},
  };
  for (const Case& row : cases) {
    MachinePtr machine = make_substituted_room();
    row.setup(*machine);
    ASSERT_TRUE(arena_overlay_begin(*machine).on) << row.name;
    const BackgroundPixel pixel = arena_pixel(*machine, {true, 23, 31, 0, 0, 0, 7, 7});
    EXPECT_EQ(pixel.colour, row.expected.colour) << row.name;
    EXPECT_EQ(pixel.mask, row.expected.mask) << row.name;
  }
}

// --- Whole frames. ---

// The game's nametable shows the layout's tile everywhere, drawn as solid value 1 from bank 0;
// sprite 1 sits at (120, 100) and belongs to group 4, a small picture.
MachinePtr make_substituted_frame() {
  MachinePtr machine = make_substituted_room();
  Machine& m = *machine;
  for (int row = 0; row < 8; ++row) {
    m.chr_rom[16 * kLayoutTile + row] = 0xFF;
    m.chr_rom[16 * kLayoutTile + row + 8] = 0x00;
  }
  m.nametable_ram.fill(0);
  std::fill_n(m.nametable_ram.begin(), 0x3C0, kLayoutTile);
  m.mmc1_control = 0x0F;
  m.mmc1_chr_bank0 = 0;
  m.mmc1_chr_bank1 = 0;
  m.ppuctrl = 0;
  m.ppumask = 0x1E;
  m.scroll_x = 0;
  m.scroll_y = 0;
  m.split_active = 0;
  m.ram[kScreenId] = 0;
  m.oam.fill(0xF0);
  m.oam[4] = 99;
  m.oam[5] = kLayoutTile;
  m.oam[6] = 0;
  m.oam[7] = 120;
  m.remix.sprite_room_view[1] = 4;
  m.remix.slot_style[4] = 1;
  return machine;
}

TEST(ArenaOverlay, RendererDrawsTheOverlayAndTheGroupPicture) {
  MachinePtr machine = make_substituted_frame();
  render_frame(*machine);
  struct Probe {
    const char* name;
    int x;
    int y;
    uint32_t expected;
  };
  const Probe probes[] = {
      {"the layout repainted with the round's tile", 81, 16, round_colour(3, 2)},
      {"the round's tile transparent", 85, 16, kRoundBackdrop},
      {"below the playfield rows", 81, 200, kRoundBackdrop},
      {"the small picture's top left, centred on the group", 116, 96, colour(0x27)},
      {"the small picture's top right", 131, 96, colour(0x17)},
      {"the tagged sprite itself is not drawn", 120, 100, round_colour(1, 2)},
  };
  for (const Probe& probe : probes) EXPECT_EQ(machine->pixel(probe.x, probe.y), probe.expected) << probe.name;
}

// --- Group pictures. ---

constexpr uint32_t kClear = 0xDEADBEEF;

struct GroupPictures : ::testing::Test {
  MachinePtr machine = make_powered_machine();
  std::vector<uint32_t> frame = std::vector<uint32_t>(kPictureWidth * kFrameHeight, kClear);
  GroupPictureTarget target;

  void SetUp() override {
    for (int i = 0; i < 64; ++i) machine->colours[i] = colour(i);
    target.frame = frame.data();
    target.width = kPictureWidth;
    target.split_line = kFrameHeight;
    target.top_ppumask = 0x1E;
    target.current_ppumask = 0x1E;
  }

  uint32_t at(int x, int y) const { return frame[y * kPictureWidth + x]; }

  // A 2 x 2 block of sprites with its top left at (x, y).
  static void add_block(uint8_t group, int32_t x, int32_t y) {
    for (int i = 0; i < 4; ++i) add_to_sprite_group(group, x + 8 * (i % 2), y + 8 * (i / 2), 0);
  }

  // A column of four sprites at x from line 100 down, the first `flipped` of them flipped.
  static void add_column(uint8_t group, int32_t x, int flipped) {
    for (int i = 0; i < 4; ++i) add_to_sprite_group(group, x, 100 + 8 * i, i < flipped ? 0x40 : 0);
  }

  void draw_frame() {
    std::fill(frame.begin(), frame.end(), kClear);
    draw_group_pictures(*machine, target);
  }
};

TEST_F(GroupPictures, SmallPictureFacesTheWayItsGroupLastMoved) {
  machine->remix.slot_style[3] = 1;
  struct Step {
    const char* name;
    int32_t x;
    uint32_t left_column;  // row 0, column 0 of the picture
  };
  // Row 0 is "abababbbbbbcbcbc": a = $27 on the left, c = $17 on the right.
  const Step steps[] = {
      {"first frame, moved right from 0", 100, colour(0x27)},
      {"moved left: mirrored", 90, colour(0x17)},
      {"standing still keeps the last facing", 90, colour(0x17)},
      {"moved right again", 95, colour(0x27)},
  };
  for (const Step& step : steps) {
    begin_sprite_groups();
    add_block(3, step.x, 50);
    draw_frame();
    // The box is 16 x 16, so the picture lies exactly over it.
    EXPECT_EQ(at(step.x, 50), step.left_column) << step.name;
    EXPECT_EQ(at(step.x + 4, 54), kClear) << step.name << ": row 4 is transparent";
    EXPECT_EQ(machine->render_carry[3], step.x + 8) << step.name;
  }
}

TEST_F(GroupPictures, TallPictureFollowsMostOfItsSprites) {
  machine->remix.slot_style[5] = 2;
  struct Case {
    const char* name;
    int flipped;
    bool mirrored;
  };
  const Case cases[] = {
      {"3 of 4 flipped: as stored", 3, false},
      {"4 of 4 flipped: as stored", 4, false},
      {"2 of 4 flipped: mirrored", 2, true},
      {"none flipped: mirrored", 0, true},
  };
  for (const Case& row : cases) {
    begin_sprite_groups();
    add_column(5, 100, row.flipped);
    draw_frame();
    // Centre x 104, so left 96; bottom line 132, so top 36.
    // Row 0 ".abbaaaaaababba.": column 5 is a, mirrored b ($36).
    EXPECT_EQ(at(101, 36), row.mirrored ? colour(0x36) : colour(0x27)) << row.name;
    // Row 80 "..aabbbbbba.aa..": column 11 is transparent, mirrored b.
    EXPECT_EQ(at(107, 116), row.mirrored ? colour(0x36) : kClear) << row.name;
    EXPECT_EQ(at(96, 131), kClear) << row.name << ": row 95 starts transparent";
    EXPECT_EQ(at(98, 131), colour(0x27)) << row.name;
    EXPECT_EQ(at(96, 35), kClear) << row.name << ": nothing above the picture";
  }
}

TEST_F(GroupPictures, SmallPicturesStandInFrontOfTallOnes) {
  machine->remix.slot_style[0] = 1;
  machine->remix.slot_style[1] = 2;
  begin_sprite_groups();
  add_block(0, 96, 40);  // small picture over the tall one's top segment
  add_column(1, 100, 0);
  draw_frame();
  EXPECT_EQ(at(96, 40), colour(0x27));
  EXPECT_EQ(at(107, 40), colour(0x17));
}

TEST_F(GroupPictures, HonoursTheSplitTheMaskAndTheFrameEdges) {
  machine->remix.slot_style[2] = 1;
  std::vector<uint32_t> layer(kPictureWidth * kFrameHeight, 0);
  target.sprite_layer = layer.data();
  target.split_line = 60;
  target.screen_x = 20;
  target.current_ppumask = 0x0E;  // sprites off on the status bar
  begin_sprite_groups();
  add_block(2, -8, 50);  // picture x -8 to 7
  draw_frame();
  // Above the split the picture moves with screen_x: frame column 12 + j.
  EXPECT_EQ(at(12, 50), colour(0x27));
  EXPECT_EQ(at(27, 50), colour(0x17));
  EXPECT_EQ(layer[50 * kPictureWidth + 27], colour(0x17) | 0xFF000000u);
  EXPECT_EQ(at(12, 59), colour(0x27));  // row 9, the last line above the split
  EXPECT_EQ(at(12, 60), kClear);        // row 10, sprites off there

  target.split_line = 0;
  target.current_ppumask = 0x1E;
  draw_frame();
  // From the split on the picture stands at the margin (0): its left half is off the frame.
  EXPECT_EQ(at(0, 50), colour(0x28));  // column 8 of "abababbbbbbcbcbc"
  EXPECT_EQ(at(7, 50), colour(0x17));
}

TEST_F(GroupPictures, OnlyKnownGroupsAndKindsDraw) {
  machine->remix.slot_style[6] = 3;  // no picture of that kind
  machine->remix.slot_style[7] = 1;
  begin_sprite_groups();
  add_block(6, 100, 50);
  add_block(16, 100, 50);
  add_block(kNoSpriteGroup, 100, 50);
  draw_frame();
  EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint32_t word) { return word == kClear; }));

  add_block(7, 100, 50);
  begin_sprite_groups();  // a new sprite pass forgets the last one's boxes
  draw_frame();
  EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint32_t word) { return word == kClear; }));
  EXPECT_EQ(machine->render_carry[7], 0);
}

TEST(SpriteGroupFor, TakesTheSpritesGroupTagBelow16) {
  MachinePtr machine = make_powered_machine();
  machine->remix.sprite_room_view[0] = 0;
  machine->remix.sprite_room_view[1] = 15;
  machine->remix.sprite_room_view[2] = 16;
  machine->remix.sprite_room_view[3] = 0xFF;
  EXPECT_EQ(sprite_group_for(*machine, 0), 0);
  EXPECT_EQ(sprite_group_for(*machine, 1), 15);
  EXPECT_EQ(sprite_group_for(*machine, 2), kNoSpriteGroup);
  EXPECT_EQ(sprite_group_for(*machine, 3), kNoSpriteGroup);
}

}  // namespace
