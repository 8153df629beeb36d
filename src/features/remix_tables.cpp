/*
 * Finds the game's tables in a PRG copy through one address set per version, and copies what the
 * hooks and the renderer need into RemixState. The door and enemy readers return PRG offsets
 * rather than values, so a caller can read an entry or overwrite it in place. The copy is made
 * once, guarded by tables_read, so the first call to read_remix_tables_once must get the PRG
 * before any shuffle has changed it.
 */
#include "features/remix_tables.h"

#include <algorithm>

namespace {

// The values are positional and follow the field order of RemixRomAddresses, so a field moved or
// inserted there must move in both sets.
constexpr RemixRomAddresses kUsAddresses = {0x98AE, 0x9A26, 0x9B8E, 0xED69, 0xED89, 0xDA9B, 0xDABB, 0xAEDA,
                                            0xDA6B, 0xDA7B, 0xDAEB, 0xDB0B, 0xDB2B, 0xDACB, 0x945B, 0xDD49};
constexpr RemixRomAddresses kPrototypeAddresses = {0x98AE, 0x9A20, 0x9B82, 0xEC28, 0xEC48, 0xD986,
                                                   0xD9A6, 0xAAC8, 0xD956, 0xD966, 0xD9D6, 0xD9F6,
                                                   0xDA16, 0xD9B6, 0x822C, 0xDC08};

constexpr int kDoorBank = 2;
constexpr int kColourBank = 6;
constexpr uint8_t kListEnd = 0xFF;
constexpr uint8_t kBossDoor = 0x80;
constexpr int kLastEnemyId = 63;

}  // namespace

const RemixRomAddresses& remix_addresses(int32_t version) {
  return version == 1 ? kPrototypeAddresses : kUsAddresses;
}

std::vector<RoundDoorEntry> read_round_doors(const std::vector<uint8_t>& prg, int32_t version, int round) {
  const RemixRomAddresses& at = remix_addresses(version);
  const PrgReader rom{prg};
  const uint16_t doors = rom.word(kDoorBank, at.door_list_ptrs + 2u * round);
  const uint16_t links = rom.word(kDoorBank, at.door_link_ptrs + 2u * round);
  const uint16_t kinds = rom.word(kDoorBank, at.door_kind_ptrs + 2u * round);
  std::vector<RoundDoorEntry> entries;
  for (uint32_t i = 0; i < kMaxDoors; ++i) {
    // The three lists run in parallel with two bytes per entry, but only the door list carries the
    // end mark, so it decides the length for all three.
    const std::size_t door = PrgReader::offset(kDoorBank, doors + 2 * i);
    if (prg[door] == kListEnd) break;
    entries.push_back({door, PrgReader::offset(kDoorBank, links + 2 * i), PrgReader::offset(kDoorBank, kinds + 2 * i)});
  }
  return entries;
}

std::vector<std::size_t> read_round_enemies(const std::vector<uint8_t>& prg, int32_t version, int round) {
  const RemixRomAddresses& at = remix_addresses(version);
  const PrgReader rom{prg};
  const uint16_t counts = rom.word(kFixedBank, at.enemy_count_ptrs + 2u * round);
  const uint16_t list = rom.word(kFixedBank, at.enemy_list_ptrs + 2u * round);
  uint8_t count = 0;
  // The list has no end mark; its length is the largest of the round's 256 count bytes, and all
  // zeros give an empty list.
  for (uint32_t i = 0; i < 256; ++i) count = std::max(count, rom.byte(kFixedBank, counts + i));
  std::vector<std::size_t> entries;
  for (uint32_t l = 0; l < count; ++l) entries.push_back(PrgReader::offset(kFixedBank, list + 2 * l));
  return entries;
}

int enemy_class(int32_t version, uint8_t id) {
  switch (id) {
    case 3: case 6: case 7: case 34:
      return 1;
    case 1: case 2: case 4: case 5: case 8: case 11: case 13: case 14: case 15: case 20: case 21:
    case 23: case 25: case 26: case 33:
      return 2;
    case 9: case 10: case 27: case 28: case 29:
      return 3;
    case 17: case 18: case 19:
      return 4;
    case 24:
      return version == 1 ? 2 : 3;  // the prototype still pools it with the common walkers
    default:
      return 0;
  }
}

void read_remix_rom_tables(const std::vector<uint8_t>& prg, int32_t version, RemixState& state) {
  const RemixRomAddresses& at = remix_addresses(version);
  const PrgReader rom{prg};
  for (int room = 0; room < kRooms; ++room) {
    state.room_sprite_chr[room] = rom.byte(kFixedBank, at.room_chr_banks + room);
    state.room_bg_chr[room] = rom.byte(kFixedBank, at.room_chr_banks + kRooms + room);
    // Each index covers 25 bytes, 13 for room_colours_a and then 12 for room_colours_b; index 2
    // starts 50 bytes into the table.
    const uint32_t colours = at.room_colours + 25u * rom.byte(kFixedBank, at.room_colour_index + room);
    for (uint32_t i = 0; i < 13; ++i) state.room_colours_a[room][i] = rom.byte(kColourBank, colours + i);
    for (uint32_t i = 0; i < 12; ++i) state.room_colours_b[room][i] = rom.byte(kColourBank, colours + 13 + i);
    // Doubled here because the four map tables hold words: index 3 reads the bytes at +6 and +7.
    const uint32_t k = 2u * rom.byte(kFixedBank, at.room_map_index + room);
    // The renderer reads the room's map from this bank; the PRG copy has eight.
    state.room_rows[room] = {static_cast<uint8_t>(rom.byte(kFixedBank, at.room_map_banks + room) & 7),
                             rom.word(kFixedBank, at.map_block_ptrs + k), rom.word(kFixedBank, at.map_layout_ptrs + k),
                             rom.word(kFixedBank, at.map_ptrs_c + k), rom.word(kFixedBank, at.map_ptrs_d + k)};
  }
  for (int round = 0; round < kRounds; ++round) {
    for (const std::size_t entry : read_round_enemies(prg, version, round)) {
      const uint8_t id = prg[entry];
      // Rounds are read in ascending order and the first one wins, so a type listed in rounds 1
      // and 4 keeps 1. The range test keeps the id inside the 64-entry array.
      if (id >= 1 && id <= kLastEnemyId && state.enemy_home_round[id] == 0xFF) {
        state.enemy_home_round[id] = static_cast<uint8_t>(round);
      }
    }
    // Slots that no boss door names keep their own number and are told apart by slot_present
    // staying unset.
    for (int slot = 0; slot < 8; ++slot) state.boss_slots[round][slot] = static_cast<uint8_t>(slot);
    for (const RoundDoorEntry& door : read_round_doors(prg, version, round)) {
      const uint8_t kind = prg[door.kind_offset];
      if (!(kind & kBossDoor)) continue;
      // Bits 4-6 give the slot and the low four bits its value: kind 0xA3 stores 3 in slot 2.
      const int slot = (kind >> 4) & 7;
      state.boss_slots[round][slot] = kind & 0x0F;
      state.slot_present[round][slot] = 1;
    }
  }
  state.tables_read = 1;
}

void read_remix_tables_once(const std::vector<uint8_t>& prg, int32_t version, RemixState& state) {
  if (!state.tables_read) read_remix_rom_tables(prg, version, state);
  state.active = 1;
}

void set_remix_defaults(RemixState& state) {
  // This clears tables_read and active too, so the next read_remix_tables_once reads the PRG
  // again.
  state = RemixState{};
  reset_remix_state(state);
}
