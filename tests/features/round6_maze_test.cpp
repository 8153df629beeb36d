/*
 * Checks how round 6's doors are read, judged and shuffled in a test cartridge's PRG, for both
 * versions. The reader turns bytes into a Round6Maze with a grid, doors and partners, and the
 * checker decides whether those partners let one reach the boss door and then the exit. The
 * shuffle draws layouts from a door stream and writes its result into the PRG, which the tests
 * read back and walk through separately. When it gives up, the PRG must stay as it was.
 */
#include "features/round6_maze.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "features/remix_tables.h"
#include "support/remix_cartridge.h"

namespace {

constexpr int kRound6 = 5;
// Round and room share the zero-based number 5 but index different tables: the round picks the
// door list, the room picks the map bank and layout.
constexpr int kMazeRoom = 5;

// The cartridge's maze: doors on row 10 at these columns; door 1 is the boss door.
const std::vector<int32_t> kDoorColumns = {20, 40, 56, 70, 90, 100, 120, 140};
// Entry k is the door that door k leads to, -1 for the boss door. Links need not run both ways:
// door 0 leads to 2, but 2 leads to 3.
const std::vector<int32_t> kPartners = {2, -1, 3, 2, 5, 4, 7, 6};

// Edits go through a reference into the caller's vector, which must outlive this object. Offsets
// are looked up again on each call, so they follow earlier edits.
struct MazeBytes {
  std::vector<uint8_t>& prg;
  int32_t version;

  RoundDoorEntry door(int k) const { return read_round_doors(prg, version, kRound6)[k]; }
  // The layout entry's block byte for a metatile column.
  uint8_t& layout_block(int column) const {
    const RemixRomAddresses& at = remix_addresses(version);
    const PrgReader rom{prg};
    const uint16_t layout = rom.word(kFixedBank, at.map_layout_ptrs + 2 * rom.byte(kFixedBank, at.room_map_index + kMazeRoom));
    // A block spans two columns, so columns 20 and 21 share the byte at offset 20. The pointer
    // sits in the fixed bank, the layout in the map's own bank.
    return prg[PrgReader::offset(rom.byte(kFixedBank, at.room_map_banks + kMazeRoom), layout + (column & ~1))];
  }
};

constexpr uint8_t kBlockOpen = 0;
constexpr uint8_t kBlockWall = 1;
// Left puts the door tile in the block's even column, right in its odd one.
constexpr uint8_t kBlockDoorLeft = 2;
constexpr uint8_t kBlockDoorRight = 3;

class Round6 : public testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override { ASSERT_EQ(prg.size(), kPrgSize); }
  const int32_t version = GetParam();
  std::vector<uint8_t> prg = cartridge_prg(version);
  MazeBytes bytes{prg, version};
};

TEST_P(Round6, ReadsTheCartridgesMaze) {
  Round6Maze maze;
  ASSERT_TRUE(read_round6_doors(maze, prg, version)) << maze.error;
  ASSERT_EQ(maze.doors.size(), kDoorColumns.size());
  for (std::size_t k = 0; k < kDoorColumns.size(); ++k) {
    EXPECT_EQ(maze.doors[k].row, 10);
    EXPECT_EQ(maze.doors[k].column, kDoorColumns[k]);
  }
  EXPECT_EQ(maze.boss_door, 1);
  EXPECT_EQ(maze.partner, kPartners);
  EXPECT_EQ(maze.exit_row, 10);
  EXPECT_EQ(maze.exit_column, 200);
  // Value 4 is solid: floor on row 11, wall in column 33. The row index comes first.
  EXPECT_EQ(maze.grid[11][0], 4);
  EXPECT_EQ(maze.grid[5][33], 4);
  EXPECT_EQ(maze.grid[10][20], 6);

  int32_t to_boss = 0;
  int32_t to_exit = 0;
  EXPECT_EQ(check_round6_maze(maze, maze.partner, maze.boss_door, to_boss, to_exit), std::nullopt);
  // Door 0 leads straight into the boss door's room. From there 2 to 3, 4 to 5 and 6 to 7 lead to
  // the exit's room, which makes three doors.
  EXPECT_EQ(to_boss, 1);
  EXPECT_EQ(to_exit, 3);
}

struct ReadCase {
  const char* name;
  std::function<void(MazeBytes&)> spoil;
  const char* error;
};

// A door has its row and column at door_offset, room and scroll column at link_offset, kind and
// packed target at kind_offset. Bit 7 of the kind marks a boss door. The target's high digit is a
// row, and its low digit is added to the scroll column. A row of 0xFF ends the list, so setting it
// on door 3 leaves three doors.
const ReadCase kReadCases[] = {
    {"a short PRG", [](MazeBytes& m) { m.prg.resize(0x1FFFF); }, "no PRG"},
    {"three doors", [](MazeBytes& m) { m.prg[m.door(3).door_offset] = 0xFF; }, "too few doors"},
    {"no exit tile", [](MazeBytes& m) { m.layout_block(200) = kBlockOpen; }, "no exit"},
    {"the start walled", [](MazeBytes& m) { m.layout_block(8) = kBlockWall; }, "no start"},
    {"a map bank past the PRG",
     [](MazeBytes& m) {
       const RemixRomAddresses& at = remix_addresses(m.version);
       m.prg[PrgReader::offset(kFixedBank, at.room_map_banks + kMazeRoom)] = 8;
     },
     "the maze's map bank is past the PRG"},
    {"a door on row 11", [](MazeBytes& m) { m.prg[m.door(0).door_offset] = 11; }, "a door is not on a door tile"},
    {"a door off its tile", [](MazeBytes& m) { m.prg[m.door(0).door_offset + 1] = 21; },
     "a door is not on a door tile"},
    {"two doors on one cell", [](MazeBytes& m) { m.prg[m.door(3).door_offset + 1] = 56; }, "two doors on one cell"},
    {"two boss doors", [](MazeBytes& m) { m.prg[m.door(0).kind_offset] = 0x80; }, "more than one boss door"},
    {"a door to another room", [](MazeBytes& m) { m.prg[m.door(0).link_offset] = 4; }, "a door leaves the room"},
    {"a target beside every door", [](MazeBytes& m) { m.prg[m.door(0).kind_offset + 1] = 0xA9; },
     "a door leads to no door"},
    {"a target row past the grid", [](MazeBytes& m) { m.prg[m.door(0).kind_offset + 1] = 0xF8; },
     "a door leads to no door"},
    {"a target column past the grid",
     [](MazeBytes& m) {
       m.prg[m.door(0).link_offset + 1] = 250;
       m.prg[m.door(0).kind_offset + 1] = 0xAF;
     },
     "a door leads to no door"},
    {"no boss door",
     [](MazeBytes& m) {
       // Door 1 becomes an ordinary door to door 2: room 5, row 10, column 48 + 8 = 56.
       m.prg[m.door(1).link_offset] = 5;
       m.prg[m.door(1).link_offset + 1] = 48;
       m.prg[m.door(1).kind_offset] = 0;
       m.prg[m.door(1).kind_offset + 1] = 0xA8;
     },
     "no boss door"},
};

TEST_P(Round6, EveryFlawOfTheDataIsNamed) {
  for (const ReadCase& row : kReadCases) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> spoiled = prg;
    MazeBytes spoiled_bytes{spoiled, version};
    row.spoil(spoiled_bytes);
    Round6Maze maze;
    EXPECT_FALSE(read_round6_doors(maze, spoiled, version));
    EXPECT_EQ(maze.error, row.error);
    // A failed read leaves the doors as they were, with an empty log line.
    const std::vector<uint8_t> before = spoiled;
    RemixStream stream = door_stream(1);
    EXPECT_EQ(shuffle_round6_doors(spoiled, version, stream), "");
    EXPECT_EQ(spoiled, before);
    EXPECT_EQ(stream.state, door_stream(1).state);
  }
}

struct CheckCase {
  const char* name;
  std::vector<int32_t> partner;  // door 1 is the boss door in each
  const char* error;
};

// Rooms: A holds door 0, B doors 1-2, C 3-4, D 5-6, E 7 and the exit.
const CheckCase kCheckCases[] = {
    {"no door into B", {3, -1, 6, 0, 5, 4, 7, 6}, "the boss door can't be reached"},
    {"D and E never lead back", {3, -1, 5, 4, 2, 7, 7, 6}, "a place before the boss door has no way on"},
    {"only A and B after the boss", {2, -1, 0, 4, 3, 6, 5, 3}, "the exit can't be reached"},
};

// In the second case the boss door can be reached, but door 2 also leads to D, and D and E lead
// only to each other. Going there first would leave one stuck, so the layout is refused.
TEST_P(Round6, EveryLayoutThatCantBeBeatenIsNamed) {
  Round6Maze maze;
  ASSERT_TRUE(read_round6_doors(maze, prg, version)) << maze.error;
  for (const CheckCase& row : kCheckCases) {
    int32_t to_boss = -5;
    int32_t to_exit = -5;
    EXPECT_EQ(check_round6_maze(maze, row.partner, 1, to_boss, to_exit), std::optional<std::string>(row.error))
        << row.name;
    EXPECT_EQ(to_boss, -5) << row.name;
  }
  // The floor under the boss door taken away.
  maze.grid[11][40] = 0;
  int32_t to_boss = 0;
  int32_t to_exit = 0;
  EXPECT_EQ(check_round6_maze(maze, kPartners, 1, to_boss, to_exit),
            std::optional<std::string>("the boss door has no floor"));
}

TEST_P(Round6, DoorDistanceCountsDoorsNotSteps) {
  Round6Maze maze;
  ASSERT_TRUE(read_round6_doors(maze, prg, version));
  std::vector<int32_t> target(kMazeCells, -1);
  auto cell = [](int column) { return 10 * kMazeColumns + column; };
  // The target list has one entry per cell, -1 for none, and links are one-way: nothing leads back
  // from E, so the last distance is kNoWay.
  target[cell(20)] = cell(140);  // A straight to E
  EXPECT_EQ(door_distance(maze, target, cell(8), cell(200)), 1);
  EXPECT_EQ(door_distance(maze, target, cell(8), cell(30)), 0);
  EXPECT_EQ(door_distance(maze, target, cell(8), cell(50)), kNoWay);
  EXPECT_EQ(door_distance(maze, target, cell(200), cell(8)), kNoWay);
}

// A separate walk over the map: a breadth-first search along the floor of row 10 (and what a
// jump reaches, row 9), through the doors as the written bytes give them.
std::vector<bool> walk_through_doors(const Round6Maze& maze) {
  std::vector<bool> seen(kMazeColumns, false);
  std::deque<int> queue{8};
  seen[8] = true;
  while (!queue.empty()) {
    const int column = queue.front();
    queue.pop_front();
    std::vector<int> next = {column - 1, column + 1};
    for (std::size_t k = 0; k < maze.doors.size(); ++k) {
      if (maze.doors[k].column == column && maze.partner[k] >= 0) next.push_back(maze.doors[maze.partner[k]].column);
    }
    for (const int to : next) {
      // Bounds are tested before the grid is indexed. A column is marked when queued, so it enters
      // the queue once and the walk ends even if doors form loops.
      if (to < 0 || to >= kMazeColumns || seen[to] || maze.grid[10][to] == 4) continue;
      seen[to] = true;
      queue.push_back(to);
    }
  }
  return seen;
}

// The cartridge's maze with door 0 moved to column 3 and door 7 to column 250, so that the
// scroll column's clamping shows at both ends.
void move_doors_to_the_ends(std::vector<uint8_t>& prg, int32_t version) {
  MazeBytes bytes{prg, version};
  bytes.layout_block(20) = kBlockOpen;
  bytes.layout_block(2) = kBlockDoorRight;
  bytes.layout_block(140) = kBlockOpen;
  bytes.layout_block(250) = kBlockDoorLeft;
  prg[bytes.door(0).door_offset + 1] = 3;
  prg[bytes.door(7).door_offset + 1] = 250;
  // Door 6 leads to door 7 and must follow it: 240 + 10 = 250. No door leads to door 0, so its
  // move needs no such change.
  prg[bytes.door(6).link_offset + 1] = 240;
  prg[bytes.door(6).kind_offset + 1] = 0xAA;
}

TEST_P(Round6, ShuffledDoorsAreWrittenAsTheGameReadsThem) {
  move_doors_to_the_ends(prg, version);
  Round6Maze before;
  ASSERT_TRUE(read_round6_doors(before, prg, version)) << before.error;
  int shuffled = 0;
  for (uint32_t seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE(seed);
    std::vector<uint8_t> copy = prg;
    RemixStream stream = door_stream(seed);
    ASSERT_EQ(shuffle_round6_doors(copy, version, stream), "Round 6: doors shuffled\n");
    Round6Maze after;
    ASSERT_TRUE(read_round6_doors(after, copy, version)) << after.error;
    int32_t to_boss = 0;
    int32_t to_exit = 0;
    ASSERT_EQ(check_round6_maze(after, after.partner, after.boss_door, to_boss, to_exit), std::nullopt);
    EXPECT_GE(to_boss, 1);
    EXPECT_GE(to_exit, 2);
    // The boss door keeps the boss door's own bytes, wherever it went.
    const MazeDoor& boss = after.doors[after.boss_door];
    EXPECT_EQ(copy[boss.link_offset], 13);
    EXPECT_EQ(copy[boss.kind_offset], 0x8F);
    for (std::size_t k = 0; k < after.doors.size(); ++k) {
      // The boss door's partner is -1 and can't serve as an index.
      if (static_cast<int32_t>(k) == after.boss_door) continue;
      const int32_t to = after.doors[after.partner[k]].column;
      // The scroll column is the target less 8, held within 0 to 240, and the low digit makes up
      // the rest. Column 56 gives 48 and 0xA8, column 3 gives 0 and 0xA3, column 250 gives 240 and
      // 0xAA.
      const int scroll = to == 3 ? 0 : to == 250 ? 240 : to - 8;
      EXPECT_EQ(copy[after.doors[k].link_offset + 1], scroll);
      EXPECT_EQ(copy[after.doors[k].kind_offset + 1], 0xA0 | (to - scroll));
    }
    const std::vector<bool> reached = walk_through_doors(after);
    EXPECT_TRUE(reached[boss.column]);
    EXPECT_TRUE(reached[after.exit_column]);
    // A shuffle may land on the layout it started from, so a few of the 40 seeds may change
    // nothing.
    shuffled += after.partner != before.partner || after.boss_door != before.boss_door;
  }
  EXPECT_GE(shuffled, 35);
}

TEST_P(Round6, TheSameSeedGivesTheSameShuffle) {
  std::vector<uint8_t> first = prg;
  std::vector<uint8_t> second = prg;
  RemixStream a = door_stream(0x1A2B3C4D);
  RemixStream b = door_stream(0x1A2B3C4D);
  EXPECT_EQ(shuffle_round6_doors(first, version, a), shuffle_round6_doors(second, version, b));
  EXPECT_EQ(first, second);
  EXPECT_EQ(a.state, b.state);  // the same number of tries
  EXPECT_NE(first, prg);
  // A try draws one value per door: the stream moved by a multiple of eight steps.
  RemixStream counted = door_stream(0x1A2B3C4D);
  int steps = 0;
  // The limit ends the loop if the states never meet; it equals the draws of 5000 tries.
  while (counted.state != a.state && steps < 5000 * 8) {
    counted.next();
    ++steps;
  }
  EXPECT_EQ(counted.state, a.state);
  EXPECT_EQ(steps % 8, 0);
}

TEST_P(Round6, AnOddDoorCountLeavesTheRoundAlone) {
  // Seven doors and a layout that can be beaten: door 7 dropped, door 6 leading one way to door
  // 5, and the exit's room joined to D by opening the wall at column 128.
  MazeBytes bytes{prg, version};
  prg[bytes.door(7).door_offset] = 0xFF;
  // Door 6 led to the dropped door 7, and a door without a target door fails the read. 92 + 8 =
  // 100 is door 5's column.
  prg[bytes.door(6).link_offset + 1] = 92;
  prg[bytes.door(6).kind_offset + 1] = 0xA8;  // 6 -> 5
  bytes.layout_block(128) = kBlockOpen;
  Round6Maze maze;
  ASSERT_TRUE(read_round6_doors(maze, prg, version)) << maze.error;
  int32_t to_boss = 0;
  int32_t to_exit = 0;
  // The maze has to pass the check here, so that the refusal below comes from the odd count and
  // not from a flaw in the layout.
  ASSERT_EQ(check_round6_maze(maze, maze.partner, maze.boss_door, to_boss, to_exit), std::nullopt);
  const std::vector<uint8_t> before = prg;
  RemixStream stream = door_stream(3);
  EXPECT_EQ(shuffle_round6_doors(prg, version, stream), "");
  EXPECT_EQ(prg, before);
}

TEST_P(Round6, AMazeWithoutWallsFindsNoShuffle) {
  // With one open room no layout needs two doors from the boss to the exit.
  MazeBytes bytes{prg, version};
  // With these walls open one can walk from the boss door to the exit without using a door, so
  // every try is rejected.
  for (const int column : {32, 64, 96, 128}) bytes.layout_block(column) = kBlockOpen;
  const std::vector<uint8_t> before = prg;
  RemixStream stream = door_stream(3);
  EXPECT_EQ(shuffle_round6_doors(prg, version, stream), "Round 6: no door shuffle found, doors unchanged\n");
  EXPECT_EQ(prg, before);
  // All 5000 tries are used up at eight draws each; the sum wraps at 64 bits just as the stream's
  // state does.
  EXPECT_EQ(stream.state, door_stream(3).state + 5000ull * 8 * 0x9E3779B97F4A7C15ull);
}

INSTANTIATE_TEST_SUITE_P(BothVersions, Round6, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int32_t>& info) {
                           return info.param == 1 ? "prototype" : "us";
                         });

}  // namespace
