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

// The missing-ROM message's first part, before the detail.
inline const std::string kNeedsUsRom =
    "This game needs the Zorblax (USA) ROM, named \"Zorblax (USA).nes\", in a folder called roms "
    "next to the game.\n\n";
