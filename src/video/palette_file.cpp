/*
 * Reads and writes palette files of 64 colours. load_palette_file checks the ending, reads the
 * bytes up to a limit and then chooses the format by content: text when the first bytes are the
 * JASC-PAL magic, otherwise raw RGB triples if there are enough bytes. The text path goes through
 * parse_jasc, which works on trimmed lines and answers with an error detail that the loader puts
 * after the path. Colours gather in a local palette and reach the caller only once the file has
 * been accepted.
 */
#include "video/palette_file.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr size_t kBinarySize = 64 * 3;
constexpr size_t kReadPiece = 4096;
// Reading stops once more than this is held; a palette is a few kilobytes at most.
constexpr size_t kReadLimit = 1048575;
constexpr std::string_view kJascMagic = "JASC-PAL";

// ORing 0x20 folds ASCII capitals to small letters, so ".PAL" passes as well. The length check
// comes first because size() - 4 would wrap around on a shorter path.
bool has_pal_ending(const std::string& path) {
  if (path.size() < 4) return false;
  const std::string_view ending = std::string_view(path).substr(path.size() - 4);
  return ending[0] == '.' && (ending[1] | 0x20) == 'p' && (ending[2] | 0x20) == 'a' && (ending[3] | 0x20) == 'l';
}

uint32_t opaque(uint32_t red, uint32_t green, uint32_t blue) {
  return 0xFF000000u | red << 16 | green << 8 | blue;
}

bool read_limited(const std::string& path, std::vector<uint8_t>& bytes, FileFailure& failure) {
  FILE* file = open_file_utf8(path, "rb", &failure);
  if (file == nullptr) return false;
  uint8_t piece[kReadPiece];
  // Full pieces bring the total to 1048576 bytes after 256 reads, which ends the loop. A longer
  // file is cut there, not refused.
  while (bytes.size() <= kReadLimit) {
    const size_t got = std::fread(piece, 1, sizeof piece, file);
    if (got == 0) break;
    bytes.insert(bytes.end(), piece, piece + got);
  }
  // A count of 0 from fread means end of file or an error; ferror tells them apart and has to be
  // asked before the close.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

// Lines split at every line feed, trailing blanks, tabs and carriage returns and leading blanks
// and tabs removed. The piece after the last line feed is a line too.
std::vector<std::string> trimmed_lines(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> lines;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  size_t start = 0;
  // "a\n" gives two lines, "a" and an empty one; an empty file gives one empty line.
  while (true) {
    const size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// One decimal number as scanf's "%d" reads it (leading white space, a sign, digits), but a
// value too large for the type saturates instead of being undefined. False when no digit.
bool read_number(const char*& at, long long& value) {
  char* end = nullptr;
  value = std::strtoll(at, &end, 10);
  if (end == at) return false;
  at = end;
  return true;
}

// Text after the third number is ignored, and colour is written only when all three channels are
// valid: "255 128 0" gives 0xFFFF8000.
bool parse_colour_line(const std::string& line, uint32_t& colour) {
  const char* at = line.c_str();
  long long channels[3] = {};
  for (long long& channel : channels) {
    if (!read_number(at, channel) || channel < 0 || channel > 255) return false;
  }
  colour = opaque(static_cast<uint32_t>(channels[0]), static_cast<uint32_t>(channels[1]),
                  static_cast<uint32_t>(channels[2]));
  return true;
}

// Empty detail on success.
std::string parse_jasc(const std::vector<uint8_t>& bytes, NesPalette& colours) {
  const std::vector<std::string> lines = trimmed_lines(bytes);
  // The second line, the format version, is not looked at.
  if (lines.size() < 3 || lines[0] != kJascMagic) return "not a JASC-PAL file";

  // A count that doesn't parse reads as 0, as atoi would have it.
  const char* count_text = lines[2].c_str();
  long long count = 0;
  if (!read_number(count_text, count)) count = 0;
  // A larger count passes, but only the first 64 colours are read.
  if (count < 64) {
    return "has " + std::to_string(count) + " colours; it needs the 64 NES colours, $00 to $3F in order";
  }
  for (size_t k = 0; k < colours.size(); ++k) {
    const size_t line_number = k + 4;
    if (line_number > lines.size() || !parse_colour_line(lines[line_number - 1], colours[k])) {
      char detail[96];
      std::snprintf(detail, sizeof detail, "line %zu (colour $%02zX): expected \"R G B\" with values 0-255",
                    line_number, k);
      return detail;
    }
  }
  return {};
}

}  // namespace

std::string file_stem(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

bool save_palette_jasc(const std::string& path, const NesPalette& colours, std::string& error) {
  std::string text = "JASC-PAL\n0100\n64\n";
  for (const uint32_t colour : colours) {
    char line[16];
    // The alpha byte is dropped. The longest line, "255 255 255\n", takes 13 bytes with its
    // terminator.
    std::snprintf(line, sizeof line, "%u %u %u\n", (colour >> 16) & 0xFFu, (colour >> 8) & 0xFFu, colour & 0xFFu);
    text += line;
  }
  FILE* file = open_file_utf8(path, "wb");
  if (file == nullptr) {
    error = "cannot write " + path;
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // The close flushes the buffer, so a full disk often shows only here.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool load_palette_file(const std::string& path, NesPalette& out, std::string* name, std::string& error) {
  if (!has_pal_ending(path)) {
    error = path + ": palette files must be .pal (JASC-PAL text, or the 192-byte binary emulator format)";
    return false;
  }
  std::vector<uint8_t> bytes;
  FileFailure failure = FileFailure::kNone;
  if (!read_limited(path, bytes, failure)) {
    const char* refused = refusal_words(failure);
    error = "cannot read " + path + (refused != nullptr ? std::string(": it ") + refused : "");
    return false;
  }

  NesPalette colours{};
  // A file with the magic is held to the text format: if parsing fails it is not tried as binary,
  // however long it is.
  const bool is_text = bytes.size() >= kJascMagic.size() &&
                       std::string_view(reinterpret_cast<const char*>(bytes.data()), kJascMagic.size()) == kJascMagic;
  if (is_text) {
    const std::string detail = parse_jasc(bytes, colours);
    if (!detail.empty()) {
      error = path + ": " + detail;
      return false;
    }
  } else if (bytes.size() >= kBinarySize) {
    // Bytes after the first 192 are ignored.
    for (size_t i = 0; i < colours.size(); ++i) {
      colours[i] = opaque(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
    }
  } else {
    error = path + ": not a JASC-PAL file, and too short for a binary palette (64 RGB colours, 192 bytes)";
    return false;
  }

  out = colours;
  if (name != nullptr) *name = file_stem(path);
  return true;
}
