// Whole runs of the built program, in a working folder of their own.

#include <fcntl.h>
#include <gtest/gtest.h>

#include "support/cartridge_entry_sets.h"
#include "support/child_process.h"
#include "support/sound_measure.h"
#include "support/test_files.h"
#include "support/test_system.h"
#ifndef _WIN32
#include <unistd.h>
#endif

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "features/leaderboards.h"
#include "platform/file_replacement.h"

namespace {

namespace fs = std::filesystem;

const std::string kUsName = "Zorblax (USA).nes";
const std::string kPrototypeName = "Skitmoria - Zorblax (Japan) (Proto).nes";


struct RunResult {
  int exit_code = -1;
  std::string output;  // standard output
  std::string errors;  // standard error
};

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = fs::temp_directory_path() /
             ("zorblax_program_" + std::to_string(process_id()) + "_" + test->name());
    fs::remove_all(folder);
    fs::create_directories(folder / "work" / "roms");
    fs::create_directories(folder / "config");
  }
  void TearDown() override { fs::remove_all(folder); }

  void put_us_rom(const std::string& name) const {
    fs::copy_file(fs::path(ZB_CARTRIDGE_DIR) / "us.nes", folder / "work" / name);
  }

  // The program started in the working folder, its settings home inside the test's folder and
  // both streams led into files.
  // With close_after_ms, the program is asked to close (SIGTERM, which SDL turns into a quit
  // event; on Windows, ended) after that time.
  RunResult run(const std::vector<std::string>& arguments, int close_after_ms = 0) const {
    RunningChild child = start(arguments);
    return finish(child, "", close_after_ms);
  }

  // A run that others may run beside: its streams go to files of the stem's own.
  ChildProgram program_run(const std::vector<std::string>& arguments, const std::string& stem = "") const {
    return {program, arguments, folder / "work", folder / "config", folder / (stem + "stdout.txt"),
            folder / (stem + "stderr.txt")};
  }
  RunningChild start(const std::vector<std::string>& arguments, const std::string& stem = "") const {
    return start_child(program_run(arguments, stem));
  }
  RunResult finish(RunningChild& child, const std::string& stem = "", int close_after_ms = 0) const {
    RunResult result;
    result.exit_code = wait_for_child(child, close_after_ms);
    result.output = text_output(read_whole(folder / (stem + "stdout.txt")));
    result.errors = text_output(read_whole(folder / (stem + "stderr.txt")));
    return result;
  }

#ifdef _WIN32
  // The C runtime writes text streams with CR LF line ends; the tests compare lines.
  static std::string text_output(std::string text) {
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      lines += text[i];
    }
    return lines;
  }
#else
  static std::string text_output(std::string text) { return text; }
#endif

  fs::path folder;
  std::string program = ZB_PROGRAM;  // the one run()
};

TEST_F(Program, NoRomInAHeadlessRunIsReportedOnTheErrorStream) {
  // The program's folder as the system gives it, ending in the system's separator.
  const std::string program_folder = (fs::canonical(ZB_PROGRAM).parent_path() / "").string();
  const RunResult run_result = run({"--headless", "5", "--language", "xx"});
  EXPECT_EQ(run_result.exit_code, 1);
  // The ROM is reported, not the language that was also wrong.
  EXPECT_EQ(run_result.errors, kNeedsUsRom + "\"Zorblax (USA).nes\" wasn't found. Looked in:\n"
                                   "  roms/\n  " + program_folder + "roms/\n");
  EXPECT_EQ(run_result.output, "");
}

TEST_F(Program, HeadlessRunWithTheRomInTheRomsFolderSucceeds) {
  put_us_rom("roms/" + kUsName);
  const RunResult run_result = run({"--headless", "5"});
  EXPECT_EQ(run_result.exit_code, 0);
  EXPECT_EQ(run_result.errors, cartridge_entry_set_line());
}

TEST_F(Program, RomNamedFirstOnTheLineIsUsed) {
  put_us_rom("game.nes");
  const RunResult run_result = run({"game.nes", "--headless", "1", "--language", "en"});
  EXPECT_EQ(run_result.exit_code, 0);
  EXPECT_EQ(run_result.errors, cartridge_entry_set_line());
}

// A player's folders may be named in any script: the ROM named on the command line and the
// screenshot written are in a folder with a Japanese name and have an accented one.
TEST_F(Program, NonAsciiPathsOnTheCommandLineWork) {
  const fs::path games = folder / "work" / utf8_path(kJapaneseName);
  fs::create_directories(games);
  fs::copy_file(fs::path(ZB_CARTRIDGE_DIR) / "us.nes", games / utf8_path(kAccentedName + ".nes"));
  const std::string stem = kJapaneseName + "/" + kAccentedName;
  const RunResult run_result = run({stem + ".nes", "--headless", "2", "--screenshot", stem + ".bmp"});
  EXPECT_EQ(run_result.exit_code, 0);
  EXPECT_EQ(run_result.errors, cartridge_entry_set_line());
  EXPECT_EQ(read_whole(games / utf8_path(kAccentedName + ".bmp")).substr(0, 2), "BM");
}

struct RefusedRunCase {
  const char* name;
  std::vector<std::string> arguments;
  bool with_rom;
  std::string errors;
  bool needs_fifo = false;  // left out where there are no FIFOs
};

TEST_F(Program, RefusalsEndWithExitCodeOneAndTheirLine) {
  const RefusedRunCase cases[] = {
      {"a bad difficulty, before the ROM is looked for", {"--difficulty", "Nasty"}, false,
       "--difficulty: casual, normal or nasty\n"},
      {"a negative frame count", {"--headless", "-1"}, false,
       "--headless: a frame count (0 or more)\n"},
      {"a frame count missing at the end of the line, rather than a window", {"--3d", "--headless"}, true,
       "--headless: a frame count (0 or more)\n"},
      {"an unknown language, after the ROM lookup", {"--headless", "1", "--language", "fr"}, true,
       "--language: default, en or ja\n"},
      {"the prototype without its ROM", {"--prototype", "--headless", "1"}, true,
       "prototype: \"Skitmoria - Zorblax (Japan) (Proto).nes\" wasn't found in the roms "
       "folder.\n"},
      {"a named ROM that doesn't exist", {"nowhere.nes", "--headless", "1"}, true,
       kNeedsUsRom + "can't open nowhere.nes\n"},
      {"a named ROM that is a folder", {"roms", "--headless", "1"}, true,
       kNeedsUsRom + "roms is a folder, not a file\n"},
      {"a named ROM that is a FIFO", {"pipe", "--headless", "1"}, true,
       kNeedsUsRom + "pipe isn't a regular file\n", true},
      {"a palette that is a FIFO, after the translation", {"--headless", "1", "--palette", "pipe.pal"},
       true, cartridge_entry_set_line() + "cannot read pipe.pal: it isn't a regular file\n", true},
  };
  if (kHasFifos) {
    ASSERT_TRUE(make_fifo(folder / "work" / "pipe"));
    ASSERT_TRUE(make_fifo(folder / "work" / "pipe.pal"));
  }
  for (const RefusedRunCase& row : cases) {
    if (row.needs_fifo && !kHasFifos) continue;
    SCOPED_TRACE(row.name);
    fs::remove(folder / "work" / "roms" / kUsName);
    if (row.with_rom) put_us_rom("roms/" + kUsName);
    const RunResult run_result = run(row.arguments);
    EXPECT_EQ(run_result.exit_code, 1);
    EXPECT_EQ(run_result.errors, row.errors);
    EXPECT_EQ(run_result.output, "");
  }
}

// A camera past the ranges the mouse keeps (looking straight down, or with the eye on the point
// it looks at) is held at their ends, so the view still shows the game.
TEST_F(Program, ThreeDScreenshotFromACameraPastItsRangesShowsTheGame) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "the 3D view needs a display";
  put_us_rom("roms/" + kUsName);
  for (const char* camera : {"0,90", "0,0,0", "0,-90,-5"}) {
    SCOPED_TRACE(camera);
    const RunResult run_result = run({"--headless", "60", "--3d", "--camera", camera, "--screenshot", "shot.bmp"});
    ASSERT_EQ(run_result.exit_code, 0) << run_result.errors;
    const std::string bytes = read_whole(folder / "work" / "shot.bmp");
    ASSERT_EQ(bytes.size(), 2764854u);
    size_t lit = 0;
    for (size_t i = 54; i < bytes.size(); ++i) lit += bytes[i] != 0;
    EXPECT_GT(lit, bytes.size() / 20) << "the view shows the game, not a black picture";
  }
}

// The cartridge's game from its title to the result screen, as the README gives the command.
const std::vector<std::string> kWholeGame = {"--headless", "1260", "--press", "60:S", "--press", "1160:S",
                                             "--leaderboards", "boards.ini", "--screenshot", "shot.bmp", "--dump"};

// The run's exit, its line, the boards file it wrote (the game's time and score on both boards
// of `key`) and the result screen in its dump and screenshot.
void expect_the_game_recorded(const RunResult& result, const std::string& entry_set_line, const fs::path& work,
                              const std::string& key) {
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.errors, entry_set_line);
  const std::string boards = read_whole(work / "boards.ini");
  const std::string header = as_text_file(
      "# Zorblax port leaderboards (written by the game)\n"
      "# time|score  ROM.difficulty.remix  frames  score(points)  unix-time\n");
  ASSERT_TRUE(boards.starts_with(header)) << boards;
  // The last field is the time of recording.
  std::istringstream fields(boards.substr(header.size()));
  std::string kind, board, frames, score, when;
  ASSERT_TRUE(fields >> kind >> board >> frames >> score >> when);
  EXPECT_EQ(boards.substr(header.size()),
            as_text_file("time " + key + " 780 5400 " + when + "\nscore " + key + " 780 5400 " + when + "\n"));
  EXPECT_NE(result.output.find("NT0 row 10 |....... CONGRATULATIONS  .......|\n"), std::string::npos)
      << result.output;
  EXPECT_EQ(fs::file_size(work / "shot.bmp"), 184374u);
}

TEST_F(Program, AGameToItsEndIsRecordedAndItsResultScreenShot) {
  put_us_rom("roms/" + kUsName);
  const RunResult result = run(kWholeGame);
  expect_the_game_recorded(result, cartridge_entry_set_line(), folder / "work", "us.normal.0");
  EXPECT_FALSE(fs::exists(folder / "config" / "zorblax" / "leaderboards.ini")) << "only the file asked for";
}

// --- Copies of the game sharing one leaderboards file ---

const std::string kBoardsHeader =
    "# Zorblax port leaderboards (written by the game)\n"
    "# time|score  ROM.difficulty.remix  frames  score(points)  unix-time\n";

// Thousands of records of other boards, so that each write takes long enough for two to
// overlap.
std::string other_boards_text() {
  std::string text = kBoardsHeader;
  for (int board = 0; board < 300; ++board) {
    const std::string key = "club" + std::to_string(1000 + board) + ".normal.0";
    for (int place = 0; place < 10; ++place) {
      const std::string numbers = std::to_string(2000 + 37 * place + board) + " " +
                                  std::to_string(900000 - 5000 * place - board) + " " +
                                  std::to_string(1700000000 + board * 10 + place) + "\n";
      text += "time " + key + " " + numbers;
      text += "score " + key + " " + numbers;
    }
  }
  return text;
}

// The whole game of the cartridge (its time is 780 frames), recorded into boards.ini, with its
// result screen in the dump.
std::vector<std::string> whole_game_on(const char* difficulty) {
  return {"--headless", "1260", "--press", "60:S", "--press", "1160:S", "--leaderboards", "boards.ini",
          "--difficulty", difficulty, "--dump"};
}

struct BoardsAfterRound {
  Leaderboards boards;
  bool read = false;
};

BoardsAfterRound read_boards(const fs::path& path) {
  BoardsAfterRound after;
  after.read = load_leaderboards(after.boards, path.string());
  return after;
}

// The run's record is on its board: the time of the cartridge's game, once.
bool has_the_run(const Leaderboards& boards, const LeaderboardKey& key) {
  const Board& board = find_board(boards, key);
  return board.times.size() == 1 && board.times[0].frames == 780 && board.scores.size() == 1;
}

// Every board of the file before, unchanged, once the given ones are taken out.
void expect_other_boards_kept(Leaderboards boards, const std::vector<LeaderboardKey>& runs,
                              const Leaderboards& before, int round) {
  for (const LeaderboardKey& key : runs) boards.erase(board_key(key));
  EXPECT_EQ(leaderboards_text(boards), leaderboards_text(before)) << "round " << round;
}

constexpr int kRounds = 20;

// Two copies finishing their games into one file at once: every record of the file is still
// there, and each copy says saved exactly when its record is in the file.
TEST_F(Program, TwoCopiesFinishingAtOnceLoseNoRecordAndTellTheTruth) {
  put_us_rom("roms/" + kUsName);
  const std::string others = other_boards_text();
  Leaderboards before;
  const fs::path boards = folder / "work" / "boards.ini";
  std::ofstream(boards, std::ios::binary) << others;
  ASSERT_TRUE(load_leaderboards(before, boards.string()));
  const LeaderboardKey normal{0, 1, 0};
  const LeaderboardKey nasty{0, 2, 0};
  for (int round = 0; round < kRounds; ++round) {
    std::ofstream(boards, std::ios::binary | std::ios::trunc) << others;
    RunningChild first = start(whole_game_on("normal"), "normal_");
    RunningChild second = start(whole_game_on("nasty"), "nasty_");
    const RunResult first_result = finish(first, "normal_");
    const RunResult second_result = finish(second, "nasty_");
    ASSERT_EQ(first_result.exit_code, 0) << first_result.errors;
    ASSERT_EQ(second_result.exit_code, 0) << second_result.errors;
    const BoardsAfterRound after = read_boards(boards);
    ASSERT_TRUE(after.read) << "round " << round;
    const bool first_saved = first_result.output.find("NOT SAVED") == std::string::npos;
    const bool second_saved = second_result.output.find("NOT SAVED") == std::string::npos;
    EXPECT_EQ(has_the_run(after.boards, normal), first_saved) << "round " << round << ": " << first_result.errors;
    EXPECT_EQ(has_the_run(after.boards, nasty), second_saved) << "round " << round << ": " << second_result.errors;
    EXPECT_TRUE(first_saved && second_saved) << "round " << round << ": each waits its turn";
    expect_other_boards_kept(after.boards, {normal, nasty}, before, round);
    EXPECT_TRUE(temporary_files_in(folder / "work").empty()) << "round " << round;
  }
}

// A writer of this test process, held between its finished temporary file and its move; the
// game's copy runs meanwhile.
struct HeldRecording {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool released = false;
  std::string temporary;
};
HeldRecording held_recording;

void hold_before_the_move(const std::string& temporary) {
  std::unique_lock<std::mutex> lock(held_recording.mutex);
  held_recording.held = true;
  held_recording.temporary = temporary;
  held_recording.changed.notify_all();
  held_recording.changed.wait(lock, [] { return held_recording.released; });
}

// While one writer is held before its move, a copy of the game finishes: it waits for the held
// one, nothing is lost, and the file is never empty nor cut short.
TEST_F(Program, AWriterHeldBeforeItsMoveLosesNothingToACopyFinishingMeanwhile) {
  put_us_rom("roms/" + kUsName);
  const std::string others = other_boards_text();
  const fs::path boards = folder / "work" / "boards.ini";
  Leaderboards before;
  std::ofstream(boards, std::ios::binary) << others;
  ASSERT_TRUE(load_leaderboards(before, boards.string()));
  const LeaderboardKey held_key{0, 0, 0};  // casual, beside the copy's normal game
  const LeaderboardKey copy_key{0, 1, 0};
  set_replacement_pause_for_tests(hold_before_the_move);
  for (int round = 0; round < kRounds; ++round) {
    std::ofstream(boards, std::ios::binary | std::ios::trunc) << others;
    {
      const std::lock_guard<std::mutex> lock(held_recording.mutex);
      held_recording.held = held_recording.released = false;
    }
    RecordOutcome held_outcome = RecordOutcome::kNotRead;
    std::thread writer([&] { record_run(boards.string(), held_key, {780, 5400, 1}, held_outcome); });
    {
      std::unique_lock<std::mutex> lock(held_recording.mutex);
      held_recording.changed.wait(lock, [] { return held_recording.held; });
    }
    RunningChild copy = start(whole_game_on("normal"));
    // Long past the copy's whole run when nothing stops it: it is waiting for the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(child_has_ended(copy)) << "round " << round << ": the copy waits for the held writer";
    EXPECT_EQ(read_whole(boards), others) << "round " << round << ": the old file stands whole";
    EXPECT_NE(read_whole(utf8_path(held_recording.temporary)).find(as_text_file("time us.casual.0 780 5400 1\n")),
              std::string::npos);
    {
      const std::lock_guard<std::mutex> lock(held_recording.mutex);
      held_recording.released = true;
    }
    held_recording.changed.notify_all();
    writer.join();
    const RunResult copy_result = finish(copy);
    ASSERT_EQ(copy_result.exit_code, 0) << copy_result.errors;
    EXPECT_EQ(held_outcome, RecordOutcome::kSaved) << "round " << round;
    EXPECT_EQ(copy_result.output.find("NOT SAVED"), std::string::npos) << "round " << round << ": " << copy_result.errors;
    const BoardsAfterRound after = read_boards(boards);
    ASSERT_TRUE(after.read) << "round " << round;
    EXPECT_TRUE(has_the_run(after.boards, held_key)) << "round " << round;
    EXPECT_TRUE(has_the_run(after.boards, copy_key)) << "round " << round;
    expect_other_boards_kept(after.boards, {held_key, copy_key}, before, round);
    EXPECT_TRUE(temporary_files_in(folder / "work").empty()) << "round " << round;
  }
  set_replacement_pause_for_tests(nullptr);
}

#ifndef _WIN32
// Past a file-size limit a write fails instead of ending the program: the game goes on to its
// end, the old file stays, no temporary file is left, and the result screen says NOT SAVED.
TEST_F(Program, AFileSizeLimitKeepsTheOldBoardsAndTheRunSaysNotSaved) {
  put_us_rom("roms/" + kUsName);
  const std::string others = other_boards_text();
  ASSERT_GT(others.size(), 200000u);
  const fs::path boards = folder / "work" / "boards.ini";
  std::ofstream(boards, std::ios::binary) << others;
  ChildProgram limited = program_run(whole_game_on("normal"));
  limited.file_size_limit = 200000;
  RunningChild child = start_child(limited);
  const RunResult result = finish(child);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(result.errors, cartridge_entry_set_line() + "leaderboards: can't write boards.ini\n");
  EXPECT_NE(result.output.find("|....... NOT SAVED        .......|"), std::string::npos) << result.output;
  EXPECT_EQ(read_whole(boards), others);
  EXPECT_TRUE(temporary_files_in(folder / "work").empty());
}
#endif

TEST_F(Program, TheSameGameWithATrainerRecordsNothing) {
  put_us_rom("roms/" + kUsName);
  std::vector<std::string> arguments = kWholeGame;
  arguments.insert(arguments.end(), {"--trainers", "super"});
  const RunResult result = run(arguments);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.errors, cartridge_entry_set_line());
  EXPECT_FALSE(fs::exists(folder / "work" / "boards.ini"));
  EXPECT_EQ(result.output.find("CONGRATULATIONS"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("is_cheating=1\n"), std::string::npos) << result.output;
}

// Each report's problem heading counts the lines under it; its last line counts the glyphs.
void expect_counted_report(const std::string& output, const std::string& header) {
  const size_t start = output.find(header);
  ASSERT_NE(start, std::string::npos) << output;
  const size_t heading = output.find("\n---- problems (", start);
  ASSERT_NE(heading, std::string::npos) << output;
  const size_t count_start = heading + std::string("\n---- problems (").size();
  const int count = std::stoi(output.substr(count_start));
  std::istringstream lines(output.substr(output.find('\n', count_start) + 1));
  std::string line;
  int listed = 0;
  while (std::getline(lines, line) && line.starts_with("  ")) ++listed;
  EXPECT_EQ(listed, count) << header;
  EXPECT_EQ(line, "") << "a blank line before the glyph count";
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_TRUE(line.ends_with(" different characters")) << line;
  EXPECT_GT(std::stoi(line), 0) << line;
}

TEST_F(Program, TheLanguageReportTypesetsBothGamesAndCountsTheirProblems) {
  put_us_rom("roms/" + kUsName);
  fs::copy_file(fs::path(ZB_CARTRIDGE_DIR) / "prototype.nes", folder / "work" / "roms" / kPrototypeName);
  const RunResult result = run({"--lang-report"});
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(result.errors, "");
  expect_counted_report(result.output, "==== Zorblax (US release), 日本語\n");
  expect_counted_report(result.output, "==== Skitmoria (prototype), English\n");
  for (const char* section : {"\n---- story (20 tiles a line; the box shows 4 lines and scrolls up for more)\n",
                              "\n---- screens\n", "\n---- speech bubbles (10 x 6 tiles inside"}) {
    EXPECT_NE(result.output.find(section), std::string::npos) << section;
  }
  EXPECT_NE(result.output.find("story.00\n  |"), std::string::npos);
  // The cartridge's one bubble, beside its translation, read from the US PRG copy.
  EXPECT_NE(result.output.find("bubble.00   (right: the US release's own)\n"), std::string::npos);
  EXPECT_NE(result.output.find("|      |  HELLO!  |\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("  reads: やあ、 / ゾルブラックス！\n"), std::string::npos);
}

// The US cartridge shows its first story page after 1200 frames of the title's demo: a box in
// the font bank, its first line at row 10 from column 6, a voicing mark in the row above.
TEST_F(Program, JapaneseOnTheUsCartridgeShowsTheStoryInThePrototypesKana) {
  put_us_rom("roms/" + kUsName);
  fs::copy_file(fs::path(ZB_CARTRIDGE_DIR) / "prototype.nes", folder / "work" / "roms" / kPrototypeName);
  const RunResult result = run({"--language", "ja", "--headless", "1300", "--screenshot", "shot.bmp"});
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(result.errors, "") << "the patched PRG copy is no longer the dump, so no entry-set line";
  const std::string shot = read_whole(folder / "work" / "shot.bmp");
  ASSERT_EQ(shot.size(), 184374u);
  const std::string prototype = read_whole(fs::path(ZB_CARTRIDGE_DIR) / "prototype.nes");
  // White where the tile's plane 1 is set: the font's glyphs are colour 3 on colour 1.
  auto cell_matches = [&](int row, int column, int tile) {
    const size_t pattern = 16 + 131072 + 0x1F000 + static_cast<size_t>(tile) * 16 + 8;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const int line = 239 - (row * 8 + y);  // bottom-up rows of 256 pixels, 3 bytes each
        const size_t at = 54 + (static_cast<size_t>(line) * 256 + column * 8 + x) * 3;
        const bool white = static_cast<uint8_t>(shot[at]) > 0xC0 && static_cast<uint8_t>(shot[at + 2]) > 0xC0;
        const bool set = (static_cast<uint8_t>(prototype[pattern + y]) >> (7 - x)) & 1;
        if (white != set) return false;
      }
    }
    return true;
  };
  // ずっと: す (hiragana tile 50 + 12) with ゛ (tile 96) above, then っ (101) and と (69).
  EXPECT_TRUE(cell_matches(10, 6, 62)) << "す";
  EXPECT_TRUE(cell_matches(9, 6, 96)) << "its voicing mark";
  EXPECT_TRUE(cell_matches(10, 7, 101)) << "っ";
  EXPECT_TRUE(cell_matches(10, 8, 69)) << "と";
  EXPECT_FALSE(cell_matches(10, 8, 62)) << "the check tells kana apart";
}

// Without the prototype's font the US release's report is its build's error, and the
// prototype's report is the line that says why its ROM can't be used: both end the run with 1.
TEST_F(Program, LanguageReportsThatCantBeMadeSayWhyAndEndWithOne) {
  const std::string needs_font = "日本語 (Japanese) needs the Japanese prototype's ROM (for its font): put \"" +
                                 kPrototypeName + "\" in the roms folder.\n";
  const struct {
    const char* name;
    bool refused_prototype;  // the US cartridge under the prototype's name: its CRC is the wrong one
    std::string output;
  } rows[] = {
      {"no prototype", false,
       needs_font + "(the prototype's ROM isn't there: \"" + kPrototypeName + "\" wasn't found in the roms folder.)\n"},
      {"a prototype that is refused", true,
       needs_font + "(the prototype's ROM isn't there: roms/" + kPrototypeName + " isn't the expected " +
           kPrototypeName + " dump (CRC32 02B9E7C2, expected 21E28F50))\n"},
  };
  put_us_rom("roms/" + kUsName);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(folder / "work" / "roms" / kPrototypeName);
    if (row.refused_prototype) put_us_rom("roms/" + kPrototypeName);
    const RunResult result = run({"--lang-report"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.output, row.output);
    EXPECT_EQ(result.errors, "");
  }
}

constexpr const char* kGeneralMidiFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// The test cartridge's first note on pulse 1: E4, period 338.
constexpr double kFirstNoteHz = 1789773.0 / (16 * (338 + 1));

TEST_F(Program, HeadlessSoundFontMusicIsRecordedIntoTheWav) {
  put_us_rom("roms/" + kUsName);
  const RunResult chip = run({"--headless", "120", "--wav", "chip.wav"});
  ASSERT_EQ(chip.exit_code, 0) << chip.errors;
  const RunResult midi = run({"--headless", "120", "--soundfont", kGeneralMidiFont, "--wav", "midi.wav"});
  ASSERT_EQ(midi.exit_code, 0) << midi.errors;
  EXPECT_EQ(midi.errors, cartridge_entry_set_line());
  const std::vector<float> samples = read_wav_mono(folder / "work" / "midi.wav");
  ASSERT_EQ(samples.size(), read_wav_mono(folder / "work" / "chip.wav").size());

  // The chip is muted and the SoundFont plays: the recording differs from the chip's and holds
  // sound from the first note on.
  EXPECT_NE(read_whole(folder / "work" / "midi.wav"), read_whole(folder / "work" / "chip.wav"));
  const size_t frame = 735;
  EXPECT_GT(rms_db(samples, 2 * frame, 14 * frame), -30.0);
  // The first note lasts 16 frames; 8192 samples of it from its third frame show its pitch. The
  // font's square lead is tuned within 6 cents.
  const double cents = peak_cents(samples, 3 * frame, 8192, 44100, hertz_to_cents(kFirstNoteHz));
  EXPECT_NEAR(cents, hertz_to_cents(kFirstNoteHz), 8.0);
}

// What Debian's MIDI library reads from the file --midi writes: a format-0 file of one track at
// 480 ticks a quarter and the frame tempo, the expected notes, each note-on with its note-off.
constexpr const char* kMidoCheck = R"(
import sys, mido
song = mido.MidiFile(sys.argv[1])
track = song.tracks[0]
tempos = [m.tempo for m in track if m.type == 'set_tempo']
ons = 0
sounding = {}
for m in track:
    if m.type == 'note_on' and m.velocity > 0:
        ons += 1
        sounding[(m.channel, m.note)] = sounding.get((m.channel, m.note), 0) + 1
    elif m.type in ('note_off', 'note_on'):
        key = (m.channel, m.note)
        if sounding.get(key, 0) == 0:
            sys.exit('note-off without a note-on: %r' % (key,))
        sounding[key] -= 1
open_notes = sum(sounding.values())
print(song.type, len(song.tracks), song.ticks_per_beat, tempos, ons, open_notes, round(song.length, 2))
)";

TEST_F(Program, HeadlessMidiFileReadsBackWithMido) {
#ifdef _WIN32
  GTEST_SKIP() << "the check runs the system's python3 with mido, a Linux program";
#endif
  put_us_rom("roms/" + kUsName);
  const RunResult run_result = run({"--headless", "600", "--soundfont", kGeneralMidiFont, "--midi", "song.mid"});
  ASSERT_EQ(run_result.exit_code, 0) << run_result.errors;
  EXPECT_TRUE(temporary_files_in(folder / "work").empty());
  std::ofstream(folder / "check.py") << kMidoCheck;
  const std::string command = "/usr/bin/python3 '" + (folder / "check.py").string() + "' '" +
                              (folder / "work" / "song.mid").string() + "' > '" + (folder / "mido.txt").string() +
                              "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "python3-mido (scripts/setup installs it): "
                                             << read_whole(folder / "mido.txt");
  // A note on each pulse channel every 16 frames: 38 in 600 frames, twice; the last ones end
  // with the recording, at 600 frames of 16 ticks.
  EXPECT_EQ(read_whole(folder / "mido.txt"), "0 1 480 [499178] 76 0 9.98\n");

  // The file is the same without a SoundFont: recording alone leaves the chip playing.
  const RunResult recording_only = run({"--headless", "600", "--midi", "alone.mid"});
  ASSERT_EQ(recording_only.exit_code, 0) << recording_only.errors;
  EXPECT_EQ(read_whole(folder / "work" / "alone.mid"), read_whole(folder / "work" / "song.mid"));
}

#ifndef _WIN32
// What a shell command printed on both streams; the exit status goes to status.
std::string command_output(const std::string& command, int& status) {
  std::string output;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    status = pclose(pipe);
  } else {
    status = -1;
  }
  return output;
}

// `cmake --install` lays out a folder that runs wherever it is copied: the program looks for SDL
// beside itself ($ORIGIN), never in the build's dependency cache. The folder is installed, moved
// under a name with an accent, checked with the dynamic loader and run there.
TEST_F(Program, TheInstalledProgramFolderRunsWhereverItIsMovedWithItsOwnSdl) {
  // The loader would prefer a library path from the environment to the run path.
  const char* library_path = std::getenv("LD_LIBRARY_PATH");
  const std::string kept_library_path = library_path != nullptr ? library_path : "";
  unset_env("LD_LIBRARY_PATH");
  const fs::path installed = folder / "installed";
  const fs::path moved = folder / utf8_path(kAccentedName) / "zorblax";
  int status = 0;
  const std::string install_log = command_output(
      "'" ZB_CMAKE_COMMAND "' --install '" ZB_BUILD_DIR "' --prefix '" + installed.string() + "'", status);
  ASSERT_EQ(status, 0) << install_log;
  fs::create_directories(moved.parent_path());
  fs::rename(installed, moved);
  for (const char* file : {"zorblax", "libSDL3.so.0", "shaders/stock.glsl", "licenses/SDL3.txt", "licenses/imgui.txt"}) {
    EXPECT_TRUE(fs::exists(moved / file)) << file;
  }
  EXPECT_TRUE(fs::is_directory(moved / "roms"));

  const std::string dynamic = command_output("readelf -d '" + (moved / "zorblax").string() + "'", status);
  ASSERT_EQ(status, 0) << dynamic;
  EXPECT_NE(dynamic.find("Library runpath: [$ORIGIN]"), std::string::npos) << dynamic;
  const std::string resolved = command_output("ldd '" + (moved / "zorblax").string() + "'", status);
  ASSERT_EQ(status, 0) << resolved;
  EXPECT_NE(resolved.find("libSDL3.so.0 => " + (moved / "libSDL3.so.0").string() + " "), std::string::npos)
      << resolved;
  EXPECT_EQ(resolved.find("not found"), std::string::npos) << resolved;

  program = (moved / "zorblax").string();
  put_us_rom("roms/" + kUsName);
  const RunResult run_result = run({"--headless", "5", "--dump"});
  if (library_path != nullptr) set_env("LD_LIBRARY_PATH", kept_library_path);
  EXPECT_EQ(run_result.exit_code, 0) << run_result.errors;
  EXPECT_EQ(run_result.errors, cartridge_entry_set_line());
  EXPECT_NE(run_result.output, "");
}
#endif

// The prototype's cartridge through its own routines, with both cartridges in roms/.
class PrototypeProgram : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    put_us_rom("roms/" + kUsName);
    fs::copy_file(fs::path(ZB_CARTRIDGE_DIR) / "prototype.nes", folder / "work" / "roms" / kPrototypeName);
  }
};

TEST_F(PrototypeProgram, HeadlessRunPlaysThePrototypeAndShowsItsPicture) {
  const RunResult result = run({"--prototype", "--headless", "600", "--screenshot", "shot.bmp", "--dump"});
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(result.errors, prototype_cartridge_entry_set_line());
  EXPECT_TRUE(result.output.starts_with("[prototype] normal frames=600 ")) << result.output;
  const std::string shot = read_whole(folder / "work" / "shot.bmp");
  ASSERT_EQ(shot.size(), 184374u);
  // Bands of tiles 1, 2 and 3, two rows each, then the checkerboard: three colours down the
  // left edge, then pixels that alternate.
  auto pixel = [&](int x, int y) {
    const size_t at = 54 + (static_cast<size_t>(239 - y) * 256 + static_cast<size_t>(x)) * 3;
    return shot.substr(at, 3);
  };
  EXPECT_NE(pixel(2, 4), pixel(2, 20));
  EXPECT_NE(pixel(2, 20), pixel(2, 36));
  EXPECT_NE(pixel(2, 4), pixel(2, 36));
  EXPECT_NE(pixel(100, 52), pixel(101, 52)) << "the checkerboard";
}

TEST_F(PrototypeProgram, AGameToItsEndIsRecordedAndItsResultScreenShot) {
  std::vector<std::string> arguments = {"--prototype"};
  arguments.insert(arguments.end(), kWholeGame.begin(), kWholeGame.end());
  const RunResult result = run(arguments);
  expect_the_game_recorded(result, prototype_cartridge_entry_set_line(), folder / "work", "jp.normal.0");
  EXPECT_TRUE(result.output.starts_with("[prototype] normal frames=1260 ")) << result.output;
}

// The title's demo passes the run tracking's sites each frame, but no game is played there, so
// the boards file is left as it was.
TEST_F(PrototypeProgram, TheTitleRecordsNoRun) {
  const std::string boards = as_text_file(
      "# Zorblax port leaderboards (written by the game)\n"
      "# time|score  ROM.difficulty.remix  frames  score(points)  unix-time\n"
      "time jp.normal.0 780 5400 1700000000\nscore jp.normal.0 780 5400 1700000000\n");
  std::ofstream(folder / "work" / "pb.ini", std::ios::binary) << boards;
  const RunResult result = run({"--prototype", "--headless", "30", "--leaderboards", "pb.ini"});
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(result.errors, prototype_cartridge_entry_set_line());
  EXPECT_EQ(read_whole(folder / "work" / "pb.ini"), boards);
  EXPECT_FALSE(fs::exists(folder / "work" / "pb.ini.tmp"));
}

TEST_F(PrototypeProgram, HeadlessRunsWithTheGamesOptions) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string output_start;
  };
  const Case cases[] = {
      {"the Remix", {"--remix", "1A2B-3C4D"}, "Remix 1A2B-3C4D\n"},
      // The US cartridge lends its font.
      {"English text", {"--language", "en"}, "[prototype] normal frames=600 "},
      {"MIDI music", {"--soundfont", kGeneralMidiFont, "--midi", "song.mid"}, "[prototype] normal frames=600 "},
  };
  for (const Case& row : cases) {
    std::vector<std::string> arguments = {"--prototype", "--headless", "600", "--dump"};
    arguments.insert(arguments.end(), row.options.begin(), row.options.end());
    const RunResult result = run(arguments);
    ASSERT_EQ(result.exit_code, 0) << row.name << ": " << result.errors;
    EXPECT_TRUE(result.output.starts_with(row.output_start)) << row.name << ": " << result.output;
    EXPECT_NE(result.output.find("[prototype] normal frames=600 "), std::string::npos) << row.name;
  }
  // The cartridge's notes on pulse 1 in one track at the frame tempo, each with its note-off. The
  // check runs the system's python3 with mido, a Linux program; on Windows the runs alone count.
#ifndef _WIN32
  std::ofstream(folder / "check.py") << kMidoCheck;
  const std::string command = "/usr/bin/python3 '" + (folder / "check.py").string() + "' '" +
                              (folder / "work" / "song.mid").string() + "' > '" + (folder / "mido.txt").string() +
                              "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << read_whole(folder / "mido.txt");
  EXPECT_EQ(read_whole(folder / "mido.txt"), "0 1 480 [499178] 9 0 9.98\n");
#endif
}

#ifndef _WIN32
// --midi into a FIFO that another process reads: the reader gets the whole file, as a regular
// file would hold it, and the FIFO stays a FIFO. A device stays a device.
TEST_F(Program, MidiIntoAFifoArrivesWholeAndDevicesStayWhatTheyAre) {
  put_us_rom("roms/" + kUsName);
  const RunResult to_file = run({"--headless", "600", "--midi", "song.mid"});
  ASSERT_EQ(to_file.exit_code, 0) << to_file.errors;
  const std::string song = read_whole(folder / "work" / "song.mid");
  ASSERT_GT(song.size(), 100u);

  const fs::path fifo = folder / "work" / "pipe.mid";
  ASSERT_TRUE(make_fifo(fifo));
  // Open before the program starts, so that its open finds a reader; read while it writes.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  RunningChild child = start({"--headless", "600", "--midi", "pipe.mid"});
  std::string received;
  bool ended = false;
  for (;;) {
    char piece[4096];
    const ssize_t got = read(reader, piece, sizeof piece);
    if (got > 0) {
      received.append(piece, static_cast<size_t>(got));
      continue;
    }
    // Nothing to read: the writer is still busy, or not there yet, or gone. Once the program
    // has ended, all it wrote is read or in the FIFO: one more pass takes the rest.
    if (ended) break;
    ended = child_has_ended(child);
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  close(reader);
  const RunResult through_fifo = finish(child);
  EXPECT_EQ(through_fifo.exit_code, 0) << through_fifo.errors;
  EXPECT_EQ(received, song);
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
  EXPECT_TRUE(temporary_files_in(folder / "work").empty());

  const RunResult to_device = run({"--headless", "60", "--midi", "/dev/null"});
  EXPECT_EQ(to_device.exit_code, 0) << to_device.errors;
  EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
}
#endif

TEST_F(Program, AMidiFileThatCannotBeWrittenEndsWithOneAndLeavesNothing) {
  put_us_rom("roms/" + kUsName);
  const RunResult run_result = run({"--headless", "30", "--midi", "missing/song.mid"});
  EXPECT_EQ(run_result.exit_code, 1);
  EXPECT_EQ(run_result.errors, cartridge_entry_set_line() + "midi: can't write missing/song.mid: No such file or directory\n");
  EXPECT_FALSE(fs::exists(folder / "work" / "missing"));
}

// The windowed start, on SDL's video drivers that need no display: "dummy" makes windows that
// show nothing, and a driver that doesn't exist can't start.
class WindowedProgram : public Program {
 protected:
  RunResult run_with_video_driver(const char* driver, const std::vector<std::string>& arguments,
                                  int close_after_ms = 0) const {
    set_env("SDL_VIDEODRIVER", driver);
    set_env("SDL_AUDIODRIVER", "dummy");
    const RunResult result = run(arguments, close_after_ms);
    unset_env("SDL_VIDEODRIVER");
    unset_env("SDL_AUDIODRIVER");
    return result;
  }
};

// The launcher waits for the player; closing it ends the program without a game and saves
// nothing.
TEST_F(WindowedProgram, FirstPassShowsTheLauncherAndClosingItEndsTheProgram) {
  put_us_rom("roms/" + kUsName);
  const RunResult result = run_with_video_driver("dummy", {}, 1500);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_FALSE(fs::exists(folder / "config" / "zorblax" / "settings.ini"));
}

TEST_F(WindowedProgram, TheStockShaderLiesInTheShadersFolderNextToTheProgram) {
  EXPECT_TRUE(fs::is_regular_file(fs::path(ZB_PROGRAM).parent_path() / "shaders" / "stock.glsl"));
}

// A ROM that passes its check but whose first frame never ends (one byte of a loop in bank 4
// changed, the CRC forged back) stops with the fatal line and exit code 2, headless and in the
// window, rather than leaving the program hanging with nothing that answers.
TEST_F(WindowedProgram, AFrameThatNeverEndsStopsTheProgram) {
  fs::copy_file(fs::path(ZB_CARTRIDGE_DIR) / "us_endless_frame.nes", folder / "work" / "roms" / kUsName);
  // Found at one of the loop's three instructions, however far past the limit the watch's look
  // falls.
  const std::regex fatal(
      "([^\n]*\n)*fatal: the frame hasn't ended after [0-9]+ cycles, at \\$88B[ADE] \\(bank 4, PRG bank at \\$8000 = 4\\)\n");
  const RunResult headless = run({"--headless", "900"});
  EXPECT_EQ(headless.exit_code, 2);
  EXPECT_TRUE(std::regex_match(headless.errors, fatal)) << headless.errors;
  const RunResult windowed = run_with_video_driver("dummy", {"--no-launcher"});
  EXPECT_EQ(windowed.exit_code, 2);
  EXPECT_TRUE(std::regex_match(windowed.errors, fatal)) << windowed.errors;
}

TEST_F(WindowedProgram, VideoThatCannotStartFailsTheProgram) {
  put_us_rom("roms/" + kUsName);
  const RunResult result = run_with_video_driver("no-such-driver", {"--no-launcher"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.errors.rfind("SDL_Init: ", 0), 0u) << result.errors;
}

}  // namespace
