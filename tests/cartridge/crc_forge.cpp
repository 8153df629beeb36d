// crc_forge <in.nes> <out.nes> <offset> <target-crc-hex>
//
// Rewrites the four bytes at file offset <offset> of a test cartridge so that the CRC-32 of
// everything after the 16-byte iNES header equals <target-crc-hex>. That lets a test cartridge
// pass the same ROM check as the dump it stands in for.
//
// CRC-32 is linear, so four free bytes can steer the register to any value: run the register
// forward up to the patch, run it backward from the wanted final register over the bytes after
// the patch, and solve for the four bytes that join the two.

#include "machine/crc32.h"

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr size_t header_size = 16;
constexpr size_t prg_size = 8 * 16384;
constexpr size_t chr_size = 16 * 8192;
constexpr size_t image_size = header_size + prg_size + chr_size;  // 262,160
constexpr size_t patch_size = 4;

void report(const std::string& message) { std::fprintf(stderr, "crc_forge: %s\n", message.c_str()); }

// The CRC step is state' = table[(state ^ byte) & 0xFF] ^ (state >> 8). The top byte of every
// table entry is distinct, so the top byte of state' names the table index used, which is what
// lets a step be undone.
struct CrcTables {
  std::array<uint32_t, 256> forward{};
  std::array<uint8_t, 256> index_of_top_byte{};

  CrcTables() {
    for (uint32_t n = 0; n < 256; ++n) {
      // From state 0, one byte n leaves exactly table[n]: read the table out of the project's CRC
      // so both directions use the very same polynomial.
      const uint8_t byte = static_cast<uint8_t>(n);
      forward[n] = crc32_update(0, std::span<const uint8_t>(&byte, 1));
      index_of_top_byte[forward[n] >> 24] = static_cast<uint8_t>(n);
    }
  }

  // The state before feeding `byte`, given the state after it.
  uint32_t unstep(uint32_t after, uint8_t byte) const {
    const uint8_t index = index_of_top_byte[after >> 24];
    return ((after ^ forward[index]) << 8) | static_cast<uint8_t>(index ^ byte);
  }
};

std::optional<std::vector<uint8_t>> read_image(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    report(std::string("cannot open ") + path + ": " + std::strerror(errno));
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  std::array<uint8_t, 65536> chunk{};
  size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) bytes.insert(bytes.end(), chunk.data(), chunk.data() + got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    report(std::string("error reading ") + path);
    return std::nullopt;
  }
  if (bytes.size() != image_size) {
    report(std::string(path) + " is " + std::to_string(bytes.size()) + " bytes; a cartridge image is " +
           std::to_string(image_size) + " (16-byte header, 128 KB PRG, 128 KB CHR)");
    return std::nullopt;
  }
  return bytes;
}

// Accepts decimal or 0x-prefixed hex; the patch must lie wholly after the header.
std::optional<size_t> parse_offset(const char* text) {
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-') {
    report(std::string("offset is not a number: ") + text);
    return std::nullopt;
  }
  if (value < header_size || value > image_size - patch_size) {
    report("offset " + std::string(text) + " is outside the area after the header: the 4-byte patch needs an offset in " +
           std::to_string(header_size) + ".." + std::to_string(image_size - patch_size));
    return std::nullopt;
  }
  return static_cast<size_t>(value);
}

// Accepts 8 hex digits at most, with or without 0x.
std::optional<uint32_t> parse_crc(const char* text) {
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 16);
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || value > 0xFFFFFFFFull) {
    report(std::string("target CRC is not a 32-bit hex number: ") + text);
    return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// CRC-32 of everything after the header.
uint32_t image_crc(const std::vector<uint8_t>& image) {
  return crc32(std::span<const uint8_t>(image).subspan(header_size));
}

void forge(std::vector<uint8_t>& image, size_t offset, uint32_t target) {
  const CrcTables tables;
  const std::span<const uint8_t> bytes(image);

  const uint32_t before_patch = crc32_update(crc32_begin(), bytes.subspan(header_size, offset - header_size));

  uint32_t after_patch = ~target;  // the register before crc32_end's final inversion
  for (size_t i = image.size(); i > offset + patch_size; --i) after_patch = tables.unstep(after_patch, image[i - 1]);

  // Feeding bytes p from state s ends where feeding zero bytes from s ^ p ends (p little-endian in
  // the low bits), so find the state that four zero bytes carry to after_patch and XOR it apart.
  uint32_t joined = after_patch;
  for (size_t i = 0; i < patch_size; ++i) joined = tables.unstep(joined, 0);
  const uint32_t patch = joined ^ before_patch;
  for (size_t i = 0; i < patch_size; ++i) image[offset + i] = static_cast<uint8_t>(patch >> (8 * i));
}

// Writes beside the destination and renames over it, so a failed write never leaves a torn file
// (and never damages the input when both paths are the same).
bool write_image(const std::vector<uint8_t>& image, const char* path) {
  const std::string temp = std::string(path) + ".part";
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) {
    report("cannot create " + temp + ": " + std::strerror(errno));
    return false;
  }
  const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    report("error writing " + temp);
    std::remove(temp.c_str());
    return false;
  }
  std::error_code error;
  std::filesystem::rename(temp, path, error);
  if (error) {
    report("cannot rename " + temp + " to " + path + ": " + error.message());
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: crc_forge <in.nes> <out.nes> <offset> <target-crc-hex>\n");
    return 1;
  }
  std::optional<std::vector<uint8_t>> image = read_image(argv[1]);
  if (!image) return 1;
  const std::optional<size_t> offset = parse_offset(argv[3]);
  if (!offset) return 1;
  const std::optional<uint32_t> target = parse_crc(argv[4]);
  if (!target) return 1;

  forge(*image, *offset, *target);
  const uint32_t result = image_crc(*image);
  if (result != *target) {
    char message[96];
    std::snprintf(message, sizeof message, "internal error: patched CRC is %08" PRIX32 ", wanted %08" PRIX32, result,
                  *target);
    report(message);
    return 1;
  }
  return write_image(*image, argv[2]) ? 0 : 1;
}
