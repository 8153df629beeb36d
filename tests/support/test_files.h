#pragma once
// Small helpers the tests of several subsystems share.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

inline std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes a text written to a file in text mode ("w") has there: the C runtime on Windows
// writes each line end as CR LF.
inline std::string as_text_file(const std::string& text) {
#ifdef _WIN32
  std::string file;
  for (const char c : text) {
    if (c == '\n') file += '\r';
    file += c;
  }
  return file;
#else
  return text;
#endif
}

// The missing-ROM message's first part, before the detail.
inline const std::string kNeedsUsRom =
    "This game needs the Zorblax (USA) ROM, named \"Zorblax (USA).nes\", in a folder called roms "
    "next to the game.\n\n";
