#pragma once
// Round 6 is a maze of doors on one long map: each door puts the player at another door of the
// map, and one leads to the round's boss. The Remix shuffles which door leads where and moves
// the boss door, but only to layouts that can still be beaten. This reads the maze from the PRG
// copy, checks and measures a layout, and performs the shuffle.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "features/remix_seed.h"

constexpr int kMazeRows = 12;
constexpr int kMazeColumns = 256;
constexpr int kMazeCells = kMazeRows * kMazeColumns;
constexpr int32_t kNoWay = 0x7FFFFFFF;

struct MazeDoor {
  int32_t row = 0;
  int32_t column = 0;
  int64_t link_offset = 0;  // PRG offsets of the door's {room, scroll} and {kind, target} entries
  int64_t kind_offset = 0;
};

struct Round6Maze {
  std::vector<MazeDoor> doors;  // in door-list order
  std::array<std::array<uint8_t, kMazeColumns>, kMazeRows> grid{};  // cell kinds
  int32_t exit_row = -1;
  int32_t exit_column = -1;
  int32_t boss_door = -1;
  std::vector<int32_t> partner;                // the door each leads to; -1 for the boss door
  std::vector<std::vector<int32_t>> walk;       // per cell, the cells one move reaches
  std::vector<std::vector<int32_t>> walk_back;  // the same moves, reversed
  std::string error;
};

// False, with error set, when round 6's data does not make a valid maze.
bool read_round6_doors(Round6Maze& maze, const std::vector<uint8_t>& prg, int32_t version);
// None when the layout given by partner and boss_door can be beaten (the door counts are then
// set); else the reason.
std::optional<std::string> check_round6_maze(const Round6Maze& maze, const std::vector<int32_t>& partner,
                                             int32_t boss_door, int32_t& doors_to_boss, int32_t& doors_to_exit);
// The least number of doors passed from one cell to another, kNoWay when there is no way.
// door_target: per cell the cell its door leads to, -1 for none.
int32_t door_distance(const Round6Maze& maze, const std::vector<int32_t>& door_target, int32_t from_cell,
                      int32_t to_cell);
// The first step of the Remix build; the round 6 line of its log, possibly empty.
std::string shuffle_round6_doors(std::vector<uint8_t>& prg, int32_t version, RemixStream& door_stream);
