#pragma once
// The speech bubbles as the game keeps them in PRG bank 2: 33 ids, each a run of pages of 97
// bytes (8 rows of 12 tiles with the frame around a 10 x 6 inside, then a last-page byte).

#include <cstdint>
#include <vector>

inline constexpr int kBubbleCount = 33;
inline constexpr int kBubblePageBytes = 97;
inline constexpr int kBubbleMaxPages = 8;

struct BubbleSource {
  const std::vector<uint8_t>* prg = nullptr;
  uint16_t low_table = 0;   // bank 2
  uint16_t high_table = 0;  // bank 2

  // PRG offset of page p of bubble id, or -1 when the game has no such bubble or page.
  int64_t page_offset(int id, int page) const;
  // 1 plus the pages, from the first, whose last-page byte is 0, at most 8; 0 for no bubble.
  int page_count(int id) const;
};

// The arena a bubble belongs to: four bubbles each, bubble 32 with arena 7.
inline int bubble_arena(int id) { return id == 32 ? 7 : id / 4; }
