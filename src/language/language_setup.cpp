/*
 * Gives the passes their data addresses and turns characters into glyph indexes, copying each
 * character's pattern into the machine the first time it is asked for.
 */
#include "language/language_setup.h"

#include <cstring>

#include "language/glyphs.h"
#include "machine/machine.h"

// Every version other than 1 gets the US addresses.
const VersionAddrs& version_addrs(int32_t version) {
  static constexpr VersionAddrs kUs{0xB1AF, 0x939F, 0x9A05, 0xA596, 0xA63E, 0x9CF8, 0x9D19, 0xDAAB};
  static constexpr VersionAddrs kPrototype{0x9F82, 0x8176, 0x87C6, 0xA184, 0xA22C, 0x9CE6, 0x9D07, 0xD996};
  return version == 1 ? kPrototype : kUs;
}

int32_t Setup::glyph_for(uint32_t code_point, const std::string& tag) {
  if (const auto cached = glyph_cache.find(code_point); cached != glyph_cache.end()) return cached->second;
  FontTile tile;
  if (!find_font_tile(code_point, tile)) {
    add_problem(tag, "no tile for \"" + utf8_encode(code_point) +
                         "\" in either game's font (add it to graphics/font_extra.png)");
    // Failures are cached too, so a missing character is reported once, under the first tag that
    // asked for it.
    glyph_cache[code_point] = -1;
    return -1;
  }
  std::vector<TilePattern>& patterns = machine->glyph_patterns;
  if (patterns.size() == kGlyphLimit) {
    // Growing past the reserved room would move the patterns the override tables point at; the
    // build fails at its end instead.
    too_many_glyphs = true;
    glyph_cache[code_point] = -1;
    return -1;
  }
  TilePattern pattern;
  if (tile.source == kFontBuiltIn) {
    pattern = kExtraGlyphs[tile.tile].pattern;
  } else {
    const std::vector<uint8_t>& chr = tile.source == kFontUs ? *us_chr : *proto_chr;
    // A pattern is 16 bytes and a bank 4096: US 'A', bank 0x1F and tile 14, is read from 0x1F0E0.
    std::memcpy(pattern.data(), chr.data() + tile.bank * 4096 + tile.tile * 16, 16);
  }
  // The index is the size before the push; patterns, texts and code points must grow together, as
  // they share it.
  const auto glyph = static_cast<int32_t>(patterns.size());
  patterns.push_back(pattern);
  machine->glyph_texts.push_back(utf8_encode(code_point));
  glyph_code_points.push_back(code_point);
  glyph_cache[code_point] = glyph;
  return glyph;
}

void Setup::add_problem(const std::string& tag, const std::string& text) { problems.push_back(tag + ": " + text); }
