#include "features/run_tracking.h"

#include <algorithm>
#include <ctime>

#include "machine/machine.h"

namespace {

constexpr uint16_t kScoreDigits = 0x008A;
constexpr uint16_t kBossesLeft = 0x0058;
constexpr uint16_t kRoundNumber = 0x0097;
constexpr uint16_t kScreenId = 0x032F;
constexpr uint16_t kPadByte = 0x0469;       // the game's controller byte: $80 A, $10 Start
constexpr uint16_t kCreditsFlags = 0x05C2;  // bit 6: the credits have ended
constexpr uint16_t kOamShadow = 0x0200;
constexpr uint8_t kFinalRound = 8;  // 0-based: round 9
constexpr uint8_t kContinueEndScreen = 6;
constexpr int32_t kCreditsWait = 60;  // frames at the end of the credits before a key counts
constexpr uint8_t kHiddenY = 0xF0;

uint32_t current_score(const Machine& machine) {
  return score_from_digits(std::span<const uint8_t, 6>(machine.ram.data() + kScoreDigits, 6));
}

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

void finish_run(Machine& machine) {
  if (!machine.run_active || !machine.run_started || machine.run_finished) return;
  const uint64_t end = machine.run_split_seen ? machine.run_split_frame : machine.frame_count;
  const uint64_t frames = std::min<uint64_t>(end - machine.run_start_frame, UINT32_MAX);
  machine.best_score = std::max(machine.best_score, current_score(machine));
  machine.last_result = {static_cast<uint32_t>(frames), machine.best_score, static_cast<int64_t>(std::time(nullptr))};
  // Nothing records the run yet: there is no leaderboards store to place it in or write it to.
  machine.last_result_ranks = {0, 0};
  machine.result_not_saved = 0;
  machine.run_finished = 1;
  machine.finish_counter = 0;
}

bool check_run_finished(Machine& machine) {
  if (!machine.run_finished || machine.result_screen_active) return false;
  if (!(machine.ram[kCreditsFlags] & 0x40)) {
    machine.finish_counter = 0;
    return false;
  }
  machine.finish_counter += 1;
  if (machine.finish_counter < kCreditsWait || (machine.ram[kPadByte] & 0x90) == 0) return false;
  machine.result_screen_active = 1;
  machine.ram[kScreenId] = kContinueEndScreen;
  return true;
}

void result_screen_hook(Machine& machine) {
  if (machine.result_screen_active) draw_result_screen(machine);
}

void result_screen_registers(Machine& machine) {
  if (!machine.result_screen_active) return;
  machine.y = 4;
  machine.a = machine.version == 1 ? 0x34 : 0x04;
}

bool hide_sprites_for_result_screen(Machine& machine) {
  if (!machine.result_screen_active) return false;
  for (int sprite = 0; sprite < 64; ++sprite) machine.ram[kOamShadow + 4 * sprite] = kHiddenY;
  return true;
}

// The screen is drawn once the leaderboards store can give the board's title and places; until
// then the game's own continue/end screen shows without its menu.
void draw_result_screen(Machine&) {}
