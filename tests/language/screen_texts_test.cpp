// The screens pass on a machine whose four screens lie in bank 2 at $A000, $A400, $A800 and
// $AC00, every cell first holding tile $30; the font is the machine's own bank $1F.

#include <gtest/gtest.h>

#include <map>

#include "support/injected_language_setup.h"
#include "language/glyphs.h"
#include "language/language_setup.h"

namespace {

// English on the prototype, unless the test asks for Japanese on the US release.
struct ScreensSetup : InjectedLanguageSetup {
  explicit ScreensSetup(InjectedTexts texts, bool japanese = false)
      : InjectedLanguageSetup(japanese ? 0 : 1, japanese, std::move(texts)) {
    // Some tests look for the "name: |text|" lines in setup.report.
    setup.report_on = true;
    // Every tile of the font bank different, so a letter keeps exactly its own tile.
    for (size_t i = 0; i < 4096; ++i) machine->chr_rom[0x1F000 + i] = i % 16 == 0 ? static_cast<uint8_t>(i / 16) : 0x5A;
    // Indexed by screen number; the zeros at 0, 1 and 3 are never read, as the loop below visits
    // 2, 4, 5 and 6. cell() has the same table and must be changed together with this one.
    const uint16_t data[] = {0, 0, 0xA000, 0, 0xA400, 0xA800, 0xAC00};
    for (int screen : {2, 4, 5, 6}) {
      // An entry of the screen table is 8 bytes long and begins with the address of the screen's
      // data, low byte first.
      const uint32_t entry = setup.addrs->screen_table + 8u * static_cast<uint32_t>(screen);
      machine->prg_rom[prg_offset(4, entry)] = static_cast<uint8_t>(data[screen] & 0xFF);
      machine->prg_rom[prg_offset(4, entry + 1)] = static_cast<uint8_t>(data[screen] >> 8);
      // Four bytes come before the 30 rows of 32 cells. The 964 bytes fit into the $400 between
      // two screens, so filling one doesn't touch the next.
      for (uint32_t i = 0; i < 4 + 960; ++i) machine->prg_rom[prg_offset(2, data[screen] + i)] = 0x30;
    }
  }
  // Skips the four leading bytes. Row 20, column 7 of screen 2 is at $A000 + 4 + 640 + 7 = $A28B.
  uint8_t cell(int screen, int row, int column) const {
    const uint16_t data[] = {0, 0, 0xA000, 0, 0xA400, 0xA800, 0xAC00};
    return machine->prg_rom[prg_offset(2, data[screen] + 4u + 32u * static_cast<uint32_t>(row) + static_cast<uint32_t>(column))];
  }
  // Both ends are included: columns 7 to 25 give 19 cells.
  std::vector<uint8_t> row(int screen, int row_number, int first, int last) const {
    std::vector<uint8_t> cells;
    for (int column = first; column <= last; ++column) cells.push_back(cell(screen, row_number, column));
    return cells;
  }
};

// The fixture's font tile of a letter shows the same pattern in bank $1F, so the letter keeps it.
constexpr uint8_t letter(char c) { return static_cast<uint8_t>(c - 'A' + 14); }

TEST(ScreenTexts, APromptOfTenCellsIsCentredBetweenBlanksInItsFill) {
  ScreensSetup fixture(InjectedTexts{{"password.prompt", "ABCDEFGHIJ"}});
  fixture.setup.screens();
  // The prompt's field is 19 cells wide. Ten letters start at (19 - 10) / 2 = 4, which is column
  // 11, with one $01 on either side; the rounding leaves three $7F on the left and four on the
  // right.
  std::vector<uint8_t> expected = {0x7F, 0x7F, 0x7F, 0x01};
  for (char c = 'A'; c <= 'J'; ++c) expected.push_back(letter(c));
  expected.insert(expected.end(), {0x01, 0x7F, 0x7F, 0x7F, 0x7F});
  EXPECT_EQ(fixture.row(2, 20, 7, 25), expected);
  // The row above the prompt is cleared over the same width, while the cells just outside the
  // field keep the $30 of the fixture.
  EXPECT_EQ(fixture.row(2, 19, 7, 25), std::vector<uint8_t>(19, 0x01));
  EXPECT_EQ(fixture.cell(2, 20, 6), 0x30);
  EXPECT_EQ(fixture.cell(2, 20, 26), 0x30);
  EXPECT_TRUE(fixture.setup.problems.empty());
  EXPECT_NE(fixture.setup.report.find("password.prompt: |ABCDEFGHIJ|\n"), std::string::npos);
}

TEST(ScreenTexts, FieldsThatDontFitAreListedAndStayInsideTheirField) {
  ScreensSetup fixture(InjectedTexts{{"password.prompt", "ABCDEFGHIJKLMNOP"}, {"password.key.ins", "ABCDE"}});
  fixture.setup.screens();
  EXPECT_EQ(fixture.setup.problems, (std::vector<std::string>{"password.prompt: 16 tiles wide, 15 fit",
                                                              "password.key.ins: 5 tiles wide, 3 fit"}));
  EXPECT_EQ(fixture.cell(2, 20, 7), 0x7F);
  EXPECT_EQ(fixture.cell(2, 20, 8), letter('A')) << "offset (19 - 16) / 2";
  // A prompt that is one tile too wide is listed but still written in full: 16 letters from column
  // 8 end at column 23, inside the field. A key's label is cut instead, ABCDE to ABC.
  EXPECT_EQ(fixture.cell(2, 20, 23), letter('P'));
  EXPECT_EQ(fixture.row(2, 17, 7, 9), (std::vector<uint8_t>{letter('A'), letter('B'), letter('C')}));
  EXPECT_EQ(fixture.cell(2, 17, 10), 0x30) << "nothing past the key's three tiles";
  EXPECT_EQ(fixture.cell(2, 16, 10), 0x30);
}

TEST(ScreenTexts, SpaceAndBackUseTheFontsThreeTileWordsButReportTheirLetters) {
  ScreensSetup fixture(InjectedTexts{{"password.key.space", "SPACE"}, {"password.key.back", "BACK"}});
  fixture.setup.screens();
  // Five and four letters wouldn't fit a key of three tiles, yet no problem is listed, because the
  // label is drawn with three ready tiles of the font instead of a tile per letter.
  EXPECT_EQ(fixture.row(2, 17, 15, 17), (std::vector<uint8_t>{96, 97, 98}));
  EXPECT_EQ(fixture.row(2, 17, 19, 21), (std::vector<uint8_t>{99, 100, 101}));
  EXPECT_TRUE(fixture.setup.problems.empty());
  EXPECT_NE(fixture.setup.report.find("password.key.space: |SPACE|\n"), std::string::npos);
  EXPECT_NE(fixture.setup.report.find("password.key.back: |BACK|\n"), std::string::npos);
}

TEST(ScreenTexts, ARetryLineOfSixIsCentredInTheBox) {
  ScreensSetup fixture(InjectedTexts{{"password.try_again", "AGAIN!"}});
  fixture.setup.screens();
  auto box = [&](int row, int column) {
    // The box lies in bank 6 with 12 cells to a row, so row 2, column 3 is its byte 27.
    return fixture.machine->prg_rom[prg_offset(6, fixture.setup.addrs->retry_box + 12u * row + column)];
  };
  EXPECT_EQ(box(2, 2), 0x01);
  // Six letters in 12 cells start at (12 - 6) / 2 = 3. That puts N, the fifth, in column 7.
  EXPECT_EQ(box(2, 3), letter('A'));
  EXPECT_EQ(box(2, 7), letter('N'));
  EXPECT_EQ(box(1, 3), 0x01);
  EXPECT_EQ(box(4, 5), 0x01) << "rows 1 to 5 of the box are cleared";
}

TEST(ScreenTexts, AGridWithARowOfNineIsRefusedAsAWhole) {
  // The sixth row, "opqrstuvw", has nine characters; the other six rows are correct.
  ScreensSetup fixture(InjectedTexts{{"password.grid", "0123456789\nABCDEFGHIJ\nKLMNOPQRST\nUVWXYZabcd\nefghijklmn\nopqrstuvw\nyz.,!?-'AB"}});
  const std::vector<uint8_t> before = fixture.machine->prg_rom;
  fixture.setup.screens();
  EXPECT_EQ(fixture.setup.problems, std::vector<std::string>{"password.grid: needs 7 rows of 10 characters"});
  // The whole PRG ROM is compared, so the good rows mustn't have been written before the bad one
  // was found.
  EXPECT_EQ(fixture.machine->prg_rom, before) << "the game's own grid and alphabet stay";
}

// The grid is the game's alphabet: each character keeps its own font tile in either language,
// "!" and "?" included, which Japanese text otherwise draws full-width.
TEST(ScreenTexts, EveryGridCharacterTakesItsOwnFontTileInBothLanguages) {
  // The spaces just separate the characters and aren't counted; a row written without them is read
  // the same way.
  const char* grid =
      "0 1 2 3 4 5 6 7 8 9\nA B C D E F G H I J\nK L M N O P Q R S T\nU V W X Y Z a b c d\ne f g h i j k l m n\n"
      "o p q r s t u v w x\ny z • - . , ! ? “ ”";
  for (const bool japanese : {false, true}) {
    SCOPED_TRACE(japanese ? "Japanese on the US release" : "English on the prototype");
    ScreensSetup fixture(InjectedTexts{{"password.grid", grid}}, japanese);
    fixture.setup.screens();
    EXPECT_TRUE(fixture.setup.problems.empty()) << fixture.setup.problems.front();
    // Digits from tile 4, then the letters, then the punctuation up to ” at 73.
    for (int entry = 0; entry < 70; ++entry) {
      const uint32_t at = fixture.setup.addrs->alphabet + static_cast<uint32_t>(entry);
      // Seven rows of ten give entries 0 to 69 and tiles 4 to 73. 'A' is entry 10 and so tile 14,
      // the same number that letter('A') gives.
      EXPECT_EQ(fixture.machine->prg_rom[prg_offset(4, at)], 4 + entry) << "alphabet entry " << entry;
    }
    // The password screen has the grid's first character at row 3, column 7, and steps by two both
    // ways. "!" is the seventh of the last row: row 3 + 2 x 6 = 15, column 7 + 2 x 6 = 19.
    EXPECT_EQ(fixture.cell(2, 15, 19), 70) << "! on the password screen";
    EXPECT_EQ(fixture.cell(2, 15, 21), 71) << "?";
    // A full-width form among the glyphs would mean that the characters went through the
    // conversion meant for Japanese text.
    for (const std::string& text : fixture.machine->glyph_texts) {
      EXPECT_TRUE(text != "！" && text != "？") << text;
    }
  }
}

TEST(ScreenTexts, AVoicedKanaInTheGridKeepsItsKanaAndLosesItsMark) {
  ScreensSetup fixture(InjectedTexts{{"password.grid", "が123456789\nABCDEFGHIJ\nKLMNOPQRST\nUVWXYZabcd\nefghijklmn\n"
                                                       "opqrstuvwx\nyz.,!?-'AB"}},
                       true);
  fixture.setup.screens();
  EXPECT_EQ(fixture.setup.problems,
            std::vector<std::string>{"password.grid: characters with ゛/゜ aren't supported here"});
  // The alphabet's first entry and the grid's first cell must name the same tile, or the screen
  // would show another character than the one that is entered.
  EXPECT_EQ(fixture.machine->prg_rom[prg_offset(4, fixture.setup.addrs->alphabet)], 55) << "か's tile";
  EXPECT_EQ(fixture.cell(2, 3, 7), 55);
  // Row 2 is where a mark would stand. The fixture filled it with $30, so $01 shows that the pass
  // blanked the cell.
  EXPECT_EQ(fixture.cell(2, 2, 7), 0x01) << "no mark above";
}

TEST(ScreenTexts, MissingTextsLeaveTheScreensAndTheMenuFrameAsTheGameHasThem) {
  // An empty text counts as a missing one: nothing is written and nothing is listed.
  ScreensSetup fixture(InjectedTexts{{"password.prompt", ""}});
  const std::vector<uint8_t> before = fixture.machine->prg_rom;
  fixture.setup.screens();
  EXPECT_EQ(fixture.machine->prg_rom, before);
  EXPECT_TRUE(fixture.setup.problems.empty());

  ScreensSetup menu(InjectedTexts{{"game_over.end", "QUIT"}});
  menu.setup.screens();
  // All cells began as $30, so both values were written by the pass. The one text that is given is
  // enough to change the frame; the first half of the test shows that without any it stays.
  EXPECT_EQ(menu.cell(6, 16, 21), 0x01) << "the prototype's menu frame widens for a placed text";
  EXPECT_EQ(menu.cell(6, 16, 23), 0x7F);
  EXPECT_EQ(menu.row(6, 20, 15, 18), (std::vector<uint8_t>{letter('Q'), letter('U'), letter('I'), letter('T')}));
}

TEST(ScreenTexts, UntranslatedScreensAreOnlyListed) {
  ScreensSetup fixture(InjectedTexts{{"round_start", "RUNDE   START"}, {"game_over", "GAME OVER"}});
  const std::vector<uint8_t> before = fixture.machine->prg_rom;
  fixture.setup.screens();
  // game_over is given too but gets no line in the list. Neither text changes a byte of the PRG
  // ROM.
  EXPECT_EQ(fixture.setup.problems,
            std::vector<std::string>{"round_start: isn't translated by the port yet: the game's own text is shown"});
  EXPECT_EQ(fixture.machine->prg_rom, before);
}

}  // namespace
