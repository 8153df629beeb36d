/*
 * Turns UTF-8 text into lines of tile cells, and cells back into readable text. wrap_text splits
 * the text at newlines and may re-join the pieces while they are still raw characters; make_cells
 * then normalises each paragraph and make_cell looks up the glyphs, so widths are measured in
 * cells after normalising. A line that has to be cut in mid-word or at a fixed width is reported
 * through setup under the caller's tag. cells_text works from the code points kept in the cells,
 * not from the glyphs.
 */
#include "language/text_cells.h"

#include <algorithm>
#include <cstddef>

#include "language/glyphs.h"
#include "language/language_setup.h"

namespace {

constexpr char32_t kSpace = U' ';
constexpr char32_t kIdeographicSpace = U'\u3000';
constexpr char32_t kVoicedMark = U'\u309B';
constexpr char32_t kSemiVoicedMark = U'\u309C';

// Paired by position with kVoicedPlain, as kSemiVoiced is with its plain string: ば and は both have
// index 15. A character added to one string needs its partner at the same place in the other.
const std::u32string kVoiced = U"がぎぐげござじずぜぞだぢづでどばびぶべぼゔガギグゲゴザジズゼゾダヂヅデドバビブベボヴ";
const std::u32string kVoicedPlain = U"かきくけこさしすせそたちつてとはひふへほうカキクケコサシスセソタチツテトハヒフヘホウ";
const std::u32string kSemiVoiced = U"ぱぴぷぺぽパピプペポ";
const std::u32string kSemiVoicedPlain = U"はひふへほハヒフヘホ";

std::u32string normalise(const Setup& setup, const std::u32string& code_points) {
  std::u32string out;
  // Counted per call, and so per paragraph: a straight quote opens when the counts are equal and
  // closes otherwise, and is then counted like a curly one.
  int opened = 0, closed = 0;
  for (char32_t cp : code_points) {
    if (cp == kIdeographicSpace) cp = kSpace;
    if (setup.japanese) {
      if (cp == U'!') cp = U'\uFF01';
      if (cp == U'?') cp = U'\uFF1F';
      out += cp;
      continue;
    }
    if (cp == U'\u2018' || cp == U'\u2019') cp = U'\'';
    if (cp == U'\uFF01') cp = U'!';
    if (cp == U'\uFF1F') cp = U'?';
    // One character becomes three cells here, so a line can grow past its source length.
    if (cp == U'\u2026') {
      out += U"...";
      continue;
    }
    if (cp == U'"') cp = opened == closed ? U'\u201C' : U'\u201D';
    if (cp == U'\u201C') ++opened;
    if (cp == U'\u201D') ++closed;
    out += cp;
  }
  return out;
}

// Sees text that hasn't been normalised yet, hence the straight quote and the single ellipsis
// character in the list.
bool ends_sentence(char32_t cp) {
  return cp == U'.' || cp == U'!' || cp == U'?' || cp == U'\u201D' || cp == U'"' || cp == U'\u2026';
}

}  // namespace

TextCell make_cell(Setup& setup, char32_t code_point, const std::string& tag) {
  TextCell cell;
  // Keeps the character whole even if it's split below, which lets cells_text print が and not か.
  cell.code_point = static_cast<int32_t>(code_point);
  if (code_point == kSpace) return cell;
  const size_t voiced = kVoiced.find(code_point), semi = kSemiVoiced.find(code_point);
  FontTile tile;
  if ((voiced != std::u32string::npos || semi != std::u32string::npos) && !find_font_tile(code_point, tile)) {
    // Neither font has the voiced kana: its plain form with the mark above, base glyph first.
    const bool is_voiced = voiced != std::u32string::npos;
    cell.glyph = setup.glyph_for(is_voiced ? kVoicedPlain[voiced] : kSemiVoicedPlain[semi], tag);
    cell.mark = setup.glyph_for(is_voiced ? kVoicedMark : kSemiVoicedMark, tag);
  } else {
    cell.glyph = setup.glyph_for(code_point, tag);
  }
  return cell;
}

TextLine make_cells(Setup& setup, const std::u32string& code_points, const std::string& tag) {
  TextLine cells;
  for (char32_t cp : normalise(setup, code_points)) cells.push_back(make_cell(setup, cp, tag));
  return cells;
}

// width must be above 0, or the breaking loops wouldn't advance. Even an empty text gives one
// line, since sources and paragraphs both keep at least one entry.
std::vector<TextLine> wrap_text(Setup& setup, const char* text, int32_t width, const std::string& tag, bool join) {
  std::vector<std::u32string> sources(1);
  for (char32_t cp : utf8_decode(text)) {
    if (cp == U'\n') {
      sources.emplace_back();
    } else {
      sources.back() += cp;
    }
  }
  std::vector<std::u32string> paragraphs;
  for (std::u32string& line : sources) {
    while (!line.empty() && line.back() == kSpace) line.pop_back();
    // An empty line on either side blocks the join, so blank lines between paragraphs survive as
    // spacing.
    const bool joins = join && !setup.japanese && !paragraphs.empty() && !paragraphs.back().empty() &&
                       !line.empty() && line.front() != U'\u201C' && line.front() != U'"' &&
                       !ends_sentence(paragraphs.back().back());
    if (joins) {
      paragraphs.back() += kSpace;
      paragraphs.back() += line;
    } else {
      paragraphs.push_back(line);
    }
  }
  while (paragraphs.size() > 1 && paragraphs.back().empty()) paragraphs.pop_back();

  std::vector<TextLine> lines;
  const size_t w = static_cast<size_t>(width);
  for (const std::u32string& paragraph : paragraphs) {
    TextLine cells = make_cells(setup, paragraph, tag);
    const size_t n = cells.size();
    if (n <= w) {
      lines.push_back(std::move(cells));
    } else if (setup.japanese) {
      setup.add_problem(tag, "\"" + cells_text(setup, cells) + "\" is " + std::to_string(n) + " tiles wide, " +
                                 std::to_string(width) + " fit: broken after the " + std::to_string(width) + "th");
      // 23 cells at width 10 give lines of 10, 10 and 3.
      for (size_t at = 0; at < n; at += w) {
        lines.emplace_back(cells.begin() + static_cast<std::ptrdiff_t>(at),
                           cells.begin() + static_cast<std::ptrdiff_t>(std::min(n, at + w)));
      }
    } else {
      size_t p = 0;
      while (p < n) {
        if (p + w >= n) {
          lines.emplace_back(cells.begin() + static_cast<std::ptrdiff_t>(p), cells.end());
          break;
        }
        size_t end = p + w;  // the line is [p, end); the cell at end, if a space, is dropped
        size_t space = 0;
        // Starts at the cell just past the line, so a word may end exactly on the edge: at width
        // 10, THE STONES GO breaks into THE STONES and GO. at is never below 1 inside the loop,
        // which leaves 0 free to mean that no space was found.
        for (size_t at = p + w; at >= p + 1; --at) {
          if (cells[at].code_point == static_cast<int32_t>(kSpace)) {
            space = at;
            break;
          }
        }
        if (space > 0) {
          end = space;
        } else {
          setup.add_problem(tag, "a word longer than " + std::to_string(width) + " tiles is broken");
        }
        lines.emplace_back(cells.begin() + static_cast<std::ptrdiff_t>(p), cells.begin() + static_cast<std::ptrdiff_t>(end));
        // end is at least p + 1, so each round moves on. The spaces skipped next would otherwise
        // indent the following line.
        p = end;
        while (p < n && cells[p].code_point == static_cast<int32_t>(kSpace)) ++p;
      }
    }
  }
  return lines;
}

std::string cells_text(const Setup& setup, const TextLine& line) {
  std::string out;
  for (const TextCell& cell : line) {
    const bool space = cell.code_point == static_cast<int32_t>(kSpace);
    out += utf8_encode(space && setup.japanese ? kIdeographicSpace : static_cast<uint32_t>(cell.code_point));
  }
  return out;
}
