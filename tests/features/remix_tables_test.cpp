/*
 * Reads the remix tables out of a test cartridge's PRG for both versions and checks them against
 * known values. Several tests first change a few bytes or a pointer in the PRG, so that the result
 * shows how the reader treats that input. The results land in a RemixState, whose active flag
 * stays 0 after a plain read and is set by the read-once call.
 */
#include "features/remix_tables.h"

#include <gtest/gtest.h>

#include "support/remix_cartridge.h"

namespace {

class RemixTables : public testing::TestWithParam<int32_t> {
 protected:
  // A fatal failure here skips the test body, which would otherwise index into a PRG of the wrong
  // size.
  void SetUp() override { ASSERT_EQ(prg.size(), kPrgSize); }
  // Declaration order matters: version must come before prg and at, whose initialisers use it.
  // Each test gets a new fixture, so edits to prg don't carry over.
  const int32_t version = GetParam();
  std::vector<uint8_t> prg = cartridge_prg(version);
  const RemixRomAddresses& at = remix_addresses(version);
};

TEST_P(RemixTables, RoomGraphicsAndMapsComeFromTheRoomTables) {
  RemixState state;
  read_remix_rom_tables(prg, version, state);
  EXPECT_EQ(state.tables_read, 1);
  EXPECT_EQ(state.active, 0);
  // Room 9 uses colour set 1 of the cartridge: backdrop $0F, then $01, $11, $21 ...
  EXPECT_EQ(state.room_colours_a[9][0], 0x0F);
  EXPECT_EQ(state.room_colours_a[9][1], 0x01);
  EXPECT_EQ(state.room_colours_a[9][12], 0x23);
  EXPECT_EQ(state.room_colours_b[9][0], 0x17);
  EXPECT_EQ(state.room_colours_b[9][11], 0x25);
  EXPECT_EQ(state.room_colours_b[8][0], 0x16);
  const RemixRoomRow& maze = state.room_rows[5];
  EXPECT_EQ(maze.map_bank, 3);
  EXPECT_NE(maze.layout_ptr, state.room_rows[4].layout_ptr);  // the maze has a layout of its own
  EXPECT_EQ(maze.block_ptr, state.room_rows[4].block_ptr);
  EXPECT_EQ(state.room_sprite_chr[12], 0);
}

TEST_P(RemixTables, AMapBankPastThePrgIsMasked) {
  prg[prg_offset(kFixedBank, at.room_map_banks + 2)] = 0x0B;
  RemixState state;
  read_remix_rom_tables(prg, version, state);
  // 0x0B is binary 1011; bit 3 is dropped, which leaves 3. The round 6 reader refuses a bank past
  // the PRG instead.
  EXPECT_EQ(state.room_rows[2].map_bank, 3);
}

TEST_P(RemixTables, BossSlotsAndHomeRoundsFollowTheDoorAndEnemyLists) {
  RemixState state;
  read_remix_rom_tables(prg, version, state);
  // Round 2 (index 1) has boss doors $83, $94, $A5: slots 0-2 with values 3, 4, 5.
  EXPECT_EQ(state.boss_slots[1], (std::array<uint8_t, 8>{3, 4, 5, 3, 4, 5, 6, 7}));
  // A slot without a door holds its own index, so only slot_present tells it from a real one: slot
  // 3 holds 3 here with no door behind it.
  EXPECT_EQ(state.slot_present[1], (std::array<uint8_t, 8>{1, 1, 1, 0, 0, 0, 0, 0}));
  // Round 8 has $B8: slot 3 holds 8.
  EXPECT_EQ(state.boss_slots[7][3], 8);
  EXPECT_EQ(state.slot_present[7][3], 1);
  EXPECT_EQ(state.slot_present[7][2], 0);
  EXPECT_EQ(state.boss_slots[7][2], 2);

  struct Home {
    uint8_t id;
    uint8_t round;
  };
  // An id in several rounds' lists has the first of them as its home.
  for (const Home& home : {Home{1, 0}, Home{3, 0}, Home{6, 1}, Home{24, 4}, Home{12, 0}, Home{40, 3},
                           Home{35, 7}, Home{0, 0xFF}, Home{63, 0xFF}, Home{36, 0xFF}}) {
    EXPECT_EQ(state.enemy_home_round[home.id], home.round) << "id " << int{home.id};
  }
}

TEST_P(RemixTables, ARoundWithZeroCountsHasNoEnemies) {
  // Round 8's counts pointed at 256 zero bytes in the fixed bank's free space.
  const uint16_t zeros = 0xF100;
  std::fill_n(prg.begin() + prg_offset(kFixedBank, zeros), 256, 0);
  // Pointers are two bytes, low byte first, so round index 7 has its pointer at 14 and 15.
  prg[prg_offset(kFixedBank, at.enemy_count_ptrs + 14)] = zeros & 0xFF;
  prg[prg_offset(kFixedBank, at.enemy_count_ptrs + 15)] = zeros >> 8;
  EXPECT_TRUE(read_round_enemies(prg, version, 7).empty());
  RemixState state;
  read_remix_rom_tables(prg, version, state);
  EXPECT_EQ(state.enemy_home_round[33], 0xFF);  // only round 8 lists it
  EXPECT_EQ(state.enemy_home_round[35], 0xFF);
  EXPECT_EQ(state.enemy_home_round[2], 0);
}

TEST_P(RemixTables, ACountByteWithBit7SetCountsAsUnsigned) {
  const uint16_t counts = PrgReader{prg}.word(kFixedBank, at.enemy_count_ptrs);
  // Read as signed, this byte would be -128 instead of 128 entries.
  prg[prg_offset(kFixedBank, counts + 7)] = 0x80;
  EXPECT_EQ(read_round_enemies(prg, version, 0).size(), 0x80u);
}

TEST_P(RemixTables, ReadOnceReadsOnlyTheFirstTimeAndTurnsTheHooksOn) {
  RemixState state;
  read_remix_tables_once(prg, version, state);
  EXPECT_EQ(state.active, 1);
  EXPECT_EQ(state.boss_slots[1][0], 3);
  // Kind $8E would put 14 in slot 0 if the tables were read again, so the 3 below shows that the
  // second call left them alone.
  prg[read_round_doors(prg, version, 1)[0].kind_offset] = 0x8E;
  read_remix_tables_once(prg, version, state);
  EXPECT_EQ(state.boss_slots[1][0], 3);
}

INSTANTIATE_TEST_SUITE_P(BothVersions, RemixTables, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int32_t>& info) {
                           return info.param == 1 ? "prototype" : "us";
                         });

TEST(EnemyClass, ClassesTheTypesForTheShuffle) {
  struct Row {
    uint8_t id;
    int us;
    int prototype;
  };
  // Among these rows only id 24 depends on the version: class 3 for us, 2 for the prototype.
  const Row rows[] = {{3, 1, 1},   {34, 1, 1},  {1, 2, 2},   {33, 2, 2},  {24, 3, 2},  {9, 3, 3},
                      {29, 3, 3},  {17, 4, 4},  {19, 4, 4},  {0, 0, 0},   {12, 0, 0},  {16, 0, 0},
                      {22, 0, 0},  {30, 0, 0},  {32, 0, 0},  {35, 0, 0},  {63, 0, 0},  {255, 0, 0}};
  for (const Row& row : rows) {
    EXPECT_EQ(enemy_class(0, row.id), row.us) << int{row.id};
    EXPECT_EQ(enemy_class(1, row.id), row.prototype) << int{row.id};
  }
}

}  // namespace
