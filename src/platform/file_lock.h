#pragma once
// An exclusive lock between processes, for a file that copies of the program read, change and
// write back: each writer holds it from its read to its move, so no copy writes over what
// another has just saved. The lock is on a lock file beside the shared one ("FILE.lock", beside
// the file its links lead to): flock on POSIX systems, LockFileEx on Windows. The system lets go
// of it when the process ends, however it ends. The lock file stays: removing it could let one
// copy lock the old file while another locks a new one.

#include <chrono>
#include <cstdint>
#include <string>

// How long a writer waits for another to finish. A save takes milliseconds; a copy holding the
// lock for longer is stuck (stopped in a debugger, or on a disk that doesn't answer), and the
// writer gives up rather than freeze the game.
constexpr std::chrono::milliseconds kSharedFileLockWait{5000};

struct FileLock {
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { release(); }

  enum class Outcome : uint8_t {
    kHeld,
    kKeptByAnother,  // another holder kept it past the wait
    kFailed,         // the lock file couldn't be made or locked: its folder is missing, say
  };

  // Takes the lock of target's lock file, made when missing, waiting up to wait while another
  // holds it. Unless held, reason names the lock file and why ("...: another copy of the game
  // kept it locked for 5 seconds", or the system's reason).
  Outcome acquire(const std::string& target, std::chrono::milliseconds wait, std::string& reason);
  void release();
  bool held() const { return handle != kNoHandle; }

  static constexpr intptr_t kNoHandle = -1;
  intptr_t handle = kNoHandle;  // the open lock file: a descriptor, or a HANDLE on Windows
};
