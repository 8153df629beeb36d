/*
 * Follows a character on its way to a tile: find_font_tile names the font, bank and tile,
 * glyph_for turns that into a cached index into glyph_patterns, and assign_font_tiles gives each
 * glyph a tile of one CHR bank. The UTF-8 conversions that supply the characters are checked as
 * well. Glyphs travel as indexes, with -1 for none, but the override tables point straight at the
 * patterns. The pattern vector must therefore be reserved in advance and never grow past that
 * size.
 */
#include "language/glyphs.h"

#include <gtest/gtest.h>

#include "../machine/machine_fixture.h"
#include "language/language_setup.h"

namespace {

// 128 KB of CHR whose tile t of bank b starts with the bytes source, b, t, so a glyph's pattern
// tells where it came from.
std::vector<uint8_t> marked_chr(uint8_t source) {
  std::vector<uint8_t> chr(kChrRomSize, 0);
  // A tile is 16 bytes and a bank 256 tiles, so 128 KB gives 8192 tiles in 32 banks and both
  // numbers fit in a byte. Tile $1F32 is marked bank $1F, tile $32.
  for (size_t tile = 0; tile < kChrRomSize / 16; ++tile) {
    chr[tile * 16] = source;
    chr[tile * 16 + 1] = static_cast<uint8_t>(tile / 256);
    chr[tile * 16 + 2] = static_cast<uint8_t>(tile % 256);
  }
  return chr;
}

// The setup keeps the addresses of this object's machine and vectors, so the fixture has to be
// used where it was built; a copied setup would still point into the old object.
struct GlyphSetup {
  MachinePtr machine = make_powered_machine();
  std::vector<uint8_t> us_chr = marked_chr(0xA0), proto_chr = marked_chr(0xB0);
  Setup setup;
  explicit GlyphSetup(bool japanese = true) {
    machine->glyph_patterns.reserve(kGlyphLimit);
    setup.machine = machine.get();
    setup.addrs = &version_addrs(japanese ? 0 : 1);
    setup.japanese = japanese;
    setup.us_chr = &us_chr;
    setup.proto_chr = &proto_chr;
  }
};

TEST(FontTiles, EachCharacterComesFromItsFontBankAndTile) {
  struct Row {
    char32_t code_point;
    int source;  // 0 US, 1 prototype, 2 built-in, -1 none
    int bank;
    int tile;
  };
  // Hiragana へ and katakana ヘ share tile 78. The voiced が has no tile of its own although the mark
  // ゛ has one, and a space has none either.
  const Row rows[] = {
      {U'0', 0, 0x1F, 4},         {U'9', 0, 0x1F, 13},        {U'A', 0, 0x1F, 14},       {U'Z', 0, 0x1F, 39},
      {U'a', 0, 0x1F, 40},        {U'z', 0, 0x1F, 65},        {U'•', 0, 0x1F, 66},       {U'-', 0, 0x1F, 67},
      {U'“', 0, 0x1F, 72},        {U'\'', 0, 0x1F, 74},       {U'\uE000', 0, 0x1F, 96},  {U'\uE005', 0, 0x1F, 101},
      {U'あ', 1, 0x1F, 50},       {U'ん', 1, 0x1F, 95},       {U'゛', 1, 0x1F, 96},      {U'？', 1, 0x1F, 104},
      {U'イ', 1, 0x1F, 176},      {U'・', 1, 0x1F, 195},      {U'♥', 1, 0x0B, 255},      {U'ワ', 1, 0x1F, 124},
      {U'ア', 1, 0x0F, 241},      {U'ル', 1, 0x13, 248},      {U'へ', 1, 0x1F, 78},      {U'ヘ', 1, 0x1F, 78},
      {U'マ', 2, 0, 0},           {U':', 2, 0, 3},            {U'…', 2, 0, 2},           {U'Ω', -1, 0, 0},
      {U'が', -1, 0, 0},          {U'ウ', -1, 0, 0},          {U' ', -1, 0, 0},
  };
  // One fixture serves all rows, so the glyph list grows as they run and a glyph must be found by
  // its returned index, not by its row.
  GlyphSetup fixture;
  for (const Row& row : rows) {
    SCOPED_TRACE(utf8_encode(row.code_point));
    FontTile tile;
    ASSERT_EQ(find_font_tile(row.code_point, tile), row.source >= 0);
    if (row.source < 0) continue;
    EXPECT_EQ(tile.source, row.source);
    EXPECT_EQ(tile.bank, row.bank);
    EXPECT_EQ(tile.tile, row.tile);
    const int32_t glyph = fixture.setup.glyph_for(row.code_point, "t");
    ASSERT_GE(glyph, 0);
    const TilePattern& pattern = fixture.machine->glyph_patterns[static_cast<size_t>(glyph)];
    // A built-in glyph comes from no CHR bank; its tile number is an index into kExtraGlyphs and
    // its bank is 0.
    if (row.source == 2) {
      EXPECT_EQ(pattern, kExtraGlyphs[row.tile].pattern);
    } else {
      EXPECT_EQ(pattern[0], row.source == 0 ? 0xA0 : 0xB0) << "from the other font";
      EXPECT_EQ(pattern[1], row.bank);
      EXPECT_EQ(pattern[2], row.tile);
    }
    EXPECT_EQ(fixture.machine->glyph_texts[static_cast<size_t>(glyph)], utf8_encode(row.code_point));
  }
  EXPECT_EQ(fixture.setup.glyph_for(U'ヘ', "t"), fixture.setup.glyph_for(U'ヘ', "t")) << "cached";
}

TEST(FontTiles, AMissingCharacterIsOneProblemUnderItsFirstTag) {
  GlyphSetup fixture;
  EXPECT_EQ(fixture.setup.glyph_for(U'Ω', "story.03"), -1);
  EXPECT_EQ(fixture.setup.glyph_for(U'Ω', "bubble.00"), -1);
  EXPECT_EQ(fixture.setup.problems,
            std::vector<std::string>{
                "story.03: no tile for \"Ω\" in either game's font (add it to graphics/font_extra.png)"});
  EXPECT_TRUE(fixture.machine->glyph_patterns.empty());
}

TEST(FontTiles, PastTheGlyphLimitNothingMovesAndTheBuildIsTold) {
  GlyphSetup fixture;
  const TilePattern* first = nullptr;
  while (fixture.machine->glyph_patterns.size() < kGlyphLimit) {
    // Without this the cache would return the first glyph again, the list would stop growing and
    // the loop would never end.
    fixture.setup.glyph_cache.erase(U'A');
    fixture.setup.glyph_for(U'A', "t");  // the same font tile as a new glyph each time
    if (!first) first = fixture.machine->glyph_patterns.data();
  }
  EXPECT_FALSE(fixture.setup.too_many_glyphs);
  // B hasn't been asked for yet and the font has it, so only the limit can make this -1.
  EXPECT_EQ(fixture.setup.glyph_for(U'B', "t"), -1);
  EXPECT_TRUE(fixture.setup.too_many_glyphs);
  EXPECT_EQ(fixture.machine->glyph_patterns.size(), kGlyphLimit);
  EXPECT_EQ(fixture.machine->glyph_patterns.data(), first) << "the override tables' patterns never move";
  EXPECT_TRUE(fixture.setup.problems.empty());
}

TEST(Utf8, DecodesWithoutRejectingAndEncodesEveryLength) {
  // $C3 is a two-byte lead with payload bits 00011, giving 3; B is no continuation byte, so it is
  // kept as a character. The literal is split because the hex escape would otherwise swallow the B
  // as a digit.
  EXPECT_EQ(utf8_decode("A\xC3" "Bz"), (std::u32string{U'A', 0x03, U'B', U'z'}))
      << "a lead byte before a letter gives its payload bits, then the letter";
  EXPECT_EQ(utf8_decode("\x80"), std::u32string(1, 0x80));
  EXPECT_EQ(utf8_decode("がA"), (std::u32string{U'が', U'A'}));
  // One code point for each length, with $7FF and $FFFF as the last that fit in two and three
  // bytes.
  for (uint32_t cp : {0x41u, 0x7FFu, 0x3042u, 0xFFFFu, 0x1F600u}) {
    EXPECT_EQ(utf8_decode(utf8_encode(cp).c_str()), std::u32string(1, static_cast<char32_t>(cp))) << cp;
  }
  EXPECT_EQ(utf8_encode(0x3042).size(), 3u);
  EXPECT_EQ(utf8_encode(0x1F600).size(), 4u);
}

// The state points into this object's patterns and overrides, so a TileBank mustn't be copied. All
// slots start taken, and a test frees the ones it needs; the fill $55 matches none of the glyphs
// used below.
struct TileBank {
  std::vector<uint8_t> patterns = std::vector<uint8_t>(4096, 0x55);
  TileOverrides overrides{};
  std::vector<TilePattern> glyphs;
  FontTileState state;
  TileBank() {
    state.bank_patterns = patterns.data();
    state.overrides = &overrides;
    state.slot_state.fill(kSlotTaken);
  }
  // Adding a glyph may move the vector, so all glyphs must be added before assign_font_tiles
  // stores pointers to them.
  int32_t add_glyph(uint8_t fill) {
    TilePattern pattern;
    pattern.fill(fill);
    glyphs.push_back(pattern);
    return static_cast<int32_t>(glyphs.size() - 1);
  }
  void show(int tile, uint8_t fill) { std::fill_n(patterns.begin() + tile * 16, 16, fill); }
};

TEST(AssignFontTiles, ReusesAShownPatternOnceThenTakesFreeTilesInOrder) {
  TileBank bank;
  // a and b are separate glyphs with equal patterns, so both could claim tile 40.
  const int32_t a = bank.add_glyph(0x11), b = bank.add_glyph(0x11), c = bank.add_glyph(0x22);
  bank.show(40, 0x11);  // taken, but shows a's pattern
  bank.show(41, 0x22);
  bank.state.slot_state[41] = kSlotReserved;  // c's pattern, but never used
  bank.state.free_slots = {200, 201, 202};
  bank.state.slot_state[200] = bank.state.slot_state[202] = kSlotFree;  // 201 stays taken
  // The -1 is skipped and the second a keeps tile 40. b finds 40 in use and takes 200; c may not
  // use reserved tile 41, passes over 201 and takes 202.
  assign_font_tiles(bank.state, {a, -1, b, a, c}, bank.glyphs);
  EXPECT_EQ(bank.state.tile_of(a), 40);
  EXPECT_EQ(bank.state.tile_of(b), 200) << "the tile with the pattern already has a glyph";
  EXPECT_EQ(bank.state.tile_of(c), 202) << "a taken free-list entry is passed over";
  EXPECT_EQ(bank.overrides[40], nullptr) << "the bank already shows it";
  EXPECT_EQ(bank.overrides[200], &bank.glyphs[static_cast<size_t>(b)]);
  EXPECT_EQ(bank.overrides[41], nullptr);
  EXPECT_FALSE(bank.state.overflow);
}

TEST(AssignFontTiles, NoFreeTileOverflowsAtTheFirstGlyph) {
  TileBank bank;
  const int32_t a = bank.add_glyph(0x11), b = bank.add_glyph(0x22);
  // No tile shows either pattern and the free list is empty, so a already fails and nothing is
  // recorded for either glyph.
  assign_font_tiles(bank.state, {a, b}, bank.glyphs);
  EXPECT_TRUE(bank.state.overflow);
  EXPECT_TRUE(bank.state.glyph_slots.empty());
  for (const TilePattern* entry : bank.overrides) EXPECT_EQ(entry, nullptr);
}

}  // namespace
