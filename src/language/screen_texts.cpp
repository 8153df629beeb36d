// The screens pass: the password screen, the game-over screen with the password and the
// game-over menu, written as tile numbers into the game's screen data in the PRG copy, with new
// glyphs in free tiles of CHR bank $1F (drawn through language_tiles_b).

#include <algorithm>
#include <cstring>
#include <set>

#include "language/glyphs.h"
#include "language/language_setup.h"
#include "machine/machine.h"

namespace {

constexpr uint8_t kBlankTile = 0x01;
constexpr uint8_t kFieldFill = 0x7F;
constexpr int kScreenRows = 30;
constexpr int kScreenColumns = 32;
constexpr int kBoxBytes = 84;  // 7 rows of 12
constexpr int kAlphabetSize = 72;
// The grid is 7 rows of 10, so it replaces entries 0 to 69 of the alphabet; the last two stay the
// game's own.
constexpr int kGridCells = 70;
constexpr int kPasswordScreen = 2;
constexpr int kMenuScreen = 6;
constexpr int kScreensUsed[] = {2, 4, 5, 6};

// Turns positions on screens, in boxes and in the alphabet into PRG offsets, and collects the tile
// numbers found there. It holds references only and reads the PRG as it stands at the time of the
// call.
struct ScreenWriter {
  Setup& setup;
  std::vector<uint8_t>& prg;

  // The first two bytes of a screen's 8-byte table entry are the address of its data, low byte
  // first. The data lies in PRG bank 2, and its cells begin after 4 bytes, 32 to a row: row 3,
  // column 7 is at data + 4 + 96 + 7.
  size_t screen_cell(int screen, int row, int column) const {
    const uint32_t entry = setup.addrs->screen_table + 8u * static_cast<uint32_t>(screen);
    const uint32_t data = prg[prg_offset(4, entry)] | prg[prg_offset(4, entry + 1)] << 8;
    return prg_offset(2, data + 4 + 32u * static_cast<uint32_t>(row) + static_cast<uint32_t>(column));
  }
  size_t box_cell(uint16_t box, int row, int column) const {
    return prg_offset(6, box + 12u * static_cast<uint32_t>(row) + static_cast<uint32_t>(column));
  }
  // A negative screen means the retry box, so that set_cell and the placements can treat both
  // alike.
  size_t cell(int screen, int row, int column) const {
    return screen < 0 ? box_cell(setup.addrs->retry_box, row, column) : screen_cell(screen, row, column);
  }
  size_t alphabet(int entry) const { return prg_offset(4, setup.addrs->alphabet + static_cast<uint32_t>(entry)); }

  void add_screens(std::set<int>& used) const {
    for (int screen : kScreensUsed) {
      for (int row = 0; row < kScreenRows; ++row) {
        for (int column = 0; column < kScreenColumns; ++column) used.insert(prg[screen_cell(screen, row, column)]);
      }
    }
  }
  // For the 7 x 12 blocks in PRG bank 6.
  void add_block(std::set<int>& used, uint16_t block) const {
    for (int i = 0; i < kBoxBytes; ++i) used.insert(prg[prg_offset(6, block + static_cast<uint32_t>(i))]);
  }
};

}  // namespace

// The order of the steps matters. The tiles in use are counted, the cells to be translated are
// cleared and their texts noted as placements, and the tiles are counted again: those that dropped
// out are free for new glyphs. The password alphabet picks its tiles first because it has the
// narrowest choice, then the other texts get theirs, and only then are tile numbers written into
// the cells.
void Setup::screens() {
  std::vector<uint8_t>& prg = machine->prg_rom;
  ScreenWriter writer{*this, prg};
  const bool prototype = machine->version == 1;
  // The blocks lie back to back, 84 bytes each: 0xA596, 0xA5EA and 0xA63E on the US release.
  const uint16_t second_block = static_cast<uint16_t>(addrs->retry_box + kBoxBytes);

  FontTileState state;
  state.bank_patterns = machine->chr_rom.data() + 0x1F000;
  state.overrides = &machine->language_tiles_b;
  // Every tile starts as taken and is freed only once it's known to be unused; until then a glyph
  // may still share it if the pattern is the same.
  state.slot_state.fill(kSlotTaken);

  // Must be collected before any cell is changed, as it is compared with second_use later. Bit 7
  // of an alphabet entry isn't part of the tile number, hence the mask.
  std::set<int> first_use;
  writer.add_screens(first_use);
  writer.add_block(first_use, addrs->retry_box);
  writer.add_block(first_use, second_block);
  writer.add_block(first_use, addrs->third_block);
  for (int i = 0; i < kAlphabetSize; ++i) first_use.insert(prg[writer.alphabet(i)] & 0x7F);

  // Tiles from 192 up that these screens don't show and whose pattern is one plain colour. They
  // are held back until the alphabet has its tiles, since it can't use numbers this high.
  std::vector<uint8_t> spare_high;
  for (int tile = 192; tile < 256; ++tile) {
    if (first_use.contains(tile) || tile == 240 || tile == 241) continue;
    if (solid_pattern(state.bank_patterns + tile * 16)) spare_high.push_back(static_cast<uint8_t>(tile));
  }

  if (report_on) report += "\n---- screens\n";
  // Cleared cells show this tile, so no glyph may be drawn over it.
  state.slot_state[kBlankTile] = kSlotReserved;

  struct Untranslated {
    const char* key;
    const char* game_text;
  };
  // This pass doesn't write these three texts; a problem is noted only when the table asks for
  // something other than what the game shows anyway.
  for (const Untranslated& kept : {Untranslated{"round_start", "ROUND   START"}, Untranslated{"game_over", "GAME OVER"},
                                   Untranslated{"status_bar", "LIFE\nSCORE\nHIGH\nROUND\nKEY"}}) {
    const char* text = find(kept.key, japanese);
    if (text && *text && std::string(text) != kept.game_text) {
      add_problem(kept.key, "isn't translated by the port yet: the game's own text is shown");
    }
  }

  auto set_cell = [&](int screen, int row, int column, uint8_t tile) { prg[writer.cell(screen, row, column)] = tile; };
  // Text beyond the first line is reported and dropped.
  auto single_line = [&](const char* key, const char* text) {
    std::vector<TextLine> lines = wrap_text(*this, text, 99, key, false);
    if (lines.size() > 1) add_problem(key, "only one line fits");
    return lines.front();
  };

  // Centres a line in a field of fill tiles, with a blank on either side when there is room. In a
  // field of 19, a line of 9 gets offset 4: fill in cells 0 to 3, a blank in 4, text in 5 to 13, a
  // blank in 14 and fill again from 15. Lines of 14 or 15 are centred without the blanks, and from
  // 16 on a problem is reported. A missing or empty text leaves the game's own cells alone.
  auto put_centred_text = [&](const char* key, int screen, int row, int x0, int width) {
    const char* text = find(key, japanese);
    if (!text || !*text) return;
    TextLine line = single_line(key, text);
    const int n = static_cast<int>(line.size());
    int offset;
    if (n >= width - 3) {
      add_problem(key, std::to_string(n) + " tiles wide, " + std::to_string(width - 4) + " fit");
      offset = std::max(width - n, 0) / 2;
    } else {
      offset = n < width - 5 ? (width - n - 2) / 2 : (width - n) / 2;
    }
    for (int column = x0; column < x0 + width; ++column) {
      set_cell(screen, row, column, kFieldFill);
      // The row above is cleared as well, since voicing marks are written there.
      set_cell(screen, row - 1, column, kBlankTile);
    }
    int x = x0 + offset;
    if (n < width - 5) set_cell(screen, row, x++, kBlankTile);
    const std::string shown = cells_text(*this, line);
    // Only noted here: the glyphs have no tile numbers until assign_font_tiles has run.
    placements.push_back({screen, row, x, x0 + width - 1, line});
    if (n < width - 5) set_cell(screen, row, std::min(x + n, x0 + width - 1), kBlankTile);
    if (report_on) report += std::string(key) + ": |" + shown + "|\n";
  };

  // Left-aligned counterpart of put_centred_text, on blanks instead of fill. The width limits what
  // is cleared as well as what is written later.
  auto put_field_text = [&](const char* key, int screen, int row, int x0, int width) {
    const char* text = find(key, japanese);
    if (!text || !*text) return;
    TextLine line = single_line(key, text);
    const std::string shown = cells_text(*this, line);
    // The line is replaced by three glyphs, 0xE000 to 0xE002 for SPACE or 0xE003 to 0xE005 for
    // BACK, while the report still shows the word itself.
    if (!japanese && width == 3 && (shown == "SPACE" || shown == "BACK")) {
      // Five letters don't fit the key; the font's three-tile words do.
      const uint32_t first = shown == "SPACE" ? 0xE000 : 0xE003;
      line.clear();
      for (uint32_t cp = first; cp < first + 3; ++cp) line.push_back({glyph_for(cp, key), -1, static_cast<int32_t>(cp)});
    }
    const int n = static_cast<int>(line.size());
    if (n > width) add_problem(key, std::to_string(n) + " tiles wide, " + std::to_string(width) + " fit");
    // What doesn't fit is left out rather than written over the next field.
    const int last = std::min(x0 + width - 1, kScreenColumns - 1);
    // Besides making room, this takes the old text's tiles out of the second count, which can free
    // them for new glyphs.
    for (int column = x0; column <= last; ++column) {
      set_cell(screen, row - 1, column, kBlankTile);
      set_cell(screen, row, column, kBlankTile);
    }
    placements.push_back({screen, row, x0, last, line});
    if (report_on) report += std::string(key) + ": |" + shown + "|\n";
  };

  put_centred_text("password.prompt", kPasswordScreen, 20, 7, 19);
  // The five keys share row 17, each 3 columns wide with one column between them, so a text
  // running past its field would reach the next key.
  put_field_text("password.key.ins", kPasswordScreen, 17, 7, 3);
  put_field_text("password.key.del", kPasswordScreen, 17, 11, 3);
  put_field_text("password.key.space", kPasswordScreen, 17, 15, 3);
  put_field_text("password.key.back", kPasswordScreen, 17, 19, 3);
  put_field_text("password.key.end", kPasswordScreen, 17, 23, 3);
  put_centred_text("game_over.your_password", 5, 10, 8, 17);
  auto has_text = [&](const char* key) {
    const char* text = find(key, japanese);
    return text && *text;
  };
  if (prototype && (has_text("game_over.continue") || has_text("game_over.end"))) {
    // The prototype's menu frame is narrower than the texts: widen it by two columns.
    for (int row = 16; row <= 21; ++row) {
      set_cell(kMenuScreen, row, 21, kBlankTile);
      set_cell(kMenuScreen, row, 23, kFieldFill);
    }
    for (int row : {15, 22}) {
      for (int column = 21; column <= 23; ++column) set_cell(kMenuScreen, row, column, kFieldFill);
    }
  }
  // On the prototype the field covers columns 15 to 22 and ends just inside the frame's new edge
  // at 23; on the US release it covers 13 to 22.
  put_field_text("game_over.continue", kMenuScreen, 17, prototype ? 15 : 13, prototype ? 8 : 10);
  put_field_text("game_over.end", kMenuScreen, prototype ? 20 : 19, prototype ? 15 : 13, prototype ? 8 : 10);

  if (const char* retry = find("password.try_again", japanese); retry && *retry) {
    std::vector<TextLine> lines = wrap_text(*this, retry, 10, "password.try_again", false);
    if (lines.size() > 2) {
      add_problem("password.try_again", std::to_string(lines.size()) + " lines, 2 fit");
      lines.resize(2);
    }
    // Only the inside of the 7 x 12 box is cleared, so its border stays.
    for (int row = 1; row <= 5; ++row) {
      for (int column = 1; column <= 10; ++column) set_cell(-1, row, column, kBlankTile);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      const int n = static_cast<int>(lines[i].size());
      // The lines go on rows 2 and 4, which leaves rows 1 and 3 for their marks. A line of 7
      // starts at column 1 + 3 / 2 = 2.
      placements.push_back({-1, 2 + 2 * static_cast<int>(i), 1 + (10 - n) / 2, 10, lines[i]});
      if (report_on) report += "password.try_again: |" + cells_text(*this, lines[i]) + "|\n";
    }
  }

  std::vector<TextCell> grid;
  bool grid_used = false;
  if (const char* text = find("password.grid", japanese); text && *text) {
    std::vector<int> row_lengths;
    int current = 0;
    for (char32_t cp : utf8_decode(text)) {
      if (cp == U'\n') {
        // Empty lines don't count as rows, and spaces don't count as characters, so the text may
        // be laid out freely.
        if (current > 0) row_lengths.push_back(current);
        current = 0;
      } else if (cp != U' ' && cp != U'\u3000') {
        // Taken as the fonts have it, without Japanese text's full-width "!" and "?": the US
        // font's own tiles need none of the few free tiles below $80.
        grid.push_back(make_cell(*this, cp, "password.grid"));
        ++current;
      }
    }
    if (current > 0) row_lengths.push_back(current);
    grid_used = row_lengths.size() == 7 && std::all_of(row_lengths.begin(), row_lengths.end(), [](int n) { return n == 10; });
    if (!grid_used) {
      add_problem("password.grid", "needs 7 rows of 10 characters");
      // With the grid emptied and grid_used false, the game's own grid, alphabet and third block
      // stay as they are.
      grid.clear();
    } else {
      for (TextCell& cell : grid) {
        if (cell.mark < 0) continue;
        add_problem("password.grid", "characters with ゛/゜ aren't supported here");
        // An alphabet entry holds a single tile number, so the mark is dropped and the cell keeps
        // its glyph.
        cell.mark = -1;
      }
      // Clears the ten character columns, 7 to 25 in steps of two, on the seven character rows and
      // the rows above them. This must come before the second count, or the old characters would
      // keep their tiles in use.
      for (int row = 2; row <= 15; ++row) {
        for (int column = 7; column <= 25; column += 2) set_cell(kPasswordScreen, row, column, kBlankTile);
      }
    }
  }

  // The same count after the clearing: what is still found here must keep its picture.
  std::set<int> second_use;
  writer.add_screens(second_use);
  writer.add_block(second_use, addrs->retry_box);
  writer.add_block(second_use, second_block);
  // The first 107 bytes of PRG bank 2 are counted as tile numbers in use too. They weren't part of
  // first_use, so they can only hold tiles back, never free any.
  for (uint32_t i = 0; i < 107; ++i) second_use.insert(prg[0x8000 + i]);
  // With a new grid, entries 0 to 69 and the third block are about to be rewritten, so just the
  // last two entries count; otherwise the whole alphabet and the block do.
  for (int i = grid_used ? kGridCells : 0; i < kAlphabetSize; ++i) second_use.insert(prg[writer.alphabet(i)] & 0x7F);
  if (!grid_used) writer.add_block(second_use, addrs->third_block);

  // A tile is freed if it was shown before the clearing and isn't any more. The set is sorted, so
  // free_slots starts with the lowest numbers.
  for (int tile : first_use) {
    if (tile < 2 || tile > 125 || second_use.contains(tile) || (tile >= 40 && tile <= 49)) continue;
    if (state.slot_state[tile] == kSlotReserved) continue;
    state.slot_state[tile] = kSlotFree;
    state.free_slots.push_back(static_cast<uint8_t>(tile));
  }

  if (grid_used) {
    std::vector<int32_t> alphabet_glyphs;
    for (const TextCell& cell : grid) {
      // Each glyph is listed once, in grid order, however often the grid repeats it.
      if (cell.glyph < 0 || state.glyph_slots.contains(cell.glyph)) continue;
      if (std::find(alphabet_glyphs.begin(), alphabet_glyphs.end(), cell.glyph) == alphabet_glyphs.end()) {
        alphabet_glyphs.push_back(cell.glyph);
      }
    }
    size_t cursor = 0;
    bool short_of_tiles = false;
    for (int32_t glyph : alphabet_glyphs) {
      const TilePattern& pattern = machine->glyph_patterns[static_cast<size_t>(glyph)];
      int32_t found = -1;
      // The same test for a reusable tile as in assign_font_tiles, but over the lower half of the
      // bank only.
      for (int tile = 0; tile < 128 && found < 0; ++tile) {
        if (state.slot_state[tile] == kSlotReserved || state.slot_glyph[tile] >= 0 ||
            machine->language_tiles_b[tile]) {
          continue;
        }
        if (std::memcmp(state.bank_patterns + tile * 16, pattern.data(), 16) == 0) found = tile;
      }
      if (found >= 0) {
        state.glyph_slots[glyph] = found;
        state.slot_glyph[found] = glyph;
        // A matching tile needs no override, as the ROM already draws the glyph.
        continue;
      }
      // The game keeps bit 7 of an alphabet entry for itself: only tiles below $80 will do.
      while (cursor < state.free_slots.size() &&
             (state.free_slots[cursor] >= 128 || state.slot_state[state.free_slots[cursor]] != kSlotFree ||
              state.slot_glyph[state.free_slots[cursor]] >= 0)) {
        ++cursor;
      }
      if (cursor == state.free_slots.size()) {
        short_of_tiles = true;
        break;
      }
      const uint8_t tile = state.free_slots[cursor++];
      state.glyph_slots[glyph] = tile;
      state.slot_glyph[tile] = glyph;
      // pattern refers to the element in machine->glyph_patterns, not to a copy, so the pointer
      // stays good after this loop.
      machine->language_tiles_b[tile] = &pattern;
    }
    if (short_of_tiles) add_problem("password.grid", "not enough free tiles below $80 for the alphabet");
  }

  state.overflow = false;
  // Appended behind the low tiles that are left, so the texts use those up first.
  for (uint8_t tile : spare_high) {
    if (state.slot_state[tile] == kSlotReserved) continue;
    state.slot_state[tile] = kSlotFree;
    state.free_slots.push_back(tile);
  }
  std::vector<int32_t> needed;
  for (const ScreenPlacement& placement : placements) {
    for (const TextCell& cell : placement.cells) {
      // Marks need tiles of their own; an entry of -1 is skipped by assign_font_tiles, and so is a
      // glyph the alphabet has already placed.
      needed.push_back(cell.glyph);
      needed.push_back(cell.mark);
    }
  }
  assign_font_tiles(state, needed, machine->glyph_patterns);
  if (state.overflow) add_problem("screens", "too many different characters for the font's free tiles");

  // An empty cell, or a glyph that found no tile, shows as blank.
  auto tile_for = [&](int32_t glyph) -> uint8_t {
    const int32_t tile = glyph < 0 ? -1 : state.tile_of(glyph);
    return tile < 0 ? kBlankTile : static_cast<uint8_t>(tile);
  };
  for (const ScreenPlacement& placement : placements) {
    for (size_t k = 0; k < placement.cells.size(); ++k) {
      const int column = placement.first_column + static_cast<int>(k);
      // Cuts a line that is too long at the end of its field or of the screen row.
      if (column > placement.last_column || column >= kScreenColumns) break;
      const TextCell& cell = placement.cells[k];
      set_cell(placement.screen, placement.row, column, tile_for(cell.glyph));
      // Written only when there is a mark, so the row above otherwise keeps the blanks from the
      // clearing.
      if (cell.mark >= 0) set_cell(placement.screen, placement.row - 1, column, tile_for(cell.mark));
    }
  }
  if (grid_used) {
    for (int i = 0; i < 7; ++i) {
      for (int j = 0; j < 10; ++j) {
        // Screen and alphabet get the same tile for each character. For i = 2 and j = 4 that is
        // entry 24, shown at row 7, column 15, with the cell above it on row 6 blank.
        const uint8_t tile = tile_for(grid[static_cast<size_t>(10 * i + j)].glyph);
        set_cell(kPasswordScreen, 3 + 2 * i, 7 + 2 * j, tile);
        prg[writer.alphabet(10 * i + j)] = tile;
        set_cell(kPasswordScreen, 2 + 2 * i, 7 + 2 * j, kBlankTile);
      }
    }
    // The third block is the grid's middle as the screen shows it, redrawn from there.
    for (int row = 0; row < 7; ++row) {
      // Copies rows 6 to 12, columns 10 to 21 of the password screen. This has to follow the loop
      // above, which gives those cells their new tiles.
      for (int column = 0; column < 12; ++column) {
        prg[prg_offset(6, addrs->third_block + 12u * static_cast<uint32_t>(row) + static_cast<uint32_t>(column))] =
            prg[writer.screen_cell(kPasswordScreen, 6 + row, 10 + column)];
      }
    }
    if (report_on) report += "password.grid: from the CSV\n";
  }
}
