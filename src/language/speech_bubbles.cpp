// The bubbles pass: every translated page laid out as a 10 x 6 grid of glyphs, and per arena CHR
// bank the tiles a page may take at run time.

#include "language/speech_bubbles.h"

#include <cstdio>
#include <set>

#include "language/glyphs.h"
#include "language/language_setup.h"
#include "machine/machine.h"

// A high byte of 0 in the pointer table means the id has no bubble. A later page exists only if
// the last byte of each page before it is 0: page 2 needs 0 at start + 96 and at start + 193, and
// then lies at start + 194. The result is still an address as bank 2 is addressed, so it has to go
// through prg_offset again, as in page_byte.
int64_t BubbleSource::page_offset(int id, int page) const {
  const uint8_t high = (*prg)[prg_offset(2, high_table + static_cast<uint32_t>(id))];
  if (high == 0) return -1;
  const uint32_t start = (*prg)[prg_offset(2, low_table + static_cast<uint32_t>(id))] | high << 8;
  for (int earlier = 0; earlier < page; ++earlier) {
    const uint32_t end_byte = start + static_cast<uint32_t>(kBubblePageBytes * earlier + 96);
    if ((*prg)[prg_offset(2, end_byte)] != 0) return -1;
  }
  // A page may run over the end of the window; the bank wraps like the game's reads.
  return static_cast<int64_t>(start + static_cast<uint32_t>(kBubblePageBytes * page));
}

// Asks page_offset for one page after another; the cap of 8 stops the walk when no last-page byte
// ends the run.
int BubbleSource::page_count(int id) const {
  if (page_offset(id, 0) < 0) return 0;
  int count = 1;
  while (count < kBubbleMaxPages && page_offset(id, count) >= 0) ++count;
  return count;
}

namespace {

uint8_t page_byte(const BubbleSource& source, int64_t page_address, int index) {
  return (*source.prg)[prg_offset(2, static_cast<uint32_t>(page_address + index))];
}

// How the report shows a tile of the US release's bubble font.
const char* us_bubble_character(uint8_t tile) {
  static const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                         "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
  if (tile == 0x01) return " ";
  if (tile >= 0xD7 && tile <= 0xF0) return kLetters[tile - 0xD7];
  switch (tile) {
    case 0xFA: return ".";
    case 0xFB: return ",";
    case 0xFC: return "·";
    case 0xFD: return "!";
    case 0xFE: return "'";
    default: return "?";
  }
}

}  // namespace

// Works in two halves: first the game's own pages are read to find which tiles of each CHR bank
// may change, then the texts are laid out and tested against those tiles. The tile lists in
// machine are appended to, so they must be empty when the pass starts.
void Setup::bubbles() {
  const BubbleSource source{&machine->prg_rom, addrs->bubble_low, addrs->bubble_high};
  const auto arena_bank = [&](int id) {
    // Id 13 belongs to arena 3, so its bank is byte 11 of the table; the mask keeps it within 0 to
    // 31.
    const uint32_t address = addrs->arena_chr_banks + 8u + static_cast<uint32_t>(bubble_arena(id));
    return static_cast<int32_t>(machine->prg_rom[prg_offset(7, address)] & 0x1F);
  };

  // Keyed by bank, not by arena: arenas that share a bank share its tiles, so their pages have to
  // be merged.
  std::map<int32_t, std::set<int>> interior, frame;
  for (int id = 0; id < kBubbleCount; ++id) {
    const int32_t bank = arena_bank(id);
    for (int page = 0; page < source.page_count(id); ++page) {
      const int64_t at = source.page_offset(id, page);
      for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 12; ++column) {
          const uint8_t tile = page_byte(source, at, 12 * row + column);
          // The inside is rows 1 to 6 and columns 1 to 10. Tile 0x01 is the blank there and is
          // left out, so it's never offered for a glyph.
          if (row == 0 || row == 7 || column == 0 || column == 11) {
            frame[bank].insert(tile);
          } else if (tile != 0x01) {
            interior[bank].insert(tile);
          }
        }
      }
    }
  }
  const bool us_release = machine->version == 0;
  for (const auto& [bank, inside] : interior) {
    if (inside.empty()) continue;
    const std::set<int>& edge = frame[bank];
    std::vector<uint8_t>& reusable = machine->bubble_reusable_tiles[bank];
    for (int tile : inside) {
      // A tile that the frame uses too must keep its pattern, or a new glyph would show up in the
      // border.
      if (!edge.contains(tile)) reusable.push_back(static_cast<uint8_t>(tile));
    }
    if (us_release) {
      // Adds the letters (215 to 240) and punctuation (250 to 254) that this bank's pages don't
      // happen to use. Those they do use were dealt with above, so no tile is listed twice.
      for (int tile = 215; tile <= 254; ++tile) {
        if ((tile < 241 || tile > 249) && !inside.contains(tile)) reusable.push_back(static_cast<uint8_t>(tile));
      }
    }
    std::vector<uint8_t>& blank = machine->bubble_blank_tiles[bank];
    // Only tiles that no page of this bank shows can be listed. A bank has 256 patterns of 16
    // bytes: tile 200 of bank 3 starts at 3 * 4096 + 200 * 16 = 15488.
    for (int tile = 192; tile < 256; ++tile) {
      if (inside.contains(tile) || edge.contains(tile)) continue;
      if (solid_pattern(machine->chr_rom.data() + static_cast<size_t>(bank) * 4096 + static_cast<size_t>(tile) * 16)) {
        blank.push_back(static_cast<uint8_t>(tile));
      }
    }
  }

  if (report_on) {
    report +=
        "\n---- speech bubbles (10 x 6 tiles inside, placed like the US release's; Japanese: 3 lines, the marks in "
        "the row above each)\n";
  }
  // us_prg may be null here; page_offset would dereference it, so the report tests us_prg before
  // using this source.
  const BubbleSource us_source{us_prg, version_addrs(0).bubble_low, version_addrs(0).bubble_high};
  const int line_limit = japanese ? 3 : 6;
  for (int id = 0; id < kBubbleCount; ++id) {
    const int game_pages = source.page_count(id);
    const int32_t bank = arena_bank(id);
    // Runs past the game's own page count so that a text with no page to go to is reported and not
    // silently lost.
    for (int page = 0; page < kBubbleMaxPages; ++page) {
      char key[24];
      if (page == 0) {
        std::snprintf(key, sizeof key, "bubble.%02X", id);
      } else {
        // Keys number the pages from 1, and the first has no suffix: id 13 with page 1 gives
        // bubble.0D.2.
        std::snprintf(key, sizeof key, "bubble.%02X.%d", id, page + 1);
      }
      const char* text = find(key, japanese);
      const bool blank_text = !text || std::string(text).find_first_not_of(" \n") == std::string::npos;
      if (blank_text) {
        if (page < game_pages) add_problem(key, "no text: the game's own bubble is shown");
        continue;
      }
      if (page >= game_pages) {
        add_problem(key, "this game has no such bubble page, so it isn't shown");
        continue;
      }
      std::vector<TextLine> lines = wrap_text(*this, text, 10, key, false);
      const int n = static_cast<int>(lines.size());
      if (n > line_limit) {
        add_problem(key, std::to_string(n) + " lines, " + std::to_string(line_limit) + " fit");
        // Has to happen before rows is filled: rows gets one entry per remaining line, and the
        // loops below index it by line.
        lines.resize(static_cast<size_t>(line_limit));
      }
      for (TextLine& line : lines) {
        if (line.size() > 10) line.resize(10);
      }
      std::vector<int> rows;
      // Japanese lines sit on rows 1 to 5 with a free row above each. Six English lines are the
      // one case that starts on row 0.
      switch (lines.size()) {
        case 1: rows = {2}; break;
        case 2: rows = {1, 3}; break;
        case 6: rows = {0, 1, 2, 3, 4, 5}; break;
        default:
          if (japanese) {
            rows = {1, 3, 5};
          } else {
            for (int row = 1; row <= static_cast<int>(lines.size()); ++row) rows.push_back(row);
          }
      }
      // Lines share a left edge one column in, or at column 0 when one of them fills all 10. A
      // single line is centred instead: 4 characters start at (10 - 4) / 2 = 3.
      int first_column = 1;
      if (lines.size() == 1) {
        first_column = (10 - static_cast<int>(lines[0].size())) / 2;
      } else {
        for (const TextLine& line : lines) {
          if (line.size() == 10) first_column = 0;
        }
      }
      BubblePage laid_out;
      bool mark_dropped = false;
      for (size_t i = 0; i < lines.size(); ++i) {
        for (size_t k = 0; k < lines[i].size(); ++k) {
          const int row = rows[i], column = first_column + static_cast<int>(k);
          if (column > 9) break;
          // A space carries glyph -1, which leaves its cell empty and open to a mark from the line
          // below.
          laid_out.cells[static_cast<size_t>(10 * row + column)] = static_cast<int16_t>(lines[i][k].glyph);
        }
      }
      // Marks after all the lines, so a mark never takes the cell a character needs.
      for (size_t i = 0; i < lines.size(); ++i) {
        for (size_t k = 0; k < lines[i].size(); ++k) {
          const int row = rows[i], column = first_column + static_cast<int>(k);
          if (lines[i][k].mark < 0 || column > 9) continue;
          int16_t* above = row > 0 ? &laid_out.cells[static_cast<size_t>(10 * (row - 1) + column)] : nullptr;
          // Only an empty cell takes a mark. With lines on adjacent rows the cell above can hold a
          // character, and then the mark is dropped.
          if (above && *above == -1) {
            *above = static_cast<int16_t>(lines[i][k].mark);
          } else {
            mark_dropped = true;
          }
        }
      }
      if (mark_dropped) add_problem(key, "no room above for some ゛/゜");
      // Eight keys per id keep the pages apart: id 13 with page 1 is stored under 105.
      machine->bubble_pages[id * 8 + page] = laid_out;

      // A trial run: the glyphs are assigned against a scratch override table, so the machine's
      // own overrides stay untouched and only the overflow flag is used. The page stored above
      // stays even if it doesn't fit.
      FontTileState check;
      TileOverrides scratch{};
      check.bank_patterns = machine->chr_rom.data() + static_cast<size_t>(bank) * 4096;
      check.overrides = &scratch;
      check.slot_state.fill(kSlotTaken);
      for (uint8_t tile : machine->bubble_reusable_tiles[bank]) {
        check.slot_state[tile] = kSlotFree;
        check.free_slots.push_back(tile);
      }
      assign_font_tiles(check, std::vector<int32_t>(laid_out.cells.begin(), laid_out.cells.end()),
                        machine->glyph_patterns);
      if (check.overflow) add_problem(key, "too many different characters for this arena's bubble font");

      if (!report_on) continue;
      const int64_t us_page = us_prg ? us_source.page_offset(id, page) : -1;
      const bool us_shown = us_page >= 0;
      const std::string us_edge = us_shown ? "      +----------+" : "";
      report += std::string(key) + (us_shown ? "   (right: the US release's own)" : "   (no bubble here in the US release)") +
                "\n  +----------+" + us_edge + "\n";
      for (int row = 0; row < 6; ++row) {
        report += "  |";
        for (int column = 0; column < 10; ++column) {
          const int16_t glyph = laid_out.cells[static_cast<size_t>(10 * row + column)];
          if (glyph < 0) {
            report += japanese ? "\u3000" : " ";
          } else {
            report += utf8_encode(glyph_code_points[static_cast<size_t>(glyph)]);
          }
        }
        report += "|";
        if (us_shown) {
          report += "      |";
          for (int column = 0; column < 10; ++column) {
            // The + 1 on both axes steps over the frame: the first cell reads index 13, the last
            // one 82.
            report += us_bubble_character(page_byte(us_source, us_page, 12 * (row + 1) + column + 1));
          }
          report += "|";
        }
        report += "\n";
      }
      report += "  +----------+" + us_edge + "\n";
      if (japanese) {
        std::string reads;
        for (size_t i = 0; i < lines.size(); ++i) reads += (i ? " / " : "") + cells_text(*this, lines[i]);
        report += "  reads: " + reads + "\n";
      }
    }
  }
}
