// The frame renderer: a scene written straight into the Machine, probed pixel by pixel; the
// fade rule the door marks use; and whole frames of the US test cartridge against golden hashes.

#include "machine/frame_renderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game/game_program.h"
#include "machine/arena_overlay.h"
#include "machine/run_loop.h"
#include "machine/sprite_tags.h"
#include "machine_fixture.h"

namespace {

// The game's variables, written out here rather than taken from the code under test.
constexpr uint16_t kScreenId = 0x032F;
// Door marks add the value at this address to their colour numbers: with $10 here a mark's $18
// comes out as $28. The scene sets it to 0, so cases that leave it alone see unfaded marks.
constexpr uint16_t kFadeOffset = 0x044C;

// Colour word of colour number n in the test palette: every word tells its number.
constexpr uint32_t colour(uint32_t n) { return 0xFF000000u | (4 * n) * 0x010101u; }
// Colour $0F sits in palette entry 0, the one behind every pixel of value 0. As a word it is 4 *
// 15 = 60 in each channel, so 0xFF3C3C3C.
constexpr uint32_t kBackdrop = colour(0x0F);

// Background palette 0 gives value v colour $10 + v; palette 3 gives $00 + v. Sprite palette 0
// gives $14 + v - 1.
constexpr uint32_t kValue1 = colour(0x11);
constexpr uint32_t kValue2 = colour(0x12);
constexpr uint32_t kValue3 = colour(0x13);
constexpr uint32_t kMapColour = colour(0x02);  // map tile 7 (value 2) in palette 3
// Palette entry 17, value 1 of sprite palette 0. No background palette in the scene holds colour
// $14, so a probe that reads it can only have hit a sprite.
constexpr uint32_t kSprite = colour(0x14);

constexpr int kSolid1 = 1, kSolid2 = 2, kSolid3 = 3;
constexpr int kHalves12 = 5;  // pixels 0-3 value 1, 4-7 value 2
constexpr int kHalves31 = 6;  // pixels 0-3 value 3, 4-7 value 1
constexpr int kMapTile = 7;   // solid value 2
constexpr int kSpriteTile = 8;  // solid value 1

// Gives all eight rows of a tile the same two plane bytes, so only a probe's column inside the
// tile matters. Plane 0 is the low bit of the value and plane 1 the high bit, leftmost pixel in
// bit 7: 0xF0 with 0x0F gives value 1 in pixels 0-3 and value 2 in pixels 4-7. The tile must lie
// inside chr_rom, as nothing is checked here.
void set_pattern(Machine& machine, int bank, int tile, uint8_t plane0, uint8_t plane1) {
  for (int row = 0; row < 8; ++row) {
    machine.chr_rom[bank * 0x1000 + 16 * tile + row] = plane0;
    machine.chr_rom[bank * 0x1000 + 16 * tile + row + 8] = plane1;
  }
}

// The picture every row starts from. Nametable 0 ($2000) is tile 1 everywhere except tile column
// 3 (tile 5) and tile column 28 (tile 6); nametable 2 ($2800) is tile 2. Horizontal mirroring.
// Bank 1 holds tile 1 as value 3 and nothing else. All sprites are hidden (Y $F0).
MachinePtr make_scene() {
  MachinePtr machine = make_powered_machine();
  Machine& m = *machine;
  // An identity table: the word read back from a pixel names the colour number that was looked up,
  // so a failed probe tells which palette entry was used.
  for (int i = 0; i < 64; ++i) m.colours[i] = colour(i);
  // Blank patterns make a tile that is not set below show the backdrop. Cases rely on this, for
  // example tile 5 in bank 1 or tile $8D in bank 0.
  std::fill(m.chr_rom.begin(), m.chr_rom.end(), 0);
  set_pattern(m, 0, kSolid1, 0xFF, 0x00);
  set_pattern(m, 0, kSolid2, 0x00, 0xFF);
  set_pattern(m, 0, kSolid3, 0xFF, 0xFF);
  set_pattern(m, 0, kHalves12, 0xF0, 0x0F);
  set_pattern(m, 0, kHalves31, 0xFF, 0xF0);
  set_pattern(m, 0, kMapTile, 0x00, 0xFF);
  set_pattern(m, 0, kSpriteTile, 0xFF, 0x00);
  // Tile 1 is value 1 in bank 0 and value 3 here, so a single probe on a plain part of the picture
  // tells which bank was read.
  set_pattern(m, 1, kSolid1, 0xFF, 0xFF);

  m.palette_ram.fill(0);
  m.palette_ram[0] = 0x0F;
  for (int v = 1; v < 4; ++v) {
    m.palette_ram[v] = static_cast<uint8_t>(0x10 + v);
    m.palette_ram[12 + v] = static_cast<uint8_t>(v);
    m.palette_ram[16 + v] = static_cast<uint8_t>(0x13 + v);
  }
  // Clears the attribute bytes as well, so the whole picture uses background palette 0 and
  // kMapColour, from palette 3, can come only from the level map.
  m.nametable_ram.fill(0);
  for (int row = 0; row < 30; ++row) {
    for (int column = 0; column < 32; ++column) {
      const int tile = column == 3 ? kHalves12 : column == 28 ? kHalves31 : kSolid1;
      m.nametable_ram[32 * row + column] = static_cast<uint8_t>(tile);
      // With the mirroring set below, $2800 is backed by the second 0x400 bytes. Its solid tile 2
      // shows when a line has wrapped into the other vertical nametable.
      m.nametable_ram[0x400 + 32 * row + column] = kSolid2;
    }
  }
  // Low two bits 3 select horizontal mirroring: $2000 and $2400 share the first 0x400 bytes, $2800
  // and $2C00 the second.
  m.mmc1_control = 0x0F;
  m.mmc1_chr_bank0 = 0;
  m.mmc1_chr_bank1 = 1;
  m.ppuctrl = 0x00;
  // Background and sprites on (0x08, 0x10) and both shown in the left eight columns (0x02, 0x04).
  // Cases clear single bits of this to get a clip or to switch a layer off.
  m.ppumask = 0x1E;
  m.scroll_x = 0;
  m.scroll_y = 0;
  // Sets tile, attributes and X to $F0 too. Tile $F0 is blank in both banks, so when split_at_192
  // moves sprite 0 to Y 189 it sets the split line without drawing a pixel.
  m.oam.fill(0xF0);
  m.ram[kScreenId] = 0;
  m.ram[kFadeOffset] = 0;
  return machine;
}

void put_sprite(Machine& machine, int sprite, uint8_t y, uint8_t x) {
  machine.oam[4 * sprite] = y;
  machine.oam[4 * sprite + 1] = kSpriteTile;
  machine.oam[4 * sprite + 2] = 0;
  machine.oam[4 * sprite + 3] = x;
}

// A sprite-0 split at line 192 whose saved state is the frame's state as set so far.
void split_at_192(Machine& machine) {
  machine.split_active = 1;
  // Packs the registers from the low byte up: ppuctrl, ppumask, scroll_x, scroll_y. A case
  // therefore sets what the top of the picture should have before calling this, and what the
  // status bar should have afterwards.
  machine.split_ppu_state = static_cast<uint32_t>(machine.ppuctrl | machine.ppumask << 8 | machine.scroll_x << 16 |
                                                  machine.scroll_y << 24);
  machine.split_chr_banks = {machine.mmc1_chr_bank0, machine.mmc1_chr_bank1};
  // The split line is sprite 0's Y plus 3, so 189 gives 192.
  machine.oam[0] = 189;
}

// A level of one repeated cell (tile 7, palette 3), 1024 pixels wide, in PRG bank 3.
void set_level(Machine& machine, int32_t scroll) {
  // The four table addresses are CPU addresses in a 16 KB bank. Bank 3 begins at ROM offset
  // 0xC000, so $8000 is offset 0xC000, $9000 is 0xD000, $A000 is 0xE000 and $B000 is 0xF000, which
  // is where the fills below write.
  MapView& view = machine.map_view;
  view.valid = 1;
  view.scroll_pixels = scroll;
  view.row_limit = 1024;
  view.map_bank = 3;
  view.table_62 = 0x8000;
  view.table_60 = 0x9000;
  view.table_66 = 0xA000;
  view.table_64 = 0xB000;
  std::fill_n(machine.prg_rom.begin() + 0xC000, 16 * 256, 0);  // every block 0, attribute column 0
  std::fill_n(machine.prg_rom.begin() + 0xD000, 24, 0);        // block 0: metatile 0
  std::fill_n(machine.prg_rom.begin() + 0xE000, 4, kMapTile);   // metatile 0
  std::fill_n(machine.prg_rom.begin() + 0xF000, 6, 0xFF);       // palette 3
}

// Two visited doors of the maze in 16-pixel column 3, at metatile rows 3 and 4.
void set_doors(Machine& machine) {
  // Must come before the door fields are filled in, since the marks are placed on the level the
  // view describes. Scroll 0 puts level column 3 at picture columns 48-63.
  set_level(machine, 0);
  machine.map_view.room_id = 5;
  machine.map_view.table_7b = 0x8800;
  machine.trainer_mark_doors = 1;
  machine.visited_doors = 0x3;
  const uint8_t list[] = {4, 3, 5, 3, 0xFF, 0};
  std::copy(std::begin(list), std::end(list), machine.prg_rom.begin() + 0x8800);
}

// One expected pixel in frame coordinates, so x counts the side columns: with margin 86, picture
// column 0 is x 86. The expected word is the full 32-bit colour, alpha included.
struct Probe {
  int x;
  int y;
  uint32_t expected;
};

// One row of the table test. The setup is a plain function pointer, so it takes lambdas without
// captures and also a named helper such as set_doors; it changes the fresh scene before the frame
// is drawn.
struct SceneCase {
  const char* name;
  void (*setup)(Machine&);
  std::vector<Probe> probes;
};

// The expected darkening of side columns, worked on each channel alone with alpha kept. It comes
// to about five eighths, but the two divisions round down separately and the probes compare
// exactly: the backdrop's 60 gives 2 * 15 + 7 = 37, and the map colour's 8 gives 2 * 2 + 1 = 5.
uint32_t dim(uint32_t c) {
  auto byte = [&](int shift) {
    const uint32_t v = (c >> shift) & 0xFF;
    return (2 * (v / 4) + v / 8) << shift;
  };
  return (c & 0xFF000000u) | byte(16) | byte(8) | byte(0);
}

TEST(FrameRenderer, DrawsTheSceneCasesPixelForPixel) {
  const SceneCase cases[] = {
      {"no split: every line takes the current state, not the saved one",
       [](Machine& m) { m.split_ppu_state = 0x00000010; },
       {{100, 0, kValue1}, {100, 239, kValue1}, {28, 100, kValue2}}},
      {"split with OAM[0].Y 250: line 253 is the split, so line 239 still has the top state",
       [](Machine& m) {
         split_at_192(m);
         // 250 + 3 = 253 lies below the picture, so no line reaches the current state. Bank 1,
         // chosen next in the current ppuctrl, would turn the probes into value 3.
         m.oam[0] = 250;
         m.ppuctrl = 0x10;
       },
       {{100, 239, kValue1}, {100, 0, kValue1}}},
      {"status bar: the current ppuctrl, scroll_x and bank, with the top scroll_y",
       [](Machine& m) {
         m.scroll_y = 8;
         split_at_192(m);
         m.ppuctrl = 0x10;
         // Moves the status bar only: picture column 19 reads column 23, in tile 1, and column 20
         // reads column 24, the start of tile 5, which is blank in bank 1.
         m.scroll_x = 4;
         m.scroll_y = 100;
       },
       {{19, 200, kValue3}, {20, 200, kBackdrop}, {19, 191, kValue1}, {28, 100, kValue2}}},
      {"M = 0 with both left-edge clips: backdrop and no sprite in columns 0-7",
       [](Machine& m) {
         // Clears bits 0x02 and 0x04, the background's and the sprites' permission to show in
         // columns 0-7.
         m.ppumask = 0x18;
         put_sprite(m, 3, 49, 0);
         // X 252 leaves four of the eight pixels inside a 256-wide frame. The rest must be cut off
         // and not run on into the next line.
         put_sprite(m, 4, 99, 252);
       },
       {{0, 52, kBackdrop}, {7, 52, kBackdrop}, {8, 52, kValue1}, {7, 10, kBackdrop},
        {252, 100, kSprite}, {255, 100, kSprite}, {251, 100, kValue1}}},
      {"M = 86 with both clips: background unclipped, sprite 0 hidden there, sprite 5 not",
       [](Machine& m) {
         set_widescreen_margin(m, 86);
         m.ppumask = 0x18;
         // In a wide frame the sprite clip still hides sprite 0 in picture columns 0-7, frame
         // columns 86-93, while other sprites, such as number 5 below, are drawn there.
         put_sprite(m, 0, 49, 0);
         put_sprite(m, 5, 99, 0);
       },
       {{86, 10, kValue1}, {93, 50, kValue1}, {86, 100, kSprite}, {93, 100, kSprite}, {94, 100, kValue1}}},
      {"M = 86 without a side map: frame column 85 repeats picture column 31, 342 column 224",
       [](Machine& m) { set_widescreen_margin(m, 86); },
       {{85, 50, kValue2}, {342, 50, kValue3}, {0, 50, kValue1}, {50, 50, kValue2}, {49, 50, kValue1}, {427, 50, kValue1}}},
      {"ScreenId 2: a side-column tile $8D-$94 is read from the odd tile column beside it",
       [](Machine& m) {
         set_widescreen_margin(m, 86);
         m.ram[kScreenId] = 2;
         // Frame column 74 is 12 left of the picture and repeats picture column 20, in tile column
         // 2. Its $8D is swapped for the tile in column 3, tile 5, whose pixel 4 has value 2.
         // Frame column 106 is the same column 20 inside the picture, where no swap is made, so
         // the blank $8D shows.
         for (int row = 0; row < 30; ++row) m.nametable_ram[32 * row + 2] = 0x8D;
       },
       {{74, 50, kValue2}, {106, 50, kBackdrop}}},
      {"ScreenId 0: the same side column repeats the picture as it is",
       [](Machine& m) {
         set_widescreen_margin(m, 86);
         for (int row = 0; row < 30; ++row) m.nametable_ram[32 * row + 2] = 0x8D;
       },
       {{74, 50, kBackdrop}, {106, 50, kBackdrop}}},
      {"top scroll_y 200: line 40 shows tile row 0 of the other vertical nametable",
       [](Machine& m) { m.scroll_y = 200; },
       {{100, 39, kValue1}, {100, 40, kValue2}, {100, 239, kValue2}}},
      {"side map at the level's left end (P 30): the picture at column 30, the map around it",
       [](Machine& m) {
         set_widescreen_margin(m, 86);
         split_at_192(m);
         // The view would start at 30 - 86 = -56, left of the level, so the picture moves to frame
         // column 30 and the level starts at frame column 0.
         set_level(m, 30);
       },
       {{0, 100, kMapColour}, {29, 100, kMapColour}, {30, 100, kValue1}, {285, 100, kValue1},
        {286, 100, kMapColour}, {427, 100, kMapColour},
        // The status bar keeps column 86 and repeats the outermost tile column.
        {85, 200, kValue1}, {86 + 31, 200, kValue2}, {342, 200, kValue1}}},
      {"side map at the level's right end (P 700): the picture moves right to column 104",
       [](Machine& m) {
         set_widescreen_margin(m, 86);
         split_at_192(m);
         // The view can start at 1024 - 428 = 596 at most, and 700 - 86 = 614 is beyond that. The
         // picture therefore goes to 700 - 596 = 104.
         set_level(m, 700);
       },
       {{103, 100, kMapColour}, {104, 100, kValue1}, {359, 100, kValue1}, {360, 100, kMapColour}}},
      {"side map with the left-edge clip: the clipped columns show the level map",
       [](Machine& m) {
         set_widescreen_margin(m, 86);
         // Only the background's left-edge bit is cleared. Beside a map the clip applies above the
         // split, in frame columns 86-93; the status bar line at 200 shows its background there.
         m.ppumask = 0x1C;
         split_at_192(m);
         set_level(m, 400);
       },
       {{85, 100, kMapColour}, {93, 100, kMapColour}, {94, 100, kValue1}, {86, 200, kValue1}}},
      {"a sprite at Y 238 is drawn on line 239 only; one at Y 239 is hidden",
       [](Machine& m) {
         put_sprite(m, 6, 238, 100);
         put_sprite(m, 7, 239, 120);
         m.sprite_views[7] = {0, 1, 100};
       },
       {{100, 239, kSprite}, {100, 238, kValue1}, {120, 101, kValue1}}},
      {"a hidden sprite with an offscreen view is drawn in the side columns, x_page 1 and -1",
       [](Machine& m) {
         set_widescreen_margin(m, 86);
         put_sprite(m, 9, 0xF0, 10);
         m.sprite_views[9] = {1, 1, 100};
         put_sprite(m, 10, 0xF0, 250);
         // Page -1 takes 256 away: 86 - 256 + 250 = 80, in the left side columns.
         m.sprite_views[10] = {1, -1, 100};
       },
       {{352, 101, kSprite}, {359, 108, kSprite}, {352, 100, kValue1}, {352, 109, kValue1},
        {80, 101, kSprite}, {87, 108, kSprite}, {88, 101, kValue1}}},
      {"offscreen views are not drawn without side columns",
       [](Machine& m) {
         put_sprite(m, 10, 0xF0, 250);
         m.sprite_views[10] = {1, -1, 100};
         put_sprite(m, 11, 0xF0, 20);
         // Page 0 would put the sprite at column 20, inside the picture, and even then the view is
         // not used while the margin is 0.
         m.sprite_views[11] = {1, 0, 100};
       },
       {{250, 101, kValue1}, {20, 101, kValue1}}},
      {"two doors in a column: metatile row 4 shows the lower door's upper half",
       set_doors,
       {{48, 64, kBackdrop}, {49, 64, colour(0x18)}, {49, 66, colour(0x20)}, {49, 48, colour(0x18)},
        {49, 80, colour(0x19)}, {53, 80, kBackdrop}, {64, 64, kValue1}, {49, 96, kValue1}}},
      {"door marks take the game's palette fade",
       [](Machine& m) {
         set_doors(m);
         m.ram[kFadeOffset] = 0x10;
       },
       {{49, 64, colour(0x28)}, {49, 66, colour(0x30)}, {49, 80, colour(0x29)}}},
      {"ScreenId 1 in widescreen: backdrop side columns, dimmed above the split only",
       [](Machine& m) {
         set_widescreen_margin(m, 86);
         // Dimming depends on this flag as well as on the margin; the side-column cases that leave
         // it alone expect full colours.
         m.widescreen_on = 1;
         m.ram[kScreenId] = 1;
         split_at_192(m);
       },
       {{85, 100, dim(kBackdrop)}, {0, 0, dim(kBackdrop)}, {342, 191, dim(kBackdrop)}, {86, 100, kValue1},
        {85, 200, kValue2}, {342, 200, kValue3}}},
      {"side map in widescreen outside a boss room: the map is dimmed",
       [](Machine& m) {
         set_widescreen_margin(m, 86);
         m.widescreen_on = 1;
         split_at_192(m);
         set_level(m, 400);
       },
       {{85, 100, dim(kMapColour)}, {342, 100, dim(kMapColour)}, {86, 100, kValue1}, {85, 200, kValue1}}},
      {"background off: the line is the backdrop and sprites still show",
       [](Machine& m) {
         m.ppumask = 0x16;
         put_sprite(m, 2, 99, 40);
       },
       {{40, 50, kBackdrop}, {40, 100, kSprite}}},
      {"a behind-background sprite shows only over the backdrop",
       [](Machine& m) {
         m.ppumask = 0x1C;
         // Covers columns 4-11, across the edge of the background clip. Columns 4-7 have only the
         // backdrop behind them and show the sprite, columns 8-11 have solid background and hide
         // it.
         put_sprite(m, 2, 99, 4);
         m.oam[4 * 2 + 2] = 0x20;
       },
       {{7, 100, kSprite}, {8, 100, kValue1}}},
      {"a lower-numbered sprite stands in front",
       [](Machine& m) {
         put_sprite(m, 2, 99, 40);
         put_sprite(m, 3, 99, 44);
         m.oam[4 * 3 + 2] = 0x01;
         // Entry 16 + 4 * 1 + 1 is value 1 of sprite palette 1, which gives sprite 3 a colour of
         // its own. The sprites overlap in columns 44-47, where sprite 2 must win.
         m.palette_ram[21] = 0x2A;
       },
       {{44, 100, kSprite}, {48, 100, colour(0x2A)}}},
  };
  for (const SceneCase& row : cases) {
    // Each case gets a new machine, because setups leave registers, views and ROM changed.
    MachinePtr machine = make_scene();
    row.setup(*machine);
    render_frame(*machine);
    for (const Probe& probe : row.probes) {
      EXPECT_EQ(machine->pixel(probe.x, probe.y), probe.expected)
          << row.name << " at (" << probe.x << ", " << probe.y << ")";
    }
  }
}

TEST(FrameRenderer, FrameWidthFollowsTheMargin) {
  MachinePtr machine = make_scene();
  // One machine goes through shrinking margins, so the width must be set anew by each frame: 428,
  // 374, 288, then 256.
  for (int32_t margin : {86, 59, 16, 0}) {
    ASSERT_TRUE(set_widescreen_margin(*machine, margin));
    render_frame(*machine);
    EXPECT_EQ(machine->frame_width, 256 + 2 * margin);
  }
}

// --- Bounds that come from the ROM or from fields the renderer does not own. ---

TEST(FrameRenderer, StaysInBoundsOnBadInput) {
  // Like SceneCase, with the frame width expected after rendering. Setups write the fields
  // directly, past the helpers, to get values those would not produce; the probes show that the
  // rest of the picture still comes out.
  struct Case {
    const char* name;
    void (*setup)(Machine&);
    int32_t width;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"a margin beyond 128 in the field is held to 128",
       [](Machine& m) { m.widescreen_margin = 300; },
       512,
       {{511, 10, kValue1}, {128, 10, kValue1}}},
      {"a negative margin in the field counts as none",
       [](Machine& m) { m.widescreen_margin = -20; },
       256,
       {{0, 10, kValue1}}},
      {"a CHR ROM shorter than 128 KB: the missing banks read as 0",
       [](Machine& m) {
         m.chr_rom.resize(0x1000);
         // Selects bank 1, which the shortened ROM no longer has. Reading zeros gives value 0 and
         // so the backdrop.
         m.ppuctrl = 0x10;
       },
       256,
       {{100, 10, kBackdrop}}},
      {"bank numbers beyond 31 wrap: bank 33 is bank 1",
       [](Machine& m) {
         m.mmc1_chr_bank1 = 33;
         m.ppuctrl = 0x10;
       },
       256,
       {{100, 10, kValue3}}},
      {"colour numbers take only their low six bits",
       [](Machine& m) { m.palette_ram[1] = 0xD5; },
       256,
       {{100, 10, colour(0x15)}}},
      {"a door list at $BFFF holds no entry",
       [](Machine& m) {
         set_doors(m);
         m.map_view.table_7b = 0xBFFF;
         // Puts a valid row byte in the bank's last place. The byte after it, at 0xC000, was set
         // to 0 by set_level, so a reader that ran on past $BFFF would find a door in column 0 and
         // mark pixel (1, 48).
         m.prg_rom[0xBFFF] = 4;
       },
       256,
       {{1, 48, kValue1}}},
      {"a door list in a PRG ROM cut short reads as empty",
       [](Machine& m) {
         set_doors(m);
         // Cuts off the list at 0x8800 along with the level tables, after set_doors has written
         // them.
         m.prg_rom.resize(0x8000);
       },
       256,
       {{49, 64, kValue1}}},
      {"a map view with a bank beyond the ROM and no width, and a sprite page far out",
       [](Machine& m) {
         set_widescreen_margin(m, 86);
         split_at_192(m);
         set_level(m, 32000);
         m.map_view.map_bank = 200;
         m.map_view.row_limit = 0;
         put_sprite(m, 12, 0xF0, 0);
         // Page 127 is more than 32000 pixels to the right, so the sprite must be dropped and not
         // written outside the line.
         m.sprite_views[12] = {1, 127, 100};
       },
       428,
       {{86, 100, kValue1}}},
  };
  for (const Case& row : cases) {
    MachinePtr machine = make_scene();
    row.setup(*machine);
    render_frame(*machine);
    EXPECT_EQ(machine->frame_width, row.width) << row.name;
    for (const Probe& probe : row.probes) {
      EXPECT_EQ(machine->pixel(probe.x, probe.y), probe.expected)
          << row.name << " at (" << probe.x << ", " << probe.y << ")";
    }
  }
}


// --- A plain pixel-by-pixel renderer, the reference the renderer must equal. ---
//
// It covers the background from the nametables (clip, mirroring, split, scroll, side columns
// repeating the picture's edges and the two screens drawn differently there) and ordinary
// sprites, which read the background mask, and the language patch's tile replacements. No side
// map, door marks or overlay.

struct ReferenceState {
  // The registers a line is drawn with. The field order matches the bytes of split_ppu_state from
  // the low end, followed by the two banks, and the aggregate initialisers in reference_render
  // depend on it.
  uint8_t ppuctrl, ppumask, scroll_x, scroll_y, bank0, bank1;
};

// A 32-bit xorshift. The state must not be 0, since 0 stays 0 for ever. The tests start from fixed
// seeds, so a trial number names the same input in every run; adding or removing one draw changes
// all later trials.
uint32_t next_random(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

template <typename Bytes>
void fill_random(Bytes& bytes, uint32_t& seed) {
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(next_random(seed));
}

// Turns a PPU nametable address into an index into the 0x800 bytes of nametable_ram. The base
// $2000 drops out through the remainders. In the default mode $2C05 gives 5 + 0x400 = 0x405, as
// bit 11 picks the half; in mode 2 $2405 gives 0x405 too.
uint16_t mirrored(const Machine& m, uint32_t address) {
  switch (m.mmc1_control & 3) {
    case 0: return address % 0x400;
    case 1: return 0x400 + address % 0x400;
    case 2: return address % 0x800;
    default: return address % 0x400 + 0x400 * ((address >> 11) & 1);
  }
}

// Colour and mask of the nametable pixel at picture column p, fine column fine.
std::pair<uint32_t, bool> reference_nametable_pixel(const Machine& m, const ReferenceState& s, int v, int ys,
                                                    int p, int fine, bool framed) {
  const uint32_t backdrop = m.colours[m.palette_ram[0] & 0x3F];
  // Horizontal position in a plane two nametables wide. Bit 8 of the sum picks the table, so a
  // picture that starts at 250 passes into the neighbour at p = 6.
  const int hx = 256 * (s.ppuctrl & 1) + s.scroll_x;
  const int ax = hx + p;
  const uint32_t table = 0x2000 + 0x800 * v + 0x400 * ((ax >> 8) & 1);
  int tile = m.nametable_ram[mirrored(m, table + 32 * (ys / 8) + (ax / 8) % 32)];
  if (framed && tile >= 0x8D && tile <= 0x94) {
    // Only the tile number is taken from the odd column. The attribute below still comes from the
    // pixel's own column.
    tile = m.nametable_ram[mirrored(m, table + 32 * (ys / 8) + (((ax / 8) % 32) | 1))];
  }
  const int attribute = m.nametable_ram[mirrored(m, table + 0x3C0 + 8 * (ys / 32) + (ax / 32) % 8)];
  // One attribute byte covers 32 by 32 pixels, with two bits for each 16 by 16 quarter. At row 16,
  // column 16 the shift is 4 + 2 = 6, the lower right quarter.
  const int palette = (attribute >> (4 * ((ys / 16) % 2) + 2 * ((ax / 16) % 2))) & 3;
  const int bank = ((s.ppuctrl & 0x10) ? s.bank1 : s.bank0) % 32;
  const uint8_t* pattern = &m.chr_rom[bank * 0x1000 + 16 * tile];
  // The language patch draws some tiles of the font bank and of the speech-bubble bank.
  const int screen = m.ram[kScreenId];
  const TileOverrides* replacements = nullptr;
  if (m.language_active && bank == 31) {
    // Bank 31 is tested first, so if bubble_chr_bank is 31 as well, the bubble table is not used.
    replacements = screen == 3 || screen == 9 ? &m.language_tiles_a : &m.language_tiles_b;
  } else if (m.language_active && bank == m.bubble_chr_bank) {
    replacements = &m.bubble_tile_buffer;
  }
  // A null entry keeps the CHR ROM pattern; an override replaces all 16 bytes of the tile.
  if (replacements && (*replacements)[tile]) pattern = (*replacements)[tile]->data();
  const int value = ((pattern[ys % 8] >> (7 - fine)) & 1) | ((pattern[ys % 8 + 8] >> (7 - fine)) & 1) << 1;
  // Value 0 is the backdrop whatever the palette, and its false mask lets sprites behind the
  // background show through.
  if (value == 0) return {backdrop, false};
  return {m.colours[m.palette_ram[4 * palette + value] & 0x3F], true};
}

// Works in two passes over the frame. The first writes the background and notes in mask which
// pixels are not backdrop; the second lays the sprites over it and needs the finished mask. Both
// choose the registers line by line on either side of the split.
void reference_render(const Machine& m, std::vector<uint32_t>& out) {
  const int margin = m.widescreen_margin;
  const int width = 256 + 2 * margin;
  out.assign(static_cast<size_t>(width) * 240, 0);
  std::vector<uint8_t> mask(out.size(), 0);
  const ReferenceState current{m.ppuctrl, m.ppumask, m.scroll_x, m.scroll_y, m.mmc1_chr_bank0, m.mmc1_chr_bank1};
  ReferenceState top = current;
  // Without a split every line is below 240 and uses top, which is then a copy of the current
  // state.
  int split = 240;
  if (m.split_active) {
    const uint32_t saved = m.split_ppu_state;
    top = {static_cast<uint8_t>(saved), static_cast<uint8_t>(saved >> 8), static_cast<uint8_t>(saved >> 16),
           static_cast<uint8_t>(saved >> 24), m.split_chr_banks[0], m.split_chr_banks[1]};
    split = m.oam[0] + 3;
  }
  const uint32_t backdrop = m.colours[m.palette_ram[0] & 0x3F];
  const int screen = m.ram[kScreenId];
  for (int y = 0; y < 240; ++y) {
    const ReferenceState& s = y < split ? top : current;
    // Vertical scroll comes from the top state on both sides of the split; all other registers
    // follow the line's own state.
    int ys = y + top.scroll_y;
    int v = (s.ppuctrl >> 1) & 1;
    // One subtraction is enough because the test keeps scroll_y below 240: the largest row is 239
    // + 239 = 478, which becomes 238.
    if (ys >= 240) {
      ys -= 240;
      v ^= 1;
    }
    const int hx = 256 * (s.ppuctrl & 1) + s.scroll_x;
    for (int f = 0; f < width; ++f) {
      std::pair<uint32_t, bool> pixel{backdrop, false};
      const int xr = f - margin;
      if (!(s.ppumask & 0x08)) {
      } else if (xr < 0 || xr > 255) {
        // Side columns repeat the outermost 32 picture pixels, counted from the picture's edge: xr
        // -1 gives 31, -33 gives 31 again, and 256 gives 224.
        const int p = xr < 0 ? (xr & 31) : 224 + (xr & 31);
        // The bound is on the scrolled row ys, not on the split line. Pixels left out here stay
        // backdrop with a false mask.
        if (!(screen == 1 && ys < 192)) {
          pixel = reference_nametable_pixel(m, s, v, ys, p, (hx + xr) & 7, screen == 2 || screen == 6);
        }
      } else if (xr <= 7 && !(s.ppumask & 0x02) && margin == 0) {
      } else {
        pixel = reference_nametable_pixel(m, s, v, ys, xr, (hx + xr) & 7, false);
      }
      out[y * width + f] = pixel.first;
      mask[y * width + f] = pixel.second;
    }
  }
  // Runs from the highest number down, so lower-numbered sprites overwrite the others and end up
  // in front.
  for (int w = 63; w >= 0; --w) {
    const int sy = m.oam[4 * w], tile = m.oam[4 * w + 1], attributes = m.oam[4 * w + 2], x = m.oam[4 * w + 3];
    if (sy >= 239) continue;
    for (int r = 0; r < 8 && sy + 1 + r <= 239; ++r) {
      const int line = sy + 1 + r;
      const ReferenceState& s = line < split ? top : current;
      if (!(s.ppumask & 0x10)) continue;
      const int bank = ((s.ppuctrl & 0x08) ? s.bank1 : s.bank0) % 32;
      const int row = (attributes & 0x80) ? 7 - r : r;
      const uint8_t* pattern = &m.chr_rom[(256 * bank + tile) * 16];
      for (int c = 0; c < 8; ++c) {
        const int px = x + c, fx = px + margin;
        if (fx < 0 || fx >= width) continue;
        // Without side columns a sprite ends at the picture's right edge. With them its remaining
        // pixels go on into the side column.
        if (px > 255 && margin == 0) break;
        if (!(s.ppumask & 0x04) && px <= 7 && (margin == 0 || w == 0)) continue;
        const int bit = (attributes & 0x40) ? c : 7 - c;
        const int value = ((pattern[row] >> bit) & 1) | ((pattern[row + 8] >> bit) & 1) << 1;
        // A pixel that is refused here leaves whatever a higher-numbered sprite has already drawn
        // in that place.
        if (value == 0 || ((attributes & 0x20) && mask[line * width + fx])) continue;
        out[line * width + fx] = m.colours[m.palette_ram[16 + 4 * (attributes & 3) + value] & 0x3F];
      }
    }
  }
}

// Random video memory, registers, split and sprites, on each width and each edge rule.
TEST(FrameRenderer, EqualsThePlainRendererOnRandomVideoMemory) {
  uint32_t seed = 0x9E3779B9u;
  // Margins change with every trial and screens with every fourth, so 16 trials go through all
  // pairs and 48 do so three times, apart from the trials whose screen is replaced below.
  for (int trial = 0; trial < 48; ++trial) {
    MachinePtr machine = make_powered_machine();
    Machine& m = *machine;
    fill_random(m.chr_rom, seed);
    fill_random(m.nametable_ram, seed);
    // Some frame tiles of the two framed screens.
    for (int i = 0; i < 64; ++i) m.nametable_ram[next_random(seed) % 0x800] = static_cast<uint8_t>(0x8D + i % 8);
    fill_random(m.palette_ram, seed);
    fill_random(m.oam, seed);
    for (int i = 0; i < 64; ++i) m.colours[i] = next_random(seed);
    const int margins[] = {0, 59, 86, 16};
    ASSERT_TRUE(set_widescreen_margin(m, margins[trial % 4]));
    const uint8_t screens[] = {0, 1, 2, 6};
    m.ram[kScreenId] = screens[(trial / 4) % 4];
    m.mmc1_control = static_cast<uint8_t>(next_random(seed));
    m.mmc1_chr_bank0 = static_cast<uint8_t>(next_random(seed));
    m.mmc1_chr_bank1 = static_cast<uint8_t>(next_random(seed));
    m.ppuctrl = static_cast<uint8_t>(next_random(seed));
    // Mostly both layers on, sometimes anything.
    m.ppumask = static_cast<uint8_t>(trial % 3 == 0 ? next_random(seed) : (next_random(seed) | 0x18));
    m.scroll_x = static_cast<uint8_t>(next_random(seed));
    // Keeps the start row inside a nametable, which the single wrap in reference_render relies on.
    m.scroll_y = static_cast<uint8_t>(next_random(seed) % 240);
    // Every third trial with the language patch on, over random replacement patterns.
    std::vector<TilePattern> patches(8);
    // The patches vector stands outside this block because the override tables keep pointers into
    // it, and both renderers read them later in the trial.
    if (trial % 3 == 2) {
      for (TilePattern& patch : patches) {
        fill_random(patch, seed);
      }
      m.language_active = 1;
      m.bubble_chr_bank = static_cast<int32_t>(next_random(seed) % 32);
      // 32 draws for each of the three tables. A slot drawn twice keeps the later patch, and slots
      // never drawn stay without one.
      for (int i = 0; i < 96; ++i) {
        TileOverrides& table = i % 3 == 0 ? m.language_tiles_a : i % 3 == 1 ? m.language_tiles_b : m.bubble_tile_buffer;
        table[next_random(seed) % 256] = &patches[i % patches.size()];
      }
      // The font bank or the bubble bank for the background on most lines.
      m.mmc1_chr_bank0 = static_cast<uint8_t>(trial % 2 == 0 ? 31 : m.bubble_chr_bank);
      // Equal banks make the bank bit of ppuctrl irrelevant. On odd trials the lines above the
      // split still use the random saved banks.
      m.mmc1_chr_bank1 = m.mmc1_chr_bank0;
      // Trials 2, 14, 26 and 38 get here, alternating between screens 3 and 9. They are even, so
      // their bank is 31 and language_tiles_a is the table read.
      if (trial % 4 == 2) m.ram[kScreenId] = trial % 8 == 2 ? 3 : 9;
    }
    if (trial % 2 == 1) {
      m.split_active = 1;
      // 0x18 in the second byte switches both layers on above the split. The next line replaces
      // the top byte with a scroll_y below 240. The split line itself is random, since it follows
      // from the random OAM.
      m.split_ppu_state = next_random(seed) | 0x1800;
      m.split_ppu_state = (m.split_ppu_state & 0x00FFFFFFu) | (next_random(seed) % 240) << 24;
      m.split_chr_banks = {static_cast<uint8_t>(next_random(seed)), static_cast<uint8_t>(next_random(seed))};
    }
    render_frame(m);
    std::vector<uint32_t> expected;
    reference_render(m, expected);
    // Must hold before the loop, which uses one index for both buffers.
    ASSERT_EQ(m.frame_width * 240, static_cast<int>(expected.size()));
    int differing = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
      // Counts all differing pixels but reports just the first three of a trial, so a broken
      // renderer does not flood the log.
      if (m.frame_buffer[i] != expected[i] && differing++ < 3) {
        ADD_FAILURE() << "trial " << trial << ": pixel (" << i % m.frame_width << ", " << i / m.frame_width
                      << ") is 0x" << std::hex << m.frame_buffer[i] << ", the plain renderer's 0x" << expected[i];
      }
    }
    EXPECT_EQ(differing, 0) << "trial " << trial;
  }
}

// The side map beside the picture on random level data, each pixel from the level cell
// map_tile gives: tile columns outside the level alternate their two outermost columns, the
// picture slides at the level's ends, and the left-edge clip shows the map. Sprites are off.
TEST(FrameRenderer, SideMapEqualsTheLevelCellsOnRandomLevels) {
  uint32_t seed = 0x2545F491u;
  for (int trial = 0; trial < 24; ++trial) {
    MachinePtr machine = make_powered_machine();
    Machine& m = *machine;
    fill_random(m.prg_rom, seed);
    fill_random(m.chr_rom, seed);
    fill_random(m.nametable_ram, seed);
    fill_random(m.palette_ram, seed);
    for (int i = 0; i < 64; ++i) m.colours[i] = next_random(seed);
    ASSERT_TRUE(set_widescreen_margin(m, trial % 2 == 0 ? 86 : 59));
    m.ram[kScreenId] = 0;
    m.mmc1_control = 0x0E;
    m.mmc1_chr_bank0 = static_cast<uint8_t>(next_random(seed));
    m.mmc1_chr_bank1 = static_cast<uint8_t>(next_random(seed));
    // Clears the two pattern table bits, so the background is always drawn from mmc1_chr_bank0.
    m.ppuctrl = static_cast<uint8_t>(next_random(seed) & 0xE7);
    m.scroll_x = static_cast<uint8_t>(next_random(seed));
    m.scroll_y = 0;
    // Background on, sprites off; the left-edge clip on every other trial.
    const uint8_t ppumask = trial % 4 < 2 ? 0x0A : 0x08;
    m.ppumask = ppumask;
    m.split_active = 1;
    m.split_ppu_state = static_cast<uint32_t>(m.ppuctrl | ppumask << 8 | m.scroll_x << 16);
    m.split_chr_banks = {m.mmc1_chr_bank0, m.mmc1_chr_bank1};
    m.oam.fill(0xF0);
    m.oam[0] = 189;
    MapView& view = m.map_view;
    view.valid = 1;
    // Gives 128 to 4088 pixels in whole tiles. Levels narrower than the frame are included on
    // purpose of the conditions on row_limit below.
    view.row_limit = 8 * static_cast<int32_t>(16 + next_random(seed) % 496);
    // Both ends of the level, a little inside the left end, six pixels past the last full picture,
    // and anywhere. On short levels the third and fourth can be negative.
    const int32_t scrolls[] = {0, 30, view.row_limit - 256, view.row_limit - 250,
                               static_cast<int32_t>(next_random(seed) % 4096)};
    view.scroll_pixels = scrolls[trial % 5];
    view.map_bank = static_cast<uint8_t>(next_random(seed) % 8);
    view.row_base = static_cast<uint8_t>(next_random(seed) % 4);
    view.table_60 = static_cast<uint16_t>(0x8000 + next_random(seed) % 0x7000);
    view.table_62 = static_cast<uint16_t>(0x8000 + next_random(seed) % 0x7000);
    view.table_64 = static_cast<uint16_t>(0x8000 + next_random(seed) % 0x7000);
    view.table_66 = static_cast<uint16_t>(0x8000 + next_random(seed) % 0x7000);
    render_frame(m);

    const int32_t margin = m.widescreen_margin;
    const int32_t width = m.frame_width;
    // Where the picture lies, as the renderer must place it.
    int32_t screen_x = margin;
    // The picture slides only in a level at least as wide as the frame; otherwise it stays at the
    // margin. The two conditions cannot both hold, as the first needs a negative view start and
    // the second one above row_limit - width, which is not negative.
    if (view.row_limit >= width && view.scroll_pixels - margin < 0) screen_x = view.scroll_pixels;
    if (view.row_limit >= width && view.scroll_pixels - margin > view.row_limit - width) {
      screen_x = view.scroll_pixels + width - view.row_limit;
    }
    // The level pixel at frame column 0. Away from narrow levels the sliding above keeps it
    // between 0 and row_limit - width.
    const int32_t view_x = view.scroll_pixels - screen_x;
    const int32_t level_columns = std::max(view.row_limit / 8, 2);
    const int bank = ((m.ppuctrl & 0x10) ? m.mmc1_chr_bank1 : m.mmc1_chr_bank0) % 32;
    const uint32_t backdrop = m.colours[m.palette_ram[0] & 0x3F];
    int differing = 0;
    for (int y = 0; y < 192; ++y) {
      for (int f = 0; f < width; ++f) {
        const int xr = f - screen_x;
        // Checks only the pixels the map should fill: those beside the picture and, when the
        // background's left edge is clipped, picture columns 0-7.
        const bool map = xr < 0 || xr > 255 || (xr <= 7 && !(ppumask & 0x02));
        if (!map) continue;
        const int32_t lx = view_x + f;
        int32_t column = lx >> 3;
        if (column < 0) {
          // Column -1 becomes 1 and -2 becomes 0, so the pair repeats to the left without a break
          // in its order.
          column &= 1;
        } else if (column >= level_columns) {
          // With 128 columns, column 128 becomes 126 and 129 becomes 127.
          column = level_columns - 2 + (column & 1);
        }
        uint8_t tile = 0, palette = 0;
        // The cell comes from map_tile itself, so this test covers where cells land and how they
        // are coloured, not the lookup in the level tables.
        map_tile(m, view, column, y / 8, tile, palette);
        const uint8_t* pattern = &m.chr_rom[bank * 0x1000 + 16 * tile];
        // The mask also works left of the level: level pixel -1 gives 7, the last pixel of its
        // tile, and so bit 0.
        const int bit = 7 - (lx & 7);
        const int value = ((pattern[y % 8] >> bit) & 1) | ((pattern[y % 8 + 8] >> bit) & 1) << 1;
        const uint32_t expected = value == 0 ? backdrop : m.colours[m.palette_ram[4 * palette + value] & 0x3F];
        if (m.pixel(f, y) != expected && differing++ < 3) {
          ADD_FAILURE() << "trial " << trial << ": pixel (" << f << ", " << y << ") is 0x" << std::hex << m.pixel(f, y)
                        << ", the level cell's 0x" << expected;
        }
      }
    }
    EXPECT_EQ(differing, 0) << "trial " << trial;
  }
}

// --- Whole frames of the US test cartridge. ---

uint64_t frame_hash(const Machine& machine) {
  uint64_t hash = 0xCBF29CE484222325u;  // FNV-1a
  for (int i = 0; i < machine.frame_width * kFrameHeight; ++i) {
    // Takes the bytes out by shifting, low byte first, so the hash does not depend on the host's
    // byte order. The frame width is not hashed.
    for (int shift = 0; shift < 32; shift += 8) {
      hash ^= (machine.frame_buffer[i] >> shift) & 0xFF;
      hash *= 0x100000001B3u;
    }
  }
  return hash;
}

// A 24-bit BMP of the frame, for a person to look at when the hash differs.
std::string write_bmp(const Machine& machine, const std::string& name) {
  const int width = machine.frame_width;
  // BMP rows are padded to a multiple of four bytes: a width of 374 needs 1122 bytes and takes
  // 1124. The padding stays 0 from the vector's fill.
  const int row_bytes = (3 * width + 3) & ~3;
  const uint32_t data_size = static_cast<uint32_t>(row_bytes * kFrameHeight);
  std::vector<uint8_t> file(54 + data_size, 0);
  auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  // Pixel data starts after the 14-byte file header and the 40-byte info header.
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(kFrameHeight));
  file[26] = 1;
  file[28] = 24;
  put32(34, data_size);
  for (int y = 0; y < kFrameHeight; ++y) {
    uint8_t* out = &file[54 + static_cast<size_t>(kFrameHeight - 1 - y) * row_bytes];
    for (int x = 0; x < width; ++x) {
      const uint32_t pixel = machine.frame_buffer[y * width + x];
      // The low byte of a pixel is blue, which BMP wants first. Alpha is dropped.
      out[3 * x] = static_cast<uint8_t>(pixel);
      out[3 * x + 1] = static_cast<uint8_t>(pixel >> 8);
      out[3 * x + 2] = static_cast<uint8_t>(pixel >> 16);
    }
  }
  const std::string path = (std::filesystem::current_path() / name).string();
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
  }
  return path;
}

constexpr uint64_t kGoldenFrames = 120;
// The run goes on while this returns true, so it ends when frame_count reaches 120; the check
// after run_machine confirms that it stopped there.
bool stop_at_golden_frame(Machine& machine) { return machine.frame_count < kGoldenFrames; }

// Loads, translates and powers on a new machine, runs it to the golden frame and compares the
// hash. An ASSERT leaves only this helper, which has to return void for that. The picture is
// written just on a mismatch, and the message prints the new hash; a deliberate change in drawing
// means new constants for the tests below.
void expect_golden_frame(int32_t margin, uint64_t golden, const char* bmp_name) {
  MachinePtr machine = machine_new();
  std::string error;
  ASSERT_TRUE(load_machine_rom(*machine, ZB_CARTRIDGE_DIR "/us.nes", 0, error)) << error;
  ASSERT_TRUE(translate_game(*machine, error)) << error;
  machine_power_on(*machine);
  ASSERT_TRUE(set_widescreen_margin(*machine, margin));
  machine->frame_callback = stop_at_golden_frame;
  run_machine(*machine);
  ASSERT_EQ(machine->frame_count, kGoldenFrames);
  const uint64_t hash = frame_hash(*machine);
  if (hash != golden) {
    ADD_FAILURE() << "frame " << kGoldenFrames << " hashes to 0x" << std::hex << hash << ", not 0x" << golden
                  << "; the frame is in " << write_bmp(*machine, bmp_name);
  }
}

TEST(FrameRendererGolden, UsCartridgeFrame120) { expect_golden_frame(0, 0x0244CDA588EA5415, "us_frame_120.bmp"); }

// Same frame with 86 side columns on each side, 428 pixels wide. It has its own hash because the
// side columns are hashed too.
TEST(FrameRendererGolden, UsCartridgeFrame120Widescreen) {
  expect_golden_frame(86, 0x130865D22ADE4DD5, "us_frame_120_widescreen.bmp");
}

}  // namespace
