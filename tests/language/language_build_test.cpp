/*
 * Checks the language patch at three levels. The story tests put texts of their own into
 * injected_texts(), run setup.story() on a prepared machine, then follow the pointer table of bank
 * 4 into language_text_area to read the bytes back. The parameterised test loads a real cartridge,
 * runs build_language with a chosen second ROM and compares the machine with its state before the
 * call. The last two tests cover building twice on the same machine and the final step,
 * finish_language_build, when there are too many glyphs and when it succeeds.
 */
#include "language/language_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "support/injected_language_setup.h"
#include "language/glyphs.h"

namespace {

namespace fs = std::filesystem;

const std::string kUsCartridge = std::string(ZB_CARTRIDGE_DIR) + "/us.nes";
const std::string kPrototypeCartridge = std::string(ZB_CARTRIDGE_DIR) + "/prototype.nes";

// --- The story pass with texts of the test's own. ---

struct StorySetup : InjectedLanguageSetup {
  // Japanese runs on version 0, the US release, and English on version 1, the prototype: a patch
  // is for the language the cartridge doesn't have itself. The texts start empty, and a test fills
  // injected_texts() before it calls story().
  explicit StorySetup(bool japanese) : InjectedLanguageSetup(japanese ? 0 : 1, japanese, {}) {
  }
  // Reads a page's entry in the pointer table of bank 4, two bytes with the low one first. Bytes
  // $00 $60 give $6000.
  uint16_t pointer(int page) const {
    const uint32_t entry = setup.addrs->story_pointers + 2u * static_cast<uint32_t>(page);
    return static_cast<uint16_t>(machine->prg_rom[prg_offset(4, entry)] | machine->prg_rom[prg_offset(4, entry + 1)] << 8);
  }
  // Collects a page up to and including its $FF. The text area is addressed from $6000, so pointer
  // $6003 is index 3. Call it for pages the pass has stored: the game's own pointers don't lead
  // into this area, and the loop ends at nothing but a $FF.
  std::vector<uint8_t> page_bytes(int page) const {
    std::vector<uint8_t> bytes;
    for (size_t at = pointer(page) - 0x6000u; machine->language_text_area[at] != 0xFF; ++at) {
      bytes.push_back(machine->language_text_area[at]);
    }
    bytes.push_back(0xFF);
    return bytes;
  }
};

// Compares whole lines, so other problems the pass lists along the way don't change the count.
int count_problems(const Setup& setup, const std::string& problem) {
  return static_cast<int>(std::count(setup.problems.begin(), setup.problems.end(), problem));
}

// The tile a page wrote for a character: the one whose override is the glyph, else the first
// tile past the blanks that already shows its pattern.
uint8_t story_tile(const StorySetup& fixture, char32_t character) {
  // at() throws for a character that has no glyph yet, so story() must have run with a text that
  // contains it.
  const int32_t glyph = fixture.setup.glyph_cache.at(character);
  const TilePattern& pattern = fixture.machine->glyph_patterns[static_cast<size_t>(glyph)];
  for (int tile = 0; tile < 256; ++tile) {
    if (fixture.machine->language_tiles_a[tile] == &pattern) return static_cast<uint8_t>(tile);
    // A character whose pattern the font already shows needs no override. The font is the 4 KB
    // from $1F000, 16 bytes a tile, so tile 14 is compared at $1F0E0. Tiles 0 to 2 are passed over
    // because a blank one could match by chance.
    if (!fixture.machine->language_tiles_a[tile] &&
        std::memcmp(fixture.machine->chr_rom.data() + 0x1F000 + tile * 16, pattern.data(), 16) == 0 && tile > 2) {
      return static_cast<uint8_t>(tile);
    }
  }
  // Tile 0 stands for "not found"; the loop can't return it for a pattern match.
  return 0;
}

TEST(StoryPages, PagesAreTheGamesTextBytes) {
  StorySetup fixture(false);
  injected_texts() = {{"story.00", "ABC"},
                    {"story.01", "AB.\nC"},
                    {"story.02", "ABCDEFGHIJKLMNOPQRST.\nA"}};
  fixture.setup.story();
  // The tile numbers are looked up after the pass, since the pass decides which tile a character
  // gets.
  const uint8_t a = story_tile(fixture, U'A'), b = story_tile(fixture, U'B'), c = story_tile(fixture, U'C');
  EXPECT_EQ(fixture.pointer(0), 0x6000);
  EXPECT_EQ(fixture.page_bytes(0), (std::vector<uint8_t>{a, b, c, 0xFF}));
  const uint8_t stop = story_tile(fixture, U'.');
  // The full stop keeps the two lines apart, so the line feed becomes $FE and isn't joined into a
  // space.
  EXPECT_EQ(fixture.page_bytes(1), (std::vector<uint8_t>{a, b, stop, 0xFE, c, 0xFF}));
  const std::vector<uint8_t> third = fixture.page_bytes(2);
  // 20 letters, the stop, $FE, 'A' and $FF make 24 bytes. The stop is the 21st cell and follows
  // the full line directly; the $FE at index 21 comes from the line feed in the text.
  ASSERT_EQ(third.size(), 24u) << "20 cells then 'A' with no $FE between: the box moves on by itself";
  EXPECT_EQ(third[20], stop);
  EXPECT_EQ(third[21], 0xFE);
  EXPECT_EQ(fixture.page_bytes(3), std::vector<uint8_t>{0xFF}) << "a page without text is empty";
  EXPECT_EQ(count_problems(fixture.setup, "story.03: no text (the page is left empty)"), 1);
  EXPECT_EQ(fixture.machine->language_tiles_a[96], nullptr) << "English has no marks";
  EXPECT_EQ(fixture.machine->language_tiles_a[97], nullptr);
  // An entry of nullptr leaves the tile as the game draws it. Tiles 96 and 97 are in this list
  // because the text is English; a Japanese build draws its marks there.
  for (int tile : {0, 1, 2, 96, 97, 126, 239, 250, 251, 252, 253, 254, 255}) {
    EXPECT_EQ(fixture.machine->language_tiles_a[tile], nullptr) << "tile " << tile << " is the story screen's own";
  }
}

TEST(StoryPages, AVoicedKanaWritesItsMarkByteBeforeThePlainKana) {
  StorySetup fixture(true);
  // The setup keeps a pointer to this copy, so it has to live until story() has run. Inverted
  // patterns make the kana need overrides, which lets story_tile find them by their glyph.
  std::vector<uint8_t> prototype_chr = fixture.machine->chr_rom;  // kana unlike any tile of the game
  for (uint8_t& byte : prototype_chr) byte ^= 0xFF;
  fixture.setup.proto_chr = &prototype_chr;
  injected_texts() = {{"story.00", "がぱ"}};
  fixture.setup.story();
  const uint8_t ka = story_tile(fixture, U'か'), ha = story_tile(fixture, U'は');
  // Two characters take four bytes before the end: $60 is tile 96 with ゛ and $61 is tile 97 with
  // ゜, each followed by the kana without its mark.
  EXPECT_EQ(fixture.page_bytes(0), (std::vector<uint8_t>{0x60, ka, 0x61, ha, 0xFF}));
  EXPECT_EQ(fixture.machine->language_tiles_a[96],
            &fixture.machine->glyph_patterns[static_cast<size_t>(fixture.setup.glyph_cache.at(U'゛'))])
      << "the marks are drawn in tiles 96 and 97";
  EXPECT_EQ(fixture.machine->language_tiles_a[97],
            &fixture.machine->glyph_patterns[static_cast<size_t>(fixture.setup.glyph_cache.at(U'゜'))]);
}

TEST(StoryPages, TheTextAreaHoldsExactly8192Bytes) {
  // The loop value is both the number of letters too many and the number of "too much text"
  // problems expected, 0 or 1.
  for (int extra : {0, 1}) {
    SCOPED_TRACE(extra);
    StorySetup fixture(false);
    // Page 0: n letters in full lines of 20 and the end byte; 24 empty pages of one byte each.
    injected_texts() = {{"story.00", std::string(static_cast<size_t>(8192 - 24 - 1 + extra), 'A')}};
    // Read before the pass, because story() overwrites the table's entries for the pages it
    // stores.
    const uint16_t game_pointer_24 = fixture.pointer(24);
    fixture.setup.story();
    EXPECT_EQ(count_problems(fixture.setup, "story: too much text"), extra);
    // Page 0 takes 8167 letters and its end byte, 8168 in all, so page 1 starts at offset 8168 and
    // page 23 at 8168 + 22 = 8190. With one more letter it starts at 8191, the last byte of the
    // area, and page 24 has no room left.
    EXPECT_EQ(fixture.pointer(23), 0x6000 + 8190 + extra) << "page 23 always fits";
    if (extra) {
      EXPECT_EQ(fixture.pointer(24), game_pointer_24) << "the page that doesn't fit keeps the game's pointer";
    } else {
      EXPECT_EQ(fixture.pointer(24), 0x6000 + 8191);
      EXPECT_EQ(fixture.machine->language_text_area[8191], 0xFF);
    }
  }
}

// --- The whole build. ---

struct BuildCase {
  const char* name;
  // 0 loads the US cartridge, 1 the prototype.
  int32_t version;
  LanguageChoice choice;
  const char* other_rom;  // "" none, "us", "prototype", "short"
  bool result;
  const char* error;  // checked when the result is false; a prefix for the reader's messages
  // Whether the patch is on afterwards. It is false for a failed build and also for a successful
  // one in the game's own language.
  bool active;
};

class LanguageBuild : public testing::TestWithParam<BuildCase> {};

TEST_P(LanguageBuild, StartsTheGameOnlyInALanguageItCanShow) {
  const BuildCase& row = GetParam();
  MachinePtr machine = machine_new();
  std::string error;
  ASSERT_TRUE(load_machine_rom(*machine, row.version == 1 ? kPrototypeCartridge : kUsCartridge, row.version, error))
      << error;
  // The case's name is part of the path, so cases that run at the same time don't write or remove
  // each other's file.
  const fs::path short_rom = fs::temp_directory_path() / ("zorblax_short_" + std::string(row.name) + ".nes");
  std::string other = row.other_rom;
  if (other == "us") other = kUsCartridge;
  if (other == "prototype") other = kPrototypeCartridge;
  if (other == "short") {
    // The four bytes that open an iNES file and 100 zeros: 104 bytes that begin like a ROM but
    // can't hold the PRG and CHR data of one.
    std::ofstream(short_rom, std::ios::binary) << "NES\x1A" << std::string(100, '\0');
    other = short_rom.string();
  }
  const std::vector<uint8_t> prg_before = machine->prg_rom;
  // Leftovers that a build has to clear even when it ends up changing nothing else. Without them
  // the inactive cases would pass on a machine that was merely untouched.
  machine->language_active = 1;  // left by an earlier game
  machine->bubble_pages[3] = BubblePage{};
  // Both strings start with a marker, so a write shows up. The report is appended to, which is why
  // a successful one begins with "kept====".
  std::string report = "kept";
  error = "unchanged";
  EXPECT_EQ(build_language(*machine, row.choice, other, error, &report), row.result);
  // Runs for all cases; remove() just returns false where no short file was written.
  fs::remove(short_rom);
  EXPECT_EQ(machine->language_active, row.active);
  if (!row.result) {
    // rfind at position 0 tests for a prefix. Rows with an empty error accept any message and
    // check just that the build fails.
    EXPECT_EQ(error.rfind(row.error, 0), 0u) << error;
    EXPECT_EQ(report, "kept") << "a failed build reports nothing";
    EXPECT_EQ(machine->prg_rom, prg_before);
  } else if (!row.active) {
    EXPECT_EQ(error, "unchanged");
    EXPECT_EQ(report, "kept");
    EXPECT_EQ(machine->prg_rom, prg_before) << "the game's own language changes nothing";
    EXPECT_TRUE(machine->bubble_pages.empty()) << "an earlier game's patch is gone";
  } else {
    // The font patch belongs to the Japanese build on the US release; the English build on the
    // prototype leaves the flag off.
    EXPECT_EQ(machine->language_font_patched, row.version == 0);
    EXPECT_TRUE(report.starts_with(row.version == 0 ? "kept==== Zorblax (US release), 日本語\n"
                                                    : "kept==== Skitmoria (prototype), English\n"));
    EXPECT_TRUE(report.ends_with(" different characters\n"));
    EXPECT_NE(machine->prg_rom, prg_before);
    // The two lists run in parallel: a glyph's index finds its pattern in one and its character in
    // the other.
    EXPECT_EQ(machine->glyph_patterns.size(), machine->glyph_texts.size());
    EXPECT_LE(machine->glyph_patterns.size(), kGlyphLimit);
    // Tiles the screens keep for themselves never get a glyph drawn over them.
    for (int tile = 0; tile < 256; ++tile) {
      // language_tiles_b serves the screens and language_tiles_a the story, and each has its own
      // reserved tiles. Tile 45, for example, is barred for the screens but free for the story.
      const bool screens_own = tile == 0x01 || (tile >= 40 && tile <= 49) || tile == 0x7E || tile == 0x7F ||
                               (tile >= 128 && tile <= 191) || tile == 240 || tile == 241;
      if (screens_own) {
        EXPECT_EQ(machine->language_tiles_b[tile], nullptr) << "screens, tile " << tile;
      }
      // Tiles 96 and 97 are missing here on purpose: the Japanese row of this test has the marks
      // in them.
      const bool story_own = tile <= 2 || tile == 126 || tile == 239 || tile >= 250;
      if (story_own) {
        EXPECT_EQ(machine->language_tiles_a[tile], nullptr) << "story, tile " << tile;
      }
    }
  }
}

const char kNeedsPrototype[] =
    "日本語 (Japanese) needs the Japanese prototype's ROM (for its font): put \"Skitmoria - Zorblax (Japan) "
    "(Proto).nes\" in the roms folder.";

// The names become part of the test names, where gtest allows letters, digits and underscores, and
// must be unique. The second ROM matters just where a patch is built: the default rows succeed
// with "" as well.
INSTANTIATE_TEST_SUITE_P(
    EachGameAndChoice, LanguageBuild,
    testing::Values(BuildCase{"us_default", 0, kLanguageDefault, "prototype", true, "", false},
                    BuildCase{"us_english", 0, kLanguageEnglish, "prototype", true, "", false},
                    BuildCase{"us_japanese", 0, kLanguageJapanese, "prototype", true, "", true},
                    BuildCase{"us_japanese_no_prototype", 0, kLanguageJapanese, "", false, kNeedsPrototype, false},
                    BuildCase{"us_japanese_wrong_rom", 0, kLanguageJapanese, "us", false, "", false},
                    BuildCase{"prototype_default", 1, kLanguageDefault, "", true, "", false},
                    BuildCase{"prototype_japanese", 1, kLanguageJapanese, "us", true, "", false},
                    BuildCase{"prototype_english", 1, kLanguageEnglish, "us", true, "", true},
                    BuildCase{"prototype_english_no_us", 1, kLanguageEnglish, "", false,
                              "English needs the US release's ROM (for its font).", false},
                    BuildCase{"prototype_english_short_us", 1, kLanguageEnglish, "short", false, "", false}),
    [](const testing::TestParamInfo<BuildCase>& info) { return std::string(info.param.name); });

TEST(LanguageBuildAgain, ASecondBuildStartsFromAnEmptyPatch) {
  MachinePtr machine = machine_new();
  std::string error;
  ASSERT_TRUE(load_machine_rom(*machine, kUsCartridge, 0, error)) << error;
  // Both builds get the same cartridges, so equal counts below mean that nothing of the first was
  // kept. nullptr asks for no report.
  ASSERT_TRUE(build_language(*machine, kLanguageJapanese, kPrototypeCartridge, error, nullptr)) << error;
  const size_t glyphs = machine->glyph_patterns.size();
  const auto pages = machine->bubble_pages.size();
  ASSERT_TRUE(build_language(*machine, kLanguageJapanese, kPrototypeCartridge, error, nullptr)) << error;
  EXPECT_EQ(machine->glyph_patterns.size(), glyphs) << "glyph indices start at 0 again";
  EXPECT_EQ(machine->glyph_texts.size(), glyphs);
  EXPECT_EQ(machine->bubble_pages.size(), pages);
  for (const TileOverrides* table : {&machine->language_tiles_a, &machine->language_tiles_b}) {
    for (const TilePattern* entry : *table) {
      if (!entry) continue;
      // The tables hold plain pointers into glyph_patterns. One left from the first build could
      // point outside the vector's present storage, which these two bounds would show.
      EXPECT_GE(entry, machine->glyph_patterns.data());
      EXPECT_LT(entry, machine->glyph_patterns.data() + machine->glyph_patterns.size()) << "every override is a glyph";
    }
  }
  // Going back to the game's own language on the same machine must empty the glyphs and the
  // pointers to them together.
  ASSERT_TRUE(build_language(*machine, kLanguageDefault, "", error, nullptr));
  EXPECT_EQ(machine->language_active, 0);
  EXPECT_TRUE(machine->glyph_patterns.empty());
  for (const TilePattern* entry : machine->language_tiles_a) EXPECT_EQ(entry, nullptr);
}

TEST(LanguageBuildEnd, PastTheGlyphLimitThePrgCopyComesBackAndThePatchStaysOff) {
  MachinePtr machine = make_powered_machine();
  // Taken before the byte below is changed, as this is the copy the failed build has to bring
  // back.
  const std::vector<uint8_t> before = machine->prg_rom;
  ::Setup setup;  // gtest has a Setup of its own
  setup.machine = machine.get();
  setup.report = "the passes' report\n";
  machine->glyph_patterns.resize(kGlyphLimit);
  machine->glyph_texts.resize(kGlyphLimit);
  machine->language_tiles_a[5] = &machine->glyph_patterns[3];
  machine->bubble_pages[8] = BubblePage{};
  machine->prg_rom[0x10000] ^= 0xFF;  // a story pointer the passes wrote
  // The passes' flag decides the outcome here; the glyph lists are filled to the limit to match
  // it.
  setup.too_many_glyphs = true;
  std::string error, report = "kept";
  EXPECT_FALSE(finish_language_build(setup, before, error, &report));
  EXPECT_EQ(error, "language: too many tiles");
  EXPECT_EQ(report, "kept");
  EXPECT_EQ(machine->prg_rom, before);
  EXPECT_EQ(machine->language_active, 0);
  EXPECT_TRUE(machine->glyph_patterns.empty());
  EXPECT_TRUE(machine->glyph_texts.empty());
  EXPECT_EQ(machine->language_tiles_a[5], nullptr) << "the tables go with the glyphs they point at";
  EXPECT_TRUE(machine->bubble_pages.empty());

  // The same setup and machine go through the success path next. Its glyph list was emptied by the
  // failure, so the three patterns added here are all there are.
  setup.too_many_glyphs = false;
  setup.problems = {"a: one", "b: two"};
  machine->glyph_patterns.resize(3);
  EXPECT_TRUE(finish_language_build(setup, before, error, &report));
  // In order: the text already in the string, the passes' report, the problems with their count,
  // and the number of glyphs. The 3 comes from glyph_patterns, since glyph_texts is still empty.
  EXPECT_EQ(report, "keptthe passes' report\n\n---- problems (2)\n  a: one\n  b: two\n\n3 different characters\n");
  EXPECT_EQ(machine->language_active, 1);
}

}  // namespace
