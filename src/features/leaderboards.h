#pragma once
// The leaderboards of finished runs: for each game, difficulty and Remix choice, the ten fastest
// times and the ten highest scores. They live in one text file, leaderboards.ini, read whole,
// changed in memory and written back whole through a temporary file that is moved over the old
// one. Copies of the game that finish at once take turns through a lock beside the file.
//
// The file, one record a line; lines starting with '#' are notes:
//   time  us.normal.0  FRAMES  SCORE  UNIX-TIME
//   score us.normal.0  FRAMES  SCORE  UNIX-TIME

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "features/leaderboard_types.h"

constexpr size_t kBoardLength = 10;
// A file the game writes is a few kilobytes; one larger than this is not read, and so never
// replaced by a file that would lack its records.
constexpr size_t kLeaderboardsFileLimit = 4 * 1024 * 1024;
// A longer line is skipped whole: it was not written by the game.
constexpr size_t kLeaderboardsLineLimit = 255;

struct Board {
  std::vector<LeaderboardRecord> times;   // frames ascending
  std::vector<LeaderboardRecord> scores;  // score descending
};

// By key text, in byte order.
using Leaderboards = std::map<std::string, Board>;

// --- Names of a board ---

// "us" or "jp", the difficulty word (clamped to casual..nasty) and "1" or "0" for the Remix,
// joined by dots: us.normal.0.
std::string board_key(const LeaderboardKey& key);
// The table's heading: "US" or "JP", " - ", the difficulty ("Casual", "Normal", "Nasty"; the
// value is clamped to those three), and " (Remix)" for a remixed game.
std::string board_title(const LeaderboardKey& key);
// For the result screen: US - NORMAL, JP - NASTY - REMIX.
std::string board_title_upper(const LeaderboardKey& key);

// --- The store ---

// The key's board, or an empty one that lives for the whole program.
const Board& find_board(const Leaderboards& leaderboards, const LeaderboardKey& key);

// Reads the file into leaderboards, each board sorted and cut to ten. A missing file reads as
// no boards and gives true; a file that is there but can't be read, or is larger than the
// limit, leaves no boards and gives false. Lines that are no record are skipped, and so is a
// byte-order mark before the first line.
bool load_leaderboards(Leaderboards& leaderboards, const std::string& path);
// The whole file's text, boards in key order, times before scores.
std::string leaderboards_text(const Leaderboards& leaderboards);
// Writes a temporary file of its own beside path and moves it over path (over the file a link
// at path leads to). True only when the file was replaced; on any failure the old file stays as
// it was and the temporary file is removed.
bool save_leaderboards(const Leaderboards& leaderboards, const std::string& path);

// Places a record on its key's board: (score place << 32) | time place, each 1-10, or 0 when
// it doesn't make the board. A record that ties others goes after them.
uint64_t add_to_board(Leaderboards& leaderboards, const LeaderboardKey& key, const LeaderboardRecord& record);

enum class RecordOutcome : uint8_t {
  kSaved,         // the file was replaced with the record in it, or no file was asked for
  kNotRead,       // the file is there but couldn't be read: it is left alone
  kWriteFailed,   // the new file couldn't be written: the old one is left alone
  kNotLocked,     // another copy of the game kept the file locked: it is left alone
};

// Reads the file, places the record and writes the file back, all under the file's lock, and
// first removes temporary files a killed run left. An empty path reads and writes nothing.
// Returns the packed places of add_to_board, reckoned against what could be read. When the
// lock can't be had, lock_failure (when given) says why; a lock file that can't be made counts
// as a failed write.
uint64_t record_run(const std::string& path, const LeaderboardKey& key, const LeaderboardRecord& record,
                    RecordOutcome& outcome, std::string* lock_failure = nullptr);

// --- Showing a record ---

// The console's frame rate: frames / 60.0988139.
double frames_to_seconds(uint32_t frames);
// HH:MM:SS, whole seconds; past 99:59:59 the hours stay 99.
std::string format_run_time(uint32_t frames);
// H:MM:SS.hh
std::string format_run_time_precise(uint32_t frames);
// Seven digits, at most 9999990: the game's score always ends in 0.
std::string format_score(uint32_t score);
// The local date YYYY-MM-DD; empty for a time of 0 or before.
std::string format_run_date(int64_t unix_time);
