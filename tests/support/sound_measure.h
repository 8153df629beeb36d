#pragma once
// Measures of recorded sound for the music tests: the pitch of the strongest partial near an
// expected frequency, the level, the high band, and the steps between samples.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Pitch in cents from 440 Hz of the strongest partial within a semitone of expected_cents, in a
// Hann-windowed stretch of window samples from first: the spectrum on a 1-cent grid, refined by
// a parabola through the peak. NaN when the signal is too short.
inline double peak_cents(const std::vector<float>& signal, size_t first, size_t window, double rate,
                         double expected_cents) {
  if (first + window > signal.size() || window < 2) return NAN;
  const double pi = 3.14159265358979323846;
  std::vector<double> x(window);
  for (size_t i = 0; i < window; ++i) {
    x[i] = signal[first + i] * (0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / static_cast<double>(window - 1)));
  }
  std::vector<double> magnitude;
  for (int step = -100; step <= 100; ++step) {
    const double hz = 440 * std::exp2((expected_cents + step) / 1200);
    const std::complex<double> turn = std::polar(1.0, -2 * pi * hz / rate);
    std::complex<double> phase = 1, sum = 0;
    for (size_t i = 0; i < window; ++i, phase *= turn) sum += x[i] * phase;
    magnitude.push_back(std::abs(sum));
  }
  size_t best = 1;
  for (size_t i = 1; i + 1 < magnitude.size(); ++i) {
    if (magnitude[i] > magnitude[best]) best = i;
  }
  const double a = magnitude[best - 1], b = magnitude[best], c = magnitude[best + 1];
  const double offset = (a - 2 * b + c) == 0 ? 0 : 0.5 * (a - c) / (a - 2 * b + c);
  return expected_cents - 100 + static_cast<double>(best) + offset;
}

inline double hertz_to_cents(double hz) { return 1200 * std::log2(hz / 440); }

// RMS level in dB of full scale.
inline double rms_db(const std::vector<float>& signal, size_t first, size_t count) {
  double power = 0;
  for (size_t i = first; i < first + count && i < signal.size(); ++i) power += signal[i] * signal[i];
  return 10 * std::log10(power / static_cast<double>(count) + 1e-20);
}

// The signal through a linear-phase high-pass at cutoff Hz: a windowed-sinc FIR of 63 taps
// (Blackman window), at 44.1 kHz an edge about 4 kHz wide around the cutoff and a stop band
// below -70 dB. The output is aligned with the input.
inline std::vector<float> high_passed(const std::vector<float>& signal, double cutoff, double rate) {
  constexpr int kTaps = 63;
  const double pi = 3.14159265358979323846;
  const double fc = cutoff / rate;
  double taps[kTaps];
  for (int i = 0; i < kTaps; ++i) {
    const int m = i - kTaps / 2;
    const double low_pass = m == 0 ? 2 * fc : std::sin(2 * pi * fc * m) / (pi * m);
    const double window = 0.42 - 0.5 * std::cos(2 * pi * i / (kTaps - 1)) + 0.08 * std::cos(4 * pi * i / (kTaps - 1));
    taps[i] = -low_pass * window;
  }
  taps[kTaps / 2] += 1;
  std::vector<float> out(signal.size());
  for (size_t n = 0; n < signal.size(); ++n) {
    double sum = 0;
    for (int i = 0; i < kTaps; ++i) {
      const auto at = static_cast<std::ptrdiff_t>(n) + kTaps / 2 - i;
      if (at >= 0 && at < static_cast<std::ptrdiff_t>(signal.size())) sum += taps[i] * signal[static_cast<size_t>(at)];
    }
    out[n] = static_cast<float>(sum);
  }
  return out;
}

// The largest difference between two consecutive samples from first to first + count, and the
// largest magnitude there.
inline double largest_step(const std::vector<float>& signal, size_t first, size_t count) {
  double largest = 0;
  for (size_t i = std::max<size_t>(first, 1); i < first + count && i < signal.size(); ++i) {
    largest = std::max(largest, static_cast<double>(std::fabs(signal[i] - signal[i - 1])));
  }
  return largest;
}
inline double peak_of(const std::vector<float>& signal, size_t first, size_t count) {
  double peak = 0;
  for (size_t i = first; i < first + count && i < signal.size(); ++i) {
    peak = std::max(peak, static_cast<double>(std::fabs(signal[i])));
  }
  return peak;
}

// The samples of a 16-bit PCM WAV file as floats of full scale; stereo folded to mono with equal
// power, so a centred sound keeps its level. Empty when there is no data chunk.
inline std::vector<float> read_wav_mono(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&bytes](size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
  };
  std::vector<float> mono;
  int channels = 1;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const uint32_t size = u32(at + 4);
    const std::string id(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4);
    if (id == "fmt " && at + 12 <= bytes.size()) channels = bytes[at + 10];
    if (id == "data") {
      const size_t end = std::min(bytes.size(), at + 8 + size);
      const size_t step = 2 * static_cast<size_t>(channels);
      for (size_t i = at + 8; i + step <= end; i += step) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) sum += static_cast<int16_t>(bytes[i + 2 * c] | bytes[i + 2 * c + 1] << 8);
        mono.push_back(static_cast<float>(sum / std::sqrt(static_cast<double>(channels)) / 32768.0));
      }
      break;
    }
    at += 8 + size + (size & 1);
  }
  return mono;
}
