/*
 * Drives run timing, score tracking, finish recording and the result screen by setting a Machine's
 * fields and RAM, calling one function and checking what changed. The tests follow a run's life:
 * the start frame is taken once, the split is taken at the last boss, the best score is kept,
 * finish_run turns these into last_result and its ranks, and check_run_finished opens the screen
 * that result_screen_hook draws. Fixtures build on one another: RunFixture supplies a machine,
 * FinishFixture a run ready to finish, RecordingFixture a leaderboards file, while CreditsFixture
 * starts from a run already recorded.
 */
#include "features/run_tracking.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../machine/machine_fixture.h"
#include "platform/file_lock.h"
#include "support/test_files.h"
#include "support/test_system.h"

namespace {

// Offsets into machine.ram that the tests set in place of running the game. The round number
// counts from 0, so 8 is round 9; of the credits flags, bit $40 is the one that matters here.
constexpr uint16_t kScoreDigits = 0x008A;
constexpr uint16_t kBossesLeft = 0x0058;
constexpr uint16_t kRoundNumber = 0x0097;
constexpr uint16_t kScreenId = 0x032F;
constexpr uint16_t kPadByte = 0x0469;
constexpr uint16_t kCreditsFlags = 0x05C2;
constexpr uint16_t kOamShadow = 0x0200;

struct ScoreCase {
  const char* name;
  std::array<uint8_t, 6> digits;  // least significant first
  uint32_t score;
};

// Digit i is worth 10^(i+1), because the units digit is not stored and is always zero: {6, 5, 4,
// 3, 2, 1} is 60 + 500 + 4000 + 30000 + 200000 + 1000000 = 1234560. Each byte is limited to 9
// before it is weighted, so a bad byte can't carry into the next place.
TEST(ScoreFromDigits, DecimalDigitsWithTheUnstoredZero) {
  const ScoreCase cases[] = {
      {"no points", {0, 0, 0, 0, 0, 0}, 0},
      {"the lowest digit is tens", {1, 0, 0, 0, 0, 0}, 10},
      {"digit order", {6, 5, 4, 3, 2, 1}, 1234560},
      {"the highest digit is millions", {0, 0, 0, 0, 0, 7}, 7000000},
      {"the largest score", {9, 9, 9, 9, 9, 9}, 9999990},
      {"a byte above 9 counts as 9", {10, 0, 0, 0, 0, 0}, 90},
      {"$FF counts as 9 in every place", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 9999990},
      {"a large top byte counts as 9", {0, 0, 0, 0, 0, 0x80}, 9000000},
  };
  for (const ScoreCase& row : cases) EXPECT_EQ(score_from_digits(row.digits), row.score) << row.name;
}

// Takes the digits in RAM order, lowest first, so {0, 5, 0, 0, 0, 0} is 500 points and not 50.
void set_score(Machine& machine, std::array<uint8_t, 6> digits) {
  std::copy(digits.begin(), digits.end(), machine.ram.begin() + kScoreDigits);
}

struct RunFixture : ::testing::Test {
  // GoogleTest builds a new fixture object for each test, so this initializer gives every test its
  // own machine before SetUp runs. Tests that loop over rows replace it themselves where a row
  // needs a fresh one.
  MachinePtr machine = make_powered_machine();
};

TEST_F(RunFixture, TimerStartsOnceAndOnlyForATimedGame) {
  machine->frame_count = 100;
  run_timer_start(*machine);
  EXPECT_EQ(machine->run_started, 0) << "untimed game";

  machine->run_active = 1;
  run_timer_start(*machine);
  EXPECT_EQ(machine->run_started, 1);
  EXPECT_EQ(machine->run_start_frame, 100u);

  // The function is called again at a later frame: taking 900 as the start would shorten the run
  // by 800 frames.
  machine->frame_count = 900;
  run_timer_start(*machine);
  EXPECT_EQ(machine->run_start_frame, 100u) << "later rounds keep the start";
}

// The split needs exactly one boss left, a round byte of 8 or more, an active and started run, and
// no earlier split. Each failing row breaks just one of these.
TEST_F(RunFixture, SplitAtTheFinalRoundsLastBoss) {
  struct Row {
    const char* name;
    uint8_t active;
    uint8_t started;
    uint8_t seen;
    uint8_t bosses_left;
    uint8_t round;
    bool splits;
  };
  const Row rows[] = {
      {"last boss of round 9", 1, 1, 0, 1, 8, true},
      {"a round above 8 counts too", 1, 1, 0, 1, 9, true},
      {"an earlier round", 1, 1, 0, 1, 7, false},
      {"bosses still left", 1, 1, 0, 2, 8, false},
      {"no boss left", 1, 1, 0, 0, 8, false},
      {"untimed game", 0, 1, 0, 1, 8, false},
      {"clock not started", 1, 0, 0, 1, 8, false},
      {"split already seen", 1, 1, 1, 1, 8, false},
  };
  for (const Row& row : rows) {
    machine = make_powered_machine();
    machine->run_active = row.active;
    machine->run_started = row.started;
    machine->run_split_seen = row.seen;
    // A marker that differs from the current frame, 5000, so a row that must not split also proves
    // that the stored frame was left alone.
    machine->run_split_frame = 11;
    machine->ram[kBossesLeft] = row.bosses_left;
    machine->ram[kRoundNumber] = row.round;
    machine->frame_count = 5000;
    run_timer_split(*machine);
    EXPECT_EQ(machine->run_split_seen, row.splits ? 1 : row.seen) << row.name;
    EXPECT_EQ(machine->run_split_frame, row.splits ? 5000u : 11u) << row.name;
  }
}

TEST_F(RunFixture, BestScoreIsTheHighestSeen) {
  machine->run_active = 1;
  machine->run_started = 1;
  set_score(*machine, {0, 5, 0, 0, 0, 0});
  track_best_score(*machine);
  EXPECT_EQ(machine->best_score, 500u);
  set_score(*machine, {0, 0, 0, 0, 0, 0});  // a continue resets the score
  track_best_score(*machine);
  EXPECT_EQ(machine->best_score, 500u);
  // 1 in the third place is 1000 points, above the 500 kept through the reset to zero, so the best
  // score moves again.
  set_score(*machine, {0, 0, 1, 0, 0, 0});
  track_best_score(*machine);
  EXPECT_EQ(machine->best_score, 1000u);
}

TEST_F(RunFixture, BestScoreOnlyWhileTheRunGoes) {
  struct Row {
    const char* name;
    uint8_t active;
    uint8_t started;
    uint8_t finished;
  };
  const Row rows[] = {
      {"untimed game", 0, 1, 0},
      {"clock not started", 1, 0, 0},
      {"run already recorded", 1, 1, 1},
  };
  for (const Row& row : rows) {
    machine = make_powered_machine();
    machine->run_active = row.active;
    machine->run_started = row.started;
    machine->run_finished = row.finished;
    machine->best_score = 20;
    // 9000000 points would easily beat the stored 20, so an unchanged 20 shows that the run's
    // state stopped the update and not the comparison.
    set_score(*machine, {0, 0, 0, 0, 0, 9});
    track_best_score(*machine);
    EXPECT_EQ(machine->best_score, 20u) << row.name;
  }
}

// --- Recording the finished run. ---

struct FinishFixture : RunFixture {
  // A run of 61000 - 1000 = 60000 frames with no split. The counter, A and the zero flag get
  // nonzero values so that the tests can tell a reset or a stray change from a field that was zero
  // all along.
  void SetUp() override {
    machine->run_active = 1;
    machine->run_started = 1;
    machine->run_start_frame = 1000;
    machine->frame_count = 61000;
    machine->finish_counter = 17;
    machine->a = 0x11;
    machine->flag_z = 1;
  }
};

TEST_F(FinishFixture, RecordsTimeScoreAndClock) {
  machine->run_split_seen = 1;
  // With a split the time ends there: 55000 - 1000 = 54000 frames, not the 60000 that have passed
  // by now.
  machine->run_split_frame = 55000;
  set_score(*machine, {0, 2, 0, 0, 0, 0});
  // Lower than the 200 points in RAM, so finish_run has to take in the current score itself;
  // nothing called track_best_score beforehand.
  machine->best_score = 150;
  const auto ram = machine->ram;
  // The recorded time comes from the wall clock, so it can only be held between two readings taken
  // around the call.
  const int64_t before = std::time(nullptr);
  finish_run(*machine);
  const int64_t after = std::time(nullptr);

  EXPECT_EQ(machine->last_result.frames, 54000u) << "up to the final boss's defeat";
  EXPECT_EQ(machine->last_result.score, 200u);
  EXPECT_EQ(machine->best_score, 200u);
  EXPECT_GE(machine->last_result.unix_time, before);
  EXPECT_LE(machine->last_result.unix_time, after);
  EXPECT_EQ(machine->run_finished, 1);
  EXPECT_EQ(machine->finish_counter, 0);
  EXPECT_EQ(machine->last_result_ranks, (std::array<uint32_t, 2>{1, 1})) << "no file: first on empty boards";
  EXPECT_EQ(machine->result_not_saved, 0);
  EXPECT_EQ(machine->a, 0x11);
  EXPECT_EQ(machine->flag_z, 1);
  EXPECT_TRUE(std::equal(ram.begin(), ram.end(), machine->ram.begin())) << "no game RAM changes";
}

TEST_F(FinishFixture, WithoutASplitTheTimeRunsToNow) {
  finish_run(*machine);
  EXPECT_EQ(machine->last_result.frames, 60000u);
}

TEST_F(FinishFixture, AScoreThatDroppedCountsAtItsHighest) {
  machine->best_score = 9000;
  // The RAM now says 100 points, but the result takes the higher of that and the best score seen.
  set_score(*machine, {0, 1, 0, 0, 0, 0});  // after a continue
  finish_run(*machine);
  EXPECT_EQ(machine->last_result.score, 9000u);
  EXPECT_EQ(machine->best_score, 9000u);
}

TEST_F(FinishFixture, AVeryLongRunIsHeldAt32Bits) {
  machine->run_start_frame = 5;
  // The difference, $10000000B, needs 33 bits. Plain truncation would store 11 frames, a record
  // time, so the value is held at the 32-bit maximum instead.
  machine->frame_count = 0x1'0000'0010;
  finish_run(*machine);
  EXPECT_EQ(machine->last_result.frames, 0xFFFFFFFFu);
}

TEST_F(FinishFixture, OnlyARunningUnrecordedRunIsRecorded) {
  struct Row {
    const char* name;
    uint8_t active;
    uint8_t started;
    uint8_t finished;
  };
  const Row rows[] = {
      {"untimed game", 0, 1, 0},
      {"clock not started", 1, 0, 0},
      {"already recorded", 1, 1, 1},
  };
  for (const Row& row : rows) {
    // Called by hand to put the run's fields back on the same machine. It doesn't touch
    // run_finished or last_result, which is why the row sets both below.
    SetUp();
    machine->run_active = row.active;
    machine->run_started = row.started;
    machine->run_finished = row.finished;
    // Markers for frames, score and time, none of which a real recording would produce here;
    // finding 7 and 9 afterwards means that nothing was written.
    machine->last_result = {7, 8, 9};
    finish_run(*machine);
    EXPECT_EQ(machine->last_result.frames, 7u) << row.name;
    EXPECT_EQ(machine->last_result.unix_time, 9) << row.name;
    EXPECT_EQ(machine->finish_counter, 17) << row.name;
    EXPECT_EQ(machine->run_finished, row.finished) << row.name;
  }
}

// --- Recording into the leaderboards file. ---

namespace fs = std::filesystem;

struct RecordingFixture : FinishFixture {
  void SetUp() override {
    // The override hides the base version, so it must be called explicitly; without it the run
    // would be neither active nor started and finish_run would record nothing.
    FinishFixture::SetUp();
    root = fresh_test_folder("zorblax_run");
    path = (root / "leaderboards.ini").string();
    machine->leaderboards_on = 1;
    // Selects the board written as us.normal.0 in the file, which the expected lines below depend
    // on.
    machine->board_key = {0, 1, 0};
    machine->leaderboards_path = path;
    set_score(*machine, {0, 4, 5, 0, 0, 0});  // 5400
  }
  // Runs even when an assertion has ended the test early, so the folder doesn't outlive its test.
  void TearDown() override { fs::remove_all(root); }

  // Finishes the run and returns all it printed to stderr. Callers compare the whole text, so an
  // empty string means that nothing was reported and an extra message fails the test.
  std::string finish() {
    testing::internal::CaptureStderr();
    finish_run(*machine);
    return testing::internal::GetCapturedStderr();
  }

  fs::path root;
  std::string path;
};

TEST_F(RecordingFixture, TheRunGoesIntoTheFileWithItsPlaces) {
  // The run has 60000 frames and 5400 points. It comes second on time, where fewer frames are
  // better (50000 leads), and second on score, where more points are better (9000 leads). The
  // us.nasty.0 line belongs to another board and must survive the rewrite.
  std::ofstream(path) << "time us.normal.0 50000 100 1\nscore us.normal.0 70000 9000 1\n"
                         "time us.nasty.0 10 10 1\n";
  EXPECT_EQ(finish(), "");
  EXPECT_EQ(machine->last_result_ranks, (std::array<uint32_t, 2>{2, 2}));
  EXPECT_EQ(machine->result_not_saved, 0);
  const std::string when = std::to_string(machine->last_result.unix_time);
  const std::string text = read_whole(path);
  // The leading newline ties the match to the start of a line, and the two-line searches below
  // also prove the order of the entries.
  EXPECT_NE(text.find(as_text_file("\ntime us.nasty.0 10 10 1\n")), std::string::npos) << text;
  EXPECT_NE(text.find(as_text_file("\ntime us.normal.0 50000 100 1\ntime us.normal.0 60000 5400 " + when + "\n")),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(as_text_file("\nscore us.normal.0 70000 9000 1\nscore us.normal.0 60000 5400 " + when + "\n")),
            std::string::npos)
      << text;
}

TEST_F(RecordingFixture, AFileThatCannotBeReadIsLeftAndTheRunIsNotSaved) {
  // A directory where the file should be makes reading fail. The folder inside it shows at the end
  // that the path was neither replaced nor emptied.
  fs::create_directories(fs::path(path) / "inside");
  EXPECT_EQ(finish(), "leaderboards: can't read " + path + ", so the run isn't saved\n");
  EXPECT_EQ(machine->result_not_saved, 1);
  EXPECT_EQ(machine->last_result_ranks, (std::array<uint32_t, 2>{1, 1})) << "placed against what could be read";
  EXPECT_EQ(machine->run_finished, 1) << "the game goes on";
  EXPECT_TRUE(fs::is_directory(fs::path(path) / "inside"));
}

// Another copy of the game holds the file's lock all along: this one waits its few seconds,
// then leaves the file alone and says so.
TEST_F(RecordingFixture, ALockKeptByAnotherCopyIsReportedAndTheRunIsNotSaved) {
  const std::string old_file = "time us.normal.0 50000 100 1\n";
  // Binary mode keeps the newline as one byte on every platform, so the file can be compared byte
  // for byte at the end.
  std::ofstream(path, std::ios::binary) << old_file;
  // Declared in the test's own scope so that it is still holding the lock while finish() waits for
  // it.
  FileLock other;
  std::string reason;
  ASSERT_EQ(other.acquire(path, kSharedFileLockWait, reason), FileLock::Outcome::kHeld) << reason;
  EXPECT_EQ(finish(), "leaderboards: can't lock " + path +
                          ".lock: another copy of the game kept it locked for 5 seconds, so the run isn't saved\n");
  EXPECT_EQ(machine->result_not_saved, 1);
  // The existing 50000-frame time puts this run second on that board; the file has no score line,
  // so it is first there. The ranks are worked out even though the entry can't be stored.
  EXPECT_EQ(machine->last_result_ranks, (std::array<uint32_t, 2>{2, 1})) << "placed against the file as it stands";
  EXPECT_EQ(machine->run_finished, 1);
  EXPECT_EQ(read_whole(path), old_file);
}

TEST_F(RecordingFixture, AFailedWriteIsReportedAndTheRunIsNotSaved) {
  // The parent folder doesn't exist, so the write fails. The expected text holds only the write
  // error, so an absent file is not itself reported as unreadable.
  machine->leaderboards_path = (root / "missing" / "leaderboards.ini").string();
  EXPECT_EQ(finish(), "leaderboards: can't write " + machine->leaderboards_path + "\n");
  EXPECT_EQ(machine->result_not_saved, 1);
  EXPECT_EQ(machine->run_finished, 1);
  // The failure doesn't hold up the game: the counter is reset as after a successful save, ready
  // for the result screen's wait.
  EXPECT_EQ(machine->finish_counter, 0);
}

// --- The result screen. ---

struct CreditsFixture : RunFixture {
  void SetUp() override {
    machine->run_finished = 1;
    // Bit $40 is what check_run_finished waits for; while it is clear, the count goes back to
    // zero.
    machine->ram[kCreditsFlags] = 0x40;
    machine->ram[kScreenId] = 2;
  }
  // Each call is one pass and advances the count, so a test must not call it a second time just to
  // look at the answer.
  bool pass() { return check_run_finished(*machine); }
};

TEST_F(CreditsFixture, AOrStartOpensTheScreenFromThe60thPass) {
  machine->ram[kPadByte] = 0x80;
  // The button is held from the start, yet the first 59 passes must refuse; the 60th opens the
  // screen and changes the screen id from 2 to 6.
  for (int i = 1; i < 60; ++i) ASSERT_FALSE(pass()) << "pass " << i;
  EXPECT_TRUE(pass());
  EXPECT_EQ(machine->result_screen_active, 1);
  EXPECT_EQ(machine->ram[kScreenId], 6);
  EXPECT_FALSE(pass()) << "already up";
}

TEST_F(CreditsFixture, ThePadMustShowAOrStart) {
  // Either of bits $80 and $10 is enough. $6F has every bit set except those two, so it shows that
  // no other button opens the screen.
  const std::pair<uint8_t, bool> pads[] = {{0x80, true}, {0x10, true}, {0x90, true}, {0x6F, false}, {0x00, false}};
  for (const auto& [pad, opens] : pads) {
    SetUp();
    // SetUp doesn't clear this flag, and a row that opened the screen leaves it set; the next row
    // would then be refused as already up.
    machine->result_screen_active = 0;
    // Makes the coming pass the 60th, so the pad alone decides the outcome.
    machine->finish_counter = 59;
    machine->ram[kPadByte] = pad;
    EXPECT_EQ(pass(), opens) << "pad " << int{pad};
    EXPECT_EQ(machine->finish_counter, 60) << "counted while waiting for a key";
    EXPECT_EQ(machine->ram[kScreenId], opens ? 6 : 2);
  }
}

TEST_F(CreditsFixture, APassBeforeTheCreditsEndRestartsTheCount) {
  machine->ram[kPadByte] = 0x10;
  for (int i = 0; i < 59; ++i) pass();
  // Every bit except $40 is set, so this pass clears a count of 59 and a full 60 passes are needed
  // again, although the button never left the pad byte.
  machine->ram[kCreditsFlags] = 0xBF;
  EXPECT_FALSE(pass());
  EXPECT_EQ(machine->finish_counter, 0);
  machine->ram[kCreditsFlags] = 0x40;
  for (int i = 1; i < 60; ++i) ASSERT_FALSE(pass()) << "pass " << i;
  EXPECT_TRUE(pass());
}

TEST_F(CreditsFixture, NothingForAnUnrecordedRun) {
  machine->run_finished = 0;
  // Already beyond 60 and with a button down, so only run_finished can refuse. The count staying
  // at 100 shows that the check returns before counting.
  machine->finish_counter = 100;
  machine->ram[kPadByte] = 0x80;
  EXPECT_FALSE(pass());
  EXPECT_EQ(machine->finish_counter, 100);
  EXPECT_EQ(machine->result_screen_active, 0);
}

TEST_F(RunFixture, ResultScreenRegistersOnlyWhileItIsUp) {
  struct Row {
    const char* name;
    uint8_t active;
    int32_t version;
    uint8_t a;
    uint8_t y;
  };
  // While the screen is up, Y becomes $04 and A depends on the version: $04 for version 0 and $34
  // for version 1. X passes through in all cases.
  const Row rows[] = {
      {"screen not up", 0, 0, 0x13, 0x07},
      {"US release", 1, 0, 0x04, 0x04},
      {"prototype", 1, 1, 0x34, 0x04},
  };
  for (const Row& row : rows) {
    machine = make_powered_machine();
    machine->result_screen_active = row.active;
    machine->version = row.version;
    machine->a = 0x13;
    machine->y = 0x07;
    machine->x = 0x22;
    result_screen_registers(*machine);
    EXPECT_EQ(machine->a, row.a) << row.name;
    EXPECT_EQ(machine->y, row.y) << row.name;
    EXPECT_EQ(machine->x, 0x22) << row.name;
  }
}

TEST_F(RunFixture, HidingSpritesKeepsTheResultScreenUp) {
  // Each byte of the page gets its own offset as its value, so any byte that moves or changes can
  // be told apart.
  for (int i = 0; i < 256; ++i) machine->ram[kOamShadow + i] = static_cast<uint8_t>(i);
  EXPECT_FALSE(hide_sprites_for_result_screen(*machine));
  EXPECT_EQ(machine->ram[kOamShadow + 4], 4) << "the game's menu shows";

  machine->result_screen_active = 1;
  EXPECT_TRUE(hide_sprites_for_result_screen(*machine));
  for (int sprite = 0; sprite < 64; ++sprite) {
    // Each sprite takes four bytes with Y first; a Y of $F0, 240, lies below the NES's visible
    // lines. The fourth byte must keep its old value, for instance 255 for sprite 63.
    EXPECT_EQ(machine->ram[kOamShadow + 4 * sprite], 0xF0) << "sprite " << sprite;
    EXPECT_EQ(machine->ram[kOamShadow + 4 * sprite + 3], 4 * sprite + 3) << "only Y changes";
  }
  EXPECT_EQ(machine->ram[0x0300], 0) << "nothing past the sprite page";
}

// The name table's tiles as the result screen's characters; '=' is the frame, '*' the star,
// '.' any tile the screen doesn't draw.
std::string row_text(const Machine& machine, size_t kilobyte, int row) {
  std::string text;
  for (int column = 0; column < 32; ++column) {
    // A name table row is 32 tiles, so row 9, column 6 of the second kilobyte is at 1024 + 288 + 6
    // = 1318.
    const uint8_t tile = machine.nametable_ram[kilobyte * 1024 + 32 * row + column];
    // Digits and letters are consecutive in the font: $04 to $0D are 0 to 9 and $0E to $27 are A
    // to Z, so $10 reads as C.
    if (tile >= 0x04 && tile <= 0x0D) {
      text += static_cast<char>('0' + tile - 0x04);
    } else if (tile >= 0x0E && tile <= 0x27) {
      text += static_cast<char>('A' + tile - 0x0E);
    } else {
      // Tiles $F0 and $F1 are the two that the result screen patches into the font, the colon and
      // the number sign.
      const char* others = tile == 0x01 ? " " : tile == 0x43 ? "-" : tile == 0xF0 ? ":" : tile == 0xF1 ? "#"
                           : tile == 0x7E ? "*" : tile == 0x7F ? "=" : ".";
      text += others;
    }
  }
  return text;
}

// Twenty columns from column 6, inside the box's sides.
std::string in_box(const std::string& inner) { return "......" + inner + std::string(20 - inner.size(), ' ') + "......"; }
// The inner text may have at most 17 characters, which with the two sides and the space makes 20
// columns; a longer one would wrap the unsigned padding length. "TIME 99:00:00 #10" fills it
// exactly.
std::string in_frame(const std::string& inner) { return in_box("= " + inner + std::string(17 - inner.size(), ' ') + "="); }

struct ResultScreenCase {
  const char* name;
  LeaderboardKey key;
  LeaderboardRecord result;
  std::array<uint32_t, 2> ranks;
  uint8_t not_saved;
  uint8_t mirroring;  // MMC1 control bits 0-1
  size_t kilobyte;    // where the first name table is
  std::vector<std::string> rows;  // from row 9 on: to row 21, or row 23 with NOT SAVED
};

TEST_F(RunFixture, ResultScreenRowsAsTiles) {
  const std::string frame(20, '=');
  // Times use the console's rate of about 60.0988 frames a second: 780 frames are 12.98 seconds,
  // shown as 12, where a flat 60 would give 13. 21635574 frames are just over 100 hours, and the
  // hours stop at 99. A rank of 0 prints no place.
  const ResultScreenCase cases[] = {
      {"a first place on both boards", {0, 1, 0}, {780, 5400, 1}, {1, 1}, 0, 3, 0,
       {in_box(""), in_box("* CONGRATULATIONS  *"), in_box(""), in_box(""), in_box("    US - NORMAL"), in_box(""),
        in_box(frame), in_frame(""), in_frame("TIME 00:00:12 #1"), in_frame(""), in_frame("SCORE 0005400 #1"),
        in_frame(""), in_box(frame)}},
      // Free rows around NOT SAVED, as around the time and the score: the box is two rows
      // taller.
      {"no score place, not saved, the second kilobyte under one-screen-upper mirroring", {1, 2, 1},
       {21635574, 9999990, 1}, {10, 0}, 1, 1, 1,
       {in_box(""), in_box("* CONGRATULATIONS  *"), in_box(""), in_box(""), in_box(" JP - NASTY - REMIX"),
        in_box(""), in_box(frame), in_frame(""), in_frame("TIME 99:00:00 #10"), in_frame(""),
        in_frame("SCORE 9999990"), in_frame(""), in_frame("NOT SAVED"), in_frame(""), in_box(frame)}},
      {"vertical mirroring uses the first kilobyte", {0, 0, 0}, {0, 0, 0}, {0, 0}, 0, 2, 0,
       {in_box(""), in_box("* CONGRATULATIONS  *"), in_box(""), in_box(""), in_box("    US - CASUAL"), in_box(""),
        in_box(frame), in_frame(""), in_frame("TIME 00:00:00"), in_frame(""), in_frame("SCORE 0000000"),
        in_frame(""), in_box(frame)}},
  };
  for (const ResultScreenCase& row : cases) {
    machine = make_powered_machine();
    // $AA is none of the tiles that row_text knows, so every place the screen leaves alone reads
    // as a dot.
    machine->nametable_ram.fill(0xAA);
    machine->mmc1_control = static_cast<uint8_t>(0x0C | row.mirroring);
    machine->board_key = row.key;
    machine->last_result = row.result;
    machine->last_result_ranks = row.ranks;
    machine->result_not_saved = row.not_saved;
    machine->result_screen_active = 1;
    result_screen_hook(*machine);
    const std::string untouched(32, '.');
    // All 30 rows are checked in both kilobytes, so drawing outside the box or into the wrong name
    // table fails too.
    for (int r = 0; r < 30; ++r) {
      const bool in_screen = r >= 9 && r < 9 + static_cast<int>(row.rows.size());
      const std::string expected = in_screen ? row.rows[r - 9] : untouched;
      EXPECT_EQ(row_text(*machine, row.kilobyte, r), expected) << row.name << ", row " << r;
      EXPECT_EQ(row_text(*machine, 1 - row.kilobyte, r), untouched) << row.name << ", other kilobyte, row " << r;
    }
  }
}

TEST_F(RunFixture, ResultScreenPatchesTwoFontTilesOnceAndPowerOnAndResetPutThemBack) {
  const std::vector<uint8_t> chr = machine->chr_rom;
  const std::array<uint8_t, 32> original = [&] {
    std::array<uint8_t, 32> bytes{};
    // Two tiles of 16 bytes each, taken before any drawing, to compare with what the machine
    // saves.
    std::copy_n(chr.begin() + 0x1FF00, 32, bytes.begin());
    return bytes;
  }();
  const std::array<uint8_t, 32> patched = {
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x30, 0x30, 0x00, 0x00, 0x30, 0x30,  // colon
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x24, 0x24, 0x7E, 0x24, 0x7E, 0x24, 0x24,  // #
  };
  // Both operations run on the same machine, so the second round also shows that patching works
  // again after the first restore.
  for (void (*operation)(Machine&) : {machine_power_on, machine_reset}) {
    machine->result_screen_active = 1;
    draw_result_screen(*machine);
    draw_result_screen(*machine);  // drawn again: what was saved is still the ROM's own
    EXPECT_EQ(machine->chr_patched, 1);
    EXPECT_EQ(machine->saved_chr, original);
    EXPECT_TRUE(std::equal(patched.begin(), patched.end(), machine->chr_rom.begin() + 0x1FF00));
    EXPECT_TRUE(std::equal(chr.begin(), chr.begin() + 0x1FF00, machine->chr_rom.begin())) << "nothing else changes";
    EXPECT_TRUE(std::equal(chr.begin() + 0x1FF20, chr.end(), machine->chr_rom.begin() + 0x1FF20));
    operation(*machine);
    EXPECT_EQ(machine->chr_rom, chr);
    EXPECT_EQ(machine->chr_patched, 0);
  }
}

TEST_F(RunFixture, ResultScreenNeedsTheWholeChrRom) {
  // This length still holds both patched tiles to their last byte, so a check of the patch range
  // alone would pass. Drawing must refuse the short ROM before it touches either the name tables
  // or the font.
  machine->chr_rom.resize(0x1FF20);
  const auto nametables = machine->nametable_ram;
  machine->result_screen_active = 1;
  draw_result_screen(*machine);
  EXPECT_EQ(machine->nametable_ram, nametables);
  EXPECT_EQ(machine->chr_patched, 0);
}

TEST_F(RunFixture, ResultScreenHookLeavesTheGameScreenAloneWhileItIsDown) {
  const auto nametables = machine->nametable_ram;
  const auto chr = machine->chr_rom;
  // result_screen_active is never set in this test, so the hook has to return without drawing or
  // patching.
  result_screen_hook(*machine);
  EXPECT_EQ(machine->nametable_ram, nametables);
  EXPECT_EQ(machine->chr_rom, chr);
  EXPECT_EQ(machine->chr_patched, 0);
}

}  // namespace
