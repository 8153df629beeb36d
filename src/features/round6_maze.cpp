/*
 * Re-deals the doors of round 6's maze in the PRG while keeping the round solvable. The doors, the
 * tile grid and the exit are read into a Round6Maze, whose open cells become a graph of
 * single-step moves, with doors as extra one-way edges. Random layouts are then drawn until one
 * passes the reachability check and the minimum door counts. Only then is the PRG written, and the
 * result is read back and checked again, with the old bytes restored if it differs.
 * read_round6_doors must succeed before a maze is checked, since it fills the moves and the exit
 * that the check uses.
 */
#include "features/round6_maze.h"

#include <algorithm>
#include <deque>

#include "features/remix_tables.h"

namespace {

constexpr int kRound6 = 5;      // round index
constexpr uint8_t kMazeRoom = 5;  // room id of round 6's map
constexpr uint8_t kWall = 4;
constexpr uint8_t kDoorTile = 6;
constexpr uint8_t kExitTile = 7;
constexpr int kStartRow = 10;
constexpr int kStartColumn = 8;
constexpr int kMaxTries = 5000;
constexpr int kArrivalMargin = 8;   // the player arrives this many columns into the screen
constexpr int kLastScroll = 240;    // the map's last screen starts here

int cell_of(int row, int column) { return row * kMazeColumns + column; }

// Only walls block; door and exit tiles count as open, so they can be walked through and never
// serve as a floor.
bool is_open(const Round6Maze& maze, int row, int column) { return maze.grid[row][column] != kWall; }

// A door can be used only standing on ground: the bottom row, or a wall below.
bool on_ground(const Round6Maze& maze, int row, int column) {
  return row == kMazeRows - 1 || !is_open(maze, row + 1, column);
}

bool read_grid(Round6Maze& maze, const std::vector<uint8_t>& prg, int32_t version) {
  const RemixRomAddresses& at = remix_addresses(version);
  const PrgReader rom{prg};
  const uint32_t k = 2u * rom.byte(kFixedBank, at.room_map_index + kMazeRoom);
  const uint16_t blocks = rom.word(kFixedBank, at.map_block_ptrs + k);
  const uint16_t layout = rom.word(kFixedBank, at.map_layout_ptrs + k);
  const uint16_t kinds = rom.word(kFixedBank, at.tile_kind_ptrs + 2u * kMazeRoom);
  const uint8_t bank = rom.byte(kFixedBank, at.room_map_banks + kMazeRoom);
  if (bank >= 8) {
    maze.error = "the maze's map bank is past the PRG";
    return false;
  }
  for (uint32_t column = 0; column < kMazeColumns; ++column) {
    // Each layout entry is two bytes (block, attribute) and covers two columns.
    const uint8_t block = rom.byte(bank, layout + (column & ~1u));
    // A 24-byte block holds two columns of 12 tiles, the even column first: column 7 uses the
    // layout entry at +6 and starts 12 bytes into its block.
    const uint32_t base = blocks + 24u * block + ((column & 1) ? 12 : 0);
    for (uint32_t row = 0; row < kMazeRows; ++row) {
      // Two lookups: the map gives a metatile number from the map bank, and the room's kind table
      // in the fixed bank turns it into the kind the rest of the code compares.
      maze.grid[row][column] = rom.byte(kFixedBank, kinds + rom.byte(bank, base + row));
    }
  }
  return true;
}

bool find_exit(Round6Maze& maze) {
  // The search goes from the bottom row up and left to right, so with several exit tiles the
  // leftmost of the lowest row that has one is taken.
  for (int row = kMazeRows - 1; row >= 0 && maze.exit_row < 0; --row) {
    for (int column = 0; column < kMazeColumns; ++column) {
      if (maze.grid[row][column] != kExitTile) continue;
      maze.exit_row = row;
      maze.exit_column = column;
      break;
    }
  }
  const int row = maze.exit_row;
  const int column = maze.exit_column;
  // The exit needs headroom and a floor.
  return row >= 0 && is_open(maze, row, column) && (row == 0 || is_open(maze, row - 1, column)) &&
         (row == kMazeRows - 1 || !is_open(maze, row + 1, column));
}

bool fail(Round6Maze& maze, const char* why) {
  maze.error = why;
  return false;
}

// Both directions are recorded together, so the backward flood follows exactly the reverse of the
// forward moves.
void add_move(Round6Maze& maze, int from, int to) {
  maze.walk[from].push_back(to);
  maze.walk_back[to].push_back(from);
}

// Links each open cell that has headroom to the cells one step away. Sideways steps need no floor,
// which allows drifting in the air, while a step up starts only from a floor. Moves can therefore
// be one-way: a drop into a deep shaft has no move back up, and this is what the dead-end tests in
// check_round6_maze look for.
void build_moves(Round6Maze& maze) {
  maze.walk.assign(kMazeCells, {});
  maze.walk_back.assign(kMazeCells, {});
  auto open_with_headroom = [&](int row, int column) {
    return is_open(maze, row, column) && (row == 0 || is_open(maze, row - 1, column));
  };
  for (int row = 0; row < kMazeRows; ++row) {
    for (int column = 0; column < kMazeColumns; ++column) {
      if (!open_with_headroom(row, column)) continue;  // only places have moves
      const int here = cell_of(row, column);
      if (column > 0 && open_with_headroom(row, column - 1)) add_move(maze, here, here - 1);
      if (column < kMazeColumns - 1 && open_with_headroom(row, column + 1)) add_move(maze, here, here + 1);
      if (row <= 10) {
        if (is_open(maze, row + 1, column)) {
          // The cell below needs no headroom test of its own, because the current open cell is its
          // headroom.
          add_move(maze, here, cell_of(row + 1, column));
        } else if (row >= 1 && (row == 1 || is_open(maze, row - 2, column))) {
          // Standing on a wall, the player can rise one row if that leaves headroom there: from
          // row 8, row 7 is open already and row 6 must be open too.
          add_move(maze, here, cell_of(row - 1, column));
        }
      } else if (is_open(maze, 9, column)) {
        add_move(maze, here, cell_of(10, column));  // the bottom row counts as a floor
      }
    }
  }
}

int door_cell(const MazeDoor& door) { return cell_of(door.row, door.column); }

// Per cell, where its usable door leads (-1 none), for one layout.
std::vector<int32_t> door_targets(const Round6Maze& maze, const std::vector<int32_t>& partner, int32_t boss_door) {
  std::vector<int32_t> target(kMazeCells, -1);
  for (std::size_t k = 0; k < maze.doors.size(); ++k) {
    const MazeDoor& door = maze.doors[k];
    // The boss door gets no edge, so a flood from the start can reach its cell but not pass
    // through it.
    if (static_cast<int32_t>(k) == boss_door || partner[k] < 0) continue;
    if (!on_ground(maze, door.row, door.column)) continue;
    target[door_cell(door)] = door_cell(maze.doors[partner[k]]);
  }
  return target;
}

// Cells reached from start over the moves and door moves, or over their reverses.
std::vector<uint8_t> flood(const Round6Maze& maze, const std::vector<int32_t>& target,
                           const std::vector<std::vector<int32_t>>& door_back, int start, bool forward) {
  std::vector<uint8_t> reached(kMazeCells, 0);
  std::vector<int32_t> pending{start};
  // Cells are marked when they are queued, so each enters pending at most once and the loop ends
  // even on cycles. The order of visits doesn't affect the result.
  reached[start] = 1;
  auto visit = [&](int cell) {
    if (reached[cell]) return;
    reached[cell] = 1;
    pending.push_back(cell);
  };
  while (!pending.empty()) {
    const int cell = pending.back();
    pending.pop_back();
    for (const int32_t next : forward ? maze.walk[cell] : maze.walk_back[cell]) visit(next);
    if (forward) {
      if (target[cell] >= 0) visit(target[cell]);
    } else {
      // Several doors may lead to one cell, such as a pair's member that is also the one-way
      // door's target, so the reverse is a list.
      for (const int32_t from : door_back[cell]) visit(from);
    }
  }
  return reached;
}

bool covers(const std::vector<uint8_t>& outer, const std::vector<uint8_t>& inner) {
  for (int cell = 0; cell < kMazeCells; ++cell) {
    if (inner[cell] && !outer[cell]) return false;
  }
  return true;
}

// The two door entries, as the game reads them, for a door that leads to door to.
void write_door(std::vector<uint8_t>& prg, const MazeDoor& door, const MazeDoor& to) {
  // The target is stored as a scroll column plus an offset of at most 15 that must fit in four
  // bits. Column 100 gives scroll 92 and offset 8; near the edges the clamp moves the offset
  // instead, so column 5 gives 0 and 5, and column 250 gives 240 and 10.
  const int scroll = std::clamp(to.column - kArrivalMargin, 0, kLastScroll);
  prg[door.link_offset] = kMazeRoom;
  prg[door.link_offset + 1] = static_cast<uint8_t>(scroll);
  prg[door.kind_offset] = 0;
  prg[door.kind_offset + 1] = static_cast<uint8_t>(to.row << 4 | (to.column - scroll));
}

using DoorBytes = std::array<uint8_t, 4>;

DoorBytes door_bytes(const std::vector<uint8_t>& prg, const MazeDoor& door) {
  return {prg[door.link_offset], prg[door.link_offset + 1], prg[door.kind_offset], prg[door.kind_offset + 1]};
}

void put_door_bytes(std::vector<uint8_t>& prg, const MazeDoor& door, const DoorBytes& bytes) {
  prg[door.link_offset] = bytes[0];
  prg[door.link_offset + 1] = bytes[1];
  prg[door.kind_offset] = bytes[2];
  prg[door.kind_offset + 1] = bytes[3];
}

struct Layout {
  int32_t boss_door;
  std::vector<int32_t> partner;
};

// One try: exactly n draws. a becomes the boss door, b leads one way into one of the pairs
// the rest are dealt into, and nothing leads to a or b.
Layout draw_layout(int n, RemixStream& stream) {
  // Needs n of at least 4, which read_round6_doors ensures. The draws are one for the boss door,
  // one for the one-way door, n-3 in the shuffle of n-2 doors and one for the one-way target, n in
  // all.
  Layout layout{static_cast<int32_t>(stream.index(n)), std::vector<int32_t>(n, -1)};
  std::vector<int32_t> others;
  for (int k = 0; k < n; ++k) {
    if (k != layout.boss_door) others.push_back(k);
  }
  const int32_t one_way = others[stream.index(n - 1)];
  std::vector<int32_t> rest;
  for (const int32_t k : others) {
    if (k != one_way) rest.push_back(k);
  }
  stream.shuffle(rest);
  // With an even n the rest is even too, so no door is left without a partner; n = 8 leaves six
  // doors, dealt as three pairs.
  for (std::size_t t = 0; t + 1 < rest.size(); t += 2) {
    layout.partner[rest[t]] = rest[t + 1];
    layout.partner[rest[t + 1]] = rest[t];
  }
  layout.partner[one_way] = rest[stream.index(n - 2)];
  return layout;
}

bool passes(const Round6Maze& maze, const Layout& layout) {
  int32_t to_boss = 0;
  int32_t to_exit = 0;
  // The check returns a message on failure and nothing on success. A sound layout is still refused
  // if the boss can be reached without a door, or the exit from the boss with fewer than two.
  return !check_round6_maze(maze, layout.partner, layout.boss_door, to_boss, to_exit) && to_boss >= 1 &&
         to_exit >= 2;
}

}  // namespace

bool read_round6_doors(Round6Maze& maze, const std::vector<uint8_t>& prg, int32_t version) {
  maze = Round6Maze{};
  if (prg.size() < kPrgSize) return fail(maze, "no PRG");
  for (const RoundDoorEntry& entry : read_round_doors(prg, version, kRound6)) {
    maze.doors.push_back({prg[entry.door_offset], prg[entry.door_offset + 1],
                          static_cast<int64_t>(entry.link_offset), static_cast<int64_t>(entry.kind_offset)});
  }
  if (maze.doors.size() < 4) return fail(maze, "too few doors");
  if (!read_grid(maze, prg, version)) return false;
  if (!find_exit(maze)) return fail(maze, "no exit");
  if (!is_open(maze, kStartRow, kStartColumn) || !is_open(maze, kStartRow - 1, kStartColumn)) {
    return fail(maze, "no start");
  }
  // All doors are entered by cell before any target is resolved, because a door may lead to one
  // that comes later in the list.
  std::vector<int32_t> door_at(kMazeCells, -1);
  for (std::size_t k = 0; k < maze.doors.size(); ++k) {
    const MazeDoor& door = maze.doors[k];
    // The row is tested first, since it comes straight from the PRG and indexes the grid in the
    // next test.
    if (door.row > 10 || maze.grid[door.row][door.column] != kDoorTile ||
        (door.row > 0 && !is_open(maze, door.row - 1, door.column))) {
      return fail(maze, "a door is not on a door tile");
    }
    if (door_at[door_cell(door)] >= 0) return fail(maze, "two doors on one cell");
    door_at[door_cell(door)] = static_cast<int32_t>(k);
  }
  maze.partner.assign(maze.doors.size(), -1);
  for (std::size_t k = 0; k < maze.doors.size(); ++k) {
    const MazeDoor& door = maze.doors[k];
    const uint8_t kind = prg[door.kind_offset];
    // Bit 7 marks the boss door. Its partner stays -1, and its target bytes aren't interpreted.
    if (kind & 0x80) {
      if (maze.boss_door >= 0) return fail(maze, "more than one boss door");
      maze.boss_door = static_cast<int32_t>(k);
      continue;
    }
    if (prg[door.link_offset] != kMazeRoom) return fail(maze, "a door leaves the room");
    const uint8_t target = prg[door.kind_offset + 1];
    const int row = target >> 4;
    // Reverses the split made in write_door: scroll 92 and offset 8 give column 100 again.
    const int column = prg[door.link_offset + 1] + (target & 0x0F);
    // A target past the grid's rows or columns is no door's cell.
    if (row >= kMazeRows || column >= kMazeColumns || door_at[cell_of(row, column)] < 0) {
      return fail(maze, "a door leads to no door");
    }
    maze.partner[k] = door_at[cell_of(row, column)];
  }
  if (maze.boss_door < 0) return fail(maze, "no boss door");
  // Built last, as it needs the grid; the moves don't depend on the doors and so serve every
  // layout tried on this maze.
  build_moves(maze);
  return true;
}

std::optional<std::string> check_round6_maze(const Round6Maze& maze, const std::vector<int32_t>& partner,
                                             int32_t boss_door, int32_t& doors_to_boss, int32_t& doors_to_exit) {
  const MazeDoor& boss = maze.doors[boss_door];
  // Tested apart from the others because door_targets leaves the boss door out, so its ground test
  // never sees it.
  if (!on_ground(maze, boss.row, boss.column)) return "the boss door has no floor";
  const std::vector<int32_t> target = door_targets(maze, partner, boss_door);
  std::vector<std::vector<int32_t>> door_back(kMazeCells);
  for (int cell = 0; cell < kMazeCells; ++cell) {
    if (target[cell] >= 0) door_back[target[cell]].push_back(cell);
  }
  const int start = cell_of(kStartRow, kStartColumn);
  const int boss_cell = door_cell(boss);
  const int exit_cell = cell_of(maze.exit_row, maze.exit_column);

  // The first half of the round: everything the player can get to from the start without using the
  // boss door.
  const std::vector<uint8_t> before = flood(maze, target, door_back, start, true);
  if (!before[boss_cell]) return "the boss door can't be reached";
  // The backward flood finds all cells from which the boss door can be reached. If it covers
  // everything in before, no choice of moves or doors can strand the player.
  if (!covers(flood(maze, target, door_back, boss_cell, false), before)) {
    return "a place before the boss door has no way on";
  }
  // The second half starts from the boss door's own cell, with the same test against the exit.
  const std::vector<uint8_t> after = flood(maze, target, door_back, boss_cell, true);
  if (!after[exit_cell]) return "the exit can't be reached";
  if (!covers(flood(maze, target, door_back, exit_cell, false), after)) {
    return "a place after the boss door has no way on";
  }
  // Written only once all tests have passed; on failure the caller's two counts keep their old
  // values.
  doors_to_boss = door_distance(maze, target, start, boss_cell);
  doors_to_exit = door_distance(maze, target, boss_cell, exit_cell);
  return std::nullopt;
}

int32_t door_distance(const Round6Maze& maze, const std::vector<int32_t>& door_target, int32_t from_cell,
                      int32_t to_cell) {
  // Finds the fewest doors on a way between two cells, with steps costing 0 and doors 1. Cells
  // reached by a step go to the front of the queue and cells behind a door to the back, which
  // keeps the queue ordered by distance without a priority queue. A cell that can't be reached
  // keeps kNoWay.
  std::vector<int32_t> distance(kMazeCells, kNoWay);
  std::deque<int32_t> queue{from_cell};
  distance[from_cell] = 0;
  while (!queue.empty()) {
    const int32_t cell = queue.front();
    queue.pop_front();
    for (const int32_t next : maze.walk[cell]) {
      // A cell is queued again only when its distance drops, so cycles of free steps come to an
      // end.
      if (distance[cell] < distance[next]) {
        distance[next] = distance[cell];
        queue.push_front(next);
      }
    }
    const int32_t through = door_target[cell];
    if (through >= 0 && distance[cell] + 1 < distance[through]) {
      distance[through] = distance[cell] + 1;
      queue.push_back(through);
    }
  }
  return distance[to_cell];
}

std::string shuffle_round6_doors(std::vector<uint8_t>& prg, int32_t version, RemixStream& door_stream) {
  Round6Maze maze;
  if (!read_round6_doors(maze, prg, version)) return "";
  const int n = static_cast<int>(maze.doors.size());
  int32_t to_boss = 0;
  int32_t to_exit = 0;
  // The doors as they stand must pass the check themselves, or the move model doesn't fit this map
  // and nothing is touched. An odd count can't be dealt into pairs.
  if (check_round6_maze(maze, maze.partner, maze.boss_door, to_boss, to_exit) || n % 2 != 0) return "";

  // The boss door's four bytes move as a whole to whichever door becomes the boss door, so its
  // kind and target stay as they were.
  const DoorBytes boss_bytes = door_bytes(prg, maze.doors[maze.boss_door]);
  std::vector<DoorBytes> kept;
  for (const MazeDoor& door : maze.doors) kept.push_back(door_bytes(prg, door));

  for (int attempt = 0; attempt < kMaxTries; ++attempt) {
    // A refused layout still uses up its n draws, so the layout found depends only on the stream
    // and the maze.
    const Layout layout = draw_layout(n, door_stream);
    if (!passes(maze, layout)) continue;
    for (int k = 0; k < n; ++k) {
      if (k == layout.boss_door) {
        put_door_bytes(prg, maze.doors[k], boss_bytes);
      } else {
        write_door(prg, maze.doors[k], maze.doors[layout.partner[k]]);
      }
    }
    // The written bytes must read back as the layout that was checked.
    Round6Maze written;
    // This runs the full reader on the changed PRG, so it also catches an entry whose stored
    // target decodes to another cell.
    bool same = read_round6_doors(written, prg, version) && written.boss_door == layout.boss_door &&
                !check_round6_maze(written, written.partner, written.boss_door, to_boss, to_exit);
    for (int k = 0; same && k < n; ++k) {
      same = k == layout.boss_door || written.partner[k] == layout.partner[k];
    }
    if (same) return "Round 6: doors shuffled\n";
    // Every door's link and kind bytes go back, so a failed read-back leaves the PRG as it was on
    // entry.
    for (int k = 0; k < n; ++k) put_door_bytes(prg, maze.doors[k], kept[k]);
    return "Round 6: the door shuffle failed its check, doors unchanged\n";
  }
  // Nothing has been written at this point, because the PRG changes only after a layout has
  // passed.
  return "Round 6: no door shuffle found, doors unchanged\n";
}
