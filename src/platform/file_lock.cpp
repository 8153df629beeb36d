#include "platform/file_lock.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/platform.h"

namespace {

// Neither system waits for such a lock with a time limit; it is tried this often instead.
constexpr std::chrono::milliseconds kRetryInterval{5};

enum class Attempt : uint8_t { kTaken, kBusy, kFailed };

#ifdef _WIN32
// Shared for reading, writing and deleting: the lock is in the locked range, not the sharing.
bool open_lock_file(const std::string& path, intptr_t& handle, int& error) {
  const HANDLE file = CreateFileW(windows_wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = errno_of_windows_error(GetLastError());
    return false;
  }
  handle = reinterpret_cast<intptr_t>(file);
  return true;
}

// The first byte stands for the whole file; a lock may lie past the file's end.
Attempt try_lock(intptr_t handle, int& error) {
  OVERLAPPED at{};
  if (LockFileEx(reinterpret_cast<HANDLE>(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    return Attempt::kTaken;
  }
  const DWORD failure = GetLastError();
  if (failure == ERROR_LOCK_VIOLATION || failure == ERROR_IO_PENDING) return Attempt::kBusy;
  error = errno_of_windows_error(failure);
  return Attempt::kFailed;
}

void unlock_and_close(intptr_t handle, bool locked) {
  const auto file = reinterpret_cast<HANDLE>(handle);
  OVERLAPPED at{};
  if (locked) UnlockFileEx(file, 0, 1, 0, &at);
  CloseHandle(file);
}
#else
// Read and write: where flock is carried out by byte-range locks (NFS), an exclusive one needs
// a file open for writing.
bool open_lock_file(const std::string& path, intptr_t& handle, int& error) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = errno;
    return false;
  }
  handle = fd;
  return true;
}

Attempt try_lock(intptr_t handle, int& error) {
  if (flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) == 0) return Attempt::kTaken;
  if (errno == EWOULDBLOCK || errno == EINTR) return Attempt::kBusy;
  error = errno;
  return Attempt::kFailed;
}

// Closing lets go of the lock as well.
void unlock_and_close(intptr_t handle, bool) { close(static_cast<int>(handle)); }
#endif

std::string seconds_text(std::chrono::milliseconds wait) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(wait.count()) / 1000.0);
  return text;
}

}  // namespace

FileLock::Outcome FileLock::acquire(const std::string& target, std::chrono::milliseconds wait, std::string& reason) {
  release();
  std::string file;
  int error = 0;
  if (!file_behind_links(target, file, error)) {
    reason = target + ": " + std::strerror(error);
    return Outcome::kFailed;
  }
  const std::string lock_path = file + ".lock";
  intptr_t opened = kNoHandle;
  if (!open_lock_file(lock_path, opened, error)) {
    reason = lock_path + ": " + std::strerror(error);
    return Outcome::kFailed;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  Outcome outcome = Outcome::kFailed;
  for (;;) {
    const Attempt attempt = try_lock(opened, error);
    if (attempt == Attempt::kTaken) {
      handle = opened;
      return Outcome::kHeld;
    }
    if (attempt == Attempt::kFailed) {
      reason = lock_path + ": " + std::strerror(error);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      reason = lock_path + ": another copy of the game kept it locked for " + seconds_text(wait) + " seconds";
      outcome = Outcome::kKeptByAnother;
      break;
    }
    std::this_thread::sleep_for(kRetryInterval);
  }
  unlock_and_close(opened, false);
  return outcome;
}

void FileLock::release() {
  if (!held()) return;
  unlock_and_close(handle, true);
  handle = kNoHandle;
}
