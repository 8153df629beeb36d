#pragma once
// The 64 colours the console's picture unit can show, and the default set made from a model of
// its NTSC video signal.

#include <array>
#include <cstdint>

// One entry per colour index $00-$3F, each 0xAARRGGBB with alpha 0xFF.
using NesPalette = std::array<uint32_t, 64>;

void generate_ntsc_palette(NesPalette& out);
