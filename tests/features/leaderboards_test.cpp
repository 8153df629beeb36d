/*
 * Checks run leaderboards from the naming of a board and the printing of a time, score or date,
 * through the placing of a new record, to reading and rewriting the text file that holds the
 * boards. The placing tests build boards in memory and look at what add_to_board returns and
 * leaves behind. The file tests share a fixture that gives each test a fresh folder and one path
 * in it; they feed raw text to load_leaderboards, or go through save_leaderboards and record_run,
 * then compare the bytes on disk. The failure tests put a folder, a size limit, a lock or a second
 * writer in the way and check that the old contents survive and that no temporary file stays
 * behind. Record literals are in the order frames, score, unix time, and a place of 0 means the
 * record did not get on the board.
 */
#include "features/leaderboards.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_replacement.h"
#include "support/test_files.h"
#include "support/test_system.h"

namespace {

namespace fs = std::filesystem;

// Version, difficulty and remix in that order; the file spells these two keys us.normal.0 and
// jp.nasty.1.
constexpr LeaderboardKey kUsNormal{0, 1, 0};
constexpr LeaderboardKey kJpNastyRemix{1, 2, 1};

// Binary mode keeps each \n a single byte on every platform, which the exact-size and
// byte-for-byte checks need. The stream is a temporary, so the file is flushed and closed by the
// time put returns.
void put(const fs::path& path, const std::string& contents) { std::ofstream(path, std::ios::binary) << contents; }

// add_to_board and record_run return both places in one number: the place by time in the low 32
// bits and the place by score in the high 32. The value 2 << 32 | 1 thus means second by score and
// first by time. The cast drops the high half.
uint32_t time_place(uint64_t places) { return static_cast<uint32_t>(places); }
uint32_t score_place(uint64_t places) { return static_cast<uint32_t>(places >> 32); }

std::vector<uint32_t> frames_of(const std::vector<LeaderboardRecord>& records) {
  std::vector<uint32_t> frames;
  for (const LeaderboardRecord& record : records) frames.push_back(record.frames);
  return frames;
}

std::vector<uint32_t> scores_of(const std::vector<LeaderboardRecord>& records) {
  std::vector<uint32_t> scores;
  for (const LeaderboardRecord& record : records) scores.push_back(record.score);
  return scores;
}

std::vector<int64_t> times_of(const std::vector<LeaderboardRecord>& records) {
  std::vector<int64_t> times;
  for (const LeaderboardRecord& record : records) times.push_back(record.unix_time);
  return times;
}

// Vectors of different lengths compare unequal, so this checks the number of records as well as
// their order and their three fields.
bool same_records(const std::vector<LeaderboardRecord>& a, const std::vector<LeaderboardRecord>& b) {
  return frames_of(a) == frames_of(b) && scores_of(a) == scores_of(b) && times_of(a) == times_of(b);
}

// ---------------------------------------------------------------------------------------------
// Names and texts

TEST(BoardNames, KeyAndTitlesFollowVersionDifficultyAndRemix) {
  struct Row {
    LeaderboardKey key;
    const char* key_text;
    const char* title;
    const char* upper;
  };
  // The rows after the fourth hold values outside the usual range: difficulty -3 reads as casual,
  // 7 as nasty, and remix 5 counts as 1. Two such keys therefore name the same board as their
  // in-range neighbours.
  const Row rows[] = {
      {{0, 1, 0}, "us.normal.0", "US - Normal", "US - NORMAL"},
      {{0, 0, 0}, "us.casual.0", "US - Casual", "US - CASUAL"},
      {{1, 2, 1}, "jp.nasty.1", "JP - Nasty (Remix)", "JP - NASTY - REMIX"},
      {{0, 1, 1}, "us.normal.1", "US - Normal (Remix)", "US - NORMAL - REMIX"},
      {{0, -3, 0}, "us.casual.0", "US - Casual", "US - CASUAL"},
      {{1, 7, 0}, "jp.nasty.0", "JP - Nasty", "JP - NASTY"},
      {{0, 1, 5}, "us.normal.1", "US - Normal (Remix)", "US - NORMAL - REMIX"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(board_key(row.key), row.key_text);
    EXPECT_EQ(board_title(row.key), row.title);
    EXPECT_EQ(board_title_upper(row.key), row.upper);
  }
}

TEST(RecordTexts, TimesScoresAndDates) {
  // 60.0988139 frames a second: 217 frames are 3.61 seconds, 3606 just over a minute, and the
  // hours stop at 99 from 360000 seconds on.
  struct TimeRow {
    uint32_t frames;
    const char* whole;
    const char* precise;
  };
  // Only the hours stop at 99 in the whole form; minutes and seconds run on, as 99:01:00 and
  // 99:24:52 show. The precise form keeps the true hours, up to 19851 for the largest frame count.
  // Fractions are cut, not rounded: 359999.9999 seconds still ends in 59.99.
  const TimeRow times[] = {
      {0, "00:00:00", "0:00:00.00"},
      {217, "00:00:03", "0:00:03.61"},
      {3606, "00:01:00", "0:01:00.00"},
      {216356, "01:00:00", "1:00:00.00"},
      {21635573, "99:59:59", "99:59:59.99"},   // 359999.9999 seconds
      {21635574, "99:00:00", "100:00:00.01"},  // 360000.02 seconds: the hours stop at 99
      {21639180, "99:01:00", "100:01:00.01"},
      {UINT32_MAX, "99:24:52", "19851:24:52.50"},
  };
  for (const TimeRow& row : times) {
    EXPECT_EQ(format_run_time(row.frames), row.whole) << row.frames;
    EXPECT_EQ(format_run_time_precise(row.frames), row.precise) << row.frames;
  }
  // Scores print as seven digits in steps of ten, rounded down, so 15 shows as 0000010. Anything
  // above 9999990 shows as 9999990.
  const std::pair<uint32_t, const char*> scores[] = {
      {0, "0000000"}, {10, "0000010"}, {15, "0000010"}, {5400, "0005400"},
      {9999990, "9999990"}, {9999999, "9999990"}, {10000000, "9999990"}, {UINT32_MAX, "9999990"},
  };
  for (const auto& [score, text] : scores) EXPECT_EQ(format_score(score), text) << score;
}

TEST(RecordTexts, DateIsLocalAndEmptyWithoutATime) {
  const char* zone = std::getenv("TZ");
  // The text is copied because changing TZ may invalidate what getenv returned. Further down, zone
  // is tested for null and no longer read through, to tell an unset variable from one that was
  // set.
  const std::string kept = zone ? zone : "";
  set_env("TZ", "UTC");
  // The C library takes up a changed TZ when tzset is called, so each change of the variable here
  // is followed by a call.
  tzset();
  // A time of 0 stands for no date, which is also what a file line without its last field gives.
  // Negative times print as nothing too, and 1 is the first moment with a date.
  EXPECT_EQ(format_run_date(0), "");
  EXPECT_EQ(format_run_date(-86400), "");
  EXPECT_EQ(format_run_date(1), "1970-01-01");
  EXPECT_EQ(format_run_date(1700000000), "2023-11-14");
  // The POSIX sign is reversed: UTC-10 lies east of UTC. 1700000000 is 22:13 on the 14th in UTC
  // and 08:13 on the 15th here.
  set_env("TZ", "UTC-10");  // ten hours east: the same moment is already the next day
  tzset();
  EXPECT_EQ(format_run_date(1700000000), "2023-11-15");
  // The checks above are EXPECTs, which carry on after a failure, so the zone is put back for the
  // tests that follow even when one of them fails.
  if (zone) {
    set_env("TZ", kept);
  } else {
    unset_env("TZ");
  }
  tzset();
}

// ---------------------------------------------------------------------------------------------
// Places

// A board of the given frames (times) and scores, in the order given.
Leaderboards board_of(const std::vector<uint32_t>& frames, const std::vector<uint32_t>& scores) {
  Leaderboards leaderboards;
  Board& board = leaderboards[board_key(kUsNormal)];
  // Seeded records carry unix time 1 and the records added by the placing tests carry 2, which is
  // how a test recognises the new one among equal frames or scores. The lists are not sorted here,
  // so callers pass times ascending and scores descending.
  for (uint32_t f : frames) board.times.push_back({f, 0, 1});
  for (uint32_t s : scores) board.scores.push_back({0, s, 1});
  return leaderboards;
}

// A negative step works through unsigned wrap-around: with first 10000 and step -1000, i = 1 adds
// the 32-bit form of -1000 and the sum comes out as 9000. The values must stay at 0 or above to
// make sense.
std::vector<uint32_t> counting(uint32_t first, uint32_t count, int32_t step) {
  std::vector<uint32_t> values;
  for (uint32_t i = 0; i < count; ++i) values.push_back(first + static_cast<uint32_t>(step * static_cast<int32_t>(i)));
  return values;
}

TEST(AddToBoard, PlacesOnBoardsOfNineTenAndElevenEntries) {
  struct Row {
    const char* name;
    std::vector<uint32_t> frames;  // fastest first
    std::vector<uint32_t> scores;  // highest first
    LeaderboardRecord record;
    uint32_t time_place;
    uint32_t score_place;
  };
  const std::vector<uint32_t> ten_times = counting(100, 10, 100);     // 100 .. 1000
  const std::vector<uint32_t> ten_scores = counting(10000, 10, -1000);  // 10000 .. 1000
  // A place is one more than the number of records at least as good as the new one. A time of 450
  // follows 100 to 400 and is 5th; a score of 5500 follows 10000 to 6000 and is 6th. When ten or
  // more are at least as good, the place is 0.
  const Row rows[] = {
      {"empty boards", {}, {}, {500, 500, 2}, 1, 1},
      {"best of ten", ten_times, ten_scores, {50, 20000, 2}, 1, 1},
      {"a tie goes after the older run", ten_times, ten_scores, {100, 10000, 2}, 2, 2},
      {"between", ten_times, ten_scores, {450, 5500, 2}, 5, 6},
      {"tying the tenth is eleventh: no place", ten_times, ten_scores, {1000, 1000, 2}, 0, 0},
      {"worse than ten: no place", ten_times, ten_scores, {1001, 999, 2}, 0, 0},
      {"tying the ninth of ten is tenth", ten_times, ten_scores, {900, 2000, 2}, 10, 10},
      {"tying the last of nine is tenth", counting(100, 9, 100), counting(10000, 9, -1000), {900, 2000, 2}, 10, 10},
      {"worse than all nine is tenth", counting(100, 9, 100), counting(10000, 9, -1000), {5000, 1, 2}, 10, 10},
      {"equal to all ten", std::vector<uint32_t>(10, 7), std::vector<uint32_t>(10, 7), {7, 7, 2}, 0, 0},
      {"equal to all of eleven", std::vector<uint32_t>(11, 7), std::vector<uint32_t>(11, 7), {7, 7, 2}, 0, 0},
      {"tenth of a board of eleven", counting(100, 11, 100), counting(11000, 11, -1000), {950, 2500, 2}, 10, 10},
      {"eleventh of a board of eleven", counting(100, 11, 100), counting(11000, 11, -1000), {1050, 1500, 2}, 0, 0},
  };
  for (const Row& row : rows) {
    Leaderboards leaderboards = board_of(row.frames, row.scores);
    const uint64_t places = add_to_board(leaderboards, kUsNormal, row.record);
    EXPECT_EQ(time_place(places), row.time_place) << row.name;
    EXPECT_EQ(score_place(places), row.score_place) << row.name;
    const Board& board = find_board(leaderboards, kUsNormal);
    const size_t before_times = row.frames.size();
    // A board is cut to ten only when the record gets a place. Eleven times stay eleven when the
    // new one is refused, and become ten when it goes in; nine grow to ten.
    EXPECT_EQ(board.times.size(), row.time_place ? std::min<size_t>(before_times + 1, 10) : before_times) << row.name;
    if (row.time_place) {
      // Places count from 1 and the vector from 0, hence the subtraction. It sits behind the check
      // for a place because 0 - 1 would wrap to a huge index.
      EXPECT_EQ(board.times[row.time_place - 1].unix_time, 2) << row.name << ": the new record at its place";
    }
    if (row.score_place) {
      EXPECT_EQ(board.scores[row.score_place - 1].unix_time, 2) << row.name;
    }
  }
}

TEST(AddToBoard, KeepsTheBoardsOfOtherKeysAndCutsToTen) {
  Leaderboards leaderboards = board_of(counting(100, 10, 100), counting(10000, 10, -1000));
  leaderboards["jp.nasty.1"].times.push_back({1, 1, 1});
  const uint64_t places = add_to_board(leaderboards, kUsNormal, {150, 9500, 2});
  // Shift binds tighter than |, so this reads as second by score and second by time: 150 comes
  // after 100, and 9500 after 10000.
  EXPECT_EQ(places, uint64_t{2} << 32 | 2);
  const Board& board = find_board(leaderboards, kUsNormal);
  // The former tenth entries, 1000 frames and 1000 points, have dropped off the end.
  EXPECT_EQ(frames_of(board.times), (std::vector<uint32_t>{100, 150, 200, 300, 400, 500, 600, 700, 800, 900}));
  EXPECT_EQ(scores_of(board.scores),
            (std::vector<uint32_t>{10000, 9500, 9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000}));
  EXPECT_EQ(find_board(leaderboards, kJpNastyRemix).times.size(), 1u);
}

TEST(FindBoard, AKeyWithoutABoardGivesTheEmptyOne) {
  const Leaderboards leaderboards;
  const Board& board = find_board(leaderboards, kJpNastyRemix);
  EXPECT_TRUE(board.times.empty());
  EXPECT_TRUE(board.scores.empty());
  // Compares addresses, not contents: find_board returns a reference to one shared empty board for
  // keys that are absent, and adds nothing to the const map it was given.
  EXPECT_EQ(&board, &find_board(leaderboards, kUsNormal)) << "one board for every missing key";
}

// ---------------------------------------------------------------------------------------------
// The file

class BoardsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fresh_test_folder("zorblax_boards");
    path = (root / "leaderboards.ini").string();
  }
  void TearDown() override { fs::remove_all(root); }

  Leaderboards load_text(const std::string& text) {
    put(path, text);
    Leaderboards leaderboards;
    // This has to be an EXPECT, since gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_TRUE(load_leaderboards(leaderboards, path));
    return leaderboards;
  }

  fs::path root;
  std::string path;
};

// The two comment lines at the top of a file written by the game. Tests that seed a file through
// put leave them out, and the reader does not ask for them.
const std::string kHeader =
    "# Zorblax port leaderboards (written by the game)\n"
    "# time|score  ROM.difficulty.remix  frames  score(points)  unix-time\n";

TEST_F(BoardsFolder, WrittenInKeyOrderTimesFirstAndReadBackUnchanged) {
  Leaderboards leaderboards;
  add_to_board(leaderboards, kUsNormal, {780, 5400, 1700000000});
  // Added second but written first, since jp sorts before us. The largest frame count and a
  // negative unix time check that neither is changed on the way to the file and back.
  add_to_board(leaderboards, kJpNastyRemix, {4294967295u, 9999990, -5});
  add_to_board(leaderboards, kUsNormal, {600, 7000, INT64_MAX});
  leaderboards["us.casual.0"];  // an empty board writes no line
  ASSERT_TRUE(save_leaderboards(leaderboards, path));
  EXPECT_TRUE(temporary_files_in(root).empty());
  EXPECT_EQ(read_whole(path), as_text_file(kHeader +
                                           "time jp.nasty.1 4294967295 9999990 -5\n"
                                           "score jp.nasty.1 4294967295 9999990 -5\n"
                                           "time us.normal.0 600 7000 9223372036854775807\n"
                                           "time us.normal.0 780 5400 1700000000\n"
                                           "score us.normal.0 600 7000 9223372036854775807\n"
                                           "score us.normal.0 780 5400 1700000000\n"));

  Leaderboards read;
  ASSERT_TRUE(load_leaderboards(read, path));
  for (const auto& [key, board] : leaderboards) {
    // An empty board left no line behind, so the reader could not have made an entry for it.
    if (board.times.empty() && board.scores.empty()) continue;
    // Must stop the test on failure: read[key] below would otherwise insert an empty board for a
    // missing key and hide that it was absent.
    ASSERT_EQ(read.count(key), 1u) << key;
    EXPECT_TRUE(same_records(read[key].times, board.times)) << key;
    EXPECT_TRUE(same_records(read[key].scores, board.scores)) << key;
  }
  // Writing what was read gives the same file again, so repeated load and save cycles do not
  // drift.
  EXPECT_EQ(as_text_file(leaderboards_text(read)), read_whole(path));
}

TEST_F(BoardsFolder, SortedWithTiesInFileOrderAndCutToTen) {
  std::string text;
  // Eleven times and eleven scores, unsorted, with ties told apart by their unix time.
  const uint32_t frames[] = {900, 100, 500, 500, 1100, 300, 700, 200, 1000, 400, 600};
  for (size_t i = 0; i < std::size(frames); ++i) {
    // Each value serves once as a time and once as a score, and the unix time is its index in the
    // array. The two 500s have indices 2 and 3, which is what the tie checks look for.
    text += "time us.normal.0 " + std::to_string(frames[i]) + " 0 " + std::to_string(i) + "\n";
    text += "score us.normal.0 0 " + std::to_string(frames[i]) + " " + std::to_string(i) + "\n";
  }
  const Leaderboards leaderboards = load_text(text);
  const Board& board = find_board(leaderboards, kUsNormal);
  // The slowest, 1100, is the eleventh and is cut. Among the scores, where high is good, the 100
  // is cut instead.
  EXPECT_EQ(frames_of(board.times), (std::vector<uint32_t>{100, 200, 300, 400, 500, 500, 600, 700, 900, 1000}));
  EXPECT_EQ(times_of(board.times)[4], 2) << "equal times keep their file order";
  EXPECT_EQ(times_of(board.times)[5], 3);
  EXPECT_EQ(scores_of(board.scores), (std::vector<uint32_t>{1100, 1000, 900, 700, 600, 500, 500, 400, 300, 200}));
  EXPECT_EQ(times_of(board.scores)[5], 2);
}

TEST_F(BoardsFolder, LinesThatAreNoRecordAreSkipped) {
  struct Row {
    const char* name;
    std::string line;
    bool board;    // the key has a board afterwards
    size_t times;  // records on it
    size_t scores;
    LeaderboardRecord record;  // the one record, when there is one
  };
  // The text before the padding is 22 characters, so 233 blanks bring it to exactly 255. One more
  // blank in a later row makes 256, and that line is refused although its fields are the same.
  const std::string at_limit = "time us.normal.0 1 2 3" + std::string(255 - 22, ' ');
  // A refused line leaves no trace, not even an empty board under its key. The exception is an
  // unknown kind with otherwise valid fields, which creates the board and adds nothing to it; a
  // kind of 16 characters is too long and is refused outright. Numbers are digits that must fill
  // the field and fit their type, with a minus sign allowed just for the date.
  const Row rows[] = {
      {"a time", "time us.normal.0 780 5400 1700000000", true, 1, 0, {780, 5400, 1700000000}},
      {"a score", "score us.normal.0 780 5400 1700000000", true, 0, 1, {780, 5400, 1700000000}},
      {"four fields: no date", "time us.normal.0 780 5400", true, 1, 0, {780, 5400, 0}},
      {"tabs and runs of blanks", "time\tus.normal.0  \t780 5400\t 1 ", true, 1, 0, {780, 5400, 1}},
      {"a line break from another system", "time us.normal.0 780 5400 1\r", true, 1, 0, {780, 5400, 1}},
      {"the largest numbers", "time us.normal.0 4294967295 4294967295 -9223372036854775808", true, 1, 0,
       {4294967295u, 4294967295u, INT64_MIN}},
      {"a line of 255 characters", at_limit, true, 1, 0, {1, 2, 3}},
      {"another kind makes an empty board", "best us.normal.0 780 5400 1", true, 0, 0, {}},
      {"a line of 256 characters", at_limit + " ", false, 0, 0, {}},
      {"three fields", "time us.normal.0 780", false, 0, 0, {}},
      {"six fields", "time us.normal.0 780 5400 1 2", false, 0, 0, {}},
      {"a negative frame count", "time us.normal.0 -1 5400 1", false, 0, 0, {}},
      {"a negative score", "score us.normal.0 780 -1 1", false, 0, 0, {}},
      {"an exponent", "time us.normal.0 1e9 5400 1", false, 0, 0, {}},
      {"a plus sign", "time us.normal.0 +780 5400 1", false, 0, 0, {}},
      {"trailing junk", "time us.normal.0 780 5400x 1", false, 0, 0, {}},
      {"junk for a date", "time us.normal.0 780 5400 soon", false, 0, 0, {}},
      {"frames past 32 bits", "time us.normal.0 4294967296 5400 1", false, 0, 0, {}},
      {"a score past 32 bits", "score us.normal.0 780 99999999999 1", false, 0, 0, {}},
      {"a date past 64 bits", "time us.normal.0 780 5400 9223372036854775808", false, 0, 0, {}},
      {"a kind of 16 characters", "timetimetimetime us.normal.0 780 5400 1", false, 0, 0, {}},
      {"a comment", "# time us.normal.0 780 5400 1", false, 0, 0, {}},
      {"a control character", "time us.normal.0\x01 780 5400 1", false, 0, 0, {}},
      {"a blank line", "", false, 0, 0, {}},
  };
  for (const Row& row : rows) {
    // A good line under another key goes first, so a bad line is shown to cost nothing but itself
    // and the expected board count for a refused line is 1.
    const Leaderboards leaderboards = load_text("time us.casual.0 1 1 1\n" + row.line + "\n");
    EXPECT_EQ(find_board(leaderboards, {0, 0, 0}).times.size(), 1u) << row.name << ": the line before is read";
    const auto found = leaderboards.find("us.normal.0");
    // Stops the test on a mismatch because the iterator is dereferenced below.
    ASSERT_EQ(found != leaderboards.end(), row.board) << row.name;
    if (!row.board) {
      // Catches a bad line stored under some other key, such as one that still holds the control
      // character.
      EXPECT_EQ(leaderboards.size(), 1u) << row.name;
      continue;
    }
    const Board& board = found->second;
    EXPECT_EQ(board.times.size(), row.times) << row.name;
    EXPECT_EQ(board.scores.size(), row.scores) << row.name;
    // In this table a row has its record on one list at most. For the unknown kind both lists are
    // empty and the comparison is skipped.
    const std::vector<LeaderboardRecord>& records = row.times ? board.times : board.scores;
    if (!records.empty()) {
      EXPECT_TRUE(same_records(records, {row.record})) << row.name;
    }
  }
}

TEST_F(BoardsFolder, KeysUpToSixtyThreeCharacters) {
  const std::string key63(63, 'k');
  const Leaderboards leaderboards =
      load_text("time " + key63 + " 5 6 7\ntime " + key63 + "k 5 6 7\ntime " + key63 + " 8 9 10 \n");
  ASSERT_EQ(leaderboards.size(), 1u);
  EXPECT_EQ(leaderboards.begin()->first, key63);
  EXPECT_EQ(frames_of(leaderboards.begin()->second.times), (std::vector<uint32_t>{5, 8}));
}

TEST_F(BoardsFolder, AnOverLongLineIsSkippedWholeNotReadInPieces) {
  // 255 characters of padding then a record: a reader of 255-character pieces would find it.
  const Leaderboards leaderboards =
      load_text(std::string(255, 'x') + "time us.normal.0 780 5400 1\nscore us.normal.0 1 2 3\n");
  ASSERT_EQ(leaderboards.size(), 1u);
  EXPECT_TRUE(find_board(leaderboards, kUsNormal).times.empty());
  // Skipping ends at the line break, so the score line that follows still counts.
  EXPECT_EQ(find_board(leaderboards, kUsNormal).scores.size(), 1u);
}

TEST_F(BoardsFolder, AFileOfFourMebibytesIsReadAndOneByteMoreIsNot) {
  const std::string records = "time us.normal.0 780 5400 1\nscore us.normal.0 780 5400 1\n";
  // Comment lines up to the limit, the records last, across many of the reader's pieces.
  std::string text;
  // Each comment line is 100 bytes and the two records together are 57, so the loop stops within
  // one comment line of the limit.
  const std::string comment = "# " + std::string(97, 'c') + "\n";
  while (text.size() + comment.size() + records.size() <= kLeaderboardsFileLimit) text += comment;
  // Fills the gap with one last comment line. For 4194304 bytes, 41942 comment lines make 4194200,
  // the records need 57, and 46 # characters with a line break take the 47 that remain.
  text += std::string(kLeaderboardsFileLimit - text.size() - records.size() - 1, '#') + "\n";
  text += records;
  ASSERT_EQ(text.size(), kLeaderboardsFileLimit);
  const Leaderboards leaderboards = load_text(text);
  EXPECT_EQ(find_board(leaderboards, kUsNormal).times.size(), 1u);
  EXPECT_EQ(find_board(leaderboards, kUsNormal).scores.size(), 1u);

  // One byte more, and the file is not read: so it is never replaced by one lacking its lines.
  text.insert(0, "\n");
  put(path, text);
  Leaderboards refused;
  // An entry made beforehand shows that loading clears the boards even when it fails.
  refused["left over"];
  EXPECT_FALSE(load_leaderboards(refused, path));
  EXPECT_TRUE(refused.empty());
  // In these tests the outcome starts at a value other than the expected one, so a record_run that
  // did not set it would be noticed.
  RecordOutcome outcome = RecordOutcome::kSaved;
  const uint64_t places = record_run(path, kUsNormal, {900, 100, 2}, outcome);
  EXPECT_EQ(outcome, RecordOutcome::kNotRead);
  // The file holds 780 frames and 5400 points, both better than this run, which would make it
  // second on both lists. It comes first because an unread file counts as no boards for the
  // placing.
  EXPECT_EQ(places, uint64_t{1} << 32 | 1) << "placed against what could be read";
  EXPECT_EQ(read_whole(path), text);
  EXPECT_TRUE(temporary_files_in(root).empty());
}

TEST_F(BoardsFolder, AMissingFileReadsAsNoBoardsAndIsMadeByTheFirstRecord) {
  Leaderboards leaderboards;
  leaderboards["left over"];
  // Unlike a file that is there and fails to read, a missing one is a success with no boards, and
  // that is what lets record_run go on and create it.
  EXPECT_TRUE(load_leaderboards(leaderboards, path));
  EXPECT_TRUE(leaderboards.empty());

  RecordOutcome outcome = RecordOutcome::kNotRead;
  EXPECT_EQ(record_run(path, kUsNormal, {780, 5400, 9}, outcome), uint64_t{1} << 32 | 1);
  EXPECT_EQ(outcome, RecordOutcome::kSaved);
  EXPECT_EQ(read_whole(path), as_text_file(kHeader + "time us.normal.0 780 5400 9\nscore us.normal.0 780 5400 9\n"));
}

TEST_F(BoardsFolder, RecordRunAddsToWhatTheFileHolds) {
  // The player's note is absent from the expected text below: the file is written anew from the
  // boards, so comments other than the header are lost. Records under other keys are kept.
  const std::string kept = "# a note of the player's\n"
                           "time jp.casual.0 1 2 3\n"
                           "time us.normal.0 500 9000 4\n"
                           "score us.normal.0 500 9000 4\n"
                           "time us.normal.0 900 1000 5\n";
  put(path, kept);
  RecordOutcome outcome = RecordOutcome::kNotRead;
  const uint64_t places = record_run(path, kUsNormal, {780, 5400, 6}, outcome);
  EXPECT_EQ(outcome, RecordOutcome::kSaved);
  EXPECT_EQ(time_place(places), 2u);
  EXPECT_EQ(score_place(places), 2u);
  EXPECT_EQ(read_whole(path), as_text_file(kHeader +
                                           "time jp.casual.0 1 2 3\n"
                                           "time us.normal.0 500 9000 4\n"
                                           "time us.normal.0 780 5400 6\n"
                                           "time us.normal.0 900 1000 5\n"
                                           "score us.normal.0 500 9000 4\n"
                                           "score us.normal.0 780 5400 6\n"));
}

TEST_F(BoardsFolder, AnEmptyPathReadsAndWritesNothing) {
  RecordOutcome outcome = RecordOutcome::kNotRead;
  EXPECT_EQ(record_run("", kUsNormal, {780, 5400, 6}, outcome), uint64_t{1} << 32 | 1);
  EXPECT_EQ(outcome, RecordOutcome::kSaved);
  EXPECT_TRUE(fs::is_empty(root));
}

TEST_F(BoardsFolder, AFileThatFailsToReadIsNeverReplaced) {
  // A folder where the file should be: it is there, and it doesn't read.
  fs::create_directories(fs::path(path) / "inside");
  Leaderboards leaderboards;
  EXPECT_FALSE(load_leaderboards(leaderboards, path));
  RecordOutcome outcome = RecordOutcome::kSaved;
  const uint64_t places = record_run(path, kUsNormal, {780, 5400, 6}, outcome);
  EXPECT_EQ(outcome, RecordOutcome::kNotRead);
  // No old record could be read, so the run is placed as if the boards were empty, and the outcome
  // tells the caller that it was not stored.
  EXPECT_EQ(places, uint64_t{1} << 32 | 1);
  EXPECT_TRUE(fs::is_directory(fs::path(path) / "inside"));
  EXPECT_TRUE(temporary_files_in(root).empty());
}

// At 57 bytes this fits under the size limit used below. One old record on each list, better than
// the 780 frames and 5400 points added later, puts that run second on both.
const std::string kOldFile = "time us.normal.0 500 9000 4\nscore us.normal.0 500 9000 4\n";

TEST_F(BoardsFolder, DiskFullMidWriteFailsAndKeepsTheOldFileByteForByte) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file size limit to stand in for a full disk";
#else
  put(path, kOldFile);
  // A file size limit stands in for a full disk: the text is longer than the limit, so the
  // write or the flush fails after part of it reached the temporary file.
  RecordOutcome outcome = RecordOutcome::kSaved;
  uint64_t places = 0;
  {
    // The header alone is 119 bytes, over the 100 allowed, so the write fails however few records
    // there are. The inner block ends the limit's lifetime before the checks run.
    const FileSizeLimit limit(100);
    ASSERT_TRUE(limit.active);
    places = record_run(path, kUsNormal, {780, 5400, 6}, outcome);
  }
  EXPECT_EQ(outcome, RecordOutcome::kWriteFailed);
  EXPECT_EQ(places, uint64_t{2} << 32 | 2) << "placed against the old file's records";
  EXPECT_EQ(read_whole(path), kOldFile);
  EXPECT_TRUE(temporary_files_in(root).empty()) << "the temporary file is removed";
#endif
}

#ifdef _WIN32
// Another program holding the file open without letting it be deleted makes the move over it
// fail: the old records stay byte for byte and no temporary file is left.
TEST_F(BoardsFolder, TargetHeldOpenElsewhereFailsAndKeepsTheOldFile) {
  put(path, kOldFile);
  Leaderboards leaderboards;
  add_to_board(leaderboards, kUsNormal, {1, 1, 1});
  bool saved = true;
  {
    // The inner block ends the hold before the file is read back below.
    const HeldOpenElsewhere held(utf8_path(path));
    ASSERT_TRUE(held.held());
    saved = save_leaderboards(leaderboards, path);
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(read_whole(path), kOldFile);
  EXPECT_TRUE(temporary_files_in(root).empty());
}
#endif

// Every writer has a temporary file of its own, so a name some other writer took is no
// obstacle, and what is there is not touched.
TEST_F(BoardsFolder, WhatStandsAtAnotherTemporaryNameIsLeftAlone) {
  put(path, kOldFile);
  fs::create_directories(path + ".tmp/inside");
  put(path + ".1-0123456789abcdef.tmp.keep", "a note");
  Leaderboards leaderboards;
  add_to_board(leaderboards, kUsNormal, {1, 1, 1});
  ASSERT_TRUE(save_leaderboards(leaderboards, path));
  EXPECT_EQ(read_whole(path), as_text_file(leaderboards_text(leaderboards)));
  EXPECT_TRUE(fs::is_directory(path + ".tmp/inside")) << "what was there is left alone";
  EXPECT_EQ(read_whole(path + ".1-0123456789abcdef.tmp.keep"), "a note");
}

// A writer held between its finished temporary file and its move while a second one writes the
// same file: the second writes a temporary file of its own and leaves the first one's whole.
struct HeldWriter {
  std::string path;
  Leaderboards second;
  std::string held_temporary;
  std::string held_contents;
  std::string held_contents_after;
  bool second_saved = false;
};
HeldWriter held_writer;

void write_a_second_time(const std::string& temporary) {
  // The save below reaches the same pause and calls this function again. That inner call returns
  // here because held_temporary was set before the save; setting it afterwards would recurse
  // without end.
  if (!held_writer.held_temporary.empty()) return;  // the second writer's own pause
  held_writer.held_temporary = temporary;
  held_writer.held_contents = read_whole(temporary);
  held_writer.second_saved = save_leaderboards(held_writer.second, held_writer.path);
  held_writer.held_contents_after = read_whole(temporary);
}

TEST_F(BoardsFolder, TwoWritersNeverShareATemporaryFile) {
  Leaderboards first;
  add_to_board(first, kUsNormal, {1, 1, 1});
  // Resets the whole struct, held_temporary above all: if a path were left from an earlier run of
  // this test, the pause would return at once and no second write would happen.
  held_writer = HeldWriter{path, {}, "", "", "", false};
  add_to_board(held_writer.second, kJpNastyRemix, {2, 2, 2});
  set_replacement_pause_for_tests(write_a_second_time);
  const bool first_saved = save_leaderboards(first, path);
  // Removed before the checks, so saves made later in this process do not run into it.
  set_replacement_pause_for_tests(nullptr);
  EXPECT_TRUE(held_writer.second_saved);
  EXPECT_TRUE(first_saved);
  EXPECT_EQ(held_writer.held_contents, as_text_file(leaderboards_text(first)));
  EXPECT_EQ(held_writer.held_contents_after, held_writer.held_contents) << "the held temporary file is untouched";
  EXPECT_EQ(fs::path(held_writer.held_temporary).parent_path(), root) << "beside the file";
  // The second writer's move came first and was then replaced, so its jp record is gone:
  // save_leaderboards writes the boards it is given and does not merge them with the file.
  EXPECT_EQ(read_whole(path), as_text_file(leaderboards_text(first))) << "the last move wins, whole";
  EXPECT_TRUE(temporary_files_in(root).empty());
}

TEST_F(BoardsFolder, AByteOrderMarkBeforeTheFirstRecordIsSkipped) {
  // A hex escape takes in as many hex digits as follow it. The t after \xBF is not one, nor is the
  // s in the later text, but a word starting with a to f would need a split literal.
  const Leaderboards leaderboards = load_text("\xEF\xBB\xBFtime us.normal.0 780 5400 1\r\nscore us.normal.0 780 5400 1\r\n");
  EXPECT_EQ(find_board(leaderboards, kUsNormal).times.size(), 1u) << "the first line is a record";
  EXPECT_EQ(find_board(leaderboards, kUsNormal).scores.size(), 1u);
  // Only at the very start: elsewhere the bytes belong to the line.
  const Leaderboards later = load_text("time us.normal.0 1 2 3\n\xEF\xBB\xBFscore us.normal.0 780 5400 1\n");
  EXPECT_EQ(find_board(later, kUsNormal).scores.size(), 0u);
}

#ifndef _WIN32
// A player who keeps the file elsewhere and links it here: the link stays and the file it leads
// to gets the record, with its temporary file and its lock beside it.
TEST_F(BoardsFolder, ALinkInTheFilesPlaceStaysAndItsTargetGetsTheRecord) {
  fs::create_directories(root / "kept");
  const fs::path target = root / "kept" / "boards.ini";
  put(target, kOldFile);
  // The link is relative and resolves against the folder it stands in, which gives the target path
  // above.
  fs::create_symlink("kept/boards.ini", path);
  RecordOutcome outcome = RecordOutcome::kNotRead;
  const uint64_t places = record_run(path, kUsNormal, {780, 5400, 6}, outcome);
  EXPECT_EQ(outcome, RecordOutcome::kSaved);
  EXPECT_EQ(places, uint64_t{2} << 32 | 2) << "placed against the target's records";
  ASSERT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(fs::read_symlink(path), "kept/boards.ini");
  EXPECT_NE(read_whole(target).find("time us.normal.0 780 5400 6\n"), std::string::npos) << read_whole(target);
  EXPECT_NE(read_whole(target).find("time us.normal.0 500 9000 4\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(root / "kept" / "boards.ini.lock"));
  EXPECT_TRUE(temporary_files_in(root / "kept").empty());

  // A link to a file not there yet: the file is made where it leads.
  fs::remove(target);
  ASSERT_EQ(record_run(path, kUsNormal, {780, 5400, 6}, outcome), uint64_t{1} << 32 | 1);
  EXPECT_EQ(outcome, RecordOutcome::kSaved);
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_TRUE(fs::is_regular_file(target));
}
#endif

// Temporary files left by a run killed before its move are removed under the lock; files of
// other names, and anything that is not a file, are left.
TEST_F(BoardsFolder, TemporaryFilesOfAKilledRunAreRemovedAndNothingElse) {
  put(path, kOldFile);
  // A leftover is recognised by the full name of the leaderboards file, a number, a dash, 16
  // lowercase hex digits and .tmp. The names to keep each miss one part: no middle at all, 15
  // digits, a letter before the number, or another file's name.
  const std::vector<std::string> stale = {"leaderboards.ini.4242-0123456789abcdef.tmp",
                                          "leaderboards.ini.7-ffffffffffffffff.tmp"};
  std::vector<std::string> kept = {"leaderboards.ini.tmp", "leaderboards.ini.4242-0123456789abcde.tmp",
                                   "leaderboards.ini.x42-0123456789abcdef.tmp",
                                   "settings.ini.4242-0123456789abcdef.tmp", "other.ini.4242-0123456789abcdef.tmp"};
#ifndef _WIN32
  // Where names differ by case alone, capitals are not the writer's.
  kept.push_back("leaderboards.ini.4242-0123456789ABCDEF.tmp");
#endif
  for (const std::string& name : stale) put(root / name, "time us.normal.0 1 1 1\n");
  for (const std::string& name : kept) put(root / name, "kept");
  // The name fits the pattern in full, but it is a folder, so it has to stay.
  fs::create_directories(root / "leaderboards.ini.99-0000000000000000.tmp" / "inside");
  RecordOutcome outcome = RecordOutcome::kNotRead;
  record_run(path, kUsNormal, {780, 5400, 6}, outcome);
  EXPECT_EQ(outcome, RecordOutcome::kSaved);
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(root / name)) << name;
  for (const std::string& name : kept) EXPECT_EQ(read_whole(root / name), "kept") << name;
  EXPECT_TRUE(fs::is_directory(root / "leaderboards.ini.99-0000000000000000.tmp" / "inside"));
}

TEST_F(BoardsFolder, ALockFileThatCantBeMadeFailsTheWriteAndKeepsTheFile) {
  put(path, kOldFile);
  // A folder where the lock file belongs keeps it from being opened.
  fs::create_directories(path + ".lock/inside");
  RecordOutcome outcome = RecordOutcome::kSaved;
  std::string why;
  const uint64_t places = record_run(path, kUsNormal, {780, 5400, 6}, outcome, &why);
  EXPECT_EQ(outcome, RecordOutcome::kWriteFailed);
  EXPECT_EQ(places, uint64_t{2} << 32 | 2) << "placed against the file as it stands";
  // rfind with position 0 can match at the very start and nowhere else, so this checks that the
  // message begins with the lock file's path.
  EXPECT_EQ(why.rfind(path + ".lock: ", 0), 0u) << why;
  EXPECT_EQ(read_whole(path), kOldFile);
  EXPECT_TRUE(temporary_files_in(root).empty());
}

TEST_F(BoardsFolder, AMoveThatFailsRemovesTheTemporaryFile) {
  // Written and closed, but a folder can't be replaced by a file.
  fs::create_directories(fs::path(path) / "inside");
  Leaderboards leaderboards;
  add_to_board(leaderboards, kUsNormal, {1, 1, 1});
  // save_leaderboards does not read the old file first, so it gets as far as the move, whereas
  // record_run stops at the failed read for the same folder.
  EXPECT_FALSE(save_leaderboards(leaderboards, path));
  EXPECT_TRUE(fs::is_directory(fs::path(path) / "inside"));
  EXPECT_TRUE(temporary_files_in(root).empty());
}

TEST_F(BoardsFolder, AFolderThatIsNotThereFailsTheWrite) {
  const std::string deep = (root / "missing" / "leaderboards.ini").string();
  RecordOutcome outcome = RecordOutcome::kSaved;
  record_run(deep, kUsNormal, {780, 5400, 6}, outcome);
  // A file in a folder that does not exist counts as missing, so the read succeeds and the failure
  // comes from the write. The folder is not created on the way.
  EXPECT_EQ(outcome, RecordOutcome::kWriteFailed);
  EXPECT_FALSE(fs::exists(root / "missing"));
}

}  // namespace
