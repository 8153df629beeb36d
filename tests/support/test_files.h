#pragma once
// Small helpers the tests of several subsystems share.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

inline std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

// A FIFO at path, the kind of file whose opening or reading waits for another program.
inline bool make_fifo(const std::filesystem::path& path) { return mkfifo(path.c_str(), 0600) == 0; }

// Ends the test process with a message when its scope has not finished in time, so that a call
// which waits forever on a FIFO fails the test instead of stopping the suite.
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
