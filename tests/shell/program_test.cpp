// Whole runs of the built program, in a working folder of their own.

#include <fcntl.h>
#include <gtest/gtest.h>

#include "support/cartridge_entry_sets.h"
#include "support/sound_measure.h"
#include "support/test_files.h"
#include "support/test_system.h"
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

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
  // event) after that time.
  RunResult run(const std::vector<std::string>& arguments, int close_after_ms = 0) const {
    const fs::path output_path = folder / "stdout.txt";
    const fs::path errors_path = folder / "stderr.txt";
    RunResult result;
    result.exit_code = start_and_wait(arguments, output_path, errors_path, close_after_ms);
    result.output = text_output(read_whole(output_path));
    result.errors = text_output(read_whole(errors_path));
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

  // One argument as the C runtime's command-line reader takes it apart again: quoted, with the
  // backslashes before a quote doubled.
  static std::wstring quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
      backslashes = 0;
      out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
  }

  int start_and_wait(const std::vector<std::string>& arguments, const fs::path& output_path,
                     const fs::path& errors_path, int close_after_ms) const {
    std::wstring command = quoted(utf8_path(ZB_PROGRAM).wstring());
    for (const std::string& argument : arguments) command += L" " + quoted(utf8_path(argument).wstring());
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const auto create = [&](const fs::path& path) {
      return CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const HANDLE output = create(output_path);
    const HANDLE errors = create(errors_path);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    PROCESS_INFORMATION process{};
    // The child takes the environment as it is when it starts.
    const char* previous = std::getenv("ZB_CONFIG_HOME");
    const std::string kept = previous != nullptr ? previous : "";
    set_env("ZB_CONFIG_HOME", (folder / "config").string());
    const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        (folder / "work").wstring().c_str(), &startup, &process) != 0;
    previous != nullptr ? set_env("ZB_CONFIG_HOME", kept) : unset_env("ZB_CONFIG_HOME");
    CloseHandle(output);
    CloseHandle(errors);
    if (!started) return -1;
    DWORD code = 0;
    // Windows has no polite close request from outside: a run that is still going is ended.
    if (close_after_ms > 0 && WaitForSingleObject(process.hProcess, static_cast<DWORD>(close_after_ms)) == WAIT_TIMEOUT) {
      TerminateProcess(process.hProcess, 0);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    const bool exited = GetExitCodeProcess(process.hProcess, &code) != 0;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return exited ? static_cast<int>(code) : -1;
  }
#else
  static std::string text_output(std::string text) { return text; }

  int start_and_wait(const std::vector<std::string>& arguments, const fs::path& output_path,
                     const fs::path& errors_path, int close_after_ms) const {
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
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
  }
#endif

  fs::path folder;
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

TEST_F(Program, AGameToItsEndIsRecordedAndItsResultScreenShot) {
  put_us_rom("roms/" + kUsName);
  const RunResult result = run(kWholeGame);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.errors, cartridge_entry_set_line());
  const std::string boards = read_whole(folder / "work" / "boards.ini");
  const std::string header = as_text_file(
      "# Zorblax port leaderboards (written by the game)\n"
      "# time|score  ROM.difficulty.remix  frames  score(points)  unix-time\n");
  ASSERT_TRUE(boards.starts_with(header)) << boards;
  // The last field is the time of recording.
  std::istringstream fields(boards.substr(header.size()));
  std::string kind, key, frames, score, when;
  ASSERT_TRUE(fields >> kind >> key >> frames >> score >> when);
  EXPECT_EQ(boards.substr(header.size()),
            as_text_file("time us.normal.0 780 5400 " + when + "\nscore us.normal.0 780 5400 " + when + "\n"));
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
  EXPECT_FALSE(fs::exists(folder / "work" / "song.mid.tmp"));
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
  const std::string fatal =
      "fatal: the frame hasn't ended after 1786861 cycles, at $88BE (bank 4, PRG bank at $8000 = 4)\n";
  const RunResult headless = run({"--headless", "900"});
  EXPECT_EQ(headless.exit_code, 2);
  EXPECT_TRUE(headless.errors.ends_with(fatal)) << headless.errors;
  const RunResult windowed = run_with_video_driver("dummy", {"--no-launcher"});
  EXPECT_EQ(windowed.exit_code, 2);
  EXPECT_TRUE(windowed.errors.ends_with(fatal)) << windowed.errors;
}

TEST_F(WindowedProgram, VideoThatCannotStartFailsTheProgram) {
  put_us_rom("roms/" + kUsName);
  const RunResult result = run_with_video_driver("no-such-driver", {"--no-launcher"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.errors.rfind("SDL_Init: ", 0), 0u) << result.errors;
}

}  // namespace
