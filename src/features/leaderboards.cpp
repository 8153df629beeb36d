/*
 * Turns a finished run into places on its table's two boards, times and scores, and stores all
 * boards as one text file. Loading goes from bytes to lines to records and ends by sorting and
 * cutting each board; inserting finds its place by binary search, so it relies on that order.
 * Recording a run ties the steps together: take the lock, load, insert, write everything back,
 * with the places returned even when nothing could be saved. The formatting functions at the end
 * stand apart from the store and work on plain numbers.
 */
#include "features/leaderboards.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "platform/file_lock.h"
#include "platform/file_replacement.h"
#include "platform/platform.h"
#include "platform/whole_number.h"

namespace {

// Part of the keys in the file, so changing a word cuts a board off from the records already saved
// under the old one. The order of all three tables follows the difficulty values 0-2.
constexpr const char* kDifficultyWords[] = {"casual", "normal", "nasty"};
constexpr const char* kDifficultyTitles[] = {"Casual", "Normal", "Nasty"};
constexpr const char* kDifficultyCapitals[] = {"CASUAL", "NORMAL", "NASTY"};

// Each line has to start with '#' so that the parser skips it. The header is written afresh with
// each save, so notes added to the file by hand don't last.
constexpr const char* kFileHeader =
    "# Zorblax port leaderboards (written by the game)\n"
    "# time|score  ROM.difficulty.remix  frames  score(points)  unix-time\n";

constexpr size_t kKindLimit = 15;
constexpr size_t kKeyLimit = 63;
constexpr double kFramesPerSecond = 60.0988139;
constexpr uint32_t kHourLimitSeconds = 359999;  // 99:59:59
constexpr uint32_t kLargestShownScore = 9999999;

// Keeps out-of-range values inside the three word tables: -1 reads as casual, 7 as nasty.
int difficulty_index(const LeaderboardKey& key) { return std::clamp(key.difficulty, 0, 2); }

std::string version_text(const LeaderboardKey& key, bool lower) {
  if (key.prototype) return lower ? "jp" : "JP";
  return lower ? "us" : "US";
}

// --- Reading ---

// Fields split at runs of spaces and tabs.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) break;
    // The last field has no blank after it; the npos found then becomes the line's length, and the
    // next search ends the loop.
    const size_t end = std::min(line.find_first_of(" \t", at), line.size());
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

bool has_control_character(std::string_view line) {
  // Without the cast, bytes from $80 up would be negative where char is signed and would count as
  // control characters.
  return std::any_of(line.begin(), line.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20 && c != '\t'; });
}

// The two views point into the text being parsed, so a RecordLine must not outlive that buffer.
struct RecordLine {
  std::string_view kind;
  std::string_view key;
  LeaderboardRecord record;
};

// kind key frames score [unix-time]; anything else is no record.
bool parse_record_line(std::string_view line, RecordLine& out) {
  if (line.empty() || line[0] == '#' || has_control_character(line)) return false;
  const std::vector<std::string_view> fields = fields_of(line);
  if (fields.size() < 4 || fields.size() > 5) return false;
  if (fields[0].size() > kKindLimit || fields[1].size() > kKeyLimit) return false;
  out.kind = fields[0];
  out.key = fields[1];
  // With four fields the time stays 0, which means none. After a false return, out may be half
  // filled and is not to be used.
  out.record = {};
  if (!parse_whole_decimal(fields[2], out.record.frames) || !parse_whole_decimal(fields[3], out.record.score)) return false;
  return fields.size() == 4 || parse_whole_decimal(fields[4], out.record.unix_time);
}

void read_leaderboards_text(Leaderboards& leaderboards, std::string_view text) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Skipped whole: a reader that took it in pieces could find records inside one line.
    if (line.size() > kLeaderboardsLineLimit) continue;
    RecordLine parsed;
    if (!parse_record_line(line, parsed)) continue;
    // The key is copied here and not checked against the known names, so records under an
    // unfamiliar key are kept and written back. A line of another kind leaves at most an empty
    // board, which writes no lines.
    Board& board = leaderboards[std::string(parsed.key)];
    if (parsed.kind == "time") board.times.push_back(parsed.record);
    if (parsed.kind == "score") board.scores.push_back(parsed.record);
  }
}

// Sorting comes before cutting because the file's order isn't trusted to put the best ten first.
// The sort is stable, so tied runs keep their order in the file.
void sort_and_cut(Board& board) {
  std::stable_sort(board.times.begin(), board.times.end(),
                   [](const LeaderboardRecord& a, const LeaderboardRecord& b) { return a.frames < b.frames; });
  std::stable_sort(board.scores.begin(), board.scores.end(),
                   [](const LeaderboardRecord& a, const LeaderboardRecord& b) { return a.score > b.score; });
  if (board.times.size() > kBoardLength) board.times.resize(kBoardLength);
  if (board.scores.size() > kBoardLength) board.scores.resize(kBoardLength);
}

// --- Writing ---

void put_record(std::string& out, const char* kind, const std::string& key, const LeaderboardRecord& record) {
  // The longest case needs 45 bytes: two numbers of 10 digits, a signed 64-bit one of 20
  // characters, three spaces, the newline and the closing zero.
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, " %" PRIu32 " %" PRIu32 " %" PRId64 "\n", record.frames, record.score,
                record.unix_time);
  out += kind;
  out += ' ';
  out += key;
  out += numbers;
}

// 1-based place of an inserted record, 0 when it falls past the board's end.
template <typename After>
uint32_t insert_on_board(std::vector<LeaderboardRecord>& entries, const LeaderboardRecord& record, After after) {
  // The first entry strictly worse than the record, so ties stay ahead: 200 into 100, 200, 200,
  // 300 gives index 3, place 4. On a full board a tie with the tenth gives index 10 and no place.
  const auto at = std::upper_bound(entries.begin(), entries.end(), record, after);
  const size_t index = static_cast<size_t>(at - entries.begin());
  if (index >= kBoardLength) return 0;
  entries.insert(at, record);
  if (entries.size() > kBoardLength) entries.resize(kBoardLength);
  return static_cast<uint32_t>(index + 1);
}

}  // namespace

std::string board_key(const LeaderboardKey& key) {
  return version_text(key, true) + "." + kDifficultyWords[difficulty_index(key)] + "." + (key.remix ? "1" : "0");
}

std::string board_title(const LeaderboardKey& key) {
  std::string title = version_text(key, false) + " - " + kDifficultyTitles[difficulty_index(key)];
  if (key.remix) title += " (Remix)";
  return title;
}

std::string board_title_upper(const LeaderboardKey& key) {
  std::string title = version_text(key, false) + " - " + kDifficultyCapitals[difficulty_index(key)];
  if (key.remix) title += " - REMIX";
  return title;
}

const Board& find_board(const Leaderboards& leaderboards, const LeaderboardKey& key) {
  static const Board empty_board;
  // Looks up with find, since operator[] would need a changeable map and would add a board for
  // each key asked about.
  const auto found = leaderboards.find(board_key(key));
  return found == leaderboards.end() ? empty_board : found->second;
}

bool load_leaderboards(Leaderboards& leaderboards, const std::string& path) {
  leaderboards.clear();
  std::vector<uint8_t> bytes;
  // Only a file that isn't there reads as empty; one that is there but won't read must not be
  // taken for empty, or the next save would replace it with a file lacking its records.
  errno = 0;
  // One byte more than the limit is asked for, so that the check below can tell a file that is too
  // large from one of exactly the limit.
  if (!read_file(path, bytes, kLeaderboardsFileLimit + 1)) return errno == ENOENT;
  if (bytes.size() > kLeaderboardsFileLimit) return false;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  read_leaderboards_text(leaderboards, without_byte_order_mark(text));
  for (auto& [key, board] : leaderboards) sort_and_cut(board);
  return true;
}

std::string leaderboards_text(const Leaderboards& leaderboards) {
  std::string out = kFileHeader;
  for (const auto& [key, board] : leaderboards) {
    for (const LeaderboardRecord& record : board.times) put_record(out, "time", key, record);
    for (const LeaderboardRecord& record : board.scores) put_record(out, "score", key, record);
  }
  return out;
}

bool save_leaderboards(const Leaderboards& leaderboards, const std::string& path) {
  std::string reason;
  return replace_file_contents(path, text_file_bytes(leaderboards_text(leaderboards)), reason);
}

uint64_t add_to_board(Leaderboards& leaderboards, const LeaderboardKey& key, const LeaderboardRecord& record) {
  Board& board = leaderboards[board_key(key)];
  const uint32_t time_place =
      insert_on_board(board.times, record, [](const LeaderboardRecord& a, const LeaderboardRecord& b) {
        return a.frames < b.frames;
      });
  const uint32_t score_place =
      insert_on_board(board.scores, record, [](const LeaderboardRecord& a, const LeaderboardRecord& b) {
        return a.score > b.score;
      });
  // Widened before the shift, as a 32-bit value can't be shifted by 32. Score place 1 and time
  // place 3 give $0000000100000003; a run that makes only the time board leaves the upper half 0.
  return uint64_t{score_place} << 32 | time_place;
}

uint64_t record_run(const std::string& path, const LeaderboardKey& key, const LeaderboardRecord& record,
                    RecordOutcome& outcome, std::string* lock_failure) {
  Leaderboards leaderboards;
  if (path.empty()) {
    outcome = RecordOutcome::kSaved;
    // The boards are empty here, so the run is placed first on both.
    return add_to_board(leaderboards, key, record);
  }
  // From the read to the move, so that another copy finishing a game at the same moment adds
  // its run to this file, not to the one before it.
  FileLock lock;
  std::string reason;
  const FileLock::Outcome locked = lock.acquire(path, kSharedFileLockWait, reason);
  if (locked != FileLock::Outcome::kHeld) {
    // Placed against the file as it stands; the copy that holds the lock only ever replaces it
    // whole. A lock file that can't be made beside it means the file can't be written there.
    load_leaderboards(leaderboards, path);
    if (lock_failure != nullptr) *lock_failure = reason;
    outcome = locked == FileLock::Outcome::kKeptByAnother ? RecordOutcome::kNotLocked : RecordOutcome::kWriteFailed;
    return add_to_board(leaderboards, key, record);
  }
  // Done only with the lock held, when a temporary file can't belong to another copy that is still
  // saving under it.
  remove_stale_temporaries(path);
  const bool read = load_leaderboards(leaderboards, path);
  // After a failed read the boards are empty, so the places are reckoned against nothing, and the
  // branch below keeps that lone record from being written over the file.
  const uint64_t places = add_to_board(leaderboards, key, record);
  if (!read) {
    outcome = RecordOutcome::kNotRead;
  } else if (!save_leaderboards(leaderboards, path)) {
    outcome = RecordOutcome::kWriteFailed;
  } else {
    outcome = RecordOutcome::kSaved;
  }
  return places;
}

double frames_to_seconds(uint32_t frames) { return frames / kFramesPerSecond; }

std::string format_run_time(uint32_t frames) {
  // Cut to whole seconds, not rounded: 3605 frames are 59.98 s and show 00:00:59, 3606 show
  // 00:01:00.
  const auto seconds = static_cast<uint32_t>(frames_to_seconds(frames));
  const uint32_t hours = seconds > kHourLimitSeconds ? 99 : seconds / 3600;
  char text[32];
  std::snprintf(text, sizeof text, "%02" PRIu32 ":%02" PRIu32 ":%02" PRIu32, hours, seconds / 60 % 60, seconds % 60);
  return text;
}

std::string format_run_time_precise(uint32_t frames) {
  // Hundredths of the longest run pass 32 bits.
  const auto hundredths = static_cast<uint64_t>(frames_to_seconds(frames) * 100.0);
  char text[48];
  std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%02" PRIu64, hundredths / 360000,
                hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100);
  return text;
}

std::string format_score(uint32_t score) {
  char text[16];
  // The last digit is dropped and a fixed 0 put in its place: 12345 shows as 0012340.
  std::snprintf(text, sizeof text, "%06" PRIu32 "0", score > kLargestShownScore ? 999999 : score / 10);
  return text;
}

std::string format_run_date(int64_t unix_time) {
  if (unix_time < 1) return "";
  const auto seconds = static_cast<std::time_t>(unix_time);
  std::tm local{};
#ifdef _WIN32
  // The Windows function takes its arguments in the opposite order to localtime_r and returns 0 on
  // success. Both fill the caller's own struct, not a shared one, and a time that can't be
  // converted gives an empty date.
  if (localtime_s(&local, &seconds) != 0) return "";
#else
  if (localtime_r(&seconds, &local) == nullptr) return "";
#endif
  char text[32];
  if (std::strftime(text, sizeof text, "%Y-%m-%d", &local) == 0) return "";
  return text;
}
