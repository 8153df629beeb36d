#include "features/gameplay_hooks.h"

#include <gtest/gtest.h>

#include "../machine/machine_fixture.h"

namespace {

// The game's variables, written out here rather than taken from the hooks, so a wrong address
// in the hooks shows.
constexpr uint16_t kDamageToEnemy = 0x0010;
constexpr uint16_t kEnemySlot = 0x0038;
constexpr uint16_t kHittingSlot = 0x003A;
constexpr uint16_t kRoomId = 0x004F;
constexpr uint16_t kBossRoomFlag = 0x0052;
constexpr uint16_t kGlorpTimer = 0x0054;
constexpr uint16_t kPlayerForm = 0x005E;
constexpr uint16_t kRoundNumber = 0x0097;
constexpr uint16_t kPlayerHealth = 0x009E;
constexpr uint16_t kObjectTable = 0x0354;
constexpr uint16_t kEnemyHitPoints = 0x03A8;
constexpr uint16_t kObjectState = 0x03E1;

constexpr uint32_t kSeed = 0x12345678;

// The generator written out from its definition, to check the hooks' draws against.
uint32_t xorshift32(uint32_t s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// A seed whose first draw mod 100 falls in [low, high].
uint32_t seed_drawing(uint32_t low, uint32_t high) {
  for (uint32_t seed = 1;; ++seed) {
    const uint32_t r = xorshift32(seed) % 100;
    if (r >= low && r <= high) return seed;
  }
}

// --- Random numbers. ---

TEST(NextRandom, StepsTheXorshiftStateAndReducesIt) {
  MachinePtr machine = make_powered_machine();
  machine->rng_state = kSeed;
  const uint32_t first = xorshift32(kSeed);
  const uint32_t second = xorshift32(first);
  EXPECT_EQ(next_random(*machine, 100), first % 100);
  EXPECT_EQ(machine->rng_state, first);
  EXPECT_EQ(next_random(*machine, 7), second % 7);
  EXPECT_EQ(machine->rng_state, second);
}

TEST(NextRandom, PowerOnSeedGivesTheDocumentedFirstState) {
  MachinePtr machine = make_powered_machine();
  EXPECT_EQ(machine->rng_state, 0x9E3779B9u);
  next_random(*machine, 1);
  EXPECT_EQ(machine->rng_state, xorshift32(0x9E3779B9u));
}

TEST(NextRandom, ZeroRangeCountsAsOne) {
  MachinePtr machine = make_powered_machine();
  EXPECT_EQ(next_random(*machine, 0), 0u);
}

// --- Hit points. ---

struct ScaleCase {
  const char* name;
  uint8_t difficulty;
  uint8_t in;
  uint8_t out;
};

TEST(ScaleByDifficulty, DocumentedValuesAtBothSites) {
  const ScaleCase cases[] = {
      {"normal keeps 1", 1, 1, 1},
      {"normal keeps 3", 1, 3, 3},
      {"normal keeps 200", 1, 200, 200},
      {"casual 1 -> 1", 0, 1, 1},
      {"casual 2 -> 1", 0, 2, 1},
      {"casual 3 -> 2", 0, 3, 2},
      {"casual 254 -> 127", 0, 254, 127},
      {"nasty 1 -> 2", 2, 1, 2},
      {"nasty 3 -> 5", 2, 3, 5},
      {"nasty 100 -> 150", 2, 100, 150},
      {"nasty 200 -> 254", 2, 200, 254},
      {"nasty 254 -> 254", 2, 254, 254},
      {"casual keeps 0", 0, 0, 0},
      {"nasty keeps 0", 2, 0, 0},
      {"casual keeps cannot-be-hurt", 0, 255, 255},
      {"nasty keeps cannot-be-hurt", 2, 255, 255},
      {"an unknown level plays as normal", 3, 3, 3},
  };
  MachinePtr machine = make_powered_machine();
  for (const ScaleCase& row : cases) {
    machine->difficulty = row.difficulty;
    EXPECT_EQ(scale_by_difficulty(*machine, row.in), row.out) << row.name << " (enemy)";
    EXPECT_EQ(scale_by_difficulty_2(*machine, row.in), row.out) << row.name << " (boss)";
  }
}

// --- Damage to the player. ---

struct DamageCase {
  const char* name;
  uint8_t difficulty;
  uint8_t infinite_life;
  bool boss;
  uint8_t before;  // PlayerHealth when save_player_health runs
  uint8_t after;   // PlayerHealth after the game's own decrement
  uint8_t expected;
};

TEST(ApplyPlayerDamage, ScalesTheGamesHit) {
  const DamageCase cases[] = {
      {"normal leaves the hit", 1, 0, false, 12, 11, 11},
      {"casual leaves the hit", 0, 0, false, 12, 11, 11},
      {"nasty doubles a 1-unit hit", 2, 0, false, 12, 11, 10},
      {"nasty adds one to a boss's 2-unit hit", 2, 0, true, 12, 10, 9},
      {"nasty doubles the largest loss it takes", 2, 0, false, 20, 12, 4},
      {"nasty leaves a loss of 0", 2, 0, false, 12, 12, 12},
      {"nasty leaves a loss above 8", 2, 0, false, 20, 11, 11},
      {"nasty leaves health that went up", 2, 0, false, 11, 12, 12},
      {"nasty stops at 0 on a plain hit", 2, 0, false, 1, 0, 0},
      {"nasty stops at 0 on a boss's hit", 2, 0, true, 2, 0, 0},
      {"nasty stops at 0 below a clamped health", 2, 0, false, 0, 0xFF, 0},
      {"infinite life on normal", 1, 1, false, 12, 11, 12},
      {"infinite life on casual", 0, 1, false, 12, 11, 12},
      {"infinite life on nasty", 2, 1, false, 12, 11, 12},
      {"infinite life against a boss on nasty", 2, 1, true, 12, 10, 12},
  };
  for (const DamageCase& row : cases) {
    MachinePtr machine = make_powered_machine();
    machine->difficulty = row.difficulty;
    machine->trainer_infinite_life = row.infinite_life;
    if (row.boss) {
      machine->ram[kBossRoomFlag] = 0x80;
      machine->ram[kObjectState] = 6;
    }
    machine->ram[kPlayerHealth] = row.before;
    save_player_health(*machine);
    machine->ram[kPlayerHealth] = row.after;
    apply_player_damage(*machine);
    EXPECT_EQ(machine->ram[kPlayerHealth], row.expected) << row.name;
    EXPECT_EQ(machine->ram[kPlayerHealth] & 0x80, 0) << row.name << ": a health with bit 7 set is negative";
  }
}

TEST(ApplyPlayerDamage, BossHitNeedsBothTheRoomFlagAndTheBossState) {
  struct Row {
    const char* name;
    uint8_t room_flag;
    uint8_t state;
    uint8_t expected;
  };
  const Row rows[] = {
      {"boss room and boss state", 0x80, 6, 9},
      {"boss room, other state", 0x80, 5, 8},
      {"boss state outside a boss room", 0x7F, 6, 8},
  };
  for (const Row& row : rows) {
    MachinePtr machine = make_powered_machine();
    machine->difficulty = 2;
    machine->ram[kBossRoomFlag] = row.room_flag;
    machine->ram[kObjectState] = row.state;
    machine->saved_player_health = 12;
    machine->ram[kPlayerHealth] = 10;
    apply_player_damage(*machine);
    EXPECT_EQ(machine->ram[kPlayerHealth], row.expected) << row.name;
  }
}

// --- The nasty kill-outright change. ---

struct NastyFixture : ::testing::Test {
  MachinePtr machine = make_powered_machine();
  void SetUp() override {
    machine->difficulty = 2;
    machine->ram[kDamageToEnemy] = 0xFF;
    machine->ram[kHittingSlot] = 4;
    machine->ram[kObjectState + 4] = 4;
    machine->ram[kEnemySlot] = 7;
    machine->ram[kEnemyHitPoints + 7] = 10;
  }
};

TEST_F(NastyFixture, HighDrawTurnsTheKillIntoThreeDamage) {
  const uint32_t seed = seed_drawing(50, 99);
  machine->rng_state = seed;
  nasty_random_change(*machine);
  EXPECT_EQ(machine->ram[kDamageToEnemy], 3);
  EXPECT_EQ(machine->rng_state, xorshift32(seed));
}

TEST_F(NastyFixture, LowDrawKeepsTheKill) {
  const uint32_t seed = seed_drawing(0, 49);
  machine->rng_state = seed;
  nasty_random_change(*machine);
  EXPECT_EQ(machine->ram[kDamageToEnemy], 0xFF);
  EXPECT_EQ(machine->rng_state, xorshift32(seed)) << "the draw happens whatever it gives";
}

TEST_F(NastyFixture, AnyFailedConditionLeavesTheHitAndTheGenerator) {
  struct Row {
    const char* name;
    void (*change)(Machine&);
  };
  const Row rows[] = {
      {"normal difficulty", [](Machine& m) { m.difficulty = 1; }},
      {"casual difficulty", [](Machine& m) { m.difficulty = 0; }},
      {"not a kill", [](Machine& m) { m.ram[kDamageToEnemy] = 0xFE; }},
      {"playing the companion", [](Machine& m) { m.ram[kPlayerForm] = 0x80; }},
      {"hitter state 2", [](Machine& m) { m.ram[kObjectState + 4] = 2; }},
      {"hitter state 6", [](Machine& m) { m.ram[kObjectState + 4] = 6; }},
      {"enemy cannot be hurt", [](Machine& m) { m.ram[kEnemyHitPoints + 7] = 0xFF; }},
  };
  const uint32_t seed = seed_drawing(50, 99);
  for (const Row& row : rows) {
    machine = make_powered_machine();
    SetUp();
    row.change(*machine);
    const uint8_t damage = machine->ram[kDamageToEnemy];
    machine->rng_state = seed;
    nasty_random_change(*machine);
    EXPECT_EQ(machine->ram[kDamageToEnemy], damage) << row.name;
    EXPECT_EQ(machine->rng_state, seed) << row.name << ": no draw";
  }
}

// --- Drops of defeated enemies. ---

struct DropCase {
  const char* name;
  uint8_t difficulty;
  uint8_t companion;  // PlayerForm bit 7
  uint8_t drop;
  uint32_t draw_low;  // the first draw falls in [draw_low, draw_high]
  uint32_t draw_high;
  uint8_t expected;
  bool draws;
};

TEST(DifficultyRandomChange, DropsByLevelAndForm) {
  const DropCase cases[] = {
      {"normal never changes a drop", 1, 0, 1, 0, 49, 1, false},
      {"normal never changes no drop", 1, 0, 0, 0, 24, 0, false},
      {"nasty removes a drop on a low draw", 2, 0, 5, 0, 49, 0, true},
      {"nasty keeps a drop on a high draw", 2, 0, 5, 50, 99, 5, true},
      {"nasty removes a capsule", 2, 0, 1, 0, 49, 0, true},
      {"nasty leaves kind 3", 2, 0, 3, 0, 49, 3, false},
      {"nasty leaves no drop", 2, 0, 0, 0, 49, 0, false},
      {"nasty with the companion leaves kind 5", 2, 0x80, 5, 0, 49, 5, false},
      {"nasty with the companion removes kind 4", 2, 0x80, 4, 0, 49, 0, true},
      {"casual leaves a drop of the set", 0, 0, 2, 0, 24, 2, false},
      {"casual gives health on a draw up to 24", 0, 0, 0, 0, 24, 1, true},
      {"casual gives the companion on 25-34", 0, 0, 0, 25, 34, 2, true},
      {"casual gives nothing above 34", 0, 0, 0, 35, 99, 0, true},
      {"casual leaves kind 3", 0, 0, 3, 0, 24, 3, false},
      {"casual with the companion leaves kind 6", 0, 0x80, 6, 0, 24, 6, false},
      {"kinds above 7 are left alone on nasty", 2, 0, 8, 0, 49, 8, false},
      {"kinds above 7 are left alone on casual", 0, 0, 8, 0, 24, 8, false},
  };
  for (const DropCase& row : cases) {
    MachinePtr machine = make_powered_machine();
    machine->difficulty = row.difficulty;
    machine->ram[kPlayerForm] = row.companion;
    machine->x = 9;
    machine->ram[kObjectTable + 9] = row.drop;
    const uint32_t seed = seed_drawing(row.draw_low, row.draw_high);
    machine->rng_state = seed;
    difficulty_random_change(*machine);
    EXPECT_EQ(machine->ram[kObjectTable + 9], row.expected) << row.name;
    EXPECT_EQ(machine->rng_state, row.draws ? xorshift32(seed) : seed) << row.name;
    EXPECT_EQ(machine->x, 9) << row.name;
  }
}

// --- One random stream from power-on, through both random hooks. ---

// From the power-on state the stream draws 73, 62, 94, 21, 51, 31 (mod 100). A hook that drew
// when it shouldn't, or skipped a draw, would shift every later outcome in this table.
TEST(RandomHooks, ShareOneStreamFromPowerOnAndDrawOnlyWhenTheyAct) {
  struct Step {
    const char* name;
    uint8_t difficulty;
    uint8_t companion;
    bool knock_back;  // the nasty kill-outright hook, else the drop hook
    uint8_t drop;     // the defeated enemy's drop kind before the hook
    uint8_t result;   // RAM $0010 after the kill hook, or the drop kind after the drop hook
    uint32_t state;   // rng_state afterwards
  };
  const Step steps[] = {
      {"73: the kill becomes 3 damage", 2, 0, true, 0, 3, 0x510C4619},
      {"normal: no draw", 1, 0, true, 0, 0xFF, 0x510C4619},
      {"62: nasty keeps the drop", 2, 0, false, 5, 5, 0xE02E553E},
      {"kind 3: no draw", 2, 0, false, 3, 3, 0xE02E553E},
      {"94: nasty keeps a capsule", 2, 0, false, 1, 1, 0x7BB98F3A},
      {"21: casual gives health", 0, 0, false, 0, 1, 0x0183A8B5},
      {"51: casual gives nothing", 0, 0, false, 0, 0, 0xE6336D1F},
      {"casual leaves a drop of the set: no draw", 0, 0, false, 2, 2, 0xE6336D1F},
      {"31: nasty takes the companion's drop", 2, 0x80, false, 4, 0, 0xF989D237},
  };
  MachinePtr machine = make_powered_machine();
  machine->ram[kHittingSlot] = 4;
  machine->ram[kObjectState + 4] = 5;
  machine->ram[kEnemySlot] = 7;
  machine->ram[kEnemyHitPoints + 7] = 10;
  machine->x = 2;
  for (const Step& step : steps) {
    machine->difficulty = step.difficulty;
    machine->ram[kPlayerForm] = step.companion;
    if (step.knock_back) {
      machine->ram[kDamageToEnemy] = 0xFF;
      nasty_random_change(*machine);
      EXPECT_EQ(machine->ram[kDamageToEnemy], step.result) << step.name;
    } else {
      machine->ram[kObjectTable + 2] = step.drop;
      difficulty_random_change(*machine);
      EXPECT_EQ(machine->ram[kObjectTable + 2], step.result) << step.name;
    }
    EXPECT_EQ(machine->rng_state, step.state) << step.name;
  }
}

// --- Start of a game. ---

TEST(FullLifeHook, StartHealthAndCompanion) {
  MachinePtr machine = make_powered_machine();
  EXPECT_EQ(full_life_hook(*machine, 12), 12);
  EXPECT_EQ(machine->ram[kPlayerForm], 0);
  machine->trainer_full_life = 1;
  EXPECT_EQ(full_life_hook(*machine, 12), 44);
  machine->trainer_always_glorp = 1;
  machine->ram[kPlayerForm] = 0x03;
  machine->ram[kGlorpTimer] = 200;
  full_life_hook(*machine, 12);
  EXPECT_EQ(machine->ram[kPlayerForm], 0x83) << "the form's other bits stay";
  EXPECT_EQ(machine->ram[kGlorpTimer], 1);
}

struct RoundStartFixture : ::testing::Test {
  MachinePtr machine = make_powered_machine();
  void SetUp() override {
    machine->leaderboards_on = 1;
    machine->visited_doors = 0xF0F0;
    machine->ram[kRoundNumber] = 0;
    machine->x = 3;
    // Leftovers of an earlier game that every start clears.
    machine->run_active = 1;
    machine->run_started = 1;
    machine->run_split_seen = 1;
    machine->run_finished = 1;
    machine->result_screen_active = 1;
    machine->result_not_saved = 1;
    machine->best_score = 5000;
    machine->finish_counter = 30;
    machine->last_result_ranks = {3, 4};
  }
  void expect_run_cleared(const char* name) const {
    EXPECT_EQ(machine->run_started, 0) << name;
    EXPECT_EQ(machine->run_split_seen, 0) << name;
    EXPECT_EQ(machine->run_finished, 0) << name;
    EXPECT_EQ(machine->result_screen_active, 0) << name;
    EXPECT_EQ(machine->result_not_saved, 0) << name;
    EXPECT_EQ(machine->best_score, 0u) << name;
    EXPECT_EQ(machine->finish_counter, 0) << name;
    EXPECT_EQ(machine->last_result_ranks[0], 0u) << name;
    EXPECT_EQ(machine->last_result_ranks[1], 0u) << name;
    EXPECT_EQ(machine->visited_doors, 0u) << name;
  }
};

TEST_F(RoundStartFixture, CleanNewGameIsTimed) {
  machine->y = 3;
  round_start_hook(*machine);
  EXPECT_EQ(machine->is_cheating, 0);
  EXPECT_EQ(machine->run_active, 1);
  EXPECT_EQ(machine->x, 3);
  EXPECT_EQ(machine->ram[kRoundNumber], 0);
  expect_run_cleared("new game");
}

TEST_F(RoundStartFixture, PasswordIsAlwaysCheatingAndNeverTimed) {
  machine->y = 2;
  machine->trainer_start_round = 5;
  machine->start_at_ending = 1;
  round_start_hook(*machine);
  EXPECT_EQ(machine->is_cheating, 1) << "even with no trainer that counts";
  EXPECT_EQ(machine->run_active, 0);
  EXPECT_EQ(machine->ram[kRoundNumber], 0) << "no start round after a password";
  EXPECT_EQ(machine->x, 3) << "no start at the ending after a password";
  expect_run_cleared("password");
}

TEST_F(RoundStartFixture, EachTrainerMakesACheatAndStopsTiming) {
  struct Row {
    const char* name;
    void (*set)(Machine&);
  };
  const Row rows[] = {
      {"infinite life", [](Machine& m) { m.trainer_infinite_life = 1; }},
      {"full life", [](Machine& m) { m.trainer_full_life = 1; }},
      {"start round", [](Machine& m) { m.trainer_start_round = 3; }},
      {"super jump", [](Machine& m) { m.trainer_super_jump = 1; }},
      {"moon jump", [](Machine& m) { m.trainer_moon_jump = 1; }},
      {"always the companion", [](Machine& m) { m.trainer_always_glorp = 1; }},
      {"mark doors", [](Machine& m) { m.trainer_mark_doors = 1; }},
      {"a debug option", [](Machine& m) { m.debug_options = 1; }},
  };
  for (const Row& row : rows) {
    machine = make_powered_machine();
    SetUp();
    machine->y = 3;
    row.set(*machine);
    round_start_hook(*machine);
    EXPECT_EQ(machine->is_cheating, 1) << row.name;
    EXPECT_EQ(machine->run_active, 0) << row.name;
    expect_run_cleared(row.name);
  }
}

TEST_F(RoundStartFixture, LeaderboardsOffKeepsTheRunInactive) {
  machine->y = 3;
  machine->leaderboards_on = 0;
  round_start_hook(*machine);
  EXPECT_EQ(machine->is_cheating, 0);
  EXPECT_EQ(machine->run_active, 0);
}

TEST_F(RoundStartFixture, MusicOffAndTheEndingStartAreNoCheats) {
  machine->y = 3;
  machine->music_off = 1;
  machine->start_at_ending = 1;
  round_start_hook(*machine);
  EXPECT_EQ(machine->is_cheating, 0);
  EXPECT_EQ(machine->x, 9) << "ScreenId 9 is the ending";
}

TEST_F(RoundStartFixture, StartRoundOnlyFromTwoToEight) {
  struct Row {
    int32_t start_round;
    uint8_t round_number;
  };
  const Row rows[] = {{-1, 0}, {1, 0}, {2, 1}, {5, 4}, {8, 7}, {9, 0}};
  for (const Row& row : rows) {
    machine->ram[kRoundNumber] = 0;
    machine->y = 3;
    machine->trainer_start_round = row.start_round;
    round_start_hook(*machine);
    EXPECT_EQ(machine->ram[kRoundNumber], row.round_number) << "start round " << row.start_round;
  }
}

// --- Jumping. ---

TEST(MoonJumpHook, RepeatsEveryOtherCurveEntry) {
  MachinePtr machine = make_powered_machine();
  machine->ram[kObjectTable] = 5;
  moon_jump_hook(*machine);
  EXPECT_EQ(machine->ram[kObjectTable], 5) << "trainer off";
  EXPECT_EQ(machine->moon_jump_active, 0);

  machine->trainer_moon_jump = 1;
  // Hook then the game's INC, four frames: the index runs 0, 1, 1, 2.
  machine->ram[kObjectTable] = 0;
  const uint8_t expected[] = {0, 1, 1, 2};
  for (uint8_t index : expected) {
    moon_jump_hook(*machine);
    ++machine->ram[kObjectTable];
    EXPECT_EQ(machine->ram[kObjectTable], index);
  }
}

struct JumpCase {
  const char* name;
  uint8_t super_jump;
  uint8_t moon_jump;
  int8_t in;
  int8_t out;
};

TEST(ScaleJumpVelocity, RiseAndFallByTrainer) {
  const JumpCase cases[] = {
      {"no trainer keeps a rise", 0, 0, 6, 6},
      {"no trainer keeps a fall", 0, 0, -4, -4},
      {"super jump doubles a rise", 1, 0, 6, 12},
      {"super jump keeps zero", 1, 0, 0, 0},
      {"super jump keeps a fall", 1, 0, -4, -4},
      {"moon jump doubles a rise", 0, 1, 6, 12},
      {"moon jump halves -4 to -2", 0, 1, -4, -2},
      {"moon jump keeps -1", 0, 1, -1, -1},
      {"moon jump rounds -3 up to -2", 0, 1, -3, -2},
      {"moon jump halves -127 to -64", 0, 1, -127, -64},
      {"both double a rise", 1, 1, 6, 12},
      {"both halve a fall", 1, 1, -4, -2},
      {"a rise of 63 still doubles", 1, 0, 63, 126},
      {"a rise of 64 stops at $7F", 1, 0, 64, 127},
      {"a rise of 127 stops at $7F", 0, 1, 127, 127},
  };
  MachinePtr machine = make_powered_machine();
  for (const JumpCase& row : cases) {
    machine->trainer_super_jump = row.super_jump;
    machine->trainer_moon_jump = row.moon_jump;
    const uint8_t result = scale_jump_velocity(*machine, static_cast<uint8_t>(row.in));
    EXPECT_EQ(static_cast<int8_t>(result), row.out) << row.name;
  }
}

TEST(ScaleJumpVelocity, CurveEndStaysAndIsNeverMade) {
  MachinePtr machine = make_powered_machine();
  for (uint8_t super_jump : {0, 1}) {
    for (uint8_t moon_jump : {0, 1}) {
      machine->trainer_super_jump = super_jump;
      machine->trainer_moon_jump = moon_jump;
      EXPECT_EQ(scale_jump_velocity(*machine, 0x80), 0x80);
      for (int a = 0; a < 256; ++a) {
        if (a == 0x80) continue;
        EXPECT_NE(scale_jump_velocity(*machine, static_cast<uint8_t>(a)), 0x80) << "speed " << a;
      }
    }
  }
}

// --- Round 6's door maze. ---

struct DoorCase {
  const char* name;
  uint8_t trainer;
  uint8_t room;
  uint8_t y;
  uint64_t doors;
};

TEST(MarkDoorVisited, DoorIsHalfOfY) {
  const DoorCase cases[] = {
      {"Y 0 is door 0", 1, 5, 0, 1},
      {"Y 1 is door 0 too", 1, 5, 1, 1},
      {"Y 2 is door 1", 1, 5, 2, 2},
      {"Y $7F is door 63", 1, 5, 0x7F, uint64_t{1} << 63},
      {"Y $80 marks nothing", 1, 5, 0x80, 0},
      {"Y $FF marks nothing", 1, 5, 0xFF, 0},
      {"another room marks nothing", 1, 4, 2, 0},
      {"trainer off marks nothing", 0, 5, 2, 0},
  };
  for (const DoorCase& row : cases) {
    MachinePtr machine = make_powered_machine();
    machine->trainer_mark_doors = row.trainer;
    machine->ram[kRoomId] = row.room;
    machine->y = row.y;
    mark_door_visited(*machine);
    EXPECT_EQ(machine->visited_doors, row.doors) << row.name;
    EXPECT_EQ(machine->y, row.y) << row.name;
  }
}

TEST(MarkDoorVisited, DoorsAddUp) {
  MachinePtr machine = make_powered_machine();
  machine->trainer_mark_doors = 1;
  machine->ram[kRoomId] = 5;
  for (uint8_t y : {0, 6, 20}) {
    machine->y = y;
    mark_door_visited(*machine);
  }
  EXPECT_EQ(machine->visited_doors, 0b10000001001u);
}

}  // namespace
