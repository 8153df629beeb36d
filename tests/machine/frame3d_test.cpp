// The 3D frame record: the grid of block kinds read from a level laid out in the test cartridge,
// the record's limits against bad sizes and tables, and the layers the frame renderer fills.

#include "machine/frame3d.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "machine/frame_renderer.h"
#include "machine_fixture.h"

namespace {

constexpr uint16_t kScreenId = 0x032F;

// The level: screen table at $8000, block table at $9000 (map bank 3), property table at $E000
// (fixed bank). Screen s (counted from the level's first) holds blocks 8s..8s+7; block b has
// metatile 2b in its left 16-pixel column and 2b + 1 in its right one, except metatile row 11,
// metatile 200 throughout. Metatile m has property m + 1, metatile 200 property 4. So a cell
// tells its 16-pixel level column: rows 0-21 hold column + 1, rows 22-23 hold 4.
constexpr uint32_t kScreenTable = 3 * 0x4000;
constexpr uint32_t kBlockTable = 3 * 0x4000 + 0x1000;
constexpr uint32_t kPropertyTable = 0x1C000 + 0x2000;
constexpr uint8_t kFloorMetatile = 200;
constexpr uint8_t kFloor = 4;
constexpr uint8_t kRowBase = 2;

void set_level(Machine& machine, int32_t level_width) {
  MapView& view = machine.map_view;
  view = MapView{};
  view.valid = 1;
  view.row_limit = level_width;
  view.row_base = kRowBase;
  view.map_bank = 3;
  view.table_62 = 0x8000;
  view.table_60 = 0x9000;
  view.table_68 = 0xE000;
  for (int screen = 0; screen < 4; ++screen) {
    for (int block = 0; block < 8; ++block) {
      machine.prg_rom[kScreenTable + 16 * (screen + kRowBase) + 2 * block] = static_cast<uint8_t>(8 * screen + block);
    }
  }
  for (int block = 0; block < 32; ++block) {
    for (int row = 0; row < 12; ++row) {
      const bool floor = row == 11;
      machine.prg_rom[kBlockTable + 24 * block + row] = floor ? kFloorMetatile : static_cast<uint8_t>(2 * block);
      machine.prg_rom[kBlockTable + 24 * block + 12 + row] =
          floor ? kFloorMetatile : static_cast<uint8_t>(2 * block + 1);
    }
  }
  for (int m = 0; m < 256; ++m) machine.prg_rom[kPropertyTable + m] = static_cast<uint8_t>(m + 1);
  machine.prg_rom[kPropertyTable + kFloorMetatile] = kFloor;
}

struct Frame3DFixture : ::testing::Test {
  MachinePtr machine = make_powered_machine();
  std::unique_ptr<Frame3D> record = std::make_unique<Frame3D>();

  Frame3DFixture() {
    for (int i = 0; i < 64; ++i) machine->colours[i] = 0xFF000000u | static_cast<uint32_t>(4 * i) * 0x010101u;
    machine->frame3d = record.get();
  }

  void fill(int32_t width, int32_t view_x) {
    machine->frame_width = width;
    fill_3d_grid(*machine, {view_x, 0, true, 192});
  }
};

// --- The grid. ---

struct Cell {
  int32_t column;  // grid column
  int32_t row;
  uint8_t value;
};

struct GridCase {
  const char* name;
  int32_t level_width;
  int32_t width;
  int32_t view_x;
  int32_t first_column;
  int32_t grid_x_origin;
  int32_t column_count;
  std::vector<Cell> cells;
};

const GridCase kGridCases[] = {
    {"LeftOfTheLevelIn3DWidth", 1024, 288, -5, -1, -3, 37,
     // Grid column 0 is level column -1, which shows level column 1: 16-pixel column 0.
     {{0, 0, 1}, {1, 0, 1}, {3, 0, 2}, {36, 21, 18}, {36, 22, kFloor}, {0, 23, kFloor}}},
    {"TwoColumnsLeftOfTheLevel", 1024, 256, -13, -2, -3, 33, {{0, 5, 1}, {1, 5, 1}, {2, 5, 1}, {4, 5, 2}}},
    {"AtTheLevelStartWidescreen", 1024, 428, 0, 0, 0, 54, {{0, 0, 1}, {53, 0, 27}, {52, 20, 27}}},
    {"FineScrollAddsAColumn", 1024, 512, 3, 0, -3, 65, {{64, 0, 33}}},
    {"RightOfTheLevel", 1024, 288, 752, 94, 0, 36, {{33, 0, 64}, {34, 0, 64}, {35, 0, 64}}},
    // Seven tile columns: beyond the end columns 5 (16-pixel column 2) and 6 (column 3) alternate.
    {"RightOfAnOddLevelAlternates", 56, 256, 0, 0, 0, 32,
     {{5, 0, 3}, {6, 0, 4}, {7, 0, 4}, {8, 0, 3}, {9, 0, 4}, {30, 0, 3}, {31, 0, 4}}},
    {"NoLevelColumnsLeavesCellsEmpty", 0, 256, 0, 0, 0, 32, {{0, 0, 0}, {31, 0, 0}}},
};

void PrintTo(const GridCase& c, std::ostream* out) { *out << c.name; }

class Frame3DGrid : public Frame3DFixture, public ::testing::WithParamInterface<GridCase> {};

TEST_P(Frame3DGrid, ReadsTheLevelMap) {
  const GridCase& c = GetParam();
  set_level(*machine, c.level_width);
  fill(c.width, c.view_x);
  EXPECT_EQ(record->grid_valid, 1);
  EXPECT_EQ(record->first_column, c.first_column);
  EXPECT_EQ(record->grid_x_origin, c.grid_x_origin);
  EXPECT_EQ(record->column_count, c.column_count);
  for (const Cell& cell : c.cells) {
    EXPECT_EQ(record->grid[cell.row][cell.column], cell.value) << "grid column " << cell.column << ", row " << cell.row;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Frame3DGrid, ::testing::ValuesIn(kGridCases),
                         [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

TEST_F(Frame3DFixture, FillsTheHeaderFromTheFrame) {
  set_level(*machine, 1024);
  machine->palette_ram[0] = 0x4F;  // only the low six bits choose the colour
  ASSERT_TRUE(set_widescreen_margin(*machine, 16));
  machine->frame_width = 288;
  fill_3d_grid(*machine, {40, 16, true, 192});
  EXPECT_EQ(record->width, 288);
  EXPECT_EQ(record->height, 192);
  EXPECT_EQ(record->scroll, 16);
  EXPECT_EQ(record->margin, 16);
  EXPECT_EQ(record->backdrop, machine->colours[0x0F]);
  EXPECT_EQ(record->first_column, 5);
}

TEST_F(Frame3DFixture, WithoutTheSideMapTheGridIsNotFilled) {
  set_level(*machine, 1024);
  fill(288, -5);
  record->grid[0][0] = 0xAB;
  machine->frame_width = 256;
  fill_3d_grid(*machine, {0, 0, false, kFrameHeight});
  EXPECT_EQ(record->grid_valid, 0);
  EXPECT_EQ(record->column_count, 0);
  EXPECT_EQ(record->height, kFrameHeight);
  EXPECT_EQ(record->width, 256);
  // The old placement and cells stay; a count of 0 says they mean nothing.
  EXPECT_EQ(record->first_column, -1);
  EXPECT_EQ(record->grid_x_origin, -3);
  EXPECT_EQ(record->grid[0][0], 0xAB);
}

TEST_F(Frame3DFixture, DoesNothingWithoutARecord) {
  machine->frame3d = nullptr;
  fill(256, 0);
  EXPECT_EQ(record->width, kPictureWidth);
  EXPECT_EQ(record->column_count, 0);
}

// --- Tables the grid cannot read, and sizes the record cannot hold. ---

struct BadTableCase {
  const char* name;
  void (*spoil)(Machine&);
};

const BadTableCase kBadTables[] = {
    {"PropertyTableBelowTheFixedBank", [](Machine& m) { m.map_view.table_68 = 0xBFF0; }},
    // Metatile 2b + 1 >= $10 past $FFF0 wraps to the bottom of the address space.
    {"PropertyTableWrappingPastFFFF", [](Machine& m) { m.map_view.table_68 = 0xFFF0; }},
    {"ViewNotValid", [](Machine& m) { m.map_view.valid = 0; }},
    {"CartridgeWithoutTheFixedBank", [](Machine& m) { m.prg_rom.resize(0x1C000); }},
};

void PrintTo(const BadTableCase& c, std::ostream* out) { *out << c.name; }

class Frame3DBadTables : public Frame3DFixture, public ::testing::WithParamInterface<BadTableCase> {};

TEST_P(Frame3DBadTables, LeaveTheCellsEmpty) {
  set_level(*machine, 1024);
  GetParam().spoil(*machine);
  // Level columns 32-63: metatiles 16-31 and 200, so $FFF0 + m wraps for every one of them.
  fill(256, 256);
  ASSERT_EQ(record->column_count, 32);
  for (int32_t row = 0; row < kGridRows; ++row) {
    for (int32_t k = 0; k < record->column_count; ++k) ASSERT_EQ(record->grid[row][k], 0) << row << ", " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Frame3DBadTables, ::testing::ValuesIn(kBadTables),
                         [](const ::testing::TestParamInfo<BadTableCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(Frame3DFixture, MapBankBeyondTheCartridgeReadsNothing) {
  set_level(*machine, 1024);
  machine->map_view.map_bank = 200;
  fill(256, 128);
  // Screen and block tables read as 0: block 0, metatile 0, property 1.
  EXPECT_EQ(record->grid[0][0], 1);
  EXPECT_EQ(record->grid[23][31], 1);
}

TEST_F(Frame3DFixture, SizesAreClampedToTheRecord) {
  set_level(*machine, 4096);
  const uint32_t backdrop = machine->colours[machine->palette_ram[0] & 0x3F];
  machine->widescreen_margin = 400;
  machine->frame_width = 2000;
  fill_3d_grid(*machine, {7, 0, true, 258});
  EXPECT_EQ(record->width, kMaxFrameWidth);
  EXPECT_EQ(record->margin, (kMaxFrameWidth - kPictureWidth) / 2);
  EXPECT_EQ(record->height, kFrameHeight);
  EXPECT_LE(record->column_count, kGridColumns);
  // The backdrop lies right after the grid: a column written past its end would spoil it.
  EXPECT_EQ(record->backdrop, backdrop);

  machine->frame_width = -50;
  fill_3d_grid(*machine, {0, 0, true, -4});
  EXPECT_EQ(record->width, 0);
  EXPECT_EQ(record->height, 0);
  EXPECT_EQ(record->column_count, 0);
}

// --- The layers the renderer fills. ---

// A picture of solid tile 1 in a bank-0 pattern table, the backdrop at palette entry 0, and
// sprites of tile 2 in a colour no background pixel has.
void set_scene(Machine& machine) {
  std::fill(machine.chr_rom.begin(), machine.chr_rom.end(), 0);
  for (int row = 0; row < 8; ++row) {
    machine.chr_rom[16 + row] = 0xF0;       // tile 1: left half value 1, right half the backdrop
    machine.chr_rom[32 + row] = 0xFF;       // tile 2: value 1
    machine.chr_rom[32 + row + 8] = 0x3C;   // ... and value 3 in its middle
  }
  machine.palette_ram.fill(0);
  machine.palette_ram[0] = 0x0F;
  machine.palette_ram[1] = 0x11;
  machine.palette_ram[17] = 0x14;
  machine.palette_ram[19] = 0x16;
  machine.nametable_ram.fill(1);
  for (int i = 0x3C0; i < 0x400; ++i) machine.nametable_ram[i] = 0;
  for (int i = 0x7C0; i < 0x800; ++i) machine.nametable_ram[i] = 0;
  machine.mmc1_control = 0x0F;
  machine.mmc1_chr_bank0 = 0;
  machine.mmc1_chr_bank1 = 0;
  machine.ppuctrl = 0;
  machine.ppumask = 0x1E;
  machine.scroll_x = 0;
  machine.scroll_y = 0;
  machine.split_active = 0;
  machine.oam.fill(0xF0);
  machine.ram[kScreenId] = 0;
}

void put_sprite(Machine& machine, int sprite, uint8_t y, uint8_t x, uint8_t attributes) {
  machine.oam[4 * sprite] = y;
  machine.oam[4 * sprite + 1] = 2;
  machine.oam[4 * sprite + 2] = attributes;
  machine.oam[4 * sprite + 3] = x;
}

struct LayerCase {
  const char* name;
  int32_t margin;
  uint8_t screen_id;  // 1, with widescreen on, dims the side columns
};

const LayerCase kLayerCases[] = {
    {"NarrowFrame", 0, 0},
    {"WidescreenDimmedSideColumns", 86, 1},
};

void PrintTo(const LayerCase& c, std::ostream* out) { *out << c.name; }

class Frame3DLayers : public Frame3DFixture, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(Frame3DLayers, SplitTheFrameIntoBackgroundAndSprites) {
  const LayerCase& c = GetParam();
  Machine& m = *machine;
  set_scene(m);
  ASSERT_TRUE(set_widescreen_margin(m, c.margin));
  m.widescreen_on = c.margin > 0;
  m.ram[kScreenId] = c.screen_id;
  // Drawn over what the record held before, which must not show through.
  record->image.fill(0x12345678u);
  record->sprite_image.fill(0x12345678u);

  m.frame3d = nullptr;
  render_frame(m);
  const int32_t width = m.frame_width;
  const std::vector<uint32_t> background(m.frame_buffer.begin(), m.frame_buffer.begin() + width * kFrameHeight);

  put_sprite(m, 1, 20, 30, 0);
  put_sprite(m, 2, 24, 34, 0x20);     // behind the background: only over its backdrop pixels
  put_sprite(m, 3, 100, 200, 0xC0);   // flipped
  put_sprite(m, 4, 236, 250, 0);      // cut by the frame's bottom and, without margin, its right edge
  if (c.margin > 0) {
    // Hidden by the game beyond its screen's left edge: drawn in the left side column.
    put_sprite(m, 5, 0xF0, 250, 0);
    m.sprite_views[5] = {1, -1, 60};
  }
  render_frame(m);
  const std::vector<uint32_t> finished(m.frame_buffer.begin(), m.frame_buffer.begin() + width * kFrameHeight);

  m.frame3d = record.get();
  render_frame(m);
  ASSERT_EQ(m.frame_width, width);
  int32_t sprite_pixels = 0;
  int32_t dimmed_sprite_pixels = 0;
  for (int32_t p = 0; p < width * kFrameHeight; ++p) {
    ASSERT_EQ(m.frame_buffer[p], finished[p]) << "pixel " << p % width << ", " << p / width;
    ASSERT_EQ(record->image[p], background[p]) << "pixel " << p % width << ", " << p / width;
    const bool sprite = finished[p] != background[p];
    ASSERT_EQ(record->sprite_image[p], sprite ? (finished[p] | 0xFF000000u) : 0u)
        << "pixel " << p % width << ", " << p / width;
    sprite_pixels += sprite;
    dimmed_sprite_pixels += sprite && p % width < c.margin;
  }
  EXPECT_GT(sprite_pixels, 100);
  EXPECT_EQ(dimmed_sprite_pixels > 0, c.margin > 0);

  EXPECT_EQ(record->width, width);
  EXPECT_EQ(record->height, kFrameHeight);
  EXPECT_EQ(record->grid_valid, 0);
  EXPECT_EQ(record->column_count, 0);
  EXPECT_EQ(record->scroll, c.margin);
  EXPECT_EQ(record->margin, c.margin);
  EXPECT_EQ(record->backdrop, m.colours[0x0F]);
}

INSTANTIATE_TEST_SUITE_P(Cases, Frame3DLayers, ::testing::ValuesIn(kLayerCases),
                         [](const ::testing::TestParamInfo<LayerCase>& info) { return std::string(info.param.name); });

TEST_F(Frame3DFixture, SideMapFrameFillsTheGrid) {
  Machine& m = *machine;
  set_scene(m);
  set_level(m, 1024);
  ASSERT_TRUE(set_widescreen_margin(m, 16));
  // A sprite-0 split at line 192, the game scrolled 100 pixels into the level.
  m.split_active = 1;
  m.split_ppu_state = static_cast<uint32_t>(m.ppumask) << 8;
  m.oam[0] = 189;
  m.map_view.scroll_pixels = 100;
  render_frame(m);
  EXPECT_EQ(record->grid_valid, 1);
  EXPECT_EQ(record->height, 192);
  EXPECT_EQ(record->scroll, 16);
  EXPECT_EQ(record->first_column, 10);  // view_x = 100 - 16 = 84
  EXPECT_EQ(record->grid_x_origin, -4);
  EXPECT_EQ(record->column_count, 37);
  EXPECT_EQ(record->grid[0][0], 6);     // level column 10: 16-pixel column 5
  EXPECT_EQ(record->grid[22][0], kFloor);

  // Sprite 0 stands at the split (OAM[0].Y + 3 = 253): the whole frame is playfield.
  m.oam[0] = 250;
  render_frame(m);
  EXPECT_EQ(record->height, kFrameHeight);
}

}  // namespace
