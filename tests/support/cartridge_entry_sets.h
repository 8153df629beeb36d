#pragma once
// The line each translation of the US test cartridge logs first. The cartridge carries the
// release's CRC but a far smaller program, so its entry sets are not the release's and the
// translation says so; runs on it show that line before their own.

#include <cstdint>
#include <string>
#include <vector>

#include "game/prototype/prototype_program.h"
#include "game/us/us_program.h"
#include "machine/rom_file.h"

inline const std::string& cartridge_entry_set_line() {
  static const std::string line = [] {
    std::vector<uint8_t> prg;
    std::vector<uint8_t> chr;
    std::vector<TranslatedRoutine> routines;
    std::string error;
    if (!read_rom_file(ZB_CARTRIDGE_DIR "/us.nes", 0, prg, chr, error) ||
        !translate_us_program(prg, us_hook_sites(), routines, error)) {
      return "(the test cartridge doesn't translate: " + error + ")\n";
    }
    return us_entry_set_differences(routines) + "\n";
  }();
  return line;
}

// The same for the prototype's test cartridge, which carries the prototype's CRC.
inline const std::string& prototype_cartridge_entry_set_line() {
  static const std::string line = [] {
    std::vector<uint8_t> prg;
    std::vector<uint8_t> chr;
    std::vector<TranslatedRoutine> routines;
    std::string error;
    if (!read_rom_file(ZB_CARTRIDGE_DIR "/prototype.nes", 1, prg, chr, error) ||
        !translate_prototype_program(prg, prototype_hook_sites(), routines, error)) {
      return "(the prototype's test cartridge doesn't translate: " + error + ")\n";
    }
    return prototype_entry_set_differences(routines) + "\n";
  }();
  return line;
}
