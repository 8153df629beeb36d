#pragma once
// The console's sound chip: two pulse channels, a triangle, a noise channel and the DMC's output
// level (no sample playback), timed by the frame sequencer, mixed and filtered into 44.1 kHz
// mono samples.
//
// The chip keeps a clock of its own, counted from the start of each frame: every register write
// first runs the chip up to that clock and then moves it 8 cycles on, so a frame's writes land
// in their order, 8 CPU cycles apart, whatever the CPU was doing. The end of the frame runs the
// chip to the frame's last cycle and hands over the frame's samples.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

struct Envelope {
  uint8_t start = 0;
  uint8_t loop = 0;
  uint8_t constant = 0;
  uint8_t volume = 0;
  uint8_t divider = 0;
  uint8_t decay = 0;

  bool operator==(const Envelope&) const = default;
};

struct PulseChannel {
  uint8_t second = 0;  // 1 for pulse 2: its negated sweep lacks pulse 1's extra -1
  uint8_t enabled = 0;
  uint8_t duty = 0;  // 0-3
  uint8_t step = 0;  // 0-7
  uint8_t length = 0;
  uint8_t halt = 0;
  Envelope envelope{};
  uint16_t period = 0;  // 11 bits
  uint16_t timer = 0;
  uint8_t sweep_enable = 0;
  uint8_t sweep_negate = 0;
  uint8_t sweep_reload = 0;
  uint8_t sweep_period = 0;  // 0-7
  uint8_t sweep_shift = 0;   // 0-7
  uint8_t sweep_divider = 0;

  bool operator==(const PulseChannel&) const = default;
};

struct TriangleChannel {
  uint8_t enabled = 0;
  uint8_t control = 0;
  uint8_t linear_reload_flag = 0;
  uint8_t length = 0;
  uint8_t linear = 0;
  uint8_t linear_reload = 0;  // 0-127
  uint8_t step = 0;           // 0-31
  uint16_t period = 0;
  uint16_t timer = 0;

  bool operator==(const TriangleChannel&) const = default;
};

struct NoiseChannel {
  uint8_t enabled = 0;
  uint8_t halt = 0;
  uint8_t mode = 0;
  uint8_t length = 0;
  Envelope envelope{};
  uint16_t period = 4;  // CPU cycles
  uint16_t timer = 0;
  uint16_t shift = 1;  // 15-bit feedback shift register

  bool operator==(const NoiseChannel&) const = default;
};

struct Apu {
  PulseChannel pulse1{};
  PulseChannel pulse2{.second = 1};
  TriangleChannel triangle{};
  NoiseChannel noise{};
  uint8_t dmc_level = 0;        // 0-127
  uint8_t frame_mode = 0;       // 0 four-step, 1 five-step
  int32_t sequencer_cycle = 0;  // frame sequencer position, runs on across frames
  int32_t cycle = 0;            // cycle of the current frame the chip has run up to
  int32_t write_cycle = 0;      // cycle at which the next register write takes effect
  uint8_t half_toggle = 0;      // pulse and noise timers tick on every other CPU cycle
  uint8_t frame_parity = 0;     // frames alternate 29,780 and 29,781 cycles

  // --- Output. ---
  double level = 0.0;       // mixer output of the latest cycle
  double box_sum = 0.0;     // levels summed over the current sample window
  double box_cycles = 0.0;  // cycles counted in the window, fractional after a carry
  double cycles_per_sample = 1789773.0 / 44100.0;
  double hp_in = 0.0;   // 37 Hz high-pass: previous input
  double hp_out = 0.0;  // and previous output
  double lp1 = 0.0;     // two 14 kHz low-pass stages
  double lp2 = 0.0;
  std::vector<int16_t> samples;  // the current frame's samples, mono, 44.1 kHz
  uint8_t clear_samples = 1;     // empty `samples` before the next cycle is run

  bool operator==(const Apu&) const = default;
};

constexpr int32_t kApuFrameCycles = 29780;     // every other frame has one more
constexpr int32_t kApuWriteSpacing = 8;
constexpr int32_t kApuLastWriteCycle = 29000;  // the 3626th and later writes of a frame land here

// Mixer lookup tables: the chip's non-linear DACs, indexed by summed channel outputs.
extern const std::array<double, 31> pulse_mix_table;  // by pulse 1 + pulse 2
extern const std::array<double, 203> tnd_mix_table;   // by 3 triangle + 2 noise + DMC

// --- The chip as the console sees it. ---

// The tables are built at compile time; this stays as the start-up entry point and may be
// called any number of times.
void init_apu_mixer_tables();
void apu_reset(Apu& apu);
// The bus passes $4000-$4017 except $4014 (OAM DMA) and $4016 (controller).
void apu_write(Apu& apu, uint16_t address, uint8_t value);
// Runs CPU cycles until `Apu.cycle` reaches target_cycle.
void apu_run(Apu& apu, int32_t target_cycle);
// Runs to the frame's end; the vector holds the frame's 733 or 734 samples until the chip next
// runs, in the following frame.
std::vector<int16_t>& apu_end_frame(Apu& apu);

// --- Channel units, one clock or one reading each. ---

void clock_envelope(Envelope& envelope);
uint16_t sweep_target(const PulseChannel& pulse);
void clock_sweep(PulseChannel& pulse);
void clock_pulse_timer(PulseChannel& pulse);
uint8_t pulse_output(const PulseChannel& pulse);
void clock_triangle_timer(TriangleChannel& triangle);
void clock_linear_counter(TriangleChannel& triangle);
uint8_t triangle_output(const TriangleChannel& triangle);
void clock_noise_timer(NoiseChannel& noise);
// The noise shift register after `shifts` shifts in the given mode, in a few steps.
uint16_t noise_shift_after(uint16_t shift, uint8_t mode, int32_t shifts);
uint8_t noise_output(const NoiseChannel& noise);
void clock_quarter_frame(Apu& apu);
void clock_half_frame(Apu& apu);

// --- Mixing and output. ---

double apu_output_level(const Apu& apu);
// The mixing step for consecutive cycles, each cycle's level in order.
void mix_levels(Apu& apu, std::span<const double> levels);
// The same for `cycles` consecutive cycles that all mixed to `level`.
void mix_cycles(Apu& apu, double level, int32_t cycles);
// Filters, scales, clamps and appends window averages, in order.
void push_samples(Apu& apu, std::span<const double> averages);
void push_sample(Apu& apu, double average);
// The filter and window part of apu_reset, after the channels are reset.
void reset_apu_output(Apu& apu);
