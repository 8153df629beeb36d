/*
 * Checks how a text becomes cells. wrap_text is run on a table of texts, and cells_text turns its
 * lines back into strings so that they can be compared, along with the problems left in the setup.
 * make_cells is looked at directly, through the glyph and mark indices it puts into each cell.
 * Both tests get a new CellSetup for each text, so glyph numbers start at 0 and no problems carry
 * over.
 */
#include "language/text_cells.h"

#include <gtest/gtest.h>

#include "../machine/machine_fixture.h"
#include "language/language_setup.h"

namespace {

// The least a Setup needs for making cells: a machine to hold the glyphs, the version's addresses,
// the language and the two fonts. Both fonts point at the machine's own CHR ROM, so no cartridge
// is needed.
struct CellSetup {
  MachinePtr machine = make_powered_machine();
  Setup setup;
  explicit CellSetup(bool japanese) {
    // Space for the full limit up front means that adding glyphs within it never moves the vector,
    // and pointers to patterns stay valid.
    machine->glyph_patterns.reserve(kGlyphLimit);
    setup.machine = machine.get();
    setup.addrs = &version_addrs(japanese ? 0 : 1);
    setup.japanese = japanese;
    setup.us_chr = &machine->chr_rom;
    setup.proto_chr = &machine->chr_rom;
  }
};

TEST(WrapText, BreaksEachTextIntoItsLinesAndProblems) {
  struct Row {
    const char* name;
    const char* text;
    int32_t width;
    bool join;
    bool japanese;
    std::vector<std::string> lines;  // report forms
    std::vector<std::string> problems;
  };
  const std::string twenty = "ABCDEFGHIJ ABCDEFGHI";  // 20 cells
  // English breaks at the last space that fits: "ONE TWO THREE" has 13 cells, so "ONE TWO" ends
  // there, and "THREE FOUR" fills exactly 10. With join a line feed turns into a space, except
  // after a full stop, at an empty line or before a quote. Japanese keeps its line feeds and
  // breaks by count, so 23 characters at width 20 become 20 and 3, with a problem listed.
  const Row rows[] = {
      {"two lines", "TRY\nAGAIN!", 10, false, false, {"TRY", "AGAIN!"}, {}},
      {"a space as the 21st cell", "ABCDEFGHIJ ABCDEFGHI ABC", 20, true, false, {"ABCDEFGHIJ ABCDEFGHI", "ABC"}, {}},
      {"a word of 12 at width 10", "ABCDEFGHIJKL", 10, false, false, {"ABCDEFGHIJ", "KL"},
       {"t: a word longer than 10 tiles is broken"}},
      {"greedy break at the last space", "ONE TWO THREE FOUR", 10, false, false, {"ONE TWO", "THREE FOUR"}, {}},
      {"spaces after a break are skipped", "ABCDEFGHIJ    K", 10, false, false, {"ABCDEFGHIJ", "K"}, {}},
      {"joined", "HELLO\nTHERE", 20, true, false, {"HELLO THERE"}, {}},
      {"a full stop keeps them apart", "HELLO.\nTHERE", 20, true, false, {"HELLO.", "THERE"}, {}},
      {"an empty line stays", "HELLO\n\nTHERE", 20, true, false, {"HELLO", "", "THERE"}, {}},
      {"a quote starts a paragraph", "HELLO\n\"THERE\"", 20, true, false, {"HELLO", "“THERE”"}, {}},
      {"not joined without join", "HELLO\nTHERE", 20, false, false, {"HELLO", "THERE"}, {}},
      {"trailing line feeds", "A\n\n\n", 20, true, false, {"A"}, {}},
      {"empty", "", 20, true, false, {""}, {}},
      {"quotes alternate", "\"A\" \"B\"", 20, false, false, {"“A” “B”"}, {}},
      {"an ellipsis is three stops", "WAIT…", 10, false, false, {"WAIT..."}, {}},
      {"curly apostrophe", "DON’T", 10, false, false, {"DON'T"}, {}},
      {"trailing spaces go", "AB   ", 10, false, false, {"AB"}, {}},
      {"Japanese never joins", "あい\nうえ", 20, true, true, {"あい", "うえ"}, {}},
      {"Japanese 23 at width 20", "あいうえおかきくけこさしすせそたちつてとなにぬ", 20, true, true,
       {"あいうえおかきくけこさしすせそたちつてと", "なにぬ"},
       {"t: \"あいうえおかきくけこさしすせそたちつてとなにぬ\" is 23 tiles wide, 20 fit: broken after the 20th"}},
      {"Japanese space as U+3000", "あ い", 10, false, true, {"あ\u3000い"}, {}},
      {"Japanese ! becomes full width", "あ!", 10, false, true, {"あ！"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CellSetup fixture(row.japanese);
    // "t" is the name of the text, which the problem lines start with.
    const std::vector<TextLine> lines = wrap_text(fixture.setup, row.text, row.width, "t", row.join);
    std::vector<std::string> shown;
    for (const TextLine& line : lines) shown.push_back(cells_text(fixture.setup, line));
    EXPECT_EQ(shown, row.lines);
    EXPECT_EQ(fixture.setup.problems, row.problems);
  }
  (void)twenty;
}

TEST(MakeCells, AVoicedKanaIsItsPlainKanaWithTheMarkBaseFirst) {
  CellSetup fixture(true);
  const TextLine cells = make_cells(fixture.setup, U"がぱ ア", "t");
  // Four characters give four cells: a mark shares the cell of its kana and adds nothing to the
  // width.
  ASSERT_EQ(cells.size(), 4u);
  const auto& glyph_text = fixture.machine->glyph_texts;
  EXPECT_EQ(glyph_text[static_cast<size_t>(cells[0].glyph)], "か");
  EXPECT_EQ(glyph_text[static_cast<size_t>(cells[0].mark)], "゛");
  // In a new fixture the first glyph made gets index 0.
  EXPECT_EQ(cells[0].glyph, 0) << "the base is numbered before its mark";
  // The cell remembers the character as it was written, although its glyph is the plain か.
  EXPECT_EQ(cells[0].code_point, U'が');
  EXPECT_EQ(glyph_text[static_cast<size_t>(cells[1].glyph)], "は");
  EXPECT_EQ(glyph_text[static_cast<size_t>(cells[1].mark)], "゜");
  // A space takes a cell but no glyph; -1 in both fields marks it as blank.
  EXPECT_EQ(cells[2].glyph, -1);
  EXPECT_EQ(cells[2].mark, -1);
  EXPECT_EQ(glyph_text[static_cast<size_t>(cells[3].glyph)], "ア");
  EXPECT_EQ(cells[3].mark, -1);
}

}  // namespace
