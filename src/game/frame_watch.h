#pragma once
// The watch over frames that never end. A frame ends only when the translated code reaches the
// frame hook; code caught in a loop that never gets there would hang the program, and a window
// would stop answering. Testing the frame's cycles on every pass of every loop would slow all
// translated code, so a thread of the watch's own sends every block of the running routines to
// such a test a few times a second instead (arm_frame_checks): the first block entered after
// that stops the program when its frame has run past kFrameCycleLimit, and the others run on.

#include <span>

#include "game/translator.h"

// Watches the routines while it lives; the routines must outlive it.
struct FrameWatch {
  explicit FrameWatch(std::span<const TranslatedRoutine> routines);
  ~FrameWatch();
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;

  std::span<const TranslatedRoutine> routines;
};

// Ends all watching for good; the fatal stop calls it before the process exits, since the
// routines may be freed by then while the watch's thread still runs.
void stop_frame_watch();
