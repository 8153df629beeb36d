#include "features/gameplay_hooks.h"

#include <algorithm>

#include "machine/machine.h"

namespace {

// The game's own variables.
constexpr uint16_t kDamageToEnemy = 0x0010;  // $FF = kill outright
constexpr uint16_t kEnemySlot = 0x0038;
constexpr uint16_t kHittingSlot = 0x003A;
constexpr uint16_t kRoomId = 0x004F;
constexpr uint16_t kBossRoomFlag = 0x0052;
constexpr uint16_t kGlorpTimer = 0x0054;
constexpr uint16_t kPlayerForm = 0x005E;
constexpr uint16_t kRoundNumber = 0x0097;
constexpr uint16_t kPlayerHealth = 0x009E;
constexpr uint16_t kObjectTable = 0x0354;  // drop kind of a defeated enemy; the player's jump-curve index
constexpr uint16_t kEnemyHitPoints = 0x03A8;
constexpr uint16_t kObjectState = 0x03E1;

constexpr uint8_t kCasual = 0;
constexpr uint8_t kNasty = 2;
constexpr uint8_t kCompanionForm = 0x80;
constexpr uint8_t kCannotBeHurt = 0xFF;
constexpr uint8_t kCurveEnd = 0x80;
constexpr uint8_t kFullLife = 44;  // eleven bars; the game starts with three (12)
constexpr uint8_t kMazeRoom = 5;
constexpr uint8_t kPasswordEntry = 2;
constexpr uint8_t kEndingScreen = 9;

uint8_t& ram_at(Machine& machine, uint16_t address) { return machine.ram[address]; }

bool playing_companion(const Machine& machine) { return machine.ram[kPlayerForm] & kCompanionForm; }

// The game hits the player with 2 units instead of 1 when a boss does it.
bool boss_hit(const Machine& machine) {
  return (machine.ram[kBossRoomFlag] & 0x80) && machine.ram[kObjectState] == 6;
}

uint8_t scale_hit_points(const Machine& machine, uint8_t a) {
  const bool casual = machine.difficulty == kCasual;
  if ((!casual && machine.difficulty != kNasty) || a == 0) return a;
  if (a == kCannotBeHurt) return a;
  const int half = (a + 1) >> 1;
  if (casual) return static_cast<uint8_t>(half);
  return static_cast<uint8_t>(std::min(a + half, 254));
}

// Twice the rise, held below $80 so that a fast rise never turns into a fall or the curve's end.
uint8_t doubled_rise(int8_t v) { return static_cast<uint8_t>(std::min(2 * v, 0x7F)); }

// Half the fall speed, rounding the speed up: -4 -> -2, -1 -> -1.
uint8_t halved_fall(int8_t v) { return static_cast<uint8_t>(-((1 - v) / 2)); }

// The part of the run state that a new game or the password screen starts afresh.
void clear_run_state(Machine& machine) {
  machine.run_active = 0;
  machine.run_started = 0;
  machine.run_split_seen = 0;
  machine.run_finished = 0;
  machine.result_screen_active = 0;
  machine.result_not_saved = 0;
  machine.best_score = 0;
  machine.finish_counter = 0;
  machine.last_result_ranks = {0, 0};
}

}  // namespace

uint32_t next_random(Machine& machine, uint32_t n) {
  uint32_t s = machine.rng_state;
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  machine.rng_state = s;
  return s % std::max(n, 1u);
}

uint8_t scale_by_difficulty(Machine& machine, uint8_t a) { return scale_hit_points(machine, a); }

uint8_t scale_by_difficulty_2(Machine& machine, uint8_t a) { return scale_hit_points(machine, a); }

void save_player_health(Machine& machine) { machine.saved_player_health = machine.ram[kPlayerHealth]; }

void apply_player_damage(Machine& machine) {
  uint8_t& health = ram_at(machine, kPlayerHealth);
  const uint8_t saved = machine.saved_player_health;
  if (machine.trainer_infinite_life) {
    health = saved;
    return;
  }
  if (machine.difficulty != kNasty) return;
  int loss = static_cast<uint8_t>(saved - health);
  // 0 is no damage and more than 8 is health that went up: neither is one of the game's hits.
  if (loss < 1 || loss > 8) return;
  loss = boss_hit(machine) ? loss + 1 : loss * 2;
  health = static_cast<uint8_t>(std::max(saved - loss, 0));
}

void nasty_random_change(Machine& machine) {
  if (machine.difficulty != kNasty || machine.ram[kDamageToEnemy] != 0xFF || playing_companion(machine)) return;
  const uint8_t hitter_state = machine.ram[kObjectState + machine.ram[kHittingSlot]];
  if (hitter_state < 3 || hitter_state > 5) return;
  if (machine.ram[kEnemyHitPoints + machine.ram[kEnemySlot]] == kCannotBeHurt) return;
  if (next_random(machine, 100) >= 50) machine.ram[kDamageToEnemy] = 3;
}

void difficulty_random_change(Machine& machine) {
  uint8_t& drop = ram_at(machine, kObjectTable + machine.x);
  const bool casual = machine.difficulty == kCasual;
  const bool nasty = machine.difficulty == kNasty;
  if ((!casual && !nasty) || drop > 7) return;
  // Bit q set: the level thins out drops of kind q. The companion's set is the smaller one.
  const uint8_t fewer_drops = playing_companion(machine) ? 0b00010110 : 0b11110110;
  if (fewer_drops & (1u << drop)) {
    if (nasty && next_random(machine, 100) <= 49) drop = 0;
    return;
  }
  if (!casual || drop != 0) return;
  const uint32_t r = next_random(machine, 100);
  if (r <= 24) {
    drop = 1;
  } else if (r <= 34) {
    drop = 2;
  }
}

uint8_t full_life_hook(Machine& machine, uint8_t a) {
  if (machine.trainer_always_glorp) {
    machine.ram[kPlayerForm] |= kCompanionForm;
    machine.ram[kGlorpTimer] = 1;
  }
  return machine.trainer_full_life ? kFullLife : a;
}

bool any_trainer(const Machine& machine) {
  return machine.trainer_infinite_life || machine.trainer_full_life || machine.trainer_start_round != 0 ||
         machine.trainer_super_jump || machine.trainer_moon_jump || machine.trainer_always_glorp ||
         machine.trainer_mark_doors;
}

void round_start_hook(Machine& machine) {
  machine.visited_doors = 0;
  clear_run_state(machine);
  if (machine.y == kPasswordEntry) {
    // A password skips rounds, so the game can neither be timed nor count as clean.
    machine.is_cheating = 1;
    return;
  }
  const bool trainer = any_trainer(machine);
  machine.is_cheating = trainer ? 1 : machine.debug_options;
  machine.run_active = !trainer && machine.leaderboards_on && !machine.debug_options;
  if (machine.start_at_ending) machine.x = kEndingScreen;
  const int32_t round = machine.trainer_start_round;
  if (round >= 2 && round <= 8) machine.ram[kRoundNumber] = static_cast<uint8_t>(round - 1);
}

void moon_jump_hook(Machine& machine) {
  if (!machine.trainer_moon_jump) return;
  machine.moon_jump_active ^= 1;
  // The game's INC that follows puts the index back, so this entry is used again.
  if (machine.moon_jump_active) --ram_at(machine, kObjectTable);
}

uint8_t scale_jump_velocity(Machine& machine, uint8_t a) {
  if (a == kCurveEnd) return a;
  const auto v = static_cast<int8_t>(a);
  if (!machine.trainer_super_jump && !machine.trainer_moon_jump) return a;
  if (v >= 0) return doubled_rise(v);
  return machine.trainer_moon_jump ? halved_fall(v) : a;
}

void mark_door_visited(Machine& machine) {
  if (!machine.trainer_mark_doors || machine.ram[kRoomId] != kMazeRoom || machine.y >= 0x80) return;
  // The door table has two bytes a door.
  machine.visited_doors |= uint64_t{1} << (machine.y >> 1);
}
