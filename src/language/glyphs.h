#pragma once
// Characters to font tiles: the US release's font (Latin letters, digits, punctuation), the
// prototype's (kana) and a few built-in glyphs; and the bookkeeping that gives glyphs tile
// numbers in one 4 KB CHR bank, reusing a tile that already shows the pattern.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "language/language_patch.h"

std::u32string utf8_decode(const char* text);
std::string utf8_encode(uint32_t code_point);

enum FontSource : uint8_t { kFontUs = 0, kFontPrototype = 1, kFontBuiltIn = 2 };

struct FontTile {
  uint8_t source = kFontUs;
  uint8_t bank = 0;  // 4 KB CHR bank; 0 for a built-in glyph
  uint8_t tile = 0;  // for a built-in glyph, its row of kExtraGlyphs
};

struct ExtraGlyph {
  const char* text;
  TilePattern pattern;
};
extern const std::array<ExtraGlyph, 4> kExtraGlyphs;

// The character's tile in either game's font or among the built-in glyphs; false if none has it.
bool find_font_tile(uint32_t code_point, FontTile& tile);

// True for a 16-byte tile pattern of one plain colour: each plane all clear or all set. Such a
// tile shows nothing of a glyph, so it can be drawn over.
bool solid_pattern(const uint8_t* pattern);

enum SlotState : uint8_t { kSlotFree = 0, kSlotTaken = 1, kSlotReserved = 2 };

// The tiles of one CHR bank during one pass. A taken tile keeps its pattern but a glyph with
// exactly that pattern may use it; a reserved one is never used.
struct FontTileState {
  const uint8_t* bank_patterns = nullptr;  // 256 patterns as the ROM has them
  TileOverrides* overrides = nullptr;
  std::array<uint8_t, 256> slot_state{};
  std::array<int32_t, 256> slot_glyph = [] {
    std::array<int32_t, 256> none{};
    none.fill(-1);
    return none;
  }();
  std::vector<uint8_t> free_slots;  // in order of preference
  std::map<int32_t, int32_t> glyph_slots;
  bool overflow = false;

  // The tile of glyph, or -1 when it has none.
  int32_t tile_of(int32_t glyph) const;
};

// Gives each glyph of the list (negative entries skipped) a tile of the state's bank: a tile that
// already shows its pattern, else the next free one, whose override entry then draws the glyph.
void assign_font_tiles(FontTileState& state, const std::vector<int32_t>& glyphs,
                       const std::vector<TilePattern>& patterns);
