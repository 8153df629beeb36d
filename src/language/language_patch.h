#pragma once
// The element types of the language patch the Machine holds: glyph tile patterns, the
// per-tile override tables that point into them, and the translated speech-bubble pages.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

// One 8x8 tile as the console stores it: 8 bytes of bit plane 0, then 8 of bit plane 1.
using TilePattern = std::array<uint8_t, 16>;

// Per tile number of a 4 KB CHR bank: the pattern drawn instead of the ROM's, or null.
using TileOverrides = std::array<const TilePattern*, 256>;

// A translated page of a speech bubble: 6 rows of 10 glyph indexes, -1 for an empty cell.
struct BubblePage {
  std::array<int16_t, 60> cells = [] {
    std::array<int16_t, 60> empty{};
    empty.fill(-1);
    return empty;
  }();
};

using BubblePages = std::map<int32_t, BubblePage>;      // key: bubble id x 8 + page
using BankTileLists = std::map<int32_t, std::vector<uint8_t>>;  // key: arena CHR bank
