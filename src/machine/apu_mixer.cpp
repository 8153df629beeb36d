// Mixing the sound chip's channels into 44.1 kHz samples: the chip's non-linear mixer as two
// lookup tables, an exact box average over each sample's window of CPU cycles, then the
// console's output filters (a 37 Hz high-pass and a 14 kHz low-pass, applied twice).

#include <algorithm>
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

namespace {

// Cycle counts in units of the window's last bit: every count the window reaches is a whole
// number of them, so counting in these units is exact and agrees with adding one cycle at a time
// in double. That holds for windows of 32 to 63 cycles, the console's 40.58 among them.
constexpr double kCountUnit = 0x1p-47;
constexpr double kUnitsPerCount = 0x1p47;
constexpr int64_t kUnitsPerCycle = int64_t{1} << 47;
constexpr double kShortestWindow = 32.0;
constexpr double kLongestWindow = 63.0;

// A piece of mixing handles at most this many cycles, and so at most this many closed windows.
constexpr int32_t kMixPiece = 4096;
constexpr int32_t kMaxClosedWindows = kMixPiece / static_cast<int32_t>(kShortestWindow) + 2;
// Windows summed side by side, each its own chain of additions.
constexpr int32_t kLanes = 8;

// The console's output filters and the scaling to 16 bits, one window average at a time. Kept
// in locals while samples are made, so that the state stays in registers.
struct OutputFilter {
  double hp_in;
  double hp_out;
  double lp1;
  double lp2;

  explicit OutputFilter(const Apu& apu) : hp_in(apu.hp_in), hp_out(apu.hp_out), lp1(apu.lp1), lp2(apu.lp2) {}

  void store(Apu& apu) const {
    apu.hp_in = hp_in;
    apu.hp_out = hp_out;
    apu.lp1 = lp1;
    apu.lp2 = lp2;
  }

  int16_t sample(double average) {
    const double high = kHighPassFactor * (hp_out + average - hp_in);
    hp_in = average;
    hp_out = high;
    lp1 += kLowPassFactor * (high - lp1);
    lp2 += kLowPassFactor * (lp1 - lp2);
    const double scaled = lp2 * kOutputScale;
    if (scaled > 32767.0) return 32767;
    if (scaled < -32768.0) return -32768;
    return static_cast<int16_t>(scaled);  // truncates toward zero
  }
};

// `value` in count units, when it is a whole number of them.
bool to_count_units(double value, int64_t& units) {
  const double scaled = value * kUnitsPerCount;
  if (!(scaled >= 0.0 && scaled < 0x1p53)) return false;
  units = static_cast<int64_t>(scaled);
  return static_cast<double>(units) == scaled;
}

// The cycles' levels, one a cycle.
struct CycleLevels {
  const double* levels;

  double at(int32_t cycle) const { return levels[cycle]; }
};

// One level held over all the cycles: it stays in a register.
struct HeldLevel {
  double level;

  double at(int32_t) const { return level; }
};

// Sums each closed window's levels onto its start and turns the windows into samples. Every
// sum is one chain of additions in cycle order, rounded exactly as cycle-by-cycle summing rounds
// it; eight windows at a time keep eight chains in flight. The filters, one more chain, take
// each group's samples while the next group is summed, so that the two run side by side. The
// arrays hold whole groups: past `count` they repeat the last window, summed and not used.
template <typename Levels>
void sum_and_filter(Apu& apu, const Levels& levels, const int32_t* first, const int32_t* last,
                    const double* carry, const double* starts, int32_t count, double window) {
  OutputFilter filter(apu);
  const size_t done = apu.samples.size();
  apu.samples.resize(done + static_cast<size_t>(count));
  int16_t* out = apu.samples.data() + done;
  std::array<double, kLanes> pending;
  int32_t pending_count = 0;
  for (int32_t w = 0; w < count; w += kLanes) {
    std::array<double, kLanes> sum;
    std::array<int32_t, kLanes> from;
    std::array<int32_t, kLanes> length;
    int32_t common = last[w] - first[w] + 1;
    int32_t longest = common;
#pragma GCC unroll 8
    for (int32_t lane = 0; lane < kLanes; ++lane) {
      sum[lane] = starts[w + lane];
      from[lane] = first[w + lane];
      length[lane] = last[w + lane] - first[w + lane] + 1;
      common = std::min(common, length[lane]);
      longest = std::max(longest, length[lane]);
    }
    auto add_cycle = [&](int32_t i) {
#pragma GCC unroll 8
      for (int32_t lane = 0; lane < kLanes; ++lane) sum[lane] += levels.at(from[lane] + i);
    };
    // The previous group's samples, one every four cycles summed.
    int32_t i = 0;
    int32_t k = 0;
    for (; k < pending_count && i + 4 <= common; ++k, i += 4) {
      add_cycle(i);
      add_cycle(i + 1);
      add_cycle(i + 2);
      add_cycle(i + 3);
      *out++ = filter.sample(pending[k]);
    }
    for (; k < pending_count; ++k) *out++ = filter.sample(pending[k]);
    for (; i < common; ++i) add_cycle(i);
    if (longest - common <= 1) {
      // Windows of one length and the next, as most are: the longer ones take their last cycle,
      // the others add zero, which changes no sum (a sum of mixer levels is never -0).
#pragma GCC unroll 8
      for (int32_t lane = 0; lane < kLanes; ++lane) {
        const double level = levels.at(std::min(from[lane] + common, last[w + lane]));
        sum[lane] += length[lane] > common ? level : 0.0;
      }
    } else {
#pragma GCC unroll 8
      for (int32_t lane = 0; lane < kLanes; ++lane) {
        for (int32_t c = from[lane] + common; c <= last[w + lane]; ++c) sum[lane] += levels.at(c);
      }
    }
#pragma GCC unroll 8
    for (int32_t lane = 0; lane < kLanes; ++lane) {
      pending[lane] = (sum[lane] - levels.at(last[w + lane]) * carry[w + lane]) / window;
    }
    pending_count = std::min(kLanes, count - w);
  }
  for (int32_t k = 0; k < pending_count; ++k) *out++ = filter.sample(pending[k]);
  filter.store(apu);
}

// The mixing step one cycle at a time, as the window is defined.
template <typename Levels>
void mix_cycle_by_cycle(Apu& apu, const Levels& levels, int32_t cycles) {
  const double window = apu.cycles_per_sample;
  for (int32_t i = 0; i < cycles; ++i) {
    const double level = levels.at(i);
    apu.box_cycles += 1.0;
    apu.box_sum += level;
    if (apu.box_cycles >= window) {
      // The cycle straddling two windows counts in both, by its share.
      const double carry = apu.box_cycles - window;
      push_sample(apu, (apu.box_sum - level * carry) / window);
      apu.box_sum = level * carry;
      apu.box_cycles = carry;
    }
  }
}

// One piece of at most kMixPiece cycles, with the same result.
template <typename Levels>
void mix_piece(Apu& apu, const Levels& levels, int32_t cycles) {
  const double window = apu.cycles_per_sample;
  int64_t window_units = 0;
  int64_t counted = 0;
  if (!(window >= kShortestWindow && window <= kLongestWindow) || !to_count_units(window, window_units) ||
      !to_count_units(apu.box_cycles, counted)) {
    mix_cycle_by_cycle(apu, levels, cycles);
    return;
  }

  // Where the windows close depends only on the cycle count, so every closed window's start
  // (its first cycle's share carried from the one before) is known before anything is summed.
  std::array<int32_t, kMaxClosedWindows + kLanes> first;
  std::array<int32_t, kMaxClosedWindows + kLanes> last;
  std::array<double, kMaxClosedWindows + kLanes> carry;
  std::array<double, kMaxClosedWindows + kLanes> starts;
  int32_t closed = 0;
  int32_t begin = 0;
  double start = apu.box_sum;
  for (;;) {
    // The first cycle at which the count reaches the window.
    const int64_t missing = window_units - counted;
    const int32_t fill = missing <= 0 ? 1 : static_cast<int32_t>((missing + kUnitsPerCycle - 1) / kUnitsPerCycle);
    if (fill > cycles - begin) break;
    first[closed] = begin;
    last[closed] = begin + fill - 1;
    // The cycle straddling two windows counts in both, by its share.
    counted += fill * kUnitsPerCycle - window_units;
    carry[closed] = static_cast<double>(counted) * kCountUnit;
    starts[closed] = start;
    start = levels.at(last[closed]) * carry[closed];
    begin += fill;
    ++closed;
  }

  for (int32_t w = closed; w % kLanes != 0; ++w) {
    first[w] = first[closed - 1];
    last[w] = last[closed - 1];
    carry[w] = carry[closed - 1];
    starts[w] = starts[closed - 1];
  }
  sum_and_filter(apu, levels, first.data(), last.data(), carry.data(), starts.data(), closed, window);

  // The window still open.
  for (int32_t i = begin; i < cycles; ++i) start += levels.at(i);
  apu.box_sum = start;
  apu.box_cycles = static_cast<double>(counted + (cycles - begin) * kUnitsPerCycle) * kCountUnit;
}

}  // namespace

void mix_levels(Apu& apu, std::span<const double> levels) {
  if (levels.empty()) return;
  apu.level = levels.back();
  for (size_t done = 0; done < levels.size(); done += kMixPiece) {
    const size_t piece = std::min<size_t>(kMixPiece, levels.size() - done);
    mix_piece(apu, CycleLevels{levels.data() + done}, static_cast<int32_t>(piece));
  }
}

void mix_cycles(Apu& apu, double level, int32_t cycles) {
  if (cycles <= 0) return;
  apu.level = level;
  for (int32_t done = 0; done < cycles; done += kMixPiece) {
    mix_piece(apu, HeldLevel{level}, std::min(kMixPiece, cycles - done));
  }
}

void push_samples(Apu& apu, std::span<const double> averages) {
  OutputFilter filter(apu);
  const size_t first = apu.samples.size();
  apu.samples.resize(first + averages.size());
  int16_t* out = apu.samples.data() + first;
  for (const double average : averages) *out++ = filter.sample(average);
  filter.store(apu);
}

void push_sample(Apu& apu, double average) { push_samples(apu, {&average, 1}); }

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
