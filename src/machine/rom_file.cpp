/*
 * Reads a ROM file, checks it against the row for the requested version and splits it into PRG and
 * CHR. The three public loaders all go through load_rom_file and differ only in where the data
 * goes: nowhere, into two vectors, or into a Machine. The checks run from cheap to costly, and
 * each failure returns with its own message.
 */
#include "machine/rom_file.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <span>

#include "machine/crc32.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace {

// The position of a row must equal its version, because rom_info picks rows by index.
constexpr std::array<RomInfo, 2> rom_table = {{
    {0, "Zorblax (USA).nes", "Zorblax", 0x02B9E7C2},
    {1, "Skitmoria - Zorblax (Japan) (Proto).nes", "Skitmoria - Zorblax", 0x21E28F50},
}};

constexpr uint8_t ines_magic[4] = {'N', 'E', 'S', 0x1A};

}  // namespace

const RomInfo& rom_info(int32_t version) { return rom_table[version == 1 ? 1 : 0]; }

bool load_rom_file(const std::string& path, int32_t version, std::vector<uint8_t>* prg,
                   std::vector<uint8_t>* chr, std::string& error) {
  // One byte past a ROM's size is enough to tell a longer file, so a huge file never costs
  // more memory than a ROM. A FIFO, a device or a folder is refused before it is read.
  std::vector<uint8_t> file;
  FileFailure failure = FileFailure::kNone;
  if (!read_file(path, file, kRomFileSize + 1, &failure)) {
    const char* refused = refusal_words(failure);
    error = refused != nullptr ? path + " " + refused : "can't open " + path;
    return false;
  }
  // The size is tested first, so memcmp never reads past the end of an empty or very short file.
  if (file.size() < kInesHeaderSize || std::memcmp(file.data(), ines_magic, sizeof ines_magic) != 0) {
    error = path + " isn't an NES ROM file (iNES)";
    return false;
  }
  const RomInfo& row = rom_info(version);
  if (file.size() != kRomFileSize) {
    error = path + " has the wrong size for " + row.file_name;
    return false;
  }
  // Leaving the header out lets dumps that differ only in header bytes after the magic pass.
  const uint32_t crc = crc32(std::span(file).subspan(kInesHeaderSize));
  if (crc != row.crc32) {
    char values[64];
    std::snprintf(values, sizeof values, "CRC32 %08X, expected %08X", crc, row.crc32);
    error = path + " isn't the expected " + row.file_name + " dump (" + values + ")";
    return false;
  }
  const auto prg_begin = file.begin() + kInesHeaderSize;
  const auto chr_begin = prg_begin + kPrgRomSize;
  // The outputs are first touched here, after every check. PRG is file bytes 16 to 131,087 and CHR
  // is 131,088 to 262,159.
  if (prg) prg->assign(prg_begin, chr_begin);
  if (chr) chr->assign(chr_begin, file.end());
  return true;
}

bool check_rom_file(const std::string& path, int32_t version, std::string& error) {
  return load_rom_file(path, version, nullptr, nullptr, error);
}

bool read_rom_file(const std::string& path, int32_t version, std::vector<uint8_t>& prg,
                   std::vector<uint8_t>& chr, std::string& error) {
  return load_rom_file(path, version, &prg, &chr, error);
}

bool load_machine_rom(Machine& machine, const std::string& path, int32_t version, std::string& error) {
  if (!load_rom_file(path, version, &machine.prg_rom, &machine.chr_rom, error)) return false;
  // The row's version is stored rather than the argument: a request for 5 loads the US data and
  // stores 0.
  machine.version = rom_info(version).version;
  return true;
}
