#include "features/run_tracking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "../machine/machine_fixture.h"

namespace {

constexpr uint16_t kScoreDigits = 0x008A;
constexpr uint16_t kBossesLeft = 0x0058;
constexpr uint16_t kRoundNumber = 0x0097;

struct ScoreCase {
  const char* name;
  std::array<uint8_t, 6> digits;  // least significant first
  uint32_t score;
};

TEST(ScoreFromDigits, DecimalDigitsWithTheUnstoredZero) {
  const ScoreCase cases[] = {
      {"no points", {0, 0, 0, 0, 0, 0}, 0},
      {"the lowest digit is tens", {1, 0, 0, 0, 0, 0}, 10},
      {"digit order", {6, 5, 4, 3, 2, 1}, 1234560},
      {"the highest digit is millions", {0, 0, 0, 0, 0, 7}, 7000000},
      {"the largest score", {9, 9, 9, 9, 9, 9}, 9999990},
      {"a byte above 9 counts as 9", {10, 0, 0, 0, 0, 0}, 90},
      {"$FF counts as 9 in every place", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 9999990},
      {"a large top byte counts as 9", {0, 0, 0, 0, 0, 0x80}, 9000000},
  };
  for (const ScoreCase& row : cases) EXPECT_EQ(score_from_digits(row.digits), row.score) << row.name;
}

void set_score(Machine& machine, std::array<uint8_t, 6> digits) {
  std::copy(digits.begin(), digits.end(), machine.ram.begin() + kScoreDigits);
}

struct RunFixture : ::testing::Test {
  MachinePtr machine = make_powered_machine();
};

TEST_F(RunFixture, TimerStartsOnceAndOnlyForATimedGame) {
  machine->frame_count = 100;
  run_timer_start(*machine);
  EXPECT_EQ(machine->run_started, 0) << "untimed game";

  machine->run_active = 1;
  run_timer_start(*machine);
  EXPECT_EQ(machine->run_started, 1);
  EXPECT_EQ(machine->run_start_frame, 100u);

  machine->frame_count = 900;
  run_timer_start(*machine);
  EXPECT_EQ(machine->run_start_frame, 100u) << "later rounds keep the start";
}

TEST_F(RunFixture, SplitAtTheFinalRoundsLastBoss) {
  struct Row {
    const char* name;
    uint8_t active;
    uint8_t started;
    uint8_t seen;
    uint8_t bosses_left;
    uint8_t round;
    bool splits;
  };
  const Row rows[] = {
      {"last boss of round 9", 1, 1, 0, 1, 8, true},
      {"a round above 8 counts too", 1, 1, 0, 1, 9, true},
      {"an earlier round", 1, 1, 0, 1, 7, false},
      {"bosses still left", 1, 1, 0, 2, 8, false},
      {"no boss left", 1, 1, 0, 0, 8, false},
      {"untimed game", 0, 1, 0, 1, 8, false},
      {"clock not started", 1, 0, 0, 1, 8, false},
      {"split already seen", 1, 1, 1, 1, 8, false},
  };
  for (const Row& row : rows) {
    machine = make_powered_machine();
    machine->run_active = row.active;
    machine->run_started = row.started;
    machine->run_split_seen = row.seen;
    machine->run_split_frame = 11;
    machine->ram[kBossesLeft] = row.bosses_left;
    machine->ram[kRoundNumber] = row.round;
    machine->frame_count = 5000;
    run_timer_split(*machine);
    EXPECT_EQ(machine->run_split_seen, row.splits ? 1 : row.seen) << row.name;
    EXPECT_EQ(machine->run_split_frame, row.splits ? 5000u : 11u) << row.name;
  }
}

TEST_F(RunFixture, BestScoreIsTheHighestSeen) {
  machine->run_active = 1;
  machine->run_started = 1;
  set_score(*machine, {0, 5, 0, 0, 0, 0});
  track_best_score(*machine);
  EXPECT_EQ(machine->best_score, 500u);
  set_score(*machine, {0, 0, 0, 0, 0, 0});  // a continue resets the score
  track_best_score(*machine);
  EXPECT_EQ(machine->best_score, 500u);
  set_score(*machine, {0, 0, 1, 0, 0, 0});
  track_best_score(*machine);
  EXPECT_EQ(machine->best_score, 1000u);
}

TEST_F(RunFixture, BestScoreOnlyWhileTheRunGoes) {
  struct Row {
    const char* name;
    uint8_t active;
    uint8_t started;
    uint8_t finished;
  };
  const Row rows[] = {
      {"untimed game", 0, 1, 0},
      {"clock not started", 1, 0, 0},
      {"run already recorded", 1, 1, 1},
  };
  for (const Row& row : rows) {
    machine = make_powered_machine();
    machine->run_active = row.active;
    machine->run_started = row.started;
    machine->run_finished = row.finished;
    machine->best_score = 20;
    set_score(*machine, {0, 0, 0, 0, 0, 9});
    track_best_score(*machine);
    EXPECT_EQ(machine->best_score, 20u) << row.name;
  }
}

}  // namespace
