// Whole runs of the built program, in a working folder of their own.

#include <fcntl.h>
#include <gtest/gtest.h>

#include "support/test_files.h"
#include "support/test_system.h"
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kUsName = "Zorblax (USA).nes";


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
  RunResult run(const std::vector<std::string>& arguments) const {
    const fs::path output_path = folder / "stdout.txt";
    const fs::path errors_path = folder / "stderr.txt";
    RunResult result;
    result.exit_code = start_and_wait(arguments, output_path, errors_path);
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
                     const fs::path& errors_path) const {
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
    WaitForSingleObject(process.hProcess, INFINITE);
    const bool exited = GetExitCodeProcess(process.hProcess, &code) != 0;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return exited ? static_cast<int>(code) : -1;
  }
#else
  static std::string text_output(std::string text) { return text; }

  int start_and_wait(const std::vector<std::string>& arguments, const fs::path& output_path,
                     const fs::path& errors_path) const {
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
      execv(argv[0], argv.data());
      _exit(127);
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
  EXPECT_EQ(run_result.errors, "");
}

TEST_F(Program, RomNamedFirstOnTheLineIsUsed) {
  put_us_rom("game.nes");
  const RunResult run_result = run({"game.nes", "--headless", "1", "--language", "en"});
  EXPECT_EQ(run_result.exit_code, 0);
  EXPECT_EQ(run_result.errors, "");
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
  EXPECT_EQ(run_result.errors, "");
  EXPECT_EQ(read_whole(games / utf8_path(kAccentedName + ".bmp")).substr(0, 2), "BM");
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
      {"an unknown language, after the ROM lookup", {"--headless", "1", "--language", "fr"}, true,
       "--language: default, en or ja\n"},
      {"the prototype without its ROM", {"--prototype", "--headless", "1"}, true,
       "prototype: \"Skitmoria - Zorblax (Japan) (Proto).nes\" wasn't found in the roms "
       "folder.\n"},
      {"a named ROM that doesn't exist", {"nowhere.nes", "--headless", "1"}, true,
       kNeedsUsRom + "can't open nowhere.nes\n"},
  };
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

TEST_F(Program, ModesNotBuiltYetSaySoAndFail) {
  put_us_rom("roms/" + kUsName);
  const RunResult report = run({"--lang-report", "--headless", "1"});
  EXPECT_EQ(report.exit_code, 1);
  EXPECT_NE(report.errors.find("--lang-report"), std::string::npos) << report.errors;
}

// The windowed start, on SDL's video drivers that need no display: "dummy" makes windows that
// show nothing, and a driver that doesn't exist can't start.
class WindowedProgram : public Program {
 protected:
  RunResult run_with_video_driver(const char* driver, const std::vector<std::string>& arguments) const {
    set_env("SDL_VIDEODRIVER", driver);
    set_env("SDL_AUDIODRIVER", "dummy");
    const RunResult result = run(arguments);
    unset_env("SDL_VIDEODRIVER");
    unset_env("SDL_AUDIODRIVER");
    return result;
  }
};

TEST_F(WindowedProgram, FirstPassShowsTheLauncherWhichEndsTheProgramForNow) {
  put_us_rom("roms/" + kUsName);
  const RunResult result = run_with_video_driver("dummy", {});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.errors, "launcher: not available yet; start with --no-launcher\n");
}

TEST_F(WindowedProgram, VideoThatCannotStartFailsTheProgram) {
  put_us_rom("roms/" + kUsName);
  const RunResult result = run_with_video_driver("no-such-driver", {"--no-launcher"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.errors.rfind("SDL_Init: ", 0), 0u) << result.errors;
}

}  // namespace
