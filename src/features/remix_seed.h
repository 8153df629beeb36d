#pragma once
// Remix seeds and the random streams drawn from them. One 32-bit seed fixes a whole Remix, so the
// generator, how each stream comes from the seed, the index reduction and the shuffle order are
// all fixed: the same seed on the same ROM gives the same Remix on every machine.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A SplitMix64 stream, held by value by whoever draws from it.
struct RemixStream {
  uint64_t state = 0;

  uint64_t next() {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0..n-1 for n >= 1; the plain remainder, modulo bias and all, so every machine agrees.
  uint32_t index(uint32_t n) { return static_cast<uint32_t>(next() % n); }
  // Fisher-Yates from the end: exactly size-1 draws, none for fewer than two elements.
  template <typename T>
  void shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i-- > 1;) {
      const uint32_t j = index(static_cast<uint32_t>(i + 1));
      std::swap(items[i], items[j]);
    }
  }
};

// One stream per task of the build, each from the seed and the task's own constant.
RemixStream door_stream(uint32_t seed);   // round 6's doors
RemixStream enemy_stream(uint32_t seed);  // pooling enemy types across rounds
RemixStream boss_stream(uint32_t seed);   // boss shuffles and enemy re-drawing

// A fresh seed, never 0, from the time since start-up (nanoseconds) and 32 random bits; the
// caller supplies both, so the core needs no clock or generator of its own.
uint32_t new_remix_seed(uint64_t ticks_ns, uint32_t random_bits);
// "1A2B-3C4D": the high half first.
std::string format_remix_seed(uint32_t seed);
// Up to eight hex digits in either case; hyphens and blanks anywhere are skipped. False, and
// the seed untouched, for anything else, for no digit at all and for a ninth digit.
bool parse_remix_seed(std::string_view text, uint32_t& seed);
