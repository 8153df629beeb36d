/*
 * Pins down the compiled-in text table, both by walking kTextTable row by row and by looking texts
 * up with find_text. Line and width limits are counted on what code_point_lines returns, since
 * byte lengths say little about Japanese text. The font check runs each text of one language
 * through wrap_text on a powered machine and reads the problems gathered in Setup. The tests keep
 * no state between them, so their order doesn't matter.
 */
#include "language/text_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../machine/machine_fixture.h"
#include "language/language_choice.h"
#include "language/language_setup.h"
#include "language/text_cells.h"

namespace {

// The default choice is never translated. An explicit choice is translated just when the version
// speaks the other language: English on version 1, Japanese on version 0.
TEST(LanguageChoice, OnlyTheOtherGamesLanguageNeedsTranslation) {
  struct Row {
    LanguageChoice choice;
    int version;
    bool needed;
  };
  const Row rows[] = {
      {kLanguageDefault, 0, false}, {kLanguageDefault, 1, false}, {kLanguageEnglish, 0, false},
      {kLanguageEnglish, 1, true},  {kLanguageJapanese, 0, true}, {kLanguageJapanese, 1, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(needs_translation(row.choice, row.version), row.needed) << int(row.choice) << " " << row.version;
  }
}

TEST(TextTable, KeysAreUniqueAndInTableOrder) {
  std::vector<std::string> expected = {"password.prompt",   "password.key.ins",   "password.key.del",
                                       "password.key.space", "password.key.back", "password.key.end",
                                       "password.grid",     "password.try_again", "round_start",
                                       "status_bar",        "game_over",          "game_over.your_password",
                                       "game_over.continue", "game_over.end"};
  // Two padded digits give story.00 to story.24. Each key is 8 characters, so it fits the 16-byte
  // buffer with its terminator.
  for (int page = 0; page < 25; ++page) {
    char key[16];
    std::snprintf(key, sizeof key, "story.%02d", page);
    expected.push_back(key);
  }
  // The bubble numbers are hexadecimal, and 13, 16 and 17 have no row. These 36 keys join the 14
  // screen texts and 25 story pages, so the table must hold 75 rows.
  for (const char* key : {"00", "01", "02", "03", "04", "05", "06", "07", "07.2", "08", "09", "0A", "0B",
                          "0C", "0D", "0D.2", "0E", "0E.2", "0F", "10", "11", "12", "14", "15", "18",
                          "19", "1A", "1B", "1B.2", "1C", "1D", "1E", "1F", "20", "20.2", "20.3"}) {
    expected.push_back(std::string("bubble.") + key);
  }
  // This has to stop the test on a mismatch, because the loop below indexes expected by table row
  // and would run past its end if the table were longer.
  ASSERT_EQ(expected.size(), size_t(kTextRowCount));
  std::set<std::string> seen;
  for (int i = 0; i < kTextRowCount; ++i) {
    EXPECT_EQ(kTextTable[i].key, expected[i]) << "row " << i;
    // The set holds std::string, so keys are compared by content; second is false when an equal
    // key was already there.
    EXPECT_TRUE(seen.insert(kTextTable[i].key).second) << kTextTable[i].key;
  }
}

TEST(TextTable, ScreenTextsAreExact) {
  struct Row {
    const char* key;
    const char* english;
    const char* japanese;
  };
  // One text serves both columns: seven lines of ten symbols, separated by single spaces.
  const char* grid =
      "0 1 2 3 4 5 6 7 8 9\nA B C D E F G H I J\nK L M N O P Q R S T\nU V W X Y Z a b c d\ne f g h i j k l m n\n"
      "o p q r s t u v w x\ny z • - . , ! ? “ ”";
  const Row rows[] = {
      {"password.prompt", "INPUT PASSWORD.", "パスワードをいれてください"},
      {"password.key.ins", "INS", "あける"},
      {"password.key.del", "DEL", "けずる"},
      {"password.key.space", "SPACE", "すすむ"},
      {"password.key.back", "BACK", "もどる"},
      {"password.key.end", "END", "おわり"},
      {"password.grid", grid, grid},
      {"password.try_again", "TRY\nAGAIN!", "もういっぺん\nいってみようか"},
      {"round_start", "ROUND   START", "ROUND   START"},
      {"status_bar", "LIFE\nSCORE\nHIGH\nROUND\nKEY", "LIFE\nSCORE\nHIGH\nROUND\nKEY"},
      {"game_over", "GAME OVER", "GAME OVER"},
      {"game_over.your_password", "PASSWORD", "パスワード"},
      {"game_over.continue", "CONTINUE", "つづける"},
      {"game_over.end", "QUIT", "やめる"},
  };
  for (const Row& row : rows) {
    ASSERT_NE(find_text(row.key, false), nullptr) << row.key;
    EXPECT_STREQ(find_text(row.key, false), row.english) << row.key;
    EXPECT_STREQ(find_text(row.key, true), row.japanese) << row.key;
  }
}

// The list starts with one empty line, so an empty text counts as one line and a closing line feed
// adds an empty last one. For "あ\nB" the result is two lines of one cell each, although the first
// takes three bytes.
std::vector<std::u32string> code_point_lines(const char* text) {
  // Enough UTF-8 decoding to count cells: every code point but a line feed is one cell.
  std::vector<std::u32string> lines(1);
  // The bytes are read as unsigned because plain char may be signed, and lead bytes such as 0xE3
  // would then fail the comparisons below.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    char32_t cp = *p;
    // The lead byte tells how many bytes follow, and the mask then drops its length bits. For あ
    // (E3 81 82) two follow and 0x03 is left; adding six bits at a time gives 0xC1 and then
    // 0x3042.
    int more = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
    cp &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
    ++p;
    // Stops at any byte that isn't a continuation byte. The closing zero is one of those, so a
    // sequence cut short can't carry p past the end of the text.
    for (; more > 0 && (*p & 0xC0) == 0x80; --more) cp = (cp << 6) | (*p++ & 0x3F);
    if (cp == U'\n') {
      lines.emplace_back();
    } else {
      lines.back() += cp;
    }
  }
  return lines;
}

TEST(TextTable, StoryPagesAndBubblesFitTheirSizes) {
  std::set<std::string> empty;
  for (const TextRow& row : kTextTable) {
    const std::string key = row.key;
    if (key.starts_with("story.")) {
      // These limits are in bytes, not characters: one kana takes three, so a full line of 20
      // takes 60.
      const size_t english = std::string(row.english).size(), japanese = std::string(row.japanese).size();
      EXPECT_TRUE(english >= 14 && english <= 320) << key << " English " << english << " bytes";
      EXPECT_TRUE(japanese >= 24 && japanese <= 580) << key << " Japanese " << japanese << " bytes";
      const auto lines = code_point_lines(row.japanese);
      // Works in both directions: story.24 must have exactly 30 lines, and no other page may have
      // 30.
      EXPECT_EQ(lines.size() == 30, key == "story.24") << key << " has " << lines.size() << " lines";
      if (key != "story.24") {
        EXPECT_LE(lines.size(), 7u) << key;
      }
      for (const auto& line : lines) EXPECT_LE(line.size(), 20u) << key << " has a line too wide for the box";
    } else if (key.starts_with("bubble.")) {
      for (const char* text : {row.english, row.japanese}) {
        const size_t bytes = std::string(text).size();
        if (bytes == 0) {
          // Compares pointers, not contents: text was copied from one of the row's two columns,
          // and this tells which one.
          empty.insert(key + (text == row.english ? " en" : " ja"));
          continue;
        }
        EXPECT_TRUE(bytes >= 5 && bytes <= 53) << key << " " << bytes << " bytes";
        const auto lines = code_point_lines(text);
        EXPECT_LE(lines.size(), 3u) << key;
        for (const auto& line : lines) EXPECT_LE(line.size(), 10u) << key << " has a line too wide for a bubble";
      }
    }
  }
  // An exact match, so a text that becomes empty fails here, and so does a listed one that gets
  // filled in. Empty texts skipped the size checks above, which makes this their only check.
  EXPECT_EQ(empty, (std::set<std::string>{"bubble.0D.2 ja", "bubble.0E.2 ja", "bubble.1B.2 ja", "bubble.14 en",
                                          "bubble.15 en"}));
}

// The problems a build lists for the characters of every text of one language.
std::vector<std::string> font_problems(bool japanese) {
  MachinePtr machine = make_powered_machine();
  machine->glyph_patterns.reserve(kGlyphLimit);
  Setup setup;
  setup.machine = machine.get();
  // Each language is set up on the version that needs translating into it: Japanese on version 0,
  // English on version 1.
  setup.addrs = &version_addrs(japanese ? 0 : 1);
  setup.japanese = japanese;
  setup.us_chr = &machine->chr_rom;
  setup.proto_chr = &machine->chr_rom;
  // All rows share one Setup, so the problems add up over the whole table and one returned list
  // covers the language.
  for (const TextRow& row : kTextTable) wrap_text(setup, japanese ? row.japanese : row.english, 999, row.key, false);
  return setup.problems;
}

// A character neither font has would show as a blank tile.
TEST(TextTable, EveryCharacterOfEitherLanguageHasAFontTile) {
  // Comparing with an empty list, rather than asking for emptiness, makes a failure print the
  // problems themselves.
  EXPECT_EQ(font_problems(true), std::vector<std::string>{});
  EXPECT_EQ(font_problems(false), std::vector<std::string>{});
}

// The staff credits scroll by line for line in either language: the same roles, in the same places.
TEST(TextTable, TheCreditPagesAgreeLineForLine) {
  const auto english = code_point_lines(find_text("story.24", false));
  const auto japanese = code_point_lines(find_text("story.24", true));
  ASSERT_EQ(english.size(), japanese.size());
  // Only the blank lines have to coincide; the wording and length of the others may differ between
  // the languages.
  for (size_t i = 0; i < english.size(); ++i) EXPECT_EQ(english[i].empty(), japanese[i].empty()) << "line " << i + 1;
}

// A null result means the key has no row, while "" means the row exists and its text in that
// language is empty. Callers can tell the two apart only because find_text doesn't fall back to
// the other column.
TEST(TextTable, FindTextTakesTheChosenColumnWithoutFallingBack) {
  ASSERT_NE(find_text("bubble.14", false), nullptr);
  EXPECT_STREQ(find_text("bubble.14", false), "") << "an empty English text stays empty";
  ASSERT_NE(find_text("bubble.14", true), nullptr);
  EXPECT_STRNE(find_text("bubble.14", true), "");
  EXPECT_EQ(find_text("bubble.13", false), nullptr) << "bubble 13 has no row";
  EXPECT_EQ(find_text("bubble.13", true), nullptr);
  // One past the last story page, 24.
  EXPECT_EQ(find_text("story.25", true), nullptr);
  EXPECT_EQ(find_text("Story.00", false), nullptr) << "keys compare byte for byte";
}

}  // namespace
