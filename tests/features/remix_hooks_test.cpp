/*
 * Drives the hooks one at a time on a machine whose RAM, registers and Remix state are set by
 * hand, mostly from tables of rows with their expected results. The object slot reaches
 * remix_enter_boss_door in X, and remix_door_state and remix_pick_boss in Y. State carries over
 * between hooks: a round switch keeps the real round until remix_restore_boss, a pick opens tags
 * that remix_clear_room closes, and a first remix_save_position leaves pending values that
 * remix_door_state records and the second call clears. Rounds are held as indexes from 0, so 2
 * stands for round 3.
 */
#include "features/remix_hooks.h"

#include <gtest/gtest.h>

#include <tuple>
#include <utility>

#include "../machine/machine_fixture.h"

namespace {

// The game's variables, written out here rather than taken from the hooks.
constexpr uint16_t kNewObjectType = 0x0018;
constexpr uint16_t kObjectState = 0x0037;
constexpr uint16_t kNewObjectKind = 0x0038;
constexpr uint16_t kRunningSlot = 0x003A;
constexpr uint16_t kGameMode = 0x004C;
constexpr uint16_t kGameState = 0x004D;
constexpr uint16_t kRoomId = 0x004F;
constexpr uint16_t kBossRoomFlag = 0x0052;
constexpr uint16_t kRoundNumber = 0x0097;
// This and the next three are bases of per-slot arrays lying 11 bytes apart, so slots 0 to 10 fit
// before the next array begins: slot 4 has its Y at $03CF and its X at $03DA. Slot 0 is the
// player.
constexpr uint16_t kObjectY = 0x03CB;
constexpr uint16_t kObjectX = 0x03D6;
constexpr uint16_t kObjectStateA = 0x03EC;
constexpr uint16_t kObjectStateB = 0x03F7;
constexpr uint16_t kRandomByte = 0x045F;

// Marks "no round" in slot_round and pending_slot_round, and "no tag" in active_tag and
// current_owner_tag. The signed fields saved_round_number and totem_slot use -1 for the same
// purpose.
constexpr uint8_t kNone = 0xFF;

// A Remix game in play in round 3 (RoundNumber 2), in an ordinary room.
MachinePtr playing_machine() {
  MachinePtr machine = make_powered_machine();
  machine->remix.active = 1;
  // Game state 5 with mode bits 3 and 7 clear is what the hooks take for being in play; tests
  // leave play by changing one of these two bytes.
  machine->ram[kGameState] = 5;
  machine->ram[kGameMode] = 0;
  machine->ram[kRoundNumber] = 2;
  // Any id below 8 is no boss room, even with the boss-room flag set.
  machine->ram[kRoomId] = 3;
  return machine;
}

// Standing in the boss room of round index `round`.
void enter_boss_room(Machine& machine, uint8_t round) {
  // Both parts are needed: bit 7 of the flag, and a room id of 8 plus the round index. Round index
  // 5 gives room 13.
  machine.ram[kBossRoomFlag] = 0x80;
  machine.ram[kRoomId] = static_cast<uint8_t>(8 + round);
}

// Everything the hooks may change.
struct Observed {
  std::array<uint8_t, kRamSize> ram{};
  uint8_t a = 0, x = 0, y = 0;
  uint8_t active_tag = 0;
  uint8_t totem_position_saved = 0;
  std::array<uint8_t, 4> totem_saved_position{};
  std::array<uint8_t, 12> slot_round{};
  int32_t saved_round_number = 0;
  uint8_t current_owner_tag = 0;
  uint8_t pending_slot_round = 0;
  uint8_t pending_slot_flag = 0;
  std::array<uint8_t, 12> slot_flag{};
  uint8_t boss_room_tagging = 0;
  std::array<uint8_t, 16> slot_style{};
  int8_t totem_slot = 0;
  uint64_t totem_frame = 0;
  bool operator==(const Observed&) const = default;
};

// The values are matched to Observed by position, so the order here must follow the order of its
// fields; neighbours of the same type could be swapped without a compile error. A field appended
// to Observed but not filled here would keep its default in both snapshots and so compare equal
// whatever a hook did.
Observed observe(const Machine& m) {
  const RemixState& r = m.remix;
  return {m.ram, m.a, m.x, m.y, m.active_tag, m.totem_position_saved, m.totem_saved_position,
          r.slot_round, r.saved_round_number, r.current_owner_tag, r.pending_slot_round,
          r.pending_slot_flag, r.slot_flag, r.boss_room_tagging, r.slot_style, r.totem_slot,
          r.totem_frame};
}

// --- The Remix off. ---

TEST(RemixOff, NoHookChangesTheMachineAndFiltersReturnA) {
  // A state in which every hook would act with the Remix on.
  MachinePtr machine = playing_machine();
  // Must follow playing_machine, which turns the Remix on. Everything set below is a trigger for
  // some hook: a foreign boss room, flagged slots, a kept round, a pending value and the attack
  // state $40.
  machine->remix.active = 0;
  enter_boss_room(*machine, 5);
  machine->remix.slot_round.fill(0x0C);
  machine->remix.slot_flag.fill(1);
  machine->remix.saved_round_number = 1;
  machine->remix.pending_slot_round = 8;
  machine->totem_pole_active = 1;
  machine->ram[kObjectState] = 0x40;
  machine->ram[kRunningSlot] = 4;
  machine->ram[kNewObjectKind] = 10;
  // X = 4 and Y = 6 are slots below 12, so a hook that stayed idle did so because the Remix is off
  // and not because of its range check on the slot.
  machine->x = 4;
  machine->y = 6;
  const Observed before = observe(*machine);

  remix_enter_boss_door(*machine);
  remix_restore_boss(*machine);
  remix_door_state(*machine);
  EXPECT_EQ(remix_door_boss(*machine, 0x5A), 0x5A);
  EXPECT_FALSE(remix_save_position(*machine));
  // Odd starting values show that nothing is written. With the Remix on, a false result still
  // comes with a written round, as the room cases below show.
  int round = 77, room_round = 78;
  EXPECT_FALSE(remix_room_bosses(*machine, round, room_round));
  EXPECT_EQ(round, 77) << "outputs untouched";
  EXPECT_EQ(room_round, 78);
  EXPECT_TRUE(observe(*machine) == before);
}

// Sprite grouping works without the Remix, so this hook can't be part of the test above: it sets
// active_tag to the slot in Y. The final comparison holds only because remix_clear_room puts
// active_tag back to what it was before the pick.
TEST(RemixOff, PickBossReturnsAAndOnlyOpensTheSpriteGroupThatClearRoomCloses) {
  MachinePtr machine = playing_machine();
  machine->remix.active = 0;
  machine->remix.slot_round.fill(0x0C);
  machine->remix.slot_flag.fill(1);
  machine->y = 5;
  const Observed before = observe(*machine);

  EXPECT_EQ(remix_pick_boss(*machine, 0x21), 0x21);
  EXPECT_EQ(machine->active_tag, 5);
  EXPECT_EQ(machine->ram[kObjectStateA + 5], 0) << "the slot flag counts only with the Remix";
  remix_clear_room(*machine);
  EXPECT_TRUE(observe(*machine) == before);
}

// --- Which room the player is in. ---

struct RoomCase {
  const char* name;
  uint8_t game_state;
  uint8_t game_mode;
  uint8_t boss_flag;
  uint8_t room;
  uint8_t round_number;
  // The real round index kept during a switch, or -1 when RoundNumber itself is the real one.
  int32_t saved;
  // The round index of the foreign boss room, or the unchanged A when the player isn't in one.
  int door_boss;        // remix_door_boss(A = $5A)
  bool other_room;      // remix_room_bosses
  int round_out;
  // -1 means the hook looked and found no other round's room, while 99 is the test's own starting
  // value left in place.
  int room_round_out;   // 99: not written
};

// The room's round is its id less 8, compared with the real round: room 12 is index 4, foreign to
// round index 1. With a kept round of 1 and RoundNumber replaced by 4 the room is still foreign,
// since the kept value wins. Round index 8 is special: room 15 doesn't count as foreign to it, and
// remix_room_bosses then reports the round but returns false without writing the room's round,
// even in room 12 where remix_door_boss answers 4.
const RoomCase kRoomCases[] = {
    {"another round's boss room", 5, 0, 0x80, 12, 1, -1, 4, true, 1, 4},
    {"the round's own boss room", 5, 0, 0x80, 9, 1, -1, 0x5A, false, 1, -1},
    {"boss-room flag clear", 5, 0, 0x00, 12, 1, -1, 0x5A, false, 1, -1},
    {"other flag bits are not the boss-room bit", 5, 0, 0x7F, 12, 1, -1, 0x5A, false, 1, -1},
    {"room 7 is no boss room", 5, 0, 0x80, 7, 1, -1, 0x5A, false, 1, -1},
    {"another game state", 4, 0, 0x80, 12, 1, -1, 0x5A, false, 1, -1},
    {"game mode bit 3", 5, 0x08, 0x80, 12, 1, -1, 0x5A, false, 1, -1},
    {"game mode bit 7", 5, 0x80, 0x80, 12, 1, -1, 0x5A, false, 1, -1},
    {"other game mode bits still play", 5, 0x77, 0x80, 12, 1, -1, 4, true, 1, 4},
    {"the kept real round counts, not the replaced one", 5, 0, 0x80, 12, 4, 1, 4, true, 1, 4},
    {"a replaced round that names the room counts not", 5, 0, 0x80, 12, 1, 4, 0x5A, false, 4, -1},
    {"round 8 in room 15 is its own room", 5, 0, 0x80, 15, 7, -1, 0x5A, false, 7, -1},
    {"round 9 in room 15 is no other round's room", 5, 0, 0x80, 15, 8, -1, 0x5A, false, 8, 99},
    {"round 9 in round 5's room", 5, 0, 0x80, 12, 8, -1, 4, false, 8, 99},
};

TEST(RemixRooms, AnotherRoundsBossRoom) {
  for (const RoomCase& row : kRoomCases) {
    MachinePtr machine = playing_machine();
    machine->ram[kGameState] = row.game_state;
    machine->ram[kGameMode] = row.game_mode;
    machine->ram[kBossRoomFlag] = row.boss_flag;
    machine->ram[kRoomId] = row.room;
    machine->ram[kRoundNumber] = row.round_number;
    machine->remix.saved_round_number = row.saved;
    const Observed before = observe(*machine);

    EXPECT_EQ(remix_door_boss(*machine, 0x5A), row.door_boss) << row.name;
    // No row expects 0 for the round or finds 99 by a write, so both starting values tell a
    // written output from an untouched one.
    int round = 0, room_round = 99;
    EXPECT_EQ(remix_room_bosses(*machine, round, room_round), row.other_room) << row.name;
    EXPECT_EQ(round, row.round_out) << row.name;
    EXPECT_EQ(room_round, row.room_round_out) << row.name;
    EXPECT_TRUE(observe(*machine) == before) << row.name << ": both only read";
  }
}

// --- Running objects. ---

struct EnterCase {
  const char* name;
  int8_t boss_room;  // round of the boss room the player is in, -1 none
  uint8_t slot;
  // Three forms: a plain round index, 8 plus the index for a flagged slot ($0D is round index 5),
  // or $FF for none.
  uint8_t slot_round;
  uint8_t round_after;
  // The real round, 2, once a switch has been made; -1 if RoundNumber was left alone.
  int32_t saved_after;
};

// In another round's boss room, slots 3 to 9 take the room's round unless their value is flagged;
// slots 2 and 10 stay outside that range and go by their own value. When the resulting round
// equals the current one there is nothing to switch, so nothing is kept either.
TEST(RemixEnterBossDoor, SwitchesToTheSlotsRound) {
  const EnterCase cases[] = {
      {"a slot from round 5", -1, 4, 4, 4, 2},
      {"a flagged slot (8 + round)", -1, 4, 0x0D, 5, 2},
      {"a slot of the round itself saves nothing", -1, 4, 2, 2, -1},
      {"a slot without a round", -1, 4, kNone, 2, -1},
      {"the last slot", -1, 11, 6, 6, 2},
      {"boss room of round 6: a slot without a round takes the room's", 5, 3, kNone, 5, 2},
      {"boss room: slot 9 too", 5, 9, kNone, 5, 2},
      {"boss room: a plain round gives way to the room's", 5, 6, 1, 5, 2},
      {"boss room: a flagged slot keeps its own round", 5, 6, 0x0B, 3, 2},
      {"boss room: slot 2 is not the room's", 5, 2, kNone, 2, -1},
      {"boss room: slot 10 keeps its round", 5, 10, 1, 1, 2},
      {"the own boss room is no other room", 2, 6, kNone, 2, -1},
  };
  for (const EnterCase& row : cases) {
    MachinePtr machine = playing_machine();
    // Done before the slot is filled in; the room decides whether the slot's own round is used at
    // all. A row with -1 stays in ordinary room 3.
    if (row.boss_room >= 0) enter_boss_room(*machine, static_cast<uint8_t>(row.boss_room));
    machine->remix.slot_round[row.slot] = row.slot_round;
    machine->x = row.slot;
    remix_enter_boss_door(*machine);
    EXPECT_EQ(machine->ram[kRoundNumber], row.round_after) << row.name;
    EXPECT_EQ(machine->remix.saved_round_number, row.saved_after) << row.name;
  }
}

// Slot 4 holds round 4 here, which would cause a switch in play. Out of play the hook instead
// wipes all twelve entries, not just the one in X, so that no stale round survives into the next
// room.
TEST(RemixEnterBossDoor, LeavingPlayForgetsEverySlotsRound) {
  for (const auto& [name, state, mode] : {std::tuple{"another game state", 3, 0},
                                          std::tuple{"between rooms (mode bit 3)", 5, 0x08},
                                          std::tuple{"paused (mode bit 7)", 5, 0x80}}) {
    MachinePtr machine = playing_machine();
    machine->ram[kGameState] = static_cast<uint8_t>(state);
    machine->ram[kGameMode] = static_cast<uint8_t>(mode);
    machine->remix.slot_round = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    machine->x = 4;
    remix_enter_boss_door(*machine);
    for (uint8_t value : machine->remix.slot_round) EXPECT_EQ(value, kNone) << name;
    EXPECT_EQ(machine->ram[kRoundNumber], 2) << name;
  }
}

// The per-slot arrays have twelve entries, so 12 is the first index past them. The range check
// comes before the out-of-play wipe: slot 0 keeps its 4 although the game state would otherwise
// have cleared it.
TEST(RemixEnterBossDoor, ASlotAbove11DoesNothingEvenOutOfPlay) {
  MachinePtr machine = playing_machine();
  machine->ram[kGameState] = 3;
  machine->remix.slot_round.fill(4);
  machine->x = 12;
  remix_enter_boss_door(*machine);
  EXPECT_EQ(machine->remix.slot_round[0], 4);
  EXPECT_EQ(machine->ram[kRoundNumber], 2);
}

// The first switch replaces 2 by 4 and keeps 2. The second finds RoundNumber already at 4 and must
// not keep that, or the restore would leave the game in round index 4 for good.
TEST(RemixEnterBossDoor, ASecondSwitchBeforeTheRestoreKeepsTheRealRound) {
  MachinePtr machine = playing_machine();
  machine->remix.slot_round[6] = 4;
  machine->remix.slot_round[7] = 0x0D;
  machine->x = 6;
  remix_enter_boss_door(*machine);
  machine->x = 7;
  remix_enter_boss_door(*machine);
  EXPECT_EQ(machine->ram[kRoundNumber], 5);
  EXPECT_EQ(machine->remix.saved_round_number, 2);

  remix_restore_boss(*machine);
  EXPECT_EQ(machine->ram[kRoundNumber], 2);
  EXPECT_EQ(machine->remix.saved_round_number, -1);
  // With -1 kept, a further restore has to be a no-op; writing the marker back would destroy
  // RoundNumber.
  remix_restore_boss(*machine);
  EXPECT_EQ(machine->ram[kRoundNumber], 2) << "nothing kept, nothing restored";
}

// --- Creating objects. ---

struct DoorStateCase {
  const char* name;
  uint8_t pending_round;
  uint8_t kind;  // RAM $0038
  uint8_t type;  // RAM $0018
  uint8_t slot;
  uint8_t boss_flag;
  // When this isn't -1 the round is replaced: it holds the real round and round_number the one
  // being run.
  int32_t saved;
  uint8_t round_number;
  uint8_t slot_round;
  uint8_t slot_flag;
};

// The rules apply in order. A pending round, 0 included, wins and brings its flag. Next, a kind 10
// object in slots 6 to 9 outside a boss room gets its home round, or none if that is the real
// round: type 21 (home 2) with real round 3 and running round 6 records 2, type 22 (home 3)
// records none. Otherwise, under a replaced round, kinds 0 to 11 record the running round, 6 here;
// whatever is left records none.
TEST(RemixDoorState, RecordsTheRoundOfTheNewObject) {
  // Home rounds: type 20 round 5 (4), type 21 round 3 (2), type 22 round 4 (3), type 23 none.
  const DoorStateCase cases[] = {
      {"a pending value is taken as it is", 8, 3, 23, 2, 0, -1, 2, 8, 1},
      {"a pending round 0 counts too", 0, 3, 23, 2, 0, -1, 2, 0, 1},
      {"a listed enemy from round 5", kNone, 10, 20, 6, 0, -1, 2, 4, 0},
      {"slot 9 is an enemy slot too", kNone, 10, 20, 9, 0, -1, 2, 4, 0},
      {"a listed enemy at home", kNone, 10, 21, 6, 0, -1, 2, kNone, 0},
      {"a type no round lists", kNone, 10, 23, 6, 0, -1, 2, kNone, 0},
      {"type 64 is beyond the table", kNone, 10, 64, 6, 0, -1, 2, kNone, 0},
      {"slot 5 is no enemy slot", kNone, 10, 20, 5, 0, -1, 2, kNone, 0},
      {"slot 10 is no enemy slot", kNone, 10, 20, 10, 0, -1, 2, kNone, 0},
      {"in a boss room", kNone, 10, 20, 6, 0x80, -1, 2, kNone, 0},
      {"another kind", kNone, 3, 20, 6, 0, -1, 2, kNone, 0},
      {"replaced round: the enemy's home unless it is the real round", kNone, 10, 21, 6, 0, 3, 6, 2, 0},
      {"replaced round: an enemy from the real round", kNone, 10, 22, 6, 0, 3, 6, kNone, 0},
      {"replaced round: another kind belongs to the running round", kNone, 3, 20, 6, 0, 3, 6, 6, 0},
      {"replaced round: kind 0", kNone, 0, 20, 6, 0, 3, 6, 6, 0},
      {"replaced round: kind 11", kNone, 11, 20, 6, 0, 3, 6, 6, 0},
      {"replaced round: an enemy in slot 5 too", kNone, 10, 20, 5, 0, 3, 6, 6, 0},
      {"replaced round: an enemy in a boss room too", kNone, 10, 20, 6, 0x80, 3, 6, 6, 0},
      {"replaced round: kind 12", kNone, 12, 20, 6, 0, 3, 6, kNone, 0},
      {"replaced round: a negative kind", kNone, 0x85, 20, 6, 0, 3, 6, kNone, 0},
  };
  for (const DoorStateCase& row : cases) {
    MachinePtr machine = playing_machine();
    machine->remix.enemy_home_round[20] = 4;
    machine->remix.enemy_home_round[21] = 2;
    machine->remix.enemy_home_round[22] = 3;
    machine->remix.pending_slot_round = row.pending_round;
    // Set in every row, even without a pending round, to show that the flag is taken only together
    // with a pending round; the other rows expect 0.
    machine->remix.pending_slot_flag = 1;
    // The flag and the $33 below stand for leftovers of the slot's previous object. No row expects
    // $33, so a hook that returned without writing would be noticed.
    machine->remix.slot_flag[row.slot] = 1;
    machine->remix.slot_round[row.slot] = 0x33;
    machine->remix.saved_round_number = row.saved;
    machine->ram[kNewObjectKind] = row.kind;
    machine->ram[kNewObjectType] = row.type;
    machine->ram[kBossRoomFlag] = row.boss_flag;
    machine->ram[kRoundNumber] = row.round_number;
    machine->y = row.slot;
    remix_door_state(*machine);
    EXPECT_EQ(machine->remix.slot_round[row.slot], row.slot_round) << row.name;
    EXPECT_EQ(machine->remix.slot_flag[row.slot], row.slot_flag) << row.name;
    // One creation may not use the values up: they stay until the second remix_save_position call
    // clears them.
    EXPECT_EQ(machine->remix.pending_slot_round, row.pending_round) << row.name << ": kept for the hook that set it";
  }
}

TEST(RemixDoorState, ASlotAbove11IsNotRecorded) {
  MachinePtr machine = playing_machine();
  machine->remix.pending_slot_round = 8;
  machine->y = 12;
  const Observed before = observe(*machine);
  remix_door_state(*machine);
  EXPECT_TRUE(observe(*machine) == before);
}

// --- Drawing objects. ---

struct PickCase {
  const char* name;
  int8_t boss_room;  // round of the boss room the player is in, -1 none
  uint8_t slot;
  uint8_t slot_round;
  // The round index returned in place of the A passed in.
  uint8_t result;
  uint8_t owner;
};

// The owner tag is the slot's own value when that value is used, and $FF when the round comes from
// the player or the room. The exception is slot 0 in a foreign boss room: it is drawn with the
// room's round 6 but tagged 10, which is 8 plus the real round 2.
TEST(RemixPickBoss, TheRoundAnObjectIsDrawnWith) {
  const PickCase cases[] = {
      {"a slot without a round: the player's round", -1, 4, kNone, 2, kNone},
      {"a slot from round 6", -1, 4, 5, 5, 5},
      {"a flagged slot", -1, 4, 0x0D, 5, 0x0D},
      {"slot 10 is always the player's round", -1, 10, 5, 2, kNone},
      {"boss room of round 7: a slot without a round", 6, 4, kNone, 6, kNone},
      {"boss room: a plain round gives way to the room's", 6, 4, 3, 6, kNone},
      {"boss room: a flagged slot keeps its own", 6, 4, 0x0B, 3, 0x0B},
      {"boss room: the player is owned by the round's own boss room", 6, 0, kNone, 6, 10},
      {"boss room: the flagged player keeps its own", 6, 0, 0x09, 1, 0x09},
      {"boss room: slot 10", 6, 10, 0x0B, 6, kNone},
  };
  for (const PickCase& row : cases) {
    MachinePtr machine = playing_machine();
    if (row.boss_room >= 0) enter_boss_room(*machine, static_cast<uint8_t>(row.boss_room));
    machine->remix.slot_round[row.slot] = row.slot_round;
    // A leftover no row expects, so that $FF in the results proves the tag was reset.
    machine->remix.current_owner_tag = 0x44;
    machine->y = row.slot;
    EXPECT_EQ(remix_pick_boss(*machine, 0x21), row.result) << row.name;
    EXPECT_EQ(machine->remix.current_owner_tag, row.owner) << row.name;
    EXPECT_EQ(machine->active_tag, row.slot) << row.name;
  }
}

// Slot 4's round 5 is ignored out of play. The real round is RoundNumber (2) until a kept round
// exists, and then the kept 6 takes precedence.
TEST(RemixPickBoss, OutOfPlayTheRealRound) {
  MachinePtr machine = playing_machine();
  machine->ram[kGameState] = 3;
  machine->remix.slot_round[4] = 5;
  machine->y = 4;
  EXPECT_EQ(remix_pick_boss(*machine, 0x21), 2);
  machine->remix.saved_round_number = 6;
  EXPECT_EQ(remix_pick_boss(*machine, 0x21), 6);
  EXPECT_EQ(machine->remix.current_owner_tag, kNone);
}

// Tags cover 16 slots while slot_round has only 12 entries, so slots 12 to 15 get a tag but have
// no round to look up.
TEST(RemixPickBoss, SpriteGroupTagIsTheSlotUpTo15) {
  const std::pair<uint8_t, uint8_t> slots_and_tags[] = {{0, 0}, {15, 15}, {16, kNone}, {0xFF, kNone}};
  for (const auto& [slot, tag] : slots_and_tags) {
    MachinePtr machine = playing_machine();
    machine->y = slot;
    remix_pick_boss(*machine, 1);
    EXPECT_EQ(machine->active_tag, tag) << "slot " << int{slot};
  }
}

TEST(RemixPickBoss, AFlaggedSlotIsHeldAndGroupedWhileInPlay) {
  MachinePtr machine = playing_machine();
  machine->remix.slot_flag[5] = 1;
  // 8 is the flagged form of round index 0. The round here and the slot flag above are separate:
  // it is the flag that causes the hold and the style.
  machine->remix.slot_round[5] = 8;
  machine->y = 5;
  remix_pick_boss(*machine, 2);
  EXPECT_EQ(machine->remix.boss_room_tagging, 1);
  EXPECT_EQ(machine->remix.slot_style[5], 1);
  EXPECT_EQ(machine->ram[kObjectStateA + 5], 6) << "RAM $03F1";
  EXPECT_EQ(machine->ram[kObjectStateB + 5], 6) << "RAM $03FC";

  remix_clear_room(*machine);
  EXPECT_EQ(machine->remix.boss_room_tagging, 0);
  EXPECT_EQ(machine->active_tag, kNone);
  EXPECT_EQ(machine->remix.current_owner_tag, kNone);

  // Cleared so that a second write of 6 would show. The slot flag is still 1, which leaves mode
  // bit 3 as the only reason for the pick to do nothing.
  machine->ram[kObjectStateA + 5] = 0;
  machine->ram[kGameMode] = 0x08;
  remix_pick_boss(*machine, 2);
  EXPECT_EQ(machine->remix.boss_room_tagging, 0) << "between rooms";
  EXPECT_EQ(machine->ram[kObjectStateA + 5], 0);
}

struct TotemFlashCase {
  const char* name;
  int8_t totem_slot;
  uint64_t totem_frame;
  uint64_t frame_count;
  uint8_t tagging;
};

// The flash needs the attack enabled, this very slot recorded as the last one checked, and a check
// no more than two frames old: $12 - $10 = 2 passes, $13 - $10 = 3 doesn't. Bit 4 is set in $10
// and clear in $20, so the flash goes on and off every 16 frames.
TEST(RemixPickBoss, TheTotemThatJustCheckedFlashes) {
  const TotemFlashCase cases[] = {
      {"checked this frame, bit 4 of the frame set", 4, 0x10, 0x10, 1},
      {"checked two frames ago", 4, 0x10, 0x12, 1},
      {"checked three frames ago", 4, 0x10, 0x13, 0},
      {"bit 4 of the frame clear", 4, 0x20, 0x20, 0},
      {"another slot checked", 3, 0x10, 0x10, 0},
      {"no slot checked", -1, 0x10, 0x10, 0},
  };
  for (const TotemFlashCase& row : cases) {
    MachinePtr machine = playing_machine();
    machine->totem_pole_active = 1;
    machine->remix.totem_slot = row.totem_slot;
    machine->remix.totem_frame = row.totem_frame;
    machine->frame_count = row.frame_count;
    machine->y = 4;
    remix_pick_boss(*machine, 2);
    EXPECT_EQ(machine->remix.boss_room_tagging, row.tagging) << row.name;
    // Style 2 is the flash; a slot held through its flag gets style 1.
    EXPECT_EQ(machine->remix.slot_style[4], row.tagging ? 2 : 0) << row.name;
  }
}

// No remix_clear_room runs between the two picks, so the second must itself drop the tagging and
// the owner left by slot 5.
TEST(RemixPickBoss, EachPickStartsWithoutTheLastObjectsTags) {
  MachinePtr machine = playing_machine();
  machine->remix.slot_flag[5] = 1;
  machine->remix.slot_round[5] = 0x0C;
  machine->y = 5;
  remix_pick_boss(*machine, 2);
  ASSERT_EQ(machine->remix.boss_room_tagging, 1);
  ASSERT_EQ(machine->remix.current_owner_tag, 0x0C);
  machine->y = 7;
  remix_pick_boss(*machine, 2);
  EXPECT_EQ(machine->remix.boss_room_tagging, 0);
  EXPECT_EQ(machine->remix.current_owner_tag, kNone);
  EXPECT_EQ(machine->active_tag, 7);
}

// --- The Totem Pole's attack. ---

struct TotemFixture : ::testing::Test {
  MachinePtr machine = playing_machine();
  // Some tests call this again for each row, but the machine isn't rebuilt: totem_position_saved,
  // the pending values and the recorded totem slot carry over from the row before.
  void SetUp() override {
    machine->totem_pole_active = 1;
    machine->ram[kObjectState] = 0xC0;  // the attack state, whatever bit 7
    machine->ram[kRunningSlot] = 4;
    machine->ram[kObjectY + 4] = 0x80;  // RAM $03CF
    machine->ram[kObjectX + 4] = 0x40;  // RAM $03DA, left of the player
    machine->ram[kObjectX] = 0x80;
    machine->ram[kRandomByte] = 0x10;
    machine->a = 0x11;
    machine->x = 0x22;
    machine->y = 0x33;
    machine->frame_count = 500;
    machine->oam_snapshot_count = 40;
    // Two snapshots behind the count of 40, which is still recent enough for the top line below to
    // be used.
    machine->tag_stamp[4] = 38;
    machine->tag_top_y[4] = 0x50;
  }
};

// The Y placed is $50 + 24 = $68. A is $30 + $10 + 4 = $44, and X is the same random bit moved
// down to 0 or 1. The old A, X, Y and object Y are stored in that order for the second call, and
// the pending 8 with its flag marks the object about to be created.
TEST_F(TotemFixture, FirstCallPlacesTheAttackBelowTheVisibleTop) {
  EXPECT_TRUE(remix_save_position(*machine));
  EXPECT_EQ(machine->ram[kObjectY + 4], 0x68) << "24 lines below the top";
  EXPECT_EQ(machine->a, 0x44) << "$30 + the random bit 4 + 4 for left of the player";
  EXPECT_EQ(machine->x, 1);
  EXPECT_EQ(machine->y, 4);
  EXPECT_EQ(machine->totem_saved_position, (std::array<uint8_t, 4>{0x11, 0x22, 0x33, 0x80}));
  EXPECT_EQ(machine->totem_position_saved, 1);
  EXPECT_EQ(machine->remix.pending_slot_round, 8);
  EXPECT_EQ(machine->remix.pending_slot_flag, 1);
  EXPECT_EQ(machine->remix.totem_slot, 4);
  EXPECT_EQ(machine->remix.totem_frame, 500u);
}

TEST_F(TotemFixture, SecondCallPutsEverythingBack) {
  ASSERT_TRUE(remix_save_position(*machine));
  // The game's object-creation routine moves the totem and creates the attack in slot 6.
  machine->ram[kObjectY + 4] = 0x70;
  // Serves twice: it is the new object's slot for remix_door_state, and a changed register that
  // the second call has to put back to $33.
  machine->y = 6;
  remix_door_state(*machine);
  EXPECT_EQ(machine->remix.slot_round[6], 8) << "the attack object takes the pending values";
  EXPECT_EQ(machine->remix.slot_flag[6], 1);
  machine->frame_count = 501;

  EXPECT_FALSE(remix_save_position(*machine));
  EXPECT_EQ(machine->a, 0x11);
  EXPECT_EQ(machine->x, 0x22);
  EXPECT_EQ(machine->y, 0x33);
  EXPECT_EQ(machine->ram[kObjectY + 4], 0x80);
  EXPECT_EQ(machine->totem_position_saved, 0);
  EXPECT_EQ(machine->remix.pending_slot_round, kNone);
  EXPECT_EQ(machine->remix.pending_slot_flag, 0);
  // The restoring call counts as a check as well, so the frame moves on from 500.
  EXPECT_EQ(machine->remix.totem_frame, 501u);
}

struct AttackCase {
  const char* name;
  uint32_t tag_stamp;  // snapshot count is 40
  uint8_t top_y;
  uint8_t object_x;
  uint8_t random;
  uint8_t object_y_after;
  uint8_t a;
  uint8_t x;
};

// A top is used up to two snapshots back; at 37 of 40 it is too old and the object keeps its Y of
// $80. The sum is held at $EF: $E0 + 24 gives $F8, and $EF + 24 gives $107, which no longer fits a
// byte, so the limit must apply before narrowing. On the right 12 is added instead of 4: $30 + $10
// + $0C = $4C.
TEST_F(TotemFixture, AttackPlacementAndObject) {
  const AttackCase cases[] = {
      {"top seen in the last snapshot", 39, 0x50, 0x40, 0x10, 0x68, 0x44, 1},
      {"top seen in this period", 40, 0x50, 0x40, 0x10, 0x68, 0x44, 1},
      {"top seen three snapshots ago", 37, 0x50, 0x40, 0x10, 0x80, 0x44, 1},
      {"a low top is held at $EF", 38, 0xE0, 0x40, 0x10, 0xEF, 0x44, 1},
      {"a top at $EF", 38, 0xEF, 0x40, 0x10, 0xEF, 0x44, 1},
      {"a hidden top ($F0) moves nothing", 38, 0xF0, 0x40, 0x10, 0x80, 0x44, 1},
      {"right of the player", 38, 0x50, 0xC0, 0x10, 0x68, 0x4C, 1},
      {"level with the player counts as right", 38, 0x50, 0x80, 0x10, 0x68, 0x4C, 1},
      {"random bit 4 clear", 38, 0x50, 0x40, 0xEF, 0x68, 0x34, 0},
  };
  for (const AttackCase& row : cases) {
    SetUp();
    // SetUp leaves this at 1 from the row before, and the call would then be taken for the second
    // one, restoring and returning false.
    machine->totem_position_saved = 0;
    machine->tag_stamp[4] = row.tag_stamp;
    machine->tag_top_y[4] = row.top_y;
    machine->ram[kObjectY + 4] = 0x80;
    machine->ram[kObjectX + 4] = row.object_x;
    machine->ram[kRandomByte] = row.random;
    EXPECT_TRUE(remix_save_position(*machine)) << row.name;
    EXPECT_EQ(machine->ram[kObjectY + 4], row.object_y_after) << row.name;
    EXPECT_EQ(machine->a, row.a) << row.name;
    EXPECT_EQ(machine->x, row.x) << row.name;
  }
}

TEST_F(TotemFixture, NoAttackOutsideItsState) {
  struct Row {
    const char* name;
    uint8_t totem_pole_active;
    uint8_t state;
    uint8_t slot;
    // The slot recorded after the call, not an input; -1 when the slot has no tag.
    int8_t totem_slot;
  };
  const Row rows[] = {
      {"another object state", 1, 0x41, 4, 4},
      {"the Totem Pole attack not enabled", 0, 0x40, 4, 4},
      {"slot 15 is the last with a tag", 1, 0x41, 15, 15},
      {"a slot above 15", 1, 0x40, 16, -1},
  };
  for (const Row& row : rows) {
    SetUp();
    machine->totem_pole_active = row.totem_pole_active;
    machine->ram[kObjectState] = row.state;
    machine->ram[kRunningSlot] = row.slot;
    EXPECT_FALSE(remix_save_position(*machine)) << row.name;
    EXPECT_EQ(machine->a, 0x11) << row.name;
    EXPECT_EQ(machine->totem_position_saved, 0) << row.name;
    EXPECT_EQ(machine->remix.pending_slot_round, kNone) << row.name;
    // The slot and frame are recorded before the state and the enable byte are looked at, so they
    // change even when no attack follows. Slot 16 replaces the 15 of the row before with -1 and
    // still stamps the frame.
    EXPECT_EQ(machine->remix.totem_slot, row.totem_slot) << row.name << ": every call is a check";
    EXPECT_EQ(machine->remix.totem_frame, 500u) << row.name;
  }
}

}  // namespace
