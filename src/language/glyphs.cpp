/*
 * Turns characters into tiles of the two games' fonts and finds glyphs a place in a CHR bank. A
 * look-up goes through find_font_tile, which tries runs of characters, a table of single ones and
 * the built-in glyphs, and answers with a font, bank and tile number. Placing is a separate step:
 * assign_font_tiles works on glyph indexes, records its choices in the caller's FontTileState, and
 * tile_of reads them back from there. The UTF-8 helpers serve the look-up here as well as other
 * language code.
 */
#include "language/glyphs.h"

#include <algorithm>
#include <cstring>
#include <set>

// Reads up to the terminating zero byte. The lead byte tells how many continuation bytes follow,
// and each adds six bits: E3 81 82 starts as 3, becomes 0xC1, then 0x3042. A continuation byte
// without a lead comes out as a character of its own value.
std::u32string utf8_decode(const char* text) {
  std::u32string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    uint32_t lead = *p++;
    int continuations = 0;
    if (lead >= 0xF0) {
      continuations = 3;
      lead &= 0x07;
    } else if (lead >= 0xE0) {
      continuations = 2;
      lead &= 0x0F;
    } else if (lead >= 0xC0) {
      continuations = 1;
      lead &= 0x1F;
    }
    // A sequence cut short ends at the first byte that isn't a continuation, which stays unread.
    for (; continuations > 0 && (*p & 0xC0) == 0x80; --continuations) lead = lead << 6 | (*p++ & 0x3F);
    out += static_cast<char32_t>(lead);
  }
  return out;
}

// The reverse of utf8_decode, six bits to each byte after the first: 0x3042 gives E3 81 82.
std::string utf8_encode(uint32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp <= 0xFFFF) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

namespace {

constexpr TilePattern built_in(std::array<uint8_t, 8> plane1) {
  // Plane 0 solid: colour 1 around the glyph, colour 3 in it, like the games' font tiles.
  TilePattern pattern{};
  for (int row = 0; row < 8; ++row) {
    pattern[row] = 0xFF;
    pattern[8 + row] = plane1[row];
  }
  return pattern;
}

struct FixedTile {
  uint32_t code_point;
  uint8_t bank;
  uint8_t tile;
};

// Single characters elsewhere in the prototype's graphics.
constexpr FixedTile kPrototypeSingles[] = {
    {0x2665, 0x0B, 255}, {0x266A, 0x09, 255}, {0x266F, 0x09, 254}, {0x300C, 0x1F, 198}, {0x300D, 0x1F, 199},
    {0x3043, 0x1F, 200}, {0x30A1, 0x15, 251}, {0x30A2, 0x0F, 241}, {0x30A8, 0x0D, 247}, {0x30AF, 0x0F, 243},
    {0x30B7, 0x0F, 244}, {0x30B9, 0x1F, 123}, {0x30C4, 0x0F, 245}, {0x30C6, 0x13, 243}, {0x30CF, 0x1F, 122},
    {0x30D2, 0x0F, 247}, {0x30DB, 0x13, 245}, {0x30E0, 0x13, 246}, {0x30E3, 0x0F, 250}, {0x30E4, 0x0D, 250},
    {0x30E8, 0x0F, 248}, {0x30EB, 0x13, 248}, {0x30EF, 0x1F, 124},
};

// Position of code_point in a run of characters, or -1.
int position_in(const char* run, uint32_t code_point) {
  // Decoded first so that the position counts characters, not bytes: callers add it to the tile
  // number of the run's first character.
  const std::u32string characters = utf8_decode(run);
  const size_t at = characters.find(static_cast<char32_t>(code_point));
  return at == std::u32string::npos ? -1 : static_cast<int>(at);
}

// The first match wins, so the order of the tests decides which font serves a character: the US
// font, then the prototype's runs and singles, then the built-in glyphs. tile is written only on a
// match.
bool find_in_fonts(uint32_t cp, FontTile& tile) {
  auto us = [&](int number) {
    tile = {kFontUs, 0x1F, static_cast<uint8_t>(number)};
    return true;
  };
  auto prototype = [&](int bank, int number) {
    tile = {kFontPrototype, static_cast<uint8_t>(bank), static_cast<uint8_t>(number)};
    return true;
  };
  // These US tiles follow one another without a gap: '0' (48) gives 4, 'A' (65) gives 14, 'a' (97)
  // gives 40, and the bullet that opens the next run is 66.
  if (cp >= '0' && cp <= '9') return us(static_cast<int>(cp) - 44);
  if (cp >= 'A' && cp <= 'Z') return us(static_cast<int>(cp) - 51);
  if (cp >= 'a' && cp <= 'z') return us(static_cast<int>(cp) - 57);
  if (int at = position_in("•-.,!?“”'", cp); at >= 0) return us(66 + at);
  if (cp >= 0xE000 && cp <= 0xE005) return us(96 + static_cast<int>(cp - 0xE000));
  if (int at = position_in("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん", cp);
      at >= 0) {
    return prototype(0x1F, 50 + at);
  }
  if (int at = position_in("゛゜ゃゅょっー！？", cp); at >= 0) return prototype(0x1F, 96 + at);
  if (int at = position_in("イオキソコタチトフモラリレロンッュ、。・", cp); at >= 0) return prototype(0x1F, 176 + at);
  for (const FixedTile& single : kPrototypeSingles) {
    if (single.code_point == cp) return prototype(single.bank, single.tile);
  }
  for (size_t row = 0; row < kExtraGlyphs.size(); ++row) {
    const std::u32string text = utf8_decode(kExtraGlyphs[row].text);
    if (text.size() == 1 && text[0] == cp) {
      tile = {kFontBuiltIn, 0, static_cast<uint8_t>(row)};
      return true;
    }
  }
  return false;
}

}  // namespace

const std::array<ExtraGlyph, 4> kExtraGlyphs = {{
    {"マ", built_in({0x00, 0xFE, 0x04, 0x08, 0x50, 0x20, 0x10, 0x00})},
    {"ニ", built_in({0x00, 0x00, 0x7C, 0x00, 0x00, 0x00, 0xFE, 0x00})},
    {"…", built_in({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x92, 0x00})},
    {":", built_in({0x00, 0x00, 0x18, 0x18, 0x00, 0x00, 0x18, 0x18})},
}};

// Each plane is compared with its own first byte, so eight bytes of 0xFF followed by eight of 0x00
// are solid too.
bool solid_pattern(const uint8_t* pattern) {
  for (int plane = 0; plane < 2; ++plane) {
    const uint8_t first = pattern[plane * 8];
    if (first != 0x00 && first != 0xFF) return false;
    for (int row = 1; row < 8; ++row) {
      if (pattern[plane * 8 + row] != first) return false;
    }
  }
  return true;
}

bool find_font_tile(uint32_t code_point, FontTile& tile) {
  if (find_in_fonts(code_point, tile)) return true;
  // Katakana ヘ looks exactly like hiragana へ.
  return code_point == 0x30D8 && find_in_fonts(0x3078, tile);
}

int32_t FontTileState::tile_of(int32_t glyph) const {
  const auto found = glyph_slots.find(glyph);
  return found == glyph_slots.end() ? -1 : found->second;
}

// Glyphs that already have a tile keep it, so a state can be filled in several steps. Every
// non-negative glyph must be an index into patterns, and patterns must stay where it is while the
// overrides are in use, since they point into it.
void assign_font_tiles(FontTileState& state, const std::vector<int32_t>& glyphs,
                       const std::vector<TilePattern>& patterns) {
  std::vector<int32_t> needed;
  std::set<int32_t> seen;
  for (int32_t glyph : glyphs) {
    if (glyph < 0 || state.glyph_slots.contains(glyph) || !seen.insert(glyph).second) continue;
    needed.push_back(glyph);
  }
  std::vector<int32_t> to_place;
  for (int32_t glyph : needed) {
    const TilePattern& pattern = patterns[static_cast<size_t>(glyph)];
    int32_t reused = -1;
    // A free or a taken tile will do, as long as no glyph holds it and no override hides the ROM
    // pattern compared here.
    for (int tile = 0; tile < 256 && reused < 0; ++tile) {
      if (state.slot_state[tile] == kSlotReserved || state.slot_glyph[tile] >= 0) continue;
      if (state.overrides && (*state.overrides)[tile]) continue;
      if (std::memcmp(state.bank_patterns + tile * 16, pattern.data(), 16) == 0) reused = tile;
    }
    if (reused >= 0) {
      state.glyph_slots[glyph] = reused;
      state.slot_glyph[reused] = glyph;
    } else {
      // Drawing waits until every glyph has looked for a match; otherwise one glyph could be drawn
      // over a tile that a later one would have reused.
      to_place.push_back(glyph);
    }
  }
  size_t cursor = 0;
  for (int32_t glyph : to_place) {
    // A free tile may have been claimed by a match above, or be listed twice; slot_glyph shows
    // that in both cases and the cursor moves on.
    while (cursor < state.free_slots.size() && (state.slot_glyph[state.free_slots[cursor]] >= 0 ||
                                                state.slot_state[state.free_slots[cursor]] != kSlotFree)) {
      ++cursor;
    }
    if (cursor == state.free_slots.size()) {
      // This glyph and those after it stay without a tile, so tile_of gives -1 for them; the ones
      // placed before keep theirs.
      state.overflow = true;
      return;
    }
    const uint8_t tile = state.free_slots[cursor++];
    state.glyph_slots[glyph] = tile;
    state.slot_glyph[tile] = glyph;
    if (state.overrides) (*state.overrides)[tile] = &patterns[static_cast<size_t>(glyph)];
  }
}
