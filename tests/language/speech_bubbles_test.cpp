// The bubbles pass on a machine with bubbles of our own in bank 2 and texts of the test's own.

#include "language/speech_bubbles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "support/injected_language_setup.h"
#include "language/bubble_hooks.h"
#include "language/glyphs.h"
#include "language/language_setup.h"

namespace {

// The two tiles have to differ from each other and from the blank $01, so that the tile lists show
// which kind of cell a tile came from.
constexpr uint8_t kFrameTile = 0xC0;
constexpr uint8_t kInsideTile = 0xD7;

// Builds bubbles in the game's own format, so that the pass finds their pages and tiles by reading
// the PRG ROM as it does with a cartridge. As in the other fixtures, Japanese runs on version 0
// and English on version 1.
struct BubbleSetup : InjectedLanguageSetup {
  BubbleSetup(bool japanese, InjectedTexts texts) : InjectedLanguageSetup(japanese ? 0 : 1, japanese, std::move(texts)) {
    // Clears the game's own pointers first, so the bubbles a test adds are the ones that count.
    for (int id = 0; id < kBubbleCount; ++id) set_pointer(id, 0);
    for (int arena = 0; arena < 8; ++arena) {
      // The upper three bits are set to check that they are ignored: arena 1 gets $E1, and $E1 &
      // $1F is bank 1.
      machine->prg_rom[prg_offset(7, setup.addrs->arena_chr_banks + 8u + static_cast<uint32_t>(arena))] =
          static_cast<uint8_t>(0xE0 | arena);  // only the low 5 bits name the bank
    }
  }
  // The address is split over two tables, one with the low bytes and one with the high bytes, both
  // indexed by the bubble's id.
  void set_pointer(int id, uint16_t address) {
    machine->prg_rom[prg_offset(2, setup.addrs->bubble_low + static_cast<uint32_t>(id))] = address & 0xFF;
    machine->prg_rom[prg_offset(2, setup.addrs->bubble_high + static_cast<uint32_t>(id))] = address >> 8;
  }
  // A bubble of `pages` pages at $A000 + $300 x (id % 8), framed, one inside tile on each page.
  void add_bubble(int id, int pages) {
    // Ids with the same remainder by 8 share their place, so a test mustn't add both 0 and $20.
    // The $300 bytes hold up to seven pages of 97 bytes, 679 in all.
    const uint16_t at = static_cast<uint16_t>(0xA000 + 0x300 * (id % 8));
    set_pointer(id, at);
    for (int page = 0; page < pages; ++page) {
      for (int i = 0; i < 96; ++i) {
        const int row = i / 12, column = i % 12;
        const bool frame = row == 0 || row == 7 || column == 0 || column == 11;
        // A page is 8 rows of 12 cells. Index 13 is row 1, column 1, the first cell within the
        // frame; the rest of the inside is blank.
        const uint8_t tile = frame ? kFrameTile : (i == 12 + 1 ? kInsideTile : 0x01);
        machine->prg_rom[prg_offset(2, at + 97u * static_cast<uint32_t>(page) + static_cast<uint32_t>(i))] = tile;
      }
      // The 97th byte ends the page: 1 on the last page and 0 where another follows.
      machine->prg_rom[prg_offset(2, at + 97u * static_cast<uint32_t>(page) + 96)] = page + 1 == pages;
    }
  }
  std::string cell_text(const BubblePage& page, int row, int column) const {
    // A page keeps the 6 x 10 cells within the frame, row by row, so row 2, column 3 is cell 23. A
    // negative number means an empty cell, anything else is an index into glyph_texts.
    const int16_t glyph = page.cells[static_cast<size_t>(10 * row + column)];
    return glyph < 0 ? "" : machine->glyph_texts[static_cast<size_t>(glyph)];
  }
  // The page as ten-character rows, "." for an empty cell.
  std::vector<std::string> rows_of(const BubblePage& page) const {
    std::vector<std::string> rows;
    for (int row = 0; row < 6; ++row) {
      std::string text;
      for (int column = 0; column < 10; ++column) {
        const std::string cell = cell_text(page, row, column);
        text += cell.empty() ? "." : cell;
      }
      rows.push_back(text);
    }
    return rows;
  }
};

TEST(SpeechBubbles, EachTextIsLaidOutLikeTheUsReleasesBubbles) {
  struct Row {
    const char* name;
    bool japanese;
    const char* text;
    std::vector<std::string> rows;
    std::vector<std::string> problems;
  };
  // A single line goes to row 2 and is centred: HOLA starts at (10 - 4) / 2 = 3, がぱ at (10 - 2) /
  // 2 = 4. Several lines start at column 1, or at 0 when one of them needs all ten cells. Up to
  // three lines take rows 1, 3 and 5, which leaves a row above each for its marks; English with
  // six lines uses every row, and Japanese drops the fourth line.
  const Row rows[] = {
      {"one line of 4 from column 3", false, "HOLA",
       {"..........", "..........", "...HOLA...", "..........", "..........", ".........."}, {}},
      {"two lines in rows 1 and 3", false, "HI\nTHERE",
       {"..........", ".HI.......", "..........", ".THERE....", "..........", ".........."}, {}},
      {"a line of 10 starts at column 0", false, "ABCDEFGHIJ\nK",
       {"..........", "ABCDEFGHIJ", "..........", "K.........", "..........", ".........."}, {}},
      {"six lines use rows 0-5 and lose a mark in row 0", false, "が\nB\nC\nD\nE\nF",
       {".か........", ".B........", ".C........", ".D........", ".E........", ".F........"},
       {"bubble.00: no room above for some ゛/゜"}},
      {"Japanese marks go in the row above", true, "がぱ",
       {"..........", "....゛゜....", "....かは....", "..........", "..........", ".........."}, {}},
      {"Japanese keeps 3 lines of 4", true, "あ\nい\nう\nえ",
       {"..........", ".あ........", "..........", ".い........", "..........", ".う........"},
       {"bubble.00: 4 lines, 3 fit"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BubbleSetup fixture(row.japanese, {{"bubble.00", row.text}});
    fixture.add_bubble(0, 1);
    fixture.setup.bubbles();
    // Pages are stored under id x 8 + page, with pages counted from 0, so the first page of bubble
    // 0 has key 0.
    ASSERT_TRUE(fixture.machine->bubble_pages.contains(0));
    EXPECT_EQ(fixture.rows_of(fixture.machine->bubble_pages.at(0)), row.rows);
    std::vector<std::string> problems = fixture.setup.problems;
    // Problems about the bubble font concern its tiles and not the layout, so they are taken out
    // before the comparison.
    std::erase_if(problems, [](const std::string& p) { return p.find("bubble font") != std::string::npos; });
    EXPECT_EQ(problems, row.problems);
  }
}

TEST(SpeechBubbles, PagesTheGameHasOrHasNotAreListedAndOnlyRealOnesStored) {
  // A name without a number means page 1, and ids are written in hex. Bubble $0A has two pages
  // here but texts for pages 1 and 3; the text of $0B has nothing but spaces and a line feed,
  // which counts as none.
  BubbleSetup fixture(false, {{"bubble.0A", "ONE"}, {"bubble.0A.3", "THREE"}, {"bubble.0B", "  \n "}});
  fixture.add_bubble(0x0A, 2);
  fixture.add_bubble(0x0B, 1);
  fixture.setup.bubbles();
  EXPECT_TRUE(fixture.machine->bubble_pages.contains(0x0A * 8));
  // Page 3 would have key 80 + 2 = 82.
  EXPECT_FALSE(fixture.machine->bubble_pages.contains(0x0A * 8 + 2));
  EXPECT_EQ(fixture.machine->bubble_pages.size(), 1u);
  const std::vector<std::string>& problems = fixture.setup.problems;
  // Each line is searched for by itself, so other problems may stand in the list as well.
  for (const char* expected : {"bubble.0A.2: no text: the game's own bubble is shown",
                               "bubble.0A.3: this game has no such bubble page, so it isn't shown",
                               "bubble.0B: no text: the game's own bubble is shown"}) {
    EXPECT_NE(std::find(problems.begin(), problems.end(), expected), problems.end()) << expected;
  }
}

TEST(SpeechBubbles, EachArenaBankGetsItsTileListsAndBubble32IsArena7s) {
  // Bubble 5 is added without a text. Its bank still gets a list, as the lists come from the
  // game's bubbles and not from the texts.
  BubbleSetup fixture(true, {{"bubble.20", "あ"}});
  fixture.add_bubble(0x20, 1);
  fixture.add_bubble(0x05, 1);  // arena 1
  fixture.setup.bubbles();
  std::vector<int32_t> banks;
  for (const auto& [bank, tiles] : fixture.machine->bubble_reusable_tiles) banks.push_back(bank);
  // $E1 and $E7 without their upper three bits: bank 1 for bubble 5's arena and bank 7 for bubble
  // $20.
  EXPECT_EQ(banks, (std::vector<int32_t>{1, 7}));
  const std::vector<uint8_t>& reusable = fixture.machine->bubble_reusable_tiles.at(7);
  ASSERT_FALSE(reusable.empty());
  // The order matters to whoever takes tiles from the front of the list: those seen inside a
  // bubble come before the others.
  EXPECT_EQ(reusable.front(), kInsideTile) << "the inside tiles first";
  // Drawing over a frame tile or the blank $01 would change the border or the empty cells of the
  // bubble on show.
  EXPECT_EQ(std::count(reusable.begin(), reusable.end(), kFrameTile), 0);
  EXPECT_EQ(std::count(reusable.begin(), reusable.end(), 0x01), 0);
  for (uint8_t tile : reusable) EXPECT_FALSE(tile >= 241 && tile <= 249) << int(tile);
  EXPECT_TRUE(fixture.machine->bubble_pages.contains(0x20 * 8));
}

TEST(SpeechBubbles, BubblesOfTheGameLeaveThePageHookTheirTiles) {
  // The whole way: a build's page, then the hook on the arena's bank with none of them $01.
  BubbleSetup fixture(true, {{"bubble.00", "がんばれ"}});
  std::vector<uint8_t> kana = fixture.machine->chr_rom;  // patterns the arena's bank doesn't show
  for (uint8_t& byte : kana) byte ^= 0xFF;
  // The setup points at this local copy, so it must outlive the pass. Inverted patterns keep the
  // hook from finding a kana ready in the arena's bank, which would need no tile.
  fixture.setup.proto_chr = &kana;
  fixture.add_bubble(0, 1);
  fixture.setup.bubbles();
  // The pass by itself doesn't turn the patch on; in a full build finish_language_build does that.
  fixture.machine->language_active = 1;
  fixture.machine->ram[0x3D] = 0x00;  // arena 0's bank
  fixture.machine->a = 0;
  // The start hook has to run first: it prepares the bubble whose page the second hook then
  // places.
  bubble_start_hook(*fixture.machine);
  bubble_page_hook(*fixture.machine);
  EXPECT_EQ(fixture.machine->bubble_chr_bank, 0);
  int placed = 0;
  for (int tile = 0; tile < 256; ++tile) {
    // A filled entry is a tile that the hook draws with a glyph; the others stay as the bank has
    // them.
    if (!fixture.machine->bubble_tile_buffer[tile]) continue;
    ++placed;
    EXPECT_NE(tile, 0x01);
    EXPECT_NE(tile, kFrameTile) << "a frame tile is never drawn over";
  }
  // が and ば are か and は with the same mark, so ゛ needs a tile just once: four kana and one mark
  // make 5.
  EXPECT_EQ(placed, 5) << "か, ん, は, れ and the mark ゛";
}

}  // namespace
