// The console makes colour by switching its video signal between a low and a high level in 12
// phases of the colour subcarrier; the hue picks which 6 phases are high. Averaging the square
// wave gives Y, demodulating it against the subcarrier gives I and Q, and the usual YIQ matrix
// gives RGB. Float arithmetic throughout, so the values match the reference table exactly.

#include "video/ntsc_palette.h"

#include <cmath>

namespace {

struct SignalLevels {
  float low = 0.0f;
  float high = 0.0f;
};

// Indexed by bits 4-5 of the colour index.
constexpr SignalLevels kLevels[4] = {{0.350f, 1.094f}, {0.518f, 1.506f}, {0.962f, 1.962f}, {1.550f, 1.962f}};
constexpr float kBlack = 0.518f;
constexpr float kWhiteMinusBlack = 1.444f;
constexpr float kPi = 3.1415927f;

uint32_t channel_byte(float value) {
  if (value < 0.0f) return 0;
  if (value > 1.0f) return 255;
  return static_cast<uint32_t>(value * 255.0f + 0.5f);
}

uint32_t ntsc_colour(int index) {
  const int hue = index & 15;
  const int level = index >> 4;
  if (hue >= 14) return 0xFF000000u;

  float low = kLevels[level].low;
  float high = kLevels[level].high;
  if (hue == 0) low = high;  // greys: the signal never drops
  if (hue == 13) high = low;  // the darkest grey: never rises

  float y = 0.0f, i = 0.0f, q = 0.0f;
  for (int phase = 0; phase < 12; ++phase) {
    const float signal = (hue + phase + 8) % 12 < 6 ? high : low;
    const float s = (signal - kBlack) / kWhiteMinusBlack;
    const float angle = (static_cast<float>(phase) * kPi) / 6.0f;
    y += s;
    i += s * std::cos(angle);
    q += s * std::sin(angle);
  }
  y = y / 12.0f;
  i = i / 12.0f * 1.5f;
  q = q / 12.0f * 1.5f;

  const float r = 0.946882f * i + y + 0.623557f * q;
  const float g = y - 0.274788f * i - 0.635691f * q;
  const float b = y - 1.108545f * i + 1.709007f * q;
  return 0xFF000000u | channel_byte(r) << 16 | channel_byte(g) << 8 | channel_byte(b);
}

}  // namespace

void generate_ntsc_palette(NesPalette& out) {
  for (int index = 0; index < 64; ++index) out[index] = ntsc_colour(index);
}
