#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#include <shlobj.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/platform.h"
#include "support/test_system.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      set_env(name, value);
    } else {
      unset_env(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      set_env(name_, *old_);
    } else {
      unset_env(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

#ifndef _WIN32
// Runs body in a child process and returns its exit status; the child's standard streams and
// environment are its own, so closing them can't disturb the test runner.
int run_in_child(const std::function<int()>& body) {
  std::fflush(nullptr);  // nothing the runner buffered may leak into the child's output
  const pid_t child = fork();
  if (child == 0) {
    const int status = body();
    std::fflush(nullptr);
    _exit(status);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

class SettingsHome : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = fs::temp_directory_path() / ("zorblax_console_" + std::to_string(process_id()) + "_" + test->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  fs::path folder;
};

// --- config_home ---

TEST_F(SettingsHome, ConfigHomeFromTheEnvironmentGetsTheProgramFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"/data/player", "/data/player/zorblax/"},
      {"/data/player/", "/data/player/zorblax/"},
      {"C:\\Users\\player\\", "C:\\Users\\player\\zorblax/"},
      {"relative", "relative/zorblax/"},
  };
  for (const auto& [value, home] : cases) {
    ScopedEnv env("ZB_CONFIG_HOME", value);
    EXPECT_EQ(config_home(), home) << value;
    EXPECT_EQ(settings_path(), std::string(home) + "settings.ini") << value;
    EXPECT_EQ(leaderboards_path(), std::string(home) + "leaderboards.ini") << value;
  }
  ScopedEnv env("ZB_CONFIG_HOME", (folder / "not-yet").string().c_str());
  config_home();
  EXPECT_FALSE(fs::exists(folder / "not-yet")) << "the folder is not created here";
}

#ifdef _WIN32
// Here the system keeps no empty variables, so an empty value is no value. The per-user folder is
// the roaming application-data one, with the organisation and program folders below it, written
// as the system writes paths.
TEST_F(SettingsHome, EmptyConfigHomeVariableCountsAsUnset) {
  ScopedEnv env("ZB_CONFIG_HOME", "");
  wchar_t roaming[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, roaming), S_OK);
  const std::string home = config_home();
  EXPECT_EQ(home, fs::path(roaming).string() + "\\Pelwik\\zorblax\\");
  EXPECT_EQ(home.find('/'), std::string::npos) << home;
  EXPECT_TRUE(fs::is_directory(utf8_path(home))) << "the system's per-user folder is created";
}
#else
TEST_F(SettingsHome, EmptyConfigHomeVariableCountsAsUnset) {
  // In a child, so the system's per-user folder is pointed into the test folder before the
  // first environment look-up and nothing is made in the real home.
  const fs::path marker = folder / "home.txt";
  const int status = run_in_child([&] {
    setenv("ZB_CONFIG_HOME", "", 1);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    setenv("HOME", folder.c_str(), 1);
    std::ofstream(marker) << config_home();
    return 0;
  });
  ASSERT_EQ(status, 0);
  const std::string home = read_text(marker);
  EXPECT_EQ(home, (folder / "Pelwik" / "zorblax").string() + "/");
  EXPECT_TRUE(fs::is_directory(folder / "Pelwik" / "zorblax")) << "the system's per-user folder is created";
}
#endif

// --- set_up_console ---

#ifndef _WIN32
struct ConsoleCase {
  const char* name;
  bool close_output;
  bool close_error;
  bool close_input;
};

// The child closes the chosen descriptors, sends the ones it keeps to files of their own, sets
// up the console and writes alternating lines through every way the program writes.
int write_lines_in_child(const ConsoleCase& row, const fs::path& folder) {
  return run_in_child([&] {
    setenv("ZB_CONFIG_HOME", (folder / "settings").c_str(), 1);
    const auto keep_in = [&](int fd, const char* name) {
      const int file = open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(file, fd);
      close(file);
    };
    row.close_output ? (void)close(STDOUT_FILENO) : keep_in(STDOUT_FILENO, "kept_out.txt");
    row.close_error ? (void)close(STDERR_FILENO) : keep_in(STDERR_FILENO, "kept_err.txt");
    if (row.close_input) close(STDIN_FILENO);

    set_up_console();
    for (int i = 1; i <= 3; ++i) {
      if (std::printf("out %d\n", i) < 0) return 2;
      if (std::fprintf(stderr, "err %d\n", i) < 0) return 3;
      if (!log_line("log %d\n", i)) return 4;
    }
    std::fputs("out last\n", stdout);
    return 0;
  });
}

TEST_F(SettingsHome, StreamsThatLeadNowhereGoToOneLogInTheOrderWritten) {
  const ConsoleCase cases[] = {
      {"both closed (the log opens on descriptor 1)", true, true, false},
      {"both closed and no input (the log opens on descriptor 0)", true, true, true},
      {"output closed", true, false, false},
      {"error closed", false, true, false},
      {"error closed and no input", false, true, true},
  };
  for (const ConsoleCase& row : cases) {
    SCOPED_TRACE(row.name);
    const fs::path log = folder / "settings" / "zorblax" / "zorblax.log";
    fs::remove_all(folder / "settings");
    fs::remove(folder / "kept_out.txt");
    fs::remove(folder / "kept_err.txt");

    ASSERT_EQ(write_lines_in_child(row, folder), 0);

    std::string logged, kept_out, kept_err;
    for (int i = 1; i <= 3; ++i) {
      const std::string out = "out " + std::to_string(i) + "\n";
      const std::string err = "err " + std::to_string(i) + "\n" + "log " + std::to_string(i) + "\n";
      (row.close_output ? logged : kept_out) += out;
      (row.close_error ? logged : kept_err) += err;
    }
    (row.close_output ? logged : kept_out) += "out last\n";
    EXPECT_EQ(read_text(log), logged);
    EXPECT_EQ(read_text(folder / "kept_out.txt"), kept_out);
    EXPECT_EQ(read_text(folder / "kept_err.txt"), kept_err);
  }
}

TEST_F(SettingsHome, StreamsThatLeadSomewhereAreLeftAloneAndNoLogIsWritten) {
  ASSERT_EQ(write_lines_in_child({"both open", false, false, false}, folder), 0);
  EXPECT_EQ(read_text(folder / "kept_out.txt"), "out 1\nout 2\nout 3\nout last\n");
  EXPECT_EQ(read_text(folder / "kept_err.txt"), "err 1\nlog 1\nerr 2\nlog 2\nerr 3\nlog 3\n");
  EXPECT_FALSE(fs::exists(folder / "settings")) << "the settings home is not even created";
}

TEST_F(SettingsHome, TheLogStartsEmptyOnEveryRun) {
  const fs::path log = folder / "settings" / "zorblax" / "zorblax.log";
  fs::create_directories(log.parent_path());
  std::ofstream(log) << std::string(500, '#') << "\nan earlier run's much longer log\n";
  ASSERT_EQ(write_lines_in_child({"both closed", true, true, false}, folder), 0);
  EXPECT_EQ(read_text(log), "out 1\nerr 1\nlog 1\nout 2\nerr 2\nlog 2\nout 3\nerr 3\nlog 3\nout last\n");
}

#else
// The game is a GUI program: Windows gives it no console and, started from the desktop, no
// standard streams. The helper program stands in for it, started with its streams led to files
// or nowhere, or from a console of its own; the settings home has a player's accented name.
struct ConsoleCase {
  const char* name;
  bool output_nowhere;
  bool error_nowhere;
};

class WindowsConsole : public SettingsHome {
 protected:
  fs::path home() const { return folder / utf8_path(kAccentedName); }
  fs::path log() const { return home() / "zorblax" / "zorblax.log"; }

  // Runs the helper with the settings home set and returns its exit code.
  int run_helper(const std::vector<std::wstring>& arguments) const {
    ScopedEnv env("ZB_CONFIG_HOME", home().string().c_str());
    std::wstring command = L"\"" + utf8_path(ZB_CONSOLE_CHILD).wstring() + L"\"";
    for (const std::wstring& argument : arguments) command += L" \"" + argument + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<int>(code);
  }

  int write_lines(const ConsoleCase& row) const {
    const auto target = [&](bool nowhere, const char* name) {
      return nowhere ? std::wstring(L"-") : (folder / name).wstring();
    };
    return run_helper({L"relay", target(row.output_nowhere, "kept_out.txt"), target(row.error_nowhere, "kept_err.txt")});
  }
};

TEST_F(WindowsConsole, StreamsThatLeadNowhereGoToOneLogInTheOrderWritten) {
  const ConsoleCase cases[] = {
      {"both nowhere (a start from the desktop)", true, true},
      {"output nowhere", true, false},
      {"error nowhere", false, true},
  };
  for (const ConsoleCase& row : cases) {
    SCOPED_TRACE(row.name);
    fs::remove_all(home());
    fs::remove(folder / "kept_out.txt");
    fs::remove(folder / "kept_err.txt");

    ASSERT_EQ(write_lines(row), 0);

    std::string logged, kept_out, kept_err;
    for (int i = 1; i <= 3; ++i) {
      const std::string out = "out " + std::to_string(i) + "\r\n";
      const std::string err = "err " + std::to_string(i) + "\r\n" + "log " + std::to_string(i) + "\r\n";
      (row.output_nowhere ? logged : kept_out) += out;
      (row.error_nowhere ? logged : kept_err) += err;
    }
    (row.output_nowhere ? logged : kept_out) += "out last\r\n";
    EXPECT_EQ(read_text(log()), logged);
    EXPECT_EQ(read_text(folder / "kept_out.txt"), kept_out);
    EXPECT_EQ(read_text(folder / "kept_err.txt"), kept_err);
  }
}

TEST_F(WindowsConsole, StreamsThatLeadSomewhereAreLeftAloneAndNoLogIsWritten) {
  ASSERT_EQ(write_lines({"both led to files", false, false}), 0);
  EXPECT_EQ(read_text(folder / "kept_out.txt"), "out 1\r\nout 2\r\nout 3\r\nout last\r\n");
  EXPECT_EQ(read_text(folder / "kept_err.txt"), "err 1\r\nlog 1\r\nerr 2\r\nlog 2\r\nerr 3\r\nlog 3\r\n");
  EXPECT_FALSE(fs::exists(home())) << "the settings home is not even created";
}

TEST_F(WindowsConsole, TheLogStartsEmptyOnEveryRun) {
  fs::create_directories(log().parent_path());
  std::ofstream(log()) << std::string(500, '#') << "\nan earlier run's much longer log\n";
  ASSERT_EQ(write_lines({"both nowhere", true, true}), 0);
  EXPECT_EQ(read_text(log()),
            "out 1\r\nerr 1\r\nlog 1\r\nout 2\r\nerr 2\r\nlog 2\r\nout 3\r\nerr 3\r\nlog 3\r\nout last\r\n");
}

// Started from a console window: the program joins that console and writes there, not to a log.
TEST_F(WindowsConsole, AStartFromAConsoleWritesToThatConsoleAndNoLog) {
  ASSERT_EQ(run_helper({L"console", (folder / "console.txt").wstring()}), 0);
  EXPECT_EQ(read_text(folder / "console.txt"),
            "out 1\nerr 1\nlog 1\nout 2\nerr 2\nlog 2\nout 3\nerr 3\nlog 3\nout last\n");
  EXPECT_FALSE(fs::exists(log()));
}
#endif

#ifdef _WIN32
// A file opened only for reading takes no writes: standard error led to it fails.
TEST_F(SettingsHome, LogLineReportsAFailedWrite) {
  if (running_under_wine()) GTEST_SKIP() << "Wine's C runtime counts a failed write to an unbuffered stream as written";
  std::ofstream(folder / "read-only.txt") << "x";
  const int read_only = _wopen((folder / "read-only.txt").wstring().c_str(), _O_RDONLY);
  ASSERT_GE(read_only, 0);
  std::fflush(stderr);
  const int saved = _dup(_fileno(stderr));
  _dup2(read_only, _fileno(stderr));
  _close(read_only);
  const bool written = log_line("lost %d\n", 1);
  std::clearerr(stderr);
  _dup2(saved, _fileno(stderr));
  _close(saved);
  EXPECT_FALSE(written);
}
#else
TEST_F(SettingsHome, LogLineReportsAFailedWrite) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const int status = run_in_child([] {
    const int full = open("/dev/full", O_WRONLY);
    dup2(full, STDERR_FILENO);
    close(full);
    return log_line("lost %d\n", 1) ? 1 : 0;
  });
  EXPECT_EQ(status, 0);
}
#endif

}  // namespace
