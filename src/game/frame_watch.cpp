#include "game/frame_watch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "game/instruction_blocks.h"
#include "platform/log.h"

namespace {

// A frame takes well under a millisecond of the host's time, so a stuck one has run far past
// the limit by the next look; a look costs the running code one check on the next entry of each
// block.
constexpr std::chrono::milliseconds kLookInterval{100};

struct Watch {
  std::mutex mutex;
  std::condition_variable work_came;
  std::vector<std::span<const TranslatedRoutine>> watched;
  bool thread_started = false;
  bool thread_idle = false;  // waiting for something to watch
  bool stopped = false;

  // The routines are armed under the mutex, so a watch that has ended is never touched again.
  void run() {
    std::unique_lock lock(mutex);
    auto next_look = std::chrono::steady_clock::now();
    for (;;) {
      if (watched.empty() || stopped) {
        thread_idle = true;
        work_came.wait(lock, [&] { return !watched.empty() && !stopped; });
        thread_idle = false;
        next_look = std::chrono::steady_clock::now();
      }
      next_look += kLookInterval;
      // Only a new watch after an idle spell wakes the thread early, so that runs started one
      // after another don't hurry the looks.
      work_came.wait_until(lock, next_look);
      for (const std::span<const TranslatedRoutine> routines : watched) arm_frame_checks(routines);
    }
  }
};

// Never destroyed: the thread may still be waiting on it while the process exits.
Watch& watch() {
  static Watch* const instance = new Watch;
  return *instance;
}

}  // namespace

FrameWatch::FrameWatch(std::span<const TranslatedRoutine> watched_routines) : routines(watched_routines) {
  Watch& state = watch();
  const std::lock_guard lock(state.mutex);
  if (state.stopped || routines.empty()) return;
  state.watched.push_back(routines);
  if (!state.thread_started) {
    try {
      std::thread([&state] { state.run(); }).detach();
      state.thread_started = true;
    } catch (const std::system_error& error) {
      // The game still runs; only a frame that never ends would then hang it.
      log_line("frame watch: no thread: %s\n", error.what());
    }
  } else if (state.thread_idle) {
    state.work_came.notify_one();
  }
}

FrameWatch::~FrameWatch() {
  Watch& state = watch();
  const std::lock_guard lock(state.mutex);
  const auto found =
      std::find_if(state.watched.begin(), state.watched.end(), [&](std::span<const TranslatedRoutine> entry) {
        return entry.data() == routines.data() && entry.size() == routines.size();
      });
  if (found != state.watched.end()) state.watched.erase(found);
}

void stop_frame_watch() {
  Watch& state = watch();
  const std::lock_guard lock(state.mutex);
  state.stopped = true;
  state.watched.clear();
}
