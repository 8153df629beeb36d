#include "features/remix_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "features/boss_options.h"
#include "features/remix_seed.h"
#include "features/remix_tables.h"
#include "features/round6_maze.h"
#include "machine/crc32.h"
#include "support/remix_cartridge.h"

namespace {

class RemixBuild : public testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override { ASSERT_EQ(prg.size(), kPrgSize); }
  const int32_t version = GetParam();
  const std::vector<uint8_t> original = cartridge_prg(version);
  std::vector<uint8_t> prg = original;
};

std::vector<uint8_t> remixed(std::vector<uint8_t> prg, int32_t version, uint32_t seed, RemixState& state) {
  const RemixBuildResult result = build_remix(prg, version, seed, state);
  EXPECT_TRUE(result.built) << result.error;
  return prg;
}

// Per round the number of enemy entries of each class, and the classes' ids listed.
std::map<std::pair<int, int>, int> class_counts(const std::vector<uint8_t>& prg, int32_t version) {
  std::map<std::pair<int, int>, int> counts;
  for (int round = 0; round < kRounds; ++round) {
    for (const std::size_t entry : read_round_enemies(prg, version, round)) {
      ++counts[{round, enemy_class(version, prg[entry])}];
    }
  }
  return counts;
}

std::multiset<int> boss_door_slots(const std::vector<uint8_t>& prg, int32_t version, int round) {
  std::multiset<int> slots;
  for (const RoundDoorEntry& door : read_round_doors(prg, version, round)) {
    if (prg[door.kind_offset] & 0x80) slots.insert((prg[door.kind_offset] >> 4) & 7);
  }
  return slots;
}

TEST_P(RemixBuild, KeepsEveryRoundsShapeOverManySeeds) {
  RemixState unshuffled;
  read_remix_rom_tables(original, version, unshuffled);
  // The bytes a build may change: round 6's door entries, the first bytes of the boss doors'
  // link and kind entries, and the enemy entries' type ids of classes 1-4.
  std::vector<bool> may_change(kPrgSize, false);
  for (int round = 0; round < kRounds; ++round) {
    for (const RoundDoorEntry& door : read_round_doors(original, version, round)) {
      const bool boss = original[door.kind_offset] & 0x80;
      if (round == 5 || boss) may_change[door.link_offset] = may_change[door.kind_offset] = true;
      if (round == 5) may_change[door.link_offset + 1] = may_change[door.kind_offset + 1] = true;
    }
    for (const std::size_t entry : read_round_enemies(original, version, round)) {
      if (enemy_class(version, original[entry]) != 0) may_change[entry] = true;
    }
  }

  int moved_bosses = 0;
  for (uint32_t seed = 1; seed <= 300; seed += 1) {
    SCOPED_TRACE(seed);
    RemixState state;
    const std::vector<uint8_t> built = remixed(prg, version, seed * 0x9E3779B1u, state);
    for (std::size_t i = 0; i < kPrgSize; ++i) {
      if (!may_change[i]) {
        ASSERT_EQ(built[i], original[i]) << "offset " << i;
      }
    }
    EXPECT_EQ(class_counts(built, version), class_counts(original, version));
    for (int round = 0; round < kRounds; ++round) {
      EXPECT_EQ(boss_door_slots(built, version, round), boss_door_slots(original, version, round));
      for (const std::size_t entry : read_round_enemies(built, version, round)) {
        // A type only moves to a round within its class; id 12 and the ids from 35 never move.
        if (enemy_class(version, original[entry]) == 0) {
          EXPECT_EQ(built[entry], original[entry]);
        }
      }
      for (const RoundDoorEntry& door : read_round_doors(built, version, round)) {
        const uint8_t kind = built[door.kind_offset];
        if (!(kind & 0x80)) continue;
        const int slot = (kind >> 4) & 7;
        const int from = built[door.link_offset] - 8;
        ASSERT_GE(from, 0);
        ASSERT_LT(from, kRounds);
        // The boss of that slot in the round it came from, and only rounds that have the slot.
        EXPECT_EQ(kind & 0x0F, unshuffled.boss_slots[from][slot]);
        EXPECT_EQ(unshuffled.slot_present[from][slot], 1);
        if (slot >= 4) {
          EXPECT_EQ(from, round);
        }
        moved_bosses += from != round;
      }
    }
    Round6Maze maze;
    ASSERT_TRUE(read_round6_doors(maze, built, version)) << maze.error;
    int32_t to_boss = 0;
    int32_t to_exit = 0;
    EXPECT_EQ(check_round6_maze(maze, maze.partner, maze.boss_door, to_boss, to_exit), std::nullopt);
    EXPECT_EQ(state.active, 1);
    EXPECT_EQ(state.tables_read, 1);
    EXPECT_EQ(state.boss_slots, unshuffled.boss_slots);  // the tables describe the unshuffled game
    EXPECT_EQ(state.enemy_home_round, unshuffled.enemy_home_round);
  }
  EXPECT_GT(moved_bosses, 300);
}

TEST_P(RemixBuild, OneSeedAlwaysGivesOneRemixAndAnotherSeedAnother) {
  RemixState state;
  const std::vector<uint8_t> first = remixed(prg, version, 0x1A2B3C4D, state);
  EXPECT_EQ(remixed(prg, version, 0x1A2B3C4D, state), first);
  EXPECT_NE(remixed(prg, version, 0x1A2B3C4E, state), first);
  EXPECT_NE(first, original);
}

// The bytes a build changes, as (offset, 4 bytes little-endian; new byte) in offset order: the
// shuffle alone, whatever else the cartridge holds.
std::vector<uint8_t> changed_bytes(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  std::vector<uint8_t> changes;
  for (std::size_t offset = 0; offset < after.size(); ++offset) {
    if (after[offset] == before[offset]) continue;
    for (int shift = 0; shift < 32; shift += 8) changes.push_back(static_cast<uint8_t>(offset >> shift));
    changes.push_back(after[offset]);
  }
  return changes;
}

TEST_P(RemixBuild, GoldenHashesPinTheShuffle) {
  struct Golden {
    uint32_t seed;
    uint32_t us;
    uint32_t prototype;
  };
  // The whole shuffled PRG was first worked out apart from this code, by a separate script of the
  // same rules over the cartridges; these hash what that PRG changes, so growing the cartridges
  // elsewhere leaves them standing.
  const Golden goldens[] = {
      {0x00000000, 0xE309D5E0, 0xF0FEF37C},
      {0x1A2B3C4D, 0x1ED69BA1, 0xD4F74232},
      {0xFFFFFFFF, 0x906382D3, 0x6F9C1AC6},
  };
  for (const Golden& golden : goldens) {
    RemixState state;
    const std::vector<uint8_t> built = remixed(prg, version, golden.seed, state);
    const uint32_t hash = crc32(changed_bytes(original, built));
    EXPECT_EQ(hash, version == 1 ? golden.prototype : golden.us) << std::hex << "seed " << golden.seed << " gives " << hash;
  }
}

TEST_P(RemixBuild, ARound6ThatFailsLeavesItsDoorsAndTheRestIsTheSame) {
  RemixState state;
  const std::vector<uint8_t> whole = remixed(prg, version, 77, state);
  // Round 6's start walled: the maze doesn't read, its doors stay, every other draw is the same.
  std::vector<uint8_t> walled = prg;
  const RemixRomAddresses& at = remix_addresses(version);
  const PrgReader rom{walled};
  const uint16_t layout = rom.word(kFixedBank, at.map_layout_ptrs + 2 * 5);
  walled[PrgReader::offset(3, layout + 8)] = 1;
  std::vector<uint8_t> copy = walled;
  const RemixBuildResult result = build_remix(copy, version, 77, state);
  ASSERT_TRUE(result.built);
  EXPECT_EQ(result.round6_line, "");
  for (const RoundDoorEntry& door : read_round_doors(walled, version, 5)) {
    EXPECT_EQ(copy[door.link_offset + 1], walled[door.link_offset + 1]);
    EXPECT_EQ(copy[door.kind_offset + 1], walled[door.kind_offset + 1]);
  }
  for (int round = 0; round < kRounds; ++round) {
    if (round == 5) continue;
    for (const RoundDoorEntry& door : read_round_doors(walled, version, round)) {
      EXPECT_EQ(copy[door.kind_offset], whole[door.kind_offset]);
      EXPECT_EQ(copy[door.link_offset], whole[door.link_offset]);
    }
    for (const std::size_t entry : read_round_enemies(walled, version, round)) EXPECT_EQ(copy[entry], whole[entry]);
  }
}

TEST_P(RemixBuild, AFailedBuildLeavesThePrgAsItWas) {
  std::vector<uint8_t> short_prg(prg.begin(), prg.end() - 1);
  const std::vector<uint8_t> before = short_prg;
  RemixState state;
  state.active = 1;
  state.tables_read = 1;
  const RemixBuildResult result = build_remix(short_prg, version, 5, state);
  EXPECT_FALSE(result.built);
  EXPECT_EQ(result.error, "the PRG copy isn't 128 KB");
  EXPECT_EQ(short_prg, before);
  EXPECT_EQ(state.active, 0);
  EXPECT_EQ(state.tables_read, 0);
}

// A malformed table: round 1's list lies where round 2 reads its counts, in 256 bytes of the
// fixed bank's code. Round 1 then has one enemy of type 3 and round 2 reads its first three
// (classes 2, 2 and 1); when round 1's re-draw gives its enemy a larger type, round 2's count
// grows past what was pooled, to an enemy of a class it has no types of.
TEST_P(RemixBuild, AnEnemyWithoutTypesOfItsClassFailsTheBuild) {
  const RemixRomAddresses& at = remix_addresses(version);
  constexpr uint16_t kOverlap = 0xC200;
  for (uint32_t i = 0; i < 256; ++i) prg[PrgReader::offset(kFixedBank, kOverlap + i)] = i == 0 ? 3 : 0;
  const uint16_t round1_list = at.enemy_list_ptrs, round2_counts = static_cast<uint16_t>(at.enemy_count_ptrs + 2);
  for (const uint16_t pointer : {round1_list, round2_counts}) {
    prg[PrgReader::offset(kFixedBank, pointer)] = kOverlap & 0xFF;
    prg[PrgReader::offset(kFixedBank, pointer + 1u)] = kOverlap >> 8;
  }
  const std::vector<uint8_t> malformed = prg;
  int failed = 0;
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE(seed);
    std::vector<uint8_t> copy = malformed;
    RemixState state;
    const RemixBuildResult result = build_remix(copy, version, seed, state);
    if (result.built) continue;
    ++failed;
    EXPECT_EQ(result.error, "an enemy of round 2 has no type of its class to be drawn from");
    EXPECT_EQ(copy, malformed);
    EXPECT_EQ(state.active, 0);
  }
  EXPECT_GT(failed, 0) << "no seed gave round 1's enemy a larger type";
}

TEST_P(RemixBuild, TheBuildLogsRound6sLine) {
  RemixState state;
  EXPECT_EQ(build_remix(prg, version, 0x1A2B3C4D, state).round6_line, "Round 6: doors shuffled\n");
}

INSTANTIATE_TEST_SUITE_P(BothVersions, RemixBuild, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int32_t>& info) {
                           return info.param == 1 ? "prototype" : "us";
                         });

// --- Boss options ---

RoundDoorEntry round7_door(const std::vector<uint8_t>& prg, int32_t version, int k) {
  return read_round_doors(prg, version, 6)[k];
}

std::size_t round7_boss_count(int32_t version) {
  return PrgReader::offset(4, remix_addresses(version).round_boss_count + 6);
}

TEST(BossOptions, TheTotemPoleGoesBehindRound7sUnusedDoorInThePrototypeOnly) {
  std::vector<uint8_t> us = cartridge_prg(0);
  const std::vector<uint8_t> us_before = us;
  EXPECT_EQ(apply_boss_options(us, 0, true, true), "");
  EXPECT_EQ(us, us_before);

  std::vector<uint8_t> prototype = cartridge_prg(1);
  EXPECT_EQ(apply_boss_options(prototype, 1, true, false), "Bosses: Totem Pole behind round 7's 3rd boss door\n");
  EXPECT_EQ(prototype[round7_door(prototype, 1, 0).kind_offset], 0xB3);
  EXPECT_EQ(prototype[round7_boss_count(1)], 2);

  std::vector<uint8_t> both = cartridge_prg(1);
  EXPECT_EQ(apply_boss_options(both, 1, true, true),
            "Bosses: Totem Pole behind round 7's 3rd boss door\n"
            "Bosses: round 7 needs all 3 bosses (key-steal fix)\n");
  EXPECT_EQ(both[round7_boss_count(1)], 3);

  // Without a slot-3 door the key fix does nothing.
  std::vector<uint8_t> fix_only = cartridge_prg(1);
  const std::vector<uint8_t> fix_before = fix_only;
  EXPECT_EQ(apply_boss_options(fix_only, 1, false, true), "");
  EXPECT_EQ(fix_only, fix_before);

  // The door {4, $C2} with another kind byte is left alone.
  std::vector<uint8_t> other = cartridge_prg(1);
  other[round7_door(other, 1, 0).kind_offset] = 0x81;
  const std::vector<uint8_t> other_before = other;
  EXPECT_EQ(apply_boss_options(other, 1, true, false), "");
  EXPECT_EQ(other, other_before);
}

TEST(BossOptions, OneBossGoesBehindEveryRoundsFirstBossDoor) {
  std::vector<uint8_t> prg = cartridge_prg(0);
  RemixState state;
  const std::string lines = place_boss_behind_first_doors(prg, 0, 0x05, state);
  std::string expected;
  for (int round = 1; round <= 8; ++round) {
    expected += "round " + std::to_string(round) + ": first boss door -> boss $05 (round 2's slot 1)\n";
  }
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(state.active, 1);
  for (int round = 0; round < kRounds; ++round) {
    for (const RoundDoorEntry& door : read_round_doors(prg, 0, round)) {
      if (!(prg[door.kind_offset] & 0x80)) continue;
      EXPECT_EQ(prg[door.kind_offset], 0x94) << round;  // round 2's slot 1 holds boss 4
      EXPECT_EQ(prg[door.link_offset], 9) << round;
      break;
    }
  }
  // Round 1's second boss door is untouched.
  EXPECT_EQ(prg[read_round_doors(prg, 0, 0)[1].kind_offset], 0x91);
}

TEST(BossOptions, ABossPastRound8IsRefused) {
  std::vector<uint8_t> prg = cartridge_prg(1);
  const std::vector<uint8_t> before = prg;
  RemixState state;
  EXPECT_EQ(place_boss_behind_first_doors(prg, 1, 0x20, state),
            "boss door: only bosses $00-$1F (rounds 1-8) are behind doors\n");
  EXPECT_EQ(prg, before);
  EXPECT_EQ(state.active, 0);
}

}  // namespace
