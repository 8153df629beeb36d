/*
 * Computes a CRC a byte at a time from a 256-entry table built at compile time.
 */
#include "machine/crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> make_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> crc_table = make_table();

}  // namespace

uint32_t crc32_update(uint32_t state, std::span<const uint8_t> bytes) {
  // The table entry stands for eight single-bit steps on the low byte; pieces must come in file
  // order.
  for (uint8_t byte : bytes) state = crc_table[(state ^ byte) & 0xFF] ^ (state >> 8);
  return state;
}

uint32_t crc32(std::span<const uint8_t> bytes) {
  return crc32_end(crc32_update(crc32_begin(), bytes));
}
