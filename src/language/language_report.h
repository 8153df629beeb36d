#pragma once
// The language report: every placed text, glyph and problem of both games' language builds
// (Japanese for the US release, English for the prototype), each on a Machine of its own.

#include <string>

// An empty path means that game's ROM wasn't found; the report then says why in its place.
std::string language_report(const std::string& us_rom, const std::string& prototype_rom,
                            const std::string& prototype_missing);
