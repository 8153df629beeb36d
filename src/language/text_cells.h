#pragma once
// Texts to tile cells: normalised for the target font, voiced kana split into kana and mark, and
// broken into lines of a width in tiles.

#include <cstdint>
#include <string>
#include <vector>

struct Setup;

struct TextCell {
  int32_t glyph = -1;  // -1: a space, or a character without a tile
  int32_t mark = -1;   // ゛ or ゜ drawn with it
  int32_t code_point = 0;
};
using TextLine = std::vector<TextCell>;

// One character as the fonts have it, without the target language's normalisation.
TextCell make_cell(Setup& setup, char32_t code_point, const std::string& tag);
TextLine make_cells(Setup& setup, const std::u32string& code_points, const std::string& tag);
// join re-flows English paragraphs (the story pages).
std::vector<TextLine> wrap_text(Setup& setup, const char* text, int32_t width, const std::string& tag, bool join);
// The report form: the characters, a space as U+3000 in Japanese.
std::string cells_text(const Setup& setup, const TextLine& line);
