/*
 * Drives bubble_start_hook and bubble_page_hook on a powered machine and checks what they leave in
 * RAM and in the machine's bubble fields. The start hook takes the bubble's id from A and sets the
 * page count to zero. While the language is active, the page hook raises the count and looks up
 * entry id x 8 + page - 1 of bubble_pages. A translated page is written as tile numbers from RAM
 * $569 on and its CHR bank is set; without one the bank becomes -1 and the game's tiles stay. The
 * id and count must therefore be set before the page hook runs.
 */
#include "language/bubble_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../machine/machine_fixture.h"

namespace {

TEST(BubbleStartHook, StartsBubbleAAtItsFirstPage) {
  MachinePtr machine = make_powered_machine();
  machine->bubble_id = 3;
  machine->bubble_page = 2;
  // The top bit is set, so an id widened as a signed byte would come out negative and fail.
  machine->a = 0xC7;
  machine->x = 0x11;
  machine->y = 0x22;
  // Since 7 is odd, any 256 bytes in a row all differ, and a copy or shift within RAM would show.
  for (size_t i = 0; i < machine->ram.size(); ++i) machine->ram[i] = static_cast<uint8_t>(i * 7);
  const auto ram = machine->ram;

  bubble_start_hook(*machine);

  EXPECT_EQ(machine->bubble_id, 0xC7) << "the id is A as an unsigned byte";
  EXPECT_EQ(machine->bubble_page, 0);
  EXPECT_EQ(machine->a, 0xC7);
  EXPECT_EQ(machine->x, 0x11);
  EXPECT_EQ(machine->y, 0x22);
  EXPECT_TRUE(std::equal(ram.begin(), ram.end(), machine->ram.begin())) << "no game RAM changes";
}

struct BubblePageFixture : ::testing::Test {
  MachinePtr machine = make_powered_machine();
  void SetUp() override {
    for (size_t i = 0; i < machine->ram.size(); ++i) machine->ram[i] = static_cast<uint8_t>(i * 7);
    machine->a = 0x12;
    machine->x = 0x34;
    machine->y = 0x56;
    machine->flag_c = 1;
    machine->bubble_id = 0x0A;
    machine->bubble_page = 0;
    machine->bubble_chr_bank = 0x13;  // left by an earlier page
  }
};

TEST_F(BubblePageFixture, LanguageOffChangesNothingNotEvenThePageCount) {
  // The page about to be shown is translated, so the inactive language alone must hold the hook
  // back.
  machine->bubble_pages[0x0A * 8] = BubblePage{};
  const auto ram = machine->ram;
  bubble_page_hook(*machine);
  EXPECT_EQ(machine->bubble_page, 0);
  EXPECT_EQ(machine->bubble_chr_bank, 0x13);
  EXPECT_TRUE(std::equal(ram.begin(), ram.end(), machine->ram.begin()));
}

TEST_F(BubblePageFixture, EveryPageIsCountedAndOnlyATranslatedOneSwitchesTheTiles) {
  machine->language_active = 1;
  machine->ram[0x3D] = 0x25;                            // the arena's background bank, $05
  machine->bubble_pages[0x0A * 8 + 1] = BubblePage{};  // only the second page is translated
  const auto ram = machine->ram;
  const int32_t expected_bank[] = {-1, 0x05, -1, -1};
  for (int32_t page = 1; page <= 4; ++page) {
    // Set again before each page, so a -1 must come from this call and not from the one before.
    machine->bubble_chr_bank = 0x13;
    // Taken anew for each page: page 2 leaves $01 in the cells, and pages 3 and 4 must keep those
    // bytes rather than the ones from before the loop.
    const auto before = machine->ram;
    bubble_page_hook(*machine);
    EXPECT_EQ(machine->bubble_page, page);
    EXPECT_EQ(machine->bubble_chr_bank, expected_bank[page - 1]) << "page " << page;
    for (int row = 0; row < 6; ++row) {
      for (int column = 0; column < 10; ++column) {
        // Rows lie 12 bytes apart but hold 10 cells. Row 5, column 9 is $569 + 69 = $5AE, the last
        // byte a page may write.
        const size_t at = 0x569 + 12 * row + column;
        // A default page has no glyph in any cell, so each cell gets the blank tile $01.
        EXPECT_EQ(machine->ram[at], page == 2 ? 0x01 : before[at]) << "page " << page << " RAM $" << std::hex << at;
      }
    }
  }
  EXPECT_EQ(machine->ram[0x569 + 10], ram[0x569 + 10]) << "the two bytes between rows are the game's";
  EXPECT_EQ(machine->a, 0x12);
  EXPECT_EQ(machine->x, 0x34);
  EXPECT_EQ(machine->y, 0x56);
  EXPECT_EQ(machine->flag_c, 1);
}

// Two glyphs whose patterns no tile of the fixture's CHR has (its bytes count up).
void add_glyphs(Machine& machine) {
  // The tile buffer keeps pointers into this vector, and growing past its capacity would move the
  // patterns and leave those pointers dangling.
  machine.glyph_patterns.reserve(512);
  for (uint8_t fill : {0xA0, 0xA1}) {
    TilePattern pattern;
    pattern.fill(fill);
    machine.glyph_patterns.push_back(pattern);
    machine.glyph_texts.push_back("x");
  }
}

TEST_F(BubblePageFixture, ATranslatedPageGetsFreeTilesAndNeverTheBlank) {
  machine->language_active = 1;
  machine->ram[0x3D] = 0x05;
  add_glyphs(*machine);
  BubblePage page;
  page.cells[0] = 0;
  page.cells[1] = 1;
  // Cells are packed ten to a row, unlike the rows in RAM: index 12 is 1 x 10 + 2, and it lands at
  // $569 + 12 + 2 = $577.
  page.cells[12] = 0;  // row 1, column 2
  machine->bubble_pages[0x0A * 8] = page;
  machine->bubble_reusable_tiles[0x05] = {0x01, 0x30};  // the blank is offered, but never taken
  // Tile $30 stands in both lists but can be given out once. The first glyph takes it from the
  // reusable tiles, so the second passes over it here and gets $C4.
  machine->bubble_blank_tiles[0x05] = {0x30, 0xC4};
  machine->bubble_tile_buffer[0x77] = &machine->glyph_patterns[1];  // left by an earlier page

  bubble_page_hook(*machine);

  EXPECT_EQ(machine->bubble_chr_bank, 0x05);
  EXPECT_EQ(machine->ram[0x569], 0x30);
  EXPECT_EQ(machine->ram[0x56A], 0xC4);
  EXPECT_EQ(machine->ram[0x569 + 12 + 2], 0x30) << "the same glyph, the same tile";
  EXPECT_EQ(machine->ram[0x56B], 0x01);
  for (int tile = 0; tile < 256; ++tile) {
    const TilePattern* expected = tile == 0x30 ? &machine->glyph_patterns[0]
                                  : tile == 0xC4 ? &machine->glyph_patterns[1]
                                                 : nullptr;
    EXPECT_EQ(machine->bubble_tile_buffer[tile], expected) << "tile " << tile;
  }
}

TEST_F(BubblePageFixture, TooFewTilesShowTheRestBlankAndSaySoWithThePageFromOne) {
  machine->language_active = 1;
  machine->ram[0x3D] = 0x05;
  add_glyphs(*machine);
  BubblePage page;
  page.cells[0] = 0;
  page.cells[1] = 1;
  machine->bubble_pages[0x0A * 8 + 1] = page;
  // Tile $01 is the blank and is passed over, which leaves $30 for the first glyph and nothing for
  // the second.
  machine->bubble_reusable_tiles[0x05] = {0x01, 0x30};
  bubble_page_hook(*machine);  // the first page is the game's
  testing::internal::CaptureStderr();
  bubble_page_hook(*machine);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "language: bubble 0A page 2: not enough font tiles in CHR bank $05\n");
  EXPECT_EQ(machine->ram[0x569], 0x30);
  EXPECT_EQ(machine->ram[0x56A], 0x01);
  // The blank must keep its own pattern; an override here would draw the glyph in every blank
  // cell.
  EXPECT_EQ(machine->bubble_tile_buffer[0x01], nullptr);
}

// Bubble $0A owns entries 80 to 87. A ninth page would compute 80 + 9 - 1 = 88, which is bubble
// $0B's first entry, so the hook has to stop at eight pages while still counting.
TEST_F(BubblePageFixture, ANinthPageIsTheGamesNotTheNextBubblesFirst) {
  machine->language_active = 1;
  machine->ram[0x3D] = 0x05;
  machine->bubble_pages[0x0B * 8] = BubblePage{};  // bubble $0B's first page: id x 8 + 8 of $0A
  for (int page = 0; page < 9; ++page) bubble_page_hook(*machine);
  EXPECT_EQ(machine->bubble_page, 9);
  EXPECT_EQ(machine->bubble_chr_bank, -1);
}

TEST_F(BubblePageFixture, ANewBubbleCountsItsPagesFromTheFirst) {
  machine->language_active = 1;
  bubble_page_hook(*machine);
  bubble_page_hook(*machine);
  machine->a = 0x20;
  bubble_start_hook(*machine);
  bubble_page_hook(*machine);
  EXPECT_EQ(machine->bubble_id, 0x20);
  // Without the start hook's reset this would be 3.
  EXPECT_EQ(machine->bubble_page, 1);
}

}  // namespace
