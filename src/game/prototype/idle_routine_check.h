#pragma once
// The prototype's routine at $C665, which every pass of the wait for vertical blank calls. The
// frame hook never runs it: it replays its passes (machine/idle_loop.h), so the ROM's routine
// must do exactly what the replay does, whatever its bytes.

#include <cstdint>
#include <span>
#include <string>

// Runs the routine from the fixed bank's image on a few contents of $045F-$0466: each pass must
// return to its caller, take the replay's cycles, touch no bus address and leave RAM as the
// replay does. False, with error saying what differs, when it doesn't.
bool check_idle_routine(std::span<const uint8_t> fixed_bank, std::string& error);
