#pragma once
// The reflected CRC-32 of zlib and PNG (polynomial 0xEDB88320), which identifies a ROM dump.

#include <cstdint>
#include <span>

// Running state form, so a caller can feed a file in pieces: start with crc32_begin(),
// feed with crc32_update(), finish with crc32_end().
constexpr uint32_t crc32_begin() { return 0xFFFFFFFFu; }
uint32_t crc32_update(uint32_t state, std::span<const uint8_t> bytes);
constexpr uint32_t crc32_end(uint32_t state) { return ~state; }

uint32_t crc32(std::span<const uint8_t> bytes);
