#include "features/remix_build.h"

#include <array>

#include "features/remix_seed.h"
#include "features/remix_tables.h"
#include "features/round6_maze.h"

namespace {

constexpr uint8_t kBossDoor = 0x80;
constexpr uint8_t kFirstBossRoom = 8;  // room ids 8-15: the boss rooms of rounds 1-8
constexpr int kDealtSlots = 4;         // slots 4-7 keep their own round
constexpr int kLastEnemyId = 63;
constexpr std::array<int, 4> kPoolOrder = {2, 3, 4, 1};

using RoundIds = std::array<std::vector<uint8_t>, kRounds>;

// The distinct enemy types 1-63 of each round's list, in order of first appearance.
RoundIds round_enemy_types(const std::vector<uint8_t>& prg, int32_t version) {
  RoundIds ids;
  for (int round = 0; round < kRounds; ++round) {
    std::array<bool, kLastEnemyId + 1> seen{};
    for (const std::size_t entry : read_round_enemies(prg, version, round)) {
      const uint8_t id = prg[entry];
      if (id < 1 || id > kLastEnemyId || seen[id]) continue;
      seen[id] = true;
      ids[round].push_back(id);
    }
  }
  return ids;
}

// Class by class, every round's types go into one pool that is shuffled and dealt back, so each
// round keeps its number of types of each class.
RoundIds pool_enemy_types(const RoundIds& ids, int32_t version, RemixStream& stream) {
  RoundIds dealt;
  for (const int wanted : kPoolOrder) {
    std::vector<uint8_t> pool;
    for (const std::vector<uint8_t>& round : ids) {
      for (const uint8_t id : round) {
        if (enemy_class(version, id) == wanted) pool.push_back(id);
      }
    }
    stream.shuffle(pool);
    std::size_t next = 0;
    for (int round = 0; round < kRounds; ++round) {
      for (const uint8_t id : ids[round]) {
        if (enemy_class(version, id) == wanted) dealt[round].push_back(pool[next++]);
      }
    }
  }
  return dealt;
}

// False when an entry has no type of its class to draw from. The entry's own type was pooled
// with its round, so that happens only where the tables overlap: an earlier round's re-draw that
// changed a byte of this round's counts lets it read entries that weren't pooled.
bool redraw_enemies(std::vector<uint8_t>& prg, int32_t version, int round, const std::vector<uint8_t>& types,
                    RemixStream& stream) {
  for (const std::size_t entry : read_round_enemies(prg, version, round)) {
    const int wanted = enemy_class(version, prg[entry]);
    if (wanted == 0) continue;
    std::vector<uint8_t> candidates;
    for (const uint8_t id : types) {
      if (enemy_class(version, id) == wanted) candidates.push_back(id);
    }
    if (candidates.empty()) return false;
    prg[entry] = candidates[stream.index(static_cast<uint32_t>(candidates.size()))];
  }
  return true;
}

std::vector<RoundDoorEntry> boss_doors(const std::vector<uint8_t>& prg, int32_t version, int round) {
  std::vector<RoundDoorEntry> doors;
  for (const RoundDoorEntry& door : read_round_doors(prg, version, round)) {
    if (prg[door.kind_offset] & kBossDoor) doors.push_back(door);
  }
  return doors;
}

}  // namespace

RemixBuildResult build_remix(std::vector<uint8_t>& prg, int32_t version, uint32_t seed, RemixState& state) {
  RemixBuildResult result;
  set_remix_defaults(state);
  if (prg.size() != kPrgSize) {
    result.error = "the PRG copy isn't 128 KB";
    return result;
  }
  RemixStream doors = door_stream(seed);
  RemixStream enemies = enemy_stream(seed);
  RemixStream bosses = boss_stream(seed);
  std::vector<uint8_t> remixed = prg;
  RemixState built;
  set_remix_defaults(built);
  read_remix_rom_tables(remixed, version, built);
  built.active = 1;

  result.round6_line = shuffle_round6_doors(remixed, version, doors);
  const RoundIds types = pool_enemy_types(round_enemy_types(remixed, version), version, enemies);

  std::array<std::vector<RoundDoorEntry>, kRounds> round_bosses;
  for (int round = 0; round < kRounds; ++round) {
    round_bosses[round] = boss_doors(remixed, version, round);
    std::vector<uint8_t> kinds;
    for (const RoundDoorEntry& door : round_bosses[round]) kinds.push_back(remixed[door.kind_offset]);
    bosses.shuffle(kinds);
    for (std::size_t i = 0; i < kinds.size(); ++i) remixed[round_bosses[round][i].kind_offset] = kinds[i];
    if (!redraw_enemies(remixed, version, round, types[round], bosses)) {
      result.error = "an enemy of round " + std::to_string(round + 1) + " has no type of its class to be drawn from";
      return result;
    }
  }

  std::array<std::array<uint8_t, 8>, kRounds> source;
  for (int round = 0; round < kRounds; ++round) source[round].fill(static_cast<uint8_t>(round));
  for (int slot = 0; slot < kDealtSlots; ++slot) {
    std::vector<uint8_t> rounds;
    for (int round = 0; round < kRounds; ++round) {
      for (const RoundDoorEntry& door : round_bosses[round]) {
        if (((remixed[door.kind_offset] >> 4) & 7) != slot) continue;
        rounds.push_back(static_cast<uint8_t>(round));
        break;
      }
    }
    std::vector<uint8_t> dealt = rounds;
    bosses.shuffle(dealt);
    for (std::size_t i = 0; i < rounds.size(); ++i) source[rounds[i]][slot] = dealt[i];
  }
  for (int round = 0; round < kRounds; ++round) {
    for (const RoundDoorEntry& door : round_bosses[round]) {
      uint8_t& kind = remixed[door.kind_offset];
      const int slot = (kind >> 4) & 7;
      const uint8_t from = source[round][slot];
      remixed[door.link_offset] = static_cast<uint8_t>(kFirstBossRoom + from);
      kind = static_cast<uint8_t>((kind & 0xF0) | built.boss_slots[from][slot]);
    }
  }

  prg.swap(remixed);
  state = built;
  result.built = true;
  return result;
}
