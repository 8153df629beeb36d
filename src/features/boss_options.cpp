/*
 * Patches round-door bytes in the program image in place and returns a text line for each change
 * made. Both functions find the doors with read_round_doors and change nothing when the image is
 * not kPrgSize bytes. A door's kind byte holds the $80 flag, the slot in bits 4-5 and a boss
 * number in the low nibble.
 */
#include "features/boss_options.h"

#include <cstdio>

#include "features/remix_tables.h"

namespace {

constexpr int kRound7 = 6;  // round index
constexpr int kBossCountBank = 4;
constexpr uint8_t kBossDoor = 0x80;
constexpr uint8_t kTotemDoorRow = 4;  // the unused door where the prototype kept its Totem Pole
constexpr uint8_t kTotemDoorColumn = 0xC2;
constexpr uint8_t kTotemPoleKind = 0xB3;  // boss door, slot 3, boss 3
constexpr uint8_t kFirstBossRoom = 8;

}  // namespace

std::string apply_boss_options(std::vector<uint8_t>& prg, int32_t version, bool totem_pole, bool fix_round7_key) {
  std::string lines;
  if (prg.size() != kPrgSize) return lines;
  const std::vector<RoundDoorEntry> doors = read_round_doors(prg, version, kRound7);
  if (version == 1 && totem_pole) {
    for (const RoundDoorEntry& door : doors) {
      // Requiring a kind of exactly $80 means a door already changed to $B3 no longer matches.
      if (prg[door.door_offset] == kTotemDoorRow && prg[door.door_offset + 1] == kTotemDoorColumn &&
          prg[door.kind_offset] == kBossDoor) {
        prg[door.kind_offset] = kTotemPoleKind;
        lines = "Bosses: Totem Pole behind round 7's 3rd boss door\n";
      }
    }
  }
  if (fix_round7_key) {
    bool slot3_door = false;
    // Reads the kinds after the totem step, so a door just set to $B3 counts here.
    for (const RoundDoorEntry& door : doors) slot3_door = slot3_door || (prg[door.kind_offset] & 0xF0) == 0xB0;
    const std::size_t count = PrgReader::offset(kBossCountBank, remix_addresses(version).round_boss_count + kRound7);
    // Only a count of 2 is raised, so other values stay as they are.
    if (slot3_door && prg[count] == 2) {
      prg[count] = 3;
      lines += "Bosses: round 7 needs all 3 bosses (key-steal fix)\n";
    }
  }
  return lines;
}

std::string place_boss_behind_first_doors(std::vector<uint8_t>& prg, int32_t version, uint8_t boss,
                                          RemixState& state) {
  if (boss > 0x1F) return "boss door: only bosses $00-$1F (rounds 1-8) are behind doors\n";
  if (prg.size() != kPrgSize) return "";
  read_remix_tables_once(prg, version, state);
  // Boss $1F gives home 7 and slot 3, so its link byte becomes 15.
  const int home = boss >> 2;
  const int slot = boss & 3;
  std::string lines;
  for (int round = 0; round < kRounds; ++round) {
    for (const RoundDoorEntry& door : read_round_doors(prg, version, round)) {
      if (!(prg[door.kind_offset] & kBossDoor)) continue;
      prg[door.kind_offset] = static_cast<uint8_t>(kBossDoor | slot << 4 | (state.boss_slots[home][slot] & 15));
      prg[door.link_offset] = static_cast<uint8_t>(kFirstBossRoom + home);
      char line[96];
      std::snprintf(line, sizeof line, "round %d: first boss door -> boss $%02X (round %d's slot %d)\n", round + 1,
                    boss, home + 1, slot);
      lines += line;
      // Stops at the round's first boss door; a round without one adds no line.
      break;
    }
  }
  return lines;
}
