#include "features/run_tracking.h"

#include <algorithm>

#include "machine/machine.h"

namespace {

constexpr uint16_t kScoreDigits = 0x008A;
constexpr uint16_t kBossesLeft = 0x0058;
constexpr uint16_t kRoundNumber = 0x0097;
constexpr uint8_t kFinalRound = 8;  // 0-based: round 9

}  // namespace

uint32_t score_from_digits(std::span<const uint8_t, 6> digits) {
  uint32_t score = 0;
  for (size_t index = digits.size(); index-- > 0;) score = score * 10 + std::min<uint8_t>(digits[index], 9);
  return score * 10;
}

void run_timer_start(Machine& machine) {
  if (!machine.run_active || machine.run_started) return;
  machine.run_started = 1;
  machine.run_start_frame = machine.frame_count;
}

void run_timer_split(Machine& machine) {
  if (!machine.run_active || !machine.run_started || machine.run_split_seen) return;
  // The hook runs before the game counts this boss off, so the last one still counts as left.
  if (machine.ram[kBossesLeft] != 1 || machine.ram[kRoundNumber] < kFinalRound) return;
  machine.run_split_seen = 1;
  machine.run_split_frame = machine.frame_count;
}

void track_best_score(Machine& machine) {
  if (!machine.run_active || !machine.run_started || machine.run_finished) return;
  const std::span<const uint8_t, 6> digits(machine.ram.data() + kScoreDigits, 6);
  machine.best_score = std::max(machine.best_score, score_from_digits(digits));
}
