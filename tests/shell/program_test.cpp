// Whole runs of the built program, in a working folder of their own.

#include <fcntl.h>
#include <gtest/gtest.h>

#include "support/cartridge_entry_sets.h"
#include "support/test_files.h"
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
             ("zorblax_program_" + std::to_string(getpid()) + "_" + test->name());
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
  // event) after that time.
  RunResult run(const std::vector<std::string>& arguments, int close_after_ms = 0) const {
    const fs::path output_path = folder / "stdout.txt";
    const fs::path errors_path = folder / "stderr.txt";
    std::vector<std::string> texts = {ZB_PROGRAM};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
      const int output = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int errors = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (output < 0 || errors < 0 || dup2(output, 1) < 0 || dup2(errors, 2) < 0 ||
          chdir((folder / "work").c_str()) != 0 ||
          setenv("ZB_CONFIG_HOME", (folder / "config").c_str(), 1) != 0) {
        _exit(127);
      }
      // Kept across exec: a run that waits forever is ended and fails instead of hanging.
      alarm(60);
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (child > 0 && close_after_ms > 0) {
      usleep(static_cast<useconds_t>(close_after_ms) * 1000);
      kill(child, SIGTERM);
    }
    RunResult result;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
      result.exit_code = WEXITSTATUS(status);
    }
    result.output = read_whole(output_path);
    result.errors = read_whole(errors_path);
    return result;
  }

  fs::path folder;
};

TEST_F(Program, NoRomInAHeadlessRunIsReportedOnTheErrorStream) {
  const std::string program_folder = fs::canonical(ZB_PROGRAM).parent_path().string() + "/";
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

struct RefusedRunCase {
  const char* name;
  std::vector<std::string> arguments;
  bool with_rom;
  std::string errors;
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
       kNeedsUsRom + "pipe isn't a regular file\n"},
      {"a palette that is a FIFO, after the translation", {"--headless", "1", "--palette", "pipe.pal"},
       true, cartridge_entry_set_line() + "cannot read pipe.pal: it isn't a regular file\n"},
  };
  ASSERT_TRUE(make_fifo(folder / "work" / "pipe"));
  ASSERT_TRUE(make_fifo(folder / "work" / "pipe.pal"));
  for (const RefusedRunCase& row : cases) {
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

TEST_F(Program, AGameToItsEndIsRecordedAndItsResultScreenShot) {
  put_us_rom("roms/" + kUsName);
  const RunResult result = run(kWholeGame);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.errors, cartridge_entry_set_line());
  const std::string boards = read_whole(folder / "work" / "boards.ini");
  const std::string header =
      "# Zorblax port leaderboards (written by the game)\n"
      "# time|score  ROM.difficulty.remix  frames  score(points)  unix-time\n";
  ASSERT_TRUE(boards.starts_with(header)) << boards;
  // The last field is the time of recording.
  std::istringstream fields(boards.substr(header.size()));
  std::string kind, key, frames, score, when;
  ASSERT_TRUE(fields >> kind >> key >> frames >> score >> when);
  EXPECT_EQ(boards.substr(header.size()), "time us.normal.0 780 5400 " + when + "\nscore us.normal.0 780 5400 " +
                                              when + "\n");
  EXPECT_NE(result.output.find("NT0 row 10 |....... CONGRATULATIONS  .......|\n"), std::string::npos)
      << result.output;
  EXPECT_EQ(fs::file_size(folder / "work" / "shot.bmp"), 184374u);
  EXPECT_FALSE(fs::exists(folder / "config" / "zorblax" / "leaderboards.ini")) << "only the file asked for";
}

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
}

TEST_F(Program, TheLanguageReportWithoutThePrototypeSaysWhyForBoth) {
  put_us_rom("roms/" + kUsName);
  const RunResult result = run({"--lang-report"});
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(result.output.rfind("日本語 (Japanese) needs the Japanese prototype's ROM (for its font): put \"" +
                                    kPrototypeName + "\" in the roms folder.\n\nprototype: ",
                                0),
            0u)
      << result.output;
}

// The windowed start, on SDL's video drivers that need no display: "dummy" makes windows that
// show nothing, and a driver that doesn't exist can't start.
class WindowedProgram : public Program {
 protected:
  RunResult run_with_video_driver(const char* driver, const std::vector<std::string>& arguments,
                                  int close_after_ms = 0) const {
    setenv("SDL_VIDEODRIVER", driver, 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const RunResult result = run(arguments, close_after_ms);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_AUDIODRIVER");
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

TEST_F(WindowedProgram, VideoThatCannotStartFailsTheProgram) {
  put_us_rom("roms/" + kUsName);
  const RunResult result = run_with_video_driver("no-such-driver", {"--no-launcher"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.errors.rfind("SDL_Init: ", 0), 0u) << result.errors;
}

}  // namespace
