#pragma once
// The two supported cartridge dumps and the check that tells a player's file is one of them:
// the iNES magic, the exact size and the CRC-32 of everything after the 16-byte header. The
// header's bank counts and mapper number are never read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Machine;

struct RomInfo {
  int32_t version;        // 0 US release, 1 Japanese prototype
  const char* file_name;  // expected name in the roms folder; also names the dump in messages
  const char* title;
  uint32_t crc32;         // of the bytes after the header
};

constexpr size_t kInesHeaderSize = 16;
constexpr size_t kPrgRomSize = 131072;
constexpr size_t kChrRomSize = 131072;
constexpr size_t kRomFileSize = kInesHeaderSize + kPrgRomSize + kChrRomSize;  // 262,160

// The row for version 1 when asked for 1, otherwise the US row.
const RomInfo& rom_info(int32_t version);

// Reads and checks the file; on success fills whichever of prg and chr is given (replacing their
// contents). On failure nothing given is touched and error holds the reason, without a line break.
bool load_rom_file(const std::string& path, int32_t version, std::vector<uint8_t>* prg,
                   std::vector<uint8_t>* chr, std::string& error);
bool check_rom_file(const std::string& path, int32_t version, std::string& error);
bool read_rom_file(const std::string& path, int32_t version, std::vector<uint8_t>& prg,
                   std::vector<uint8_t>& chr, std::string& error);

// Loads into Machine.prg_rom and chr_rom and sets Machine.version to the row's version; on
// failure the Machine is unchanged.
bool load_machine_rom(Machine& machine, const std::string& path, int32_t version, std::string& error);
