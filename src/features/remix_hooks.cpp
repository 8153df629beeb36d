#include "features/remix_hooks.h"

#include <algorithm>

#include "machine/machine.h"

namespace {

// The game's own variables.
constexpr uint16_t kNewObjectType = 0x0018;  // enemy type id of the object being created
constexpr uint16_t kObjectState = 0x0037;    // state of the object being run
constexpr uint16_t kNewObjectKind = 0x0038;
constexpr uint16_t kRunningSlot = 0x003A;
constexpr uint16_t kGameMode = 0x004C;
constexpr uint16_t kGameState = 0x004D;
constexpr uint16_t kRoomId = 0x004F;
constexpr uint16_t kBossRoomFlag = 0x0052;
constexpr uint16_t kRoundNumber = 0x0097;  // 0-based
constexpr uint16_t kObjectY = 0x03CB;      // + slot
constexpr uint16_t kObjectX = 0x03D6;      // + slot; slot 0 is the player
constexpr uint16_t kObjectStateA = 0x03EC;
constexpr uint16_t kObjectStateB = 0x03F7;
constexpr uint16_t kRandomByte = 0x045F;

constexpr uint8_t kPlaying = 5;
constexpr uint8_t kNone = 0xFF;
constexpr uint8_t kLastSlot = 11;
constexpr uint8_t kLastTag = 15;
constexpr uint8_t kFirstBossRoom = 8;  // room ids 8-15: the boss rooms of rounds 1-8
constexpr uint8_t kLastBossRoom = 15;
constexpr uint8_t kLastRound = 7;       // round 9 (8) has no boss room of its own
constexpr uint8_t kFlaggedRound = 8;    // slot_round 8-15: a round + 8
constexpr uint8_t kListedEnemy = 10;    // object kind of an enemy from the round's enemy list
constexpr uint8_t kFirstEnemySlot = 6;  // slots 6-9 hold the listed enemies
constexpr uint8_t kLastEnemySlot = 9;
constexpr uint8_t kFirstBossRoomSlot = 3;  // slots 3-9 belong to the boss room's round there
constexpr uint8_t kHeldObjectState = 6;
constexpr uint8_t kStylePending = 1;
constexpr uint8_t kStyleFlashing = 2;
constexpr uint8_t kTotemAttackState = 0x40;
constexpr uint8_t kAttackObjectBase = 0x30;
constexpr uint8_t kLowestSpriteY = 0xEF;  // $F0 and below the picture: hidden
constexpr uint8_t kAttackDrop = 24;        // lines below the totem's top where the attack starts

// The player's round: the real RoundNumber while a hook has replaced it.
int effective_round(const Machine& machine) {
  const int32_t saved = machine.remix.saved_round_number;
  return saved >= 0 ? saved : machine.ram[kRoundNumber];
}

// GameMode bits 3 and 7 mark the pause and the screens between rooms.
bool in_play(const Machine& machine) {
  return machine.ram[kGameState] == kPlaying && (machine.ram[kGameMode] & 0x88) == 0;
}

bool in_boss_room(const Machine& machine) { return machine.ram[kBossRoomFlag] & 0x80; }

// A boss door has led the player into the boss room of another round, whose round the room's
// data must come from. Round 9's door leads to room 15, which is then no other round's room.
bool in_another_boss_room(const Machine& machine) {
  const uint8_t room = machine.ram[kRoomId];
  const int round = effective_round(machine);
  if (!in_play(machine) || !in_boss_room(machine)) return false;
  if (room < kFirstBossRoom || room > kLastBossRoom || room - kFirstBossRoom == round) return false;
  return !(room == kLastBossRoom && round > kLastRound);
}

uint8_t boss_room_round(const Machine& machine) {
  return static_cast<uint8_t>(machine.ram[kRoomId] - kFirstBossRoom);
}

// The home round of the enemy type being created, or none when that is round q itself.
uint8_t home_round_unless(const Machine& machine, int q) {
  const uint8_t type = machine.ram[kNewObjectType];
  const auto& homes = machine.remix.enemy_home_round;
  const uint8_t home = type < homes.size() ? homes[type] : kNone;
  return home == kNone || home == q ? kNone : home;
}

}  // namespace

void remix_enter_boss_door(Machine& machine) {
  RemixState& remix = machine.remix;
  const uint8_t slot = machine.x;
  if (!remix.active || slot > kLastSlot) return;
  if (!in_play(machine)) {
    remix.slot_round.fill(kNone);
    return;
  }
  const uint8_t from = remix.slot_round[slot];
  int target = 0;
  if (in_another_boss_room(machine) && slot >= kFirstBossRoomSlot && slot <= kLastEnemySlot) {
    target = from >= kFlaggedRound && from < 0x80 ? from & 7 : boss_room_round(machine);
  } else {
    if (from & 0x80) return;
    target = from & 7;
  }
  uint8_t& round = machine.ram[kRoundNumber];
  if (round == target) return;
  // Only the first replacement keeps the real round; later ones would keep a replaced one.
  if (remix.saved_round_number < 0) remix.saved_round_number = round;
  round = static_cast<uint8_t>(target);
}

void remix_restore_boss(Machine& machine) {
  RemixState& remix = machine.remix;
  if (!remix.active || remix.saved_round_number < 0) return;
  machine.ram[kRoundNumber] = static_cast<uint8_t>(remix.saved_round_number);
  remix.saved_round_number = -1;
}

void remix_door_state(Machine& machine) {
  RemixState& remix = machine.remix;
  const uint8_t slot = machine.y;
  if (!remix.active || slot > kLastSlot) return;
  if (remix.pending_slot_round < 0x80) {
    remix.slot_flag[slot] = remix.pending_slot_flag;
    remix.slot_round[slot] = remix.pending_slot_round;
    return;
  }
  remix.slot_flag[slot] = 0;
  const uint8_t kind = machine.ram[kNewObjectKind];
  const bool listed_enemy = kind == kListedEnemy && slot >= kFirstEnemySlot && slot <= kLastEnemySlot &&
                            !in_boss_room(machine);
  const int32_t saved = remix.saved_round_number;
  uint8_t round = kNone;
  if (saved >= 0) {
    // Created while another round's object runs: the object belongs to that round.
    if (listed_enemy) {
      round = home_round_unless(machine, saved);
    } else if (kind <= kLastSlot) {
      round = machine.ram[kRoundNumber];
    }
  } else if (listed_enemy) {
    round = home_round_unless(machine, machine.ram[kRoundNumber]);
  }
  remix.slot_round[slot] = round;
}

uint8_t remix_pick_boss(Machine& machine, uint8_t a) {
  RemixState& remix = machine.remix;
  const uint8_t slot = machine.y;
  remix.current_owner_tag = kNoTag;
  remix.boss_room_tagging = 0;
  machine.active_tag = slot <= kLastTag ? slot : kNoTag;

  if (remix.active && slot <= kLastSlot && remix.slot_flag[slot] && in_play(machine)) {
    // The Totem Pole's attack object: held in its state and drawn as the totem's group.
    remix.boss_room_tagging = 1;
    remix.slot_style[slot] = kStylePending;
    machine.ram[kObjectStateA + slot] = kHeldObjectState;
    machine.ram[kObjectStateB + slot] = kHeldObjectState;
  } else if (machine.totem_pole_active && remix.totem_slot == slot &&
             machine.frame_count - remix.totem_frame <= 2) {
    // The totem that has just checked for an attack flashes, 16 frames on, 16 off.
    if (machine.frame_count & 0x10) {
      remix.boss_room_tagging = 1;
      remix.slot_style[slot] = kStyleFlashing;
    }
  }

  if (!remix.active) return a;
  const int round = effective_round(machine);
  if (!in_play(machine)) return static_cast<uint8_t>(round);
  if (in_another_boss_room(machine)) {
    if (slot <= kLastEnemySlot && static_cast<int8_t>(remix.slot_round[slot]) > kLastRound) {
      remix.current_owner_tag = remix.slot_round[slot];
      return remix.slot_round[slot] & 7;
    }
    // The player is drawn from the room row of the round's own boss room.
    if (slot == 0) remix.current_owner_tag = static_cast<uint8_t>(round + kFlaggedRound);
    return boss_room_round(machine);
  }
  if (slot > kLastEnemySlot) return static_cast<uint8_t>(round);
  const uint8_t from = remix.slot_round[slot];
  if (from == kNone) return static_cast<uint8_t>(round);
  remix.current_owner_tag = from;
  return static_cast<int8_t>(from) > kLastRound ? from & 7 : from;
}

void remix_clear_room(Machine& machine) {
  // Not tied to the Remix: it closes the group remix_pick_boss opens in any case.
  machine.remix.current_owner_tag = kNoTag;
  machine.active_tag = kNoTag;
  machine.remix.boss_room_tagging = 0;
}

uint8_t remix_door_boss(Machine& machine, uint8_t a) {
  if (!machine.remix.active || !in_another_boss_room(machine)) return a;
  return boss_room_round(machine);
}

bool remix_room_bosses(Machine& machine, int& round, int& room_round) {
  if (!machine.remix.active) return false;
  round = effective_round(machine);
  if (round > kLastRound) return false;
  const uint8_t room = machine.ram[kRoomId];
  if (in_play(machine) && in_boss_room(machine) && room >= kFirstBossRoom && room <= kLastBossRoom &&
      room - kFirstBossRoom != round) {
    room_round = room - kFirstBossRoom;
    return true;
  }
  room_round = -1;
  return false;
}

bool remix_save_position(Machine& machine) {
  RemixState& remix = machine.remix;
  if (!remix.active) return false;
  const uint8_t slot = machine.ram[kRunningSlot];
  const bool slot_tagged = slot <= kLastTag;  // the per-tag arrays have 16 entries
  remix.totem_slot = slot_tagged ? static_cast<int8_t>(slot) : -1;
  remix.totem_frame = machine.frame_count;
  std::array<uint8_t, 4>& saved = machine.totem_saved_position;

  if (machine.totem_position_saved) {
    machine.totem_position_saved = 0;
    remix.pending_slot_round = kNone;
    remix.pending_slot_flag = 0;
    machine.a = saved[0];
    machine.x = saved[1];
    machine.y = saved[2];
    if (slot_tagged) machine.ram[kObjectY + slot] = saved[3];
    return false;
  }
  if (!machine.totem_pole_active || (machine.ram[kObjectState] & 0x7F) != kTotemAttackState || !slot_tagged) {
    return false;
  }

  uint8_t& object_y = machine.ram[kObjectY + slot];
  saved = {machine.a, machine.x, machine.y, object_y};
  // While the totem's sprites are in the last snapshots, the attack starts just below the top
  // the player sees rather than at the object's own position.
  const bool top_seen = static_cast<int64_t>(machine.tag_stamp[slot]) + 2 >= machine.oam_snapshot_count;
  if (top_seen && machine.tag_top_y[slot] <= kLowestSpriteY) {
    object_y = static_cast<uint8_t>(std::min(machine.tag_top_y[slot] + kAttackDrop, int{kLowestSpriteY}));
  }
  const uint8_t random = machine.ram[kRandomByte];
  const bool left_of_player = machine.ram[kObjectX + slot] < machine.ram[kObjectX];
  machine.a = static_cast<uint8_t>(kAttackObjectBase + (random & 0x10) + (left_of_player ? 4 : 12));
  machine.x = (random >> 4) & 1;
  machine.y = slot;
  remix.pending_slot_round = kFlaggedRound;
  remix.pending_slot_flag = 1;
  machine.totem_position_saved = 1;
  return true;
}
