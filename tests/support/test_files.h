#pragma once
// Small helpers the tests of several subsystems share.

#ifdef _WIN32
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

inline std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in the folder that end in ".tmp": what a writer left behind of its temporary files.
inline std::vector<std::string> temporary_files_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".tmp")) names.push_back(name);
  }
  return names;
}

// The bytes a text written to a file in text mode ("w") has there: the C runtime on Windows
// writes each line end as CR LF.
inline std::string as_text_file(const std::string& text) {
#ifdef _WIN32
  std::string file;
  for (const char c : text) {
    if (c == '\n') file += '\r';
    file += c;
  }
  return file;
#else
  return text;
#endif
}

// The missing-ROM message's first part, before the detail.
inline const std::string kNeedsUsRom =
    "This game needs the Zorblax (USA) ROM, named \"Zorblax (USA).nes\", in a folder called roms "
    "next to the game.\n\n";

// FIFOs, and devices such as /dev/zero, are files a path in a folder can name on POSIX systems;
// Windows has neither. Table rows that need one are left out there.
#ifdef _WIN32
inline constexpr bool kHasFifos = false;
#else
inline constexpr bool kHasFifos = true;
#endif

// A FIFO at path, the kind of file whose opening or reading waits for another program. Where
// there are none (kHasFifos false), nothing is made and the answer is false.
inline bool make_fifo([[maybe_unused]] const std::filesystem::path& path) {
#ifdef _WIN32
  return false;
#else
  return mkfifo(path.c_str(), 0600) == 0;
#endif
}

// Ends the test process with a message when its scope has not finished in time, so that a call
// which waits forever on a file fails the test instead of stopping the suite.
#ifndef _WIN32
struct HangGuard {
  explicit HangGuard(unsigned seconds = 10) {
    struct sigaction action {};
    action.sa_handler = &HangGuard::give_up;
    sigaction(SIGALRM, &action, &previous);
    alarm(seconds);
  }
  ~HangGuard() {
    alarm(0);
    sigaction(SIGALRM, &previous, nullptr);
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

  static void give_up(int) {
    static const char text[] = "\nthe test waited too long: a file access blocked\n";
    [[maybe_unused]] const ssize_t written = write(2, text, sizeof text - 1);
    _exit(1);
  }

  struct sigaction previous {};
};
#else
// Windows has no alarm signal: a watchdog thread waits for the scope's end and ends the process
// when it does not come in time.
struct HangGuard {
  explicit HangGuard(unsigned seconds = 10)
      : watchdog([this, seconds] {
          std::unique_lock<std::mutex> lock(mutex);
          if (!ended.wait_for(lock, std::chrono::seconds(seconds), [this] { return done; })) {
            std::fputs("\nthe test waited too long: a file access blocked\n", stderr);
            std::fflush(stderr);
            std::_Exit(1);
          }
        }) {}
  ~HangGuard() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    ended.notify_one();
    watchdog.join();
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::thread watchdog;
};
#endif

#ifndef _WIN32
// For its scope, writes past bytes fail as on a full disk, and SIGXFSZ is ignored so that they
// fail instead of ending the process. active is false when the limit couldn't be set.
struct FileSizeLimit {
  explicit FileSizeLimit(rlim_t bytes) {
    if (getrlimit(RLIMIT_FSIZE, &before) != 0) return;
    previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = bytes;
    active = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    if (previous_handler == nullptr) return;
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous_handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  rlimit before{};
  void (*previous_handler)(int) = nullptr;
  bool active = false;
};
#endif
