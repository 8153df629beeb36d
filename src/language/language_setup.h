#pragma once
// What the language build's passes share: where each game keeps the data they rewrite, and the
// Setup that one build fills, with the glyph look-up and the problem list every pass uses. The
// build runs the passes; the passes call only what is here, never the build.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "language/text_cells.h"
#include "language/text_table.h"

struct Machine;

// At most this many glyphs: the override tables point into the glyph patterns, whose room is
// reserved once, so the storage never moves while the patch is in use.
inline constexpr size_t kGlyphLimit = 512;

// Where each game keeps the data the build rewrites (6502 addresses; see prg_offset).
struct VersionAddrs {
  uint16_t story_pointers;   // bank 4
  uint16_t screen_table;     // bank 4, 8-byte entries
  uint16_t alphabet;         // bank 4, 72 tile numbers
  uint16_t retry_box;        // bank 6, 7 x 12, a second block follows
  uint16_t third_block;      // bank 6, 7 x 12
  uint16_t bubble_low;       // bank 2, 33 entries
  uint16_t bubble_high;      // bank 2, 33 entries
  uint16_t arena_chr_banks;  // fixed bank; + 8 + arena
};
const VersionAddrs& version_addrs(int32_t version);

// PRG offset of a 6502 address in the switchable window seen with PRG bank `bank` mapped; bank 7
// is the fixed bank.
inline size_t prg_offset(int bank, uint32_t address) { return static_cast<size_t>(bank) * 0x4000 + (address & 0x3FFF); }

// A line of text placed by the screens pass: screen s's cells, or the retry box's when screen < 0.
struct ScreenPlacement {
  int32_t screen = -1;
  int32_t row = 0;  // voicing marks go one row above
  int32_t first_column = 0;
  int32_t last_column = 31;  // nothing is written past the field
  std::vector<TextCell> cells;
};

struct Setup {
  Machine* machine = nullptr;
  const VersionAddrs* addrs = nullptr;
  bool japanese = false;
  const std::vector<uint8_t>* us_chr = nullptr;
  const std::vector<uint8_t>* proto_chr = nullptr;
  const std::vector<uint8_t>* us_prg = nullptr;  // only while a report is built
  std::map<uint32_t, int32_t> glyph_cache;
  std::vector<uint32_t> glyph_code_points;
  std::vector<std::string> problems;
  std::string report;
  bool report_on = false;
  bool too_many_glyphs = false;  // a glyph past kGlyphLimit was asked for
  std::vector<ScreenPlacement> placements;
  // Where the passes take their texts from: the text table, or a test's own.
  const char* (*find)(const char* key, bool japanese) = find_text;

  int32_t glyph_for(uint32_t code_point, const std::string& tag);
  void add_problem(const std::string& tag, const std::string& text);

  // The passes, each in a file of its own.
  void story();
  void screens();
  void bubbles();
};
