#pragma once
// Finding the ROM files at start-up. The player puts them into a folder called roms, in the
// working folder or next to the program; the US release is required, the prototype optional.

#include <string>
#include <vector>

#include "shell/program_state.h"

// --- Finding a file ---

// The program's own folder, ending in a separator; empty when the system can't tell.
std::string program_folder();

// The first of "roms/" and program_folder + "roms/" (the latter only when program_folder is not
// empty) where name opens for reading, or an empty text. An entry of that name that is refused
// for being a folder, a FIFO or a device ends the search too, so the ROM check names it instead
// of the player being told the file isn't there. Each folder tried without success is appended
// to folders_tried when it is given.
std::string find_rom_file(const std::string& name, const std::string& program_folder,
                          std::vector<std::string>* folders_tried);
// The same search from this program's folder.
std::string find_rom_file(const std::string& name, std::vector<std::string>* folders_tried = nullptr);

// --- The lookup of main ---

// The US ROM is the file named on the command line (never searched for) or the one found, and
// must pass its check; the prototype is searched for and checked only after that. On success
// roms holds both outcomes; on failure message holds the text that says which file is needed
// and why it can't be used, and the prototype is not looked at.
bool look_up_roms(const char* rom_path_argument, const std::string& program_folder,
                  RomLookupResult& roms, std::string& message);

// The missing-ROM message on the error stream, and in an error box unless the run is headless.
void report_missing_rom(const std::string& message, bool headless);
