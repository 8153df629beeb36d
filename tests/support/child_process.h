#pragma once
// Programs the tests start and wait for, several at a time when a test needs them to run at
// once: in a working folder of their own, with ZB_CONFIG_HOME set and both standard streams
// led into files. One form for Linux and one for Windows.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_system.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

struct ChildProgram {
  std::string program;
  std::vector<std::string> arguments;
  std::filesystem::path work_folder;
  std::filesystem::path config_home;  // ZB_CONFIG_HOME of the child
  std::filesystem::path output_path;  // standard output
  std::filesystem::path errors_path;  // standard error
  uint64_t file_size_limit = 0;       // the largest file the child may write (POSIX); 0: none
};

struct RunningChild {
#ifdef _WIN32
  HANDLE process = nullptr;
#else
  pid_t pid = -1;
#endif
  bool ended = false;
  int exit_code = -1;  // once ended: the exit status, or -1 when it didn't exit by itself
};

#ifdef _WIN32
// One argument as the C runtime's command-line reader takes it apart again: quoted, with the
// backslashes before a quote doubled.
inline std::wstring quoted_argument(const std::wstring& argument) {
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

inline RunningChild start_child(const ChildProgram& child) {
  std::wstring command = quoted_argument(utf8_path(child.program).wstring());
  for (const std::string& argument : child.arguments) command += L" " + quoted_argument(utf8_path(argument).wstring());
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const auto create = [&](const std::filesystem::path& path) {
    return CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE output = create(child.output_path);
  const HANDLE errors = create(child.errors_path);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output;
  startup.hStdError = errors;
  PROCESS_INFORMATION process{};
  // The child takes the environment as it is when it starts.
  const char* previous = std::getenv("ZB_CONFIG_HOME");
  const std::string kept = previous != nullptr ? previous : "";
  set_env("ZB_CONFIG_HOME", child.config_home.string());
  const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      child.work_folder.wstring().c_str(), &startup, &process) != 0;
  previous != nullptr ? set_env("ZB_CONFIG_HOME", kept) : unset_env("ZB_CONFIG_HOME");
  CloseHandle(output);
  CloseHandle(errors);
  RunningChild running;
  if (!started) {
    running.ended = true;
    return running;
  }
  CloseHandle(process.hThread);
  running.process = process.hProcess;
  return running;
}

inline bool finish_child(RunningChild& child, DWORD wait_ms) {
  if (child.ended) return true;
  if (WaitForSingleObject(child.process, wait_ms) == WAIT_TIMEOUT) return false;
  DWORD code = 0;
  child.exit_code = GetExitCodeProcess(child.process, &code) != 0 ? static_cast<int>(code) : -1;
  CloseHandle(child.process);
  child.ended = true;
  return true;
}

// True once the child has ended; it doesn't wait.
inline bool child_has_ended(RunningChild& child) { return finish_child(child, 0); }

// Waits for the end and gives the exit status. With close_after_ms, a child still running
// after that time is ended: Windows has no polite close request from outside.
inline int wait_for_child(RunningChild& child, int close_after_ms = 0) {
  if (close_after_ms > 0 && !finish_child(child, static_cast<DWORD>(close_after_ms))) {
    TerminateProcess(child.process, 0);
  }
  finish_child(child, INFINITE);
  return child.exit_code;
}
#else
inline RunningChild start_child(const ChildProgram& child) {
  std::vector<std::string> texts = {child.program};
  texts.insert(texts.end(), child.arguments.begin(), child.arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  // Made before the fork: with other threads running, the child may only make the calls that
  // are safe in a signal handler until it execs.
  std::string config_home = "ZB_CONFIG_HOME=" + child.config_home.string();
  std::vector<char*> environment = {config_home.data()};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!std::string_view(*variable).starts_with("ZB_CONFIG_HOME=")) environment.push_back(*variable);
  }
  environment.push_back(nullptr);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  const rlimit limit{child.file_size_limit, child.file_size_limit};

  RunningChild running;
  running.pid = fork();
  if (running.pid == 0) {
    const int output = open(child.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errors = open(child.errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (output < 0 || errors < 0 || dup2(output, 1) < 0 || dup2(errors, 2) < 0 ||
        chdir(child.work_folder.c_str()) != 0) {
      _exit(127);
    }
    // As a program the test didn't prepare would meet the limit: the signal as the system sets it.
    if (child.file_size_limit != 0 &&
        (setrlimit(RLIMIT_FSIZE, &limit) != 0 || sigaction(SIGXFSZ, &default_action, nullptr) != 0)) {
      _exit(127);
    }
    // Kept across exec: a run that waits forever is ended and fails instead of hanging.
    alarm(60);
    execve(argv[0], argv.data(), environment.data());
    _exit(127);
  }
  if (running.pid < 0) running.ended = true;
  return running;
}

inline bool finish_child(RunningChild& child, bool wait) {
  if (child.ended) return true;
  int status = 0;
  const pid_t reaped = waitpid(child.pid, &status, wait ? 0 : WNOHANG);
  if (reaped == 0) return false;
  child.ended = true;
  child.exit_code = reaped == child.pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

// True once the child has ended; it doesn't wait.
inline bool child_has_ended(RunningChild& child) { return finish_child(child, false); }

// Waits for the end and gives the exit status. With close_after_ms, the child is asked to
// close (SIGTERM, which SDL turns into a quit event) after that time.
inline int wait_for_child(RunningChild& child, int close_after_ms = 0) {
  if (close_after_ms > 0 && !child.ended) {
    usleep(static_cast<useconds_t>(close_after_ms) * 1000);
    kill(child.pid, SIGTERM);
  }
  finish_child(child, true);
  return child.exit_code;
}
#endif
