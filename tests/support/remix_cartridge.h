#pragma once
// The PRG of a test cartridge, which carries the Remix tables at the game's addresses, and the
// offsets of round 6's door entries as the cartridge lays them out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "features/remix_tables.h"
#include "machine/rom_file.h"

inline std::vector<uint8_t> cartridge_prg(int32_t version) {
  std::vector<uint8_t> prg;
  std::string error;
  load_rom_file(version == 1 ? ZB_CARTRIDGE_DIR "/prototype.nes" : ZB_CARTRIDGE_DIR "/us.nes", version, &prg,
                nullptr, error);
  return prg;
}

// PRG offset of a 6502 address in the fixed bank or in bank `bank`.
inline std::size_t prg_offset(int bank, uint16_t address) { return PrgReader::offset(bank, address); }
