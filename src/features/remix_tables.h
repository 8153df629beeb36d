#pragma once
// Where the Remix finds the game's own tables in the PRG copy of each game version (the boss
// doors, the enemy lists, the per-room graphics and maps), how an enemy type is classed for the
// enemy shuffle, and reading the unshuffled tables into the RemixState.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "features/remix_state.h"

constexpr std::size_t kPrgSize = 0x20000;
constexpr int kFixedBank = 7;
constexpr int kMaxDoors = 127;  // a door list ends at a first byte $FF or after this many

// 6502 addresses of the tables, per game version; the bank each lies in is fixed.
struct RemixRomAddresses {
  uint16_t door_list_ptrs;     // bank 2: per round a word, the round's {row, column} door list
  uint16_t door_link_ptrs;     // bank 2: the parallel {target room, target scroll column} list
  uint16_t door_kind_ptrs;     // bank 2: the parallel {kind, target row << 4 | column offset} list
  uint16_t enemy_count_ptrs;   // fixed: per round a word, 256 bytes whose largest is the count
  uint16_t enemy_list_ptrs;    // fixed: per round a word, 2-byte entries, the first the type id
  uint16_t room_chr_banks;     // fixed: 16 sprite CHR banks, then 16 background CHR banks
  uint16_t room_colour_index;  // fixed: per room the index of its 25 colour bytes
  uint16_t room_colours;       // bank 6: 25 bytes per index
  uint16_t room_map_index;     // fixed: per room the index k of its map words
  uint16_t room_map_banks;     // fixed: per room the bank of its map data
  uint16_t map_block_ptrs;     // fixed: word at +2k, the room's 24-byte column blocks
  uint16_t map_layout_ptrs;    // fixed: word at +2k, the room's layout (block, attribute) pairs
  uint16_t map_ptrs_c;         // fixed: word at +2k
  uint16_t map_ptrs_d;         // fixed: word at +2k
  uint16_t round_boss_count;   // bank 4: one byte per round
  uint16_t tile_kind_ptrs;     // fixed: per room a word, the kind of each metatile
};

const RemixRomAddresses& remix_addresses(int32_t version);

// Reads from a PRG copy of full size; every address sum stays inside its 16 KB bank, so no
// table, however bad, reads outside the copy.
struct PrgReader {
  const std::vector<uint8_t>& prg;

  static std::size_t offset(int bank, uint32_t address) {
    return static_cast<std::size_t>(bank & 7) * 0x4000 + (address & 0x3FFF);
  }
  uint8_t byte(int bank, uint32_t address) const { return prg[offset(bank, address)]; }
  uint16_t word(int bank, uint32_t address) const {
    return static_cast<uint16_t>(byte(bank, address) | byte(bank, address + 1) << 8);
  }
};

// A round's door list and its two parallel lists, as PRG offsets of each entry's first byte.
struct RoundDoorEntry {
  std::size_t door_offset;
  std::size_t link_offset;
  std::size_t kind_offset;
};
std::vector<RoundDoorEntry> read_round_doors(const std::vector<uint8_t>& prg, int32_t version, int round);

// A round's enemy list: the number of its entries and the PRG offset of each entry's type id.
// The counts are unsigned bytes, so a count byte with bit 7 set counts that many (at most $FF).
std::vector<std::size_t> read_round_enemies(const std::vector<uint8_t>& prg, int32_t version, int round);

// 0 = never moved; 1-4 the class an enemy type is pooled with.
int enemy_class(int32_t version, uint8_t id);

// Fills the table fields of state from an unshuffled PRG copy of full size; sets tables_read.
void read_remix_rom_tables(const std::vector<uint8_t>& prg, int32_t version, RemixState& state);
// The tables unless they are read already; the run-time hooks then act.
void read_remix_tables_once(const std::vector<uint8_t>& prg, int32_t version, RemixState& state);
// Every field back to the value of a new Machine.
void set_remix_defaults(RemixState& state);
