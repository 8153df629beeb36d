// The story pass: the 25 pages re-typeset into CHR bank $1F (drawn through language_tiles_a on
// the story screens) and written as the game's text bytes into the text area at $6000.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "language/glyphs.h"
#include "language/language_setup.h"
#include "language/text_table.h"
#include "machine/machine.h"

namespace {

constexpr int kPageCount = 25;
constexpr int kBoxWidth = 20;
constexpr uint8_t kBlankTile = 1;
constexpr uint8_t kVoicedMarkTile = 96;      // the game's own mark tiles, bytes $60 and $61
constexpr uint8_t kSemiVoicedMarkTile = 97;
// Text bytes are tile numbers, so a glyph on tile 254 or 255 would be read as one of these two
// codes. Both numbers are in kReservedTiles, which keeps glyphs off them.
constexpr uint8_t kLineEnd = 0xFE;
constexpr uint8_t kPageEnd = 0xFF;

// Tiles the story screen needs for itself: the blanks, the mark tiles and the frame.
constexpr uint8_t kReservedTiles[] = {0, 1, 96, 97, 239, 250, 251, 252, 253, 254, 255};
constexpr uint8_t kTakenTiles[] = {2, 126};

}  // namespace

// All pages are wrapped before any tile is assigned because they share one font bank: a glyph
// needs its slot only once, and the bytes can be written only when the slots are known.
void Setup::story() {
  if (report_on) report += "\n---- story (20 tiles a line; the box shows 4 lines and scrolls up for more)\n";
  std::vector<std::vector<TextLine>> pages(kPageCount);
  std::vector<int32_t> needed;
  for (int page = 0; page < kPageCount; ++page) {
    char key[16];
    std::snprintf(key, sizeof key, "story.%02d", page);
    const char* text = find(key, japanese);
    if (!text || !*text) {
      add_problem(key, "no text (the page is left empty)");
      // wrap_text turns this into one empty line, which ends up as a single page-end byte, so the
      // page still gets a pointer of its own.
      text = "";
    }
    pages[page] = wrap_text(*this, text, kBoxWidth, key, true);
    if (report_on) {
      report += std::string(key) + "\n";
      for (const TextLine& line : pages[page]) report += "  |" + cells_text(*this, line) + "|\n";
    }
    for (const TextLine& line : pages[page]) {
      for (const TextCell& cell : line) {
        needed.push_back(cell.glyph);
        needed.push_back(cell.mark);
      }
    }
  }
  // Both stay at -1 outside Japanese, and place_mark then does nothing.
  int32_t voiced = -1, semi_voiced = -1;
  if (japanese) {
    voiced = glyph_for(0x309B, "story");
    semi_voiced = glyph_for(0x309C, "story");
    // The marks have tiles of their own in the game's text bytes.
    std::erase_if(needed, [&](int32_t glyph) { return glyph >= 0 && (glyph == voiced || glyph == semi_voiced); });
  }

  FontTileState state;
  state.bank_patterns = machine->chr_rom.data() + 0x1F000;
  state.overrides = &machine->language_tiles_a;
  for (uint8_t tile : kReservedTiles) state.slot_state[tile] = kSlotReserved;
  for (uint8_t tile : kTakenTiles) state.slot_state[tile] = kSlotTaken;
  for (int tile = 0; tile < 256; ++tile) {
    // Relies on slot_state starting out as kSlotFree. With 13 tiles held back, at most 243 are
    // left for glyphs.
    if (state.slot_state[tile] == kSlotFree) state.free_slots.push_back(static_cast<uint8_t>(tile));
  }
  assign_font_tiles(state, needed, machine->glyph_patterns);
  if (state.overflow) add_problem("story", "too many different characters for the font's free tiles");

  // Overrides the tile only when the bank's 16 bytes differ. The override is a pointer into
  // glyph_patterns, not a copy, so that pattern must stay in place while the override is in use.
  auto place_mark = [&](int32_t glyph, uint8_t tile) {
    if (glyph < 0) return;
    const TilePattern& pattern = machine->glyph_patterns[static_cast<size_t>(glyph)];
    if (std::memcmp(state.bank_patterns + tile * 16, pattern.data(), 16) != 0) {
      machine->language_tiles_a[tile] = &pattern;
    }
  };
  place_mark(voiced, kVoicedMarkTile);
  place_mark(semi_voiced, kSemiVoicedMarkTile);

  const int pointer_bank = 4;
  size_t offset = 0;
  for (int page = 0; page < kPageCount; ++page) {
    std::vector<uint8_t> bytes;
    for (const TextLine& line : pages[page]) {
      for (const TextCell& cell : line) {
        // The mark byte goes ahead of its kana and doesn't count toward the 20 tiles: a split が is
        // 0x60, then the tile of か.
        if (cell.mark >= 0) bytes.push_back(cell.mark == voiced ? 0x60 : 0x61);
        const int32_t tile = cell.glyph < 0 ? -1 : state.tile_of(cell.glyph);
        bytes.push_back(tile < 0 ? kBlankTile : static_cast<uint8_t>(tile));
      }
      // The box moves on to the next line by itself after 20 tiles.
      if (line.size() < static_cast<size_t>(kBoxWidth)) bytes.push_back(kLineEnd);
    }
    // A short last line has its line end turned into the page end. A last line of exactly 20 tiles
    // has no line end, so the page end is added.
    if (!bytes.empty() && bytes.back() == kLineEnd) {
      bytes.back() = kPageEnd;
    } else {
      bytes.push_back(kPageEnd);
    }
    // Checked before anything is copied, so no page is cut in half. After the break this page and
    // the later ones keep the pointers they had.
    if (offset + bytes.size() > machine->language_text_area.size()) {
      add_problem("story", "too much text");
      break;
    }
    std::copy(bytes.begin(), bytes.end(), machine->language_text_area.begin() + static_cast<std::ptrdiff_t>(offset));
    // At offset 300 the address is 0x612C, stored low byte first as 0x2C, 0x61.
    const uint32_t address = 0x6000 + static_cast<uint32_t>(offset);
    const uint32_t entry = addrs->story_pointers + 2u * static_cast<uint32_t>(page);
    machine->prg_rom[prg_offset(pointer_bank, entry)] = static_cast<uint8_t>(address & 0xFF);
    machine->prg_rom[prg_offset(pointer_bank, entry + 1)] = static_cast<uint8_t>(address >> 8);
    offset += bytes.size();
  }
}
