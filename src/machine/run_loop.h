#pragma once
// The one host-side loop, and the one place where the host advances time. The game's own main
// loop runs inside the translated code; a frame ends where the game waits for vertical blank.

#include <cstdint>

struct Machine;

// A translated routine: takes a PC, runs from there, and returns the PC where control left its
// window or bank.
using BankFunction = uint16_t (*)(Machine&, uint16_t pc);

struct BankRoutines {
  BankFunction fixed_bank;  // $C000-$FFFF
  BankFunction bank4;       // $8000-$BFFF while PRG bank 4 is mapped
  BankFunction bank5;       // $8000-$BFFF while PRG bank 5 is mapped
};

// Runs from the reset vector until Machine.quit is set. The Machine is powered on, its game
// translated and its frame callback set.
void run_machine(Machine& machine);

// Called by the translated code at the game's wait for vertical blank: skips the rest of the
// frame, renders it, makes its sound, calls the frame callback, then resets, delivers the NMI or
// resumes the wait. Returns the next PC, 0 when the run ends.
uint16_t frame_hook(Machine& machine, uint16_t resume_pc);

// Called just before the game's sprite-0 wait: marks the mid-frame split.
void sprite0_wait_hook(Machine& machine);

// The frame's CPU cycles: 29,781 on even frames and 29,780 on odd ones.
constexpr uint32_t frame_budget(uint64_t frame_count) { return 29781 - static_cast<uint32_t>(frame_count & 1); }

// A frame that has counted this many cycles without reaching the frame hook never will: sixty
// frames' worth, far past the longest frame the game runs. The program stops there rather than
// hang, with its window: found by the frame watch (game/frame_watch.h) in code that goes on
// looping, or by the frame hook in a frame that ends after all.
constexpr uint32_t kFrameCycleLimit = 60 * 29781;
