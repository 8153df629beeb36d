#pragma once
// Palette files the player can choose: JASC-PAL text (64 "R G B" lines) or the 192-byte binary
// format of other emulators, recognised by the ending ".pal" alone.

#include <string>

#include "video/ntsc_palette.h"

// Writes a JASC-PAL text file with line feeds only. False with "cannot write PATH" in error
// when the file can't be created or a write or the close fails.
bool save_palette_jasc(const std::string& path, const NesPalette& colours, std::string& error);

// Loads a palette file into out and, when name is given, its stem into *name. On failure out
// and *name are untouched and error holds one line naming the path and the fault.
bool load_palette_file(const std::string& path, NesPalette& out, std::string* name, std::string& error);

// The file name after the last '/' (a backslash is no separator), without its last extension;
// a name whose only '.' is its first character (".pal") stays whole.
std::string file_stem(const std::string& path);
