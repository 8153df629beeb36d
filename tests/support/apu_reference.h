#pragma once
// The sound chip's mixing as the window is defined, one cycle at a time: the reference that the
// chip's own mixing must equal bit for bit.

#include "machine/apu.h"

inline void reference_mix_cycle(Apu& apu, double level) {
  apu.level = level;
  apu.box_cycles += 1;
  apu.box_sum += level;
  if (apu.box_cycles >= apu.cycles_per_sample) {
    // The cycle straddling two windows counts in both, by its share.
    const double e = apu.box_cycles - apu.cycles_per_sample;
    push_sample(apu, (apu.box_sum - level * e) / apu.cycles_per_sample);
    apu.box_sum = level * e;
    apu.box_cycles = e;
  }
}
