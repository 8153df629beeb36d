// Mixing the sound chip's channels into 44.1 kHz samples: the chip's non-linear mixer as two
// lookup tables, an exact box average over each sample's window of CPU cycles, then the
// console's output filters (a 37 Hz high-pass and a 14 kHz low-pass, applied twice).

#include <cstddef>

#include "machine/apu.h"

namespace {

// Entry n (n > 0) is scale / (divisor / n + 100); entry 0, all channels silent, is 0.
template <size_t N>
constexpr std::array<double, N> make_mix_table(double scale, double divisor) {
  std::array<double, N> table{};
  for (size_t n = 1; n < N; ++n) table[n] = scale / (divisor / static_cast<double>(n) + 100.0);
  return table;
}

// RC / (RC + 1/44100) with RC = 1 / (2 pi 37 Hz).
constexpr double kHighPassFactor = 0.9947560373882359;
// (1/44100) / (RC + 1/44100) with RC = 1 / (2 pi 14 kHz).
constexpr double kLowPassFactor = 0.666072498586184;
// 32767 x 1.24; the loudest mixes clamp.
constexpr double kOutputScale = 40631.08;

}  // namespace

constinit const std::array<double, 31> pulse_mix_table = make_mix_table<31>(95.52, 8128.0);
constinit const std::array<double, 203> tnd_mix_table = make_mix_table<203>(163.67, 24329.0);

void init_apu_mixer_tables() {}

double apu_output_level(const Apu& apu) {
  const int tnd = 3 * triangle_output(apu.triangle) + 2 * noise_output(apu.noise) + apu.dmc_level;
  return tnd_mix_table[tnd] + pulse_mix_table[pulse_output(apu.pulse1) + pulse_output(apu.pulse2)];
}

void mix_cycles(Apu& apu, double level, int32_t cycles) {
  if (cycles <= 0) return;
  apu.level = level;
  // Summed one cycle at a time, as the window is defined, so the rounding matches exactly.
  const double window = apu.cycles_per_sample;
  double sum = apu.box_sum;
  double counted = apu.box_cycles;
  for (int32_t i = 0; i < cycles; ++i) {
    counted += 1.0;
    sum += level;
    if (counted >= window) {
      // The cycle straddling two windows counts in both, by its share.
      const double carry = counted - window;
      push_sample(apu, (sum - level * carry) / window);
      sum = level * carry;
      counted = carry;
    }
  }
  apu.box_sum = sum;
  apu.box_cycles = counted;
}

void push_sample(Apu& apu, double average) {
  const double high = kHighPassFactor * (apu.hp_out + average - apu.hp_in);
  apu.hp_in = average;
  apu.hp_out = high;
  apu.lp1 += kLowPassFactor * (high - apu.lp1);
  apu.lp2 += kLowPassFactor * (apu.lp1 - apu.lp2);

  const double scaled = apu.lp2 * kOutputScale;
  int16_t sample = 0;
  if (scaled > 32767.0) {
    sample = 32767;
  } else if (scaled < -32768.0) {
    sample = -32768;
  } else {
    sample = static_cast<int16_t>(scaled);  // truncates toward zero
  }
  apu.samples.push_back(sample);
}

void reset_apu_output(Apu& apu) {
  apu.box_sum = 0.0;
  apu.box_cycles = 0.0;
  // Seeded with the reset level (the silent triangle still outputs 15), so a reset makes no
  // step in the output.
  apu.level = apu_output_level(apu);
  apu.hp_in = apu.level;
  apu.hp_out = 0.0;
  apu.lp1 = 0.0;
  apu.lp2 = 0.0;
}

std::vector<int16_t>& apu_end_frame(Apu& apu) {
  apu_run(apu, kApuFrameCycles + apu.frame_parity);
  apu.frame_parity ^= 1;
  apu.cycle = 0;
  apu.write_cycle = 0;
  apu.clear_samples = 1;
  return apu.samples;
}
