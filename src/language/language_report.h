#pragma once
// The language report of one game: every placed text, glyph and problem of its language build
// (Japanese for the US release, English for the prototype), on a Machine of its own.

#include <cstdint>
#include <string>

struct GameLanguageReport {
  bool loaded = false;  // false: the game's ROM didn't load, and text says why
  bool built = false;   // false: the language can't be shown, and text says why
  std::string text;     // the report once built
};

// Loads own_rom as the game of `version` and builds the language that game lacks with the
// other game's ROM (its font; empty when none was found).
GameLanguageReport game_language_report(int32_t version, const std::string& own_rom, const std::string& other_rom);
