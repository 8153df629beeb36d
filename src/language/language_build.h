#pragma once
// The language build: re-typesets the story pages, the fixed screens and the speech bubbles of
// the game being played into the other language, changing only data (the PRG copy and the
// Machine's language patch), never the translated program.

#include <string>
#include <vector>

#include "language/language_choice.h"
#include "language/language_setup.h"

struct Machine;

// Empties the machine's language patch and switches it off.
void reset_language_patch(Machine& machine);

// The end of a build after its passes: past the glyph limit the PRG copy is put back as it was
// before them and the patch emptied (false, error); else the report is appended to and the patch
// switched on.
bool finish_language_build(Setup& setup, const std::vector<uint8_t>& prg_before, std::string& error,
                           std::string* report);

// Patches the machine for the chosen language. other_rom is the other game's ROM file (its font),
// empty when none was found. True when the game may start (patched, or nothing to do); false with
// error when the language can't be shown. A report, when given, is appended to on success.
bool build_language(Machine& machine, LanguageChoice choice, const std::string& other_rom, std::string& error,
                    std::string* report);
