/*
 * Derives one random stream per task from a 32-bit seed, makes fresh seeds, and turns seeds into
 * text and back; nothing here keeps state between calls.
 */
#include "features/remix_seed.h"

#include <cstdio>

namespace {

// The task constants are eight ASCII characters read big-endian: "DoorMaze", "EnemyDea", and
// "ZorblaxK" with 0x5A5A5A5A on top for the bosses.
constexpr uint64_t kDoorTask = 0x446F6F724D617A65ull;
constexpr uint64_t kEnemyTask = 0x456E656D79446561ull;
constexpr uint64_t kBossTask = 0x5A6F72626C61784Bull ^ 0x5A5A5A5Aull;

RemixStream stream_for(uint32_t seed, uint64_t task) {
  // The seed goes in the high half and the task constant is mixed over all 64 bits, so for one
  // seed the three tasks start from different states.
  return RemixStream{(static_cast<uint64_t>(seed) << 32) ^ task};
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

RemixStream door_stream(uint32_t seed) { return stream_for(seed, kDoorTask); }
RemixStream enemy_stream(uint32_t seed) { return stream_for(seed, kEnemyTask); }
RemixStream boss_stream(uint32_t seed) { return stream_for(seed, kBossTask); }

uint32_t new_remix_seed(uint64_t ticks_ns, uint32_t random_bits) {
  const uint32_t time_hash = static_cast<uint32_t>((ticks_ns * 0x9E3779B97F4A7C15ull) >> 32);
  // The XOR is 0 only when both values are equal, and that case becomes 1.
  return random_bits == time_hash ? 1u : random_bits ^ time_hash;
}

std::string format_remix_seed(uint32_t seed) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(seed >> 16),
                static_cast<unsigned>(seed & 0xFFFF));
  return text;
}

bool parse_remix_seed(std::string_view text, uint32_t& seed) {
  uint32_t value = 0;
  int digits = 0;
  for (const char c : text) {
    if (c == '-' || c == ' ' || c == '\t') continue;
    const int digit = hex_digit_value(c);
    // Digits are counted before the shift, so a ninth can't push the first out of value; "1a2b
    // 3c4d" gives 0x1A2B3C4D.
    if (digit < 0 || ++digits > 8) return false;
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  if (digits == 0) return false;
  seed = value;
  return true;
}
