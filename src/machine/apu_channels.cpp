// The sound chip's channels, its register writes, the per-cycle clocking and the frame
// sequencer. Mixing and the output samples live in apu_mixer.cpp.

#include <algorithm>
#include <array>
#include <limits>

#include "machine/apu.h"

namespace {

// One bit per step, step 0 in bit 0: the pulse is high where the bit is set.
constexpr std::array<uint8_t, 4> kDutyMasks = {
    0b00000010,  // 0 1 0 0 0 0 0 0
    0b00000110,  // 0 1 1 0 0 0 0 0
    0b00011110,  // 0 1 1 1 1 0 0 0
    0b11111001,  // 1 0 0 1 1 1 1 1
};

// Indexed by bits 3-7 of the length-loading writes.
constexpr std::array<uint8_t, 32> kLengthLoads = {
    10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
    12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30,
};

// In CPU cycles, indexed by bits 0-3 of $400E.
constexpr std::array<uint16_t, 16> kNoisePeriods = {
    4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068,
};

// Frame sequencer positions, in CPU cycles from its restart.
constexpr int32_t kQuarterStep1 = 7456;
constexpr int32_t kHalfStep = 14912;
constexpr int32_t kQuarterStep3 = 22370;
constexpr int32_t kFourStepEnd = 29828;
constexpr int32_t kFiveStepEnd = 37280;

constexpr int32_t sequence_end(uint8_t frame_mode) {
  return frame_mode == 0 ? kFourStepEnd : kFiveStepEnd;
}

// The first position at or after `position` where the sequencer does something; -1 once it has
// run past its end, which only a position set by hand can do.
int32_t next_sequencer_event(int32_t position, uint8_t frame_mode) {
  for (int32_t event : {kQuarterStep1, kHalfStep, kQuarterStep3, sequence_end(frame_mode)}) {
    if (position <= event) return event;
  }
  return -1;
}

void clock_sequencer_event(Apu& apu, int32_t position) {
  if (position == kQuarterStep1 || position == kQuarterStep3) {
    clock_quarter_frame(apu);
  } else if (position == kHalfStep) {
    clock_quarter_frame(apu);
    clock_half_frame(apu);
  } else if (position == sequence_end(apu.frame_mode)) {
    clock_quarter_frame(apu);
    clock_half_frame(apu);
    apu.sequencer_cycle = 0;
  }
}

uint8_t envelope_output(const Envelope& envelope) {
  return envelope.constant ? envelope.volume : envelope.decay;
}

void write_envelope(Envelope& envelope, uint8_t value) {
  envelope.loop = (value >> 5) & 1;
  envelope.constant = (value >> 4) & 1;
  envelope.volume = value & 0x0F;
}

uint16_t period_low(uint16_t period, uint8_t value) {
  return static_cast<uint16_t>((period & 0x700) | value);
}

uint16_t period_high(uint16_t period, uint8_t value) {
  return static_cast<uint16_t>((period & 0xFF) | (value & 7) << 8);
}

void decrease_length(uint8_t& length, uint8_t halt) {
  if (length != 0 && !halt) --length;
}

// Registers 0-3 of a pulse channel ($4000-$4003 or $4004-$4007).
void write_pulse(PulseChannel& pulse, int reg, uint8_t value) {
  switch (reg) {
    case 0:
      pulse.duty = value >> 6;
      pulse.halt = (value >> 5) & 1;
      write_envelope(pulse.envelope, value);
      break;
    case 1:
      pulse.sweep_enable = value >> 7;
      pulse.sweep_period = (value >> 4) & 7;
      pulse.sweep_negate = (value >> 3) & 1;
      pulse.sweep_shift = value & 7;
      pulse.sweep_reload = 1;
      break;
    case 2:
      pulse.period = period_low(pulse.period, value);
      break;
    default:
      pulse.period = period_high(pulse.period, value);
      if (pulse.enabled) pulse.length = kLengthLoads[value >> 3];
      pulse.step = 0;
      pulse.envelope.start = 1;
      break;
  }
}

void write_status(Apu& apu, uint8_t value) {
  // Bit 4 would start DMC sample playback, which the game never uses.
  apu.pulse1.enabled = value & 1;
  apu.pulse2.enabled = (value >> 1) & 1;
  apu.triangle.enabled = (value >> 2) & 1;
  apu.noise.enabled = (value >> 3) & 1;
  if (!apu.pulse1.enabled) apu.pulse1.length = 0;
  if (!apu.pulse2.enabled) apu.pulse2.length = 0;
  if (!apu.triangle.enabled) apu.triangle.length = 0;
  if (!apu.noise.enabled) apu.noise.length = 0;
}

void write_frame_counter(Apu& apu, uint8_t value) {
  // Bit 6 would inhibit the frame interrupt, which is not modelled.
  apu.sequencer_cycle = 0;
  apu.frame_mode = value >> 7;
  if (apu.frame_mode) {
    clock_quarter_frame(apu);
    clock_half_frame(apu);
  }
}

uint16_t noise_reload(const NoiseChannel& noise) {
  // The timer ticks every other CPU cycle, so half the period in ticks.
  return static_cast<uint16_t>(noise.period / 2 - 1);
}

constexpr uint16_t shift_once(uint16_t shift, uint8_t mode) {
  const uint16_t tap = mode ? 6 : 1;
  const uint16_t feedback = (shift ^ (shift >> tap)) & 1;
  return static_cast<uint16_t>((shift >> 1) | feedback << 14);
}

void shift_noise(NoiseChannel& noise) { noise.shift = shift_once(noise.shift, noise.mode); }

// --- Many shifts at once. ---
//
// A shift is linear over bits: the register after 2^p shifts is the exclusive-or of what each
// set bit becomes. Per mode and power p, two tables give that for the low and the high byte.
constexpr int kShiftPowers = 16;
using ShiftTables = std::array<std::array<std::array<uint16_t, 256>, 2>, kShiftPowers>;

constexpr ShiftTables make_shift_tables(uint8_t mode) {
  ShiftTables tables{};
  // columns[b]: what bit b alone becomes after 2^p shifts.
  std::array<uint16_t, 15> columns{};
  for (int bit = 0; bit < 15; ++bit) columns[bit] = shift_once(static_cast<uint16_t>(1u << bit), mode);
  for (int power = 0; power < kShiftPowers; ++power) {
    for (int half = 0; half < 2; ++half) {
      for (int byte = 0; byte < 256; ++byte) {
        uint16_t image = 0;
        for (int bit = 0; bit < 8; ++bit) {
          const int source = 8 * half + bit;
          if (source < 15 && ((byte >> bit) & 1)) image ^= columns[source];
        }
        tables[power][half][byte] = image;
      }
    }
    // Twice 2^p shifts: each column put through the map once more.
    std::array<uint16_t, 15> doubled{};
    for (int bit = 0; bit < 15; ++bit) {
      const uint16_t column = columns[bit];
      doubled[bit] = static_cast<uint16_t>(tables[power][0][column & 0xFF] ^ tables[power][1][column >> 8]);
    }
    columns = doubled;
  }
  return tables;
}

constexpr std::array<ShiftTables, 2> kShiftTables = {make_shift_tables(0), make_shift_tables(1)};

}  // namespace

void clock_envelope(Envelope& envelope) {
  if (envelope.start) {
    envelope.start = 0;
    envelope.decay = 15;
    envelope.divider = envelope.volume;
  } else if (envelope.divider > 0) {
    --envelope.divider;
  } else {
    envelope.divider = envelope.volume;
    if (envelope.decay > 0) {
      --envelope.decay;
    } else if (envelope.loop) {
      envelope.decay = 15;
    }
  }
}

uint16_t sweep_target(const PulseChannel& pulse) {
  const int32_t change = pulse.period >> pulse.sweep_shift;
  if (!pulse.sweep_negate) return static_cast<uint16_t>(pulse.period + change);
  // Pulse 1 negates in ones' complement, pulse 2 in two's complement.
  const int32_t target = pulse.period - change - (pulse.second ? 0 : 1);
  return static_cast<uint16_t>(target < 0 ? 0 : target);
}

void clock_sweep(PulseChannel& pulse) {
  if (pulse.sweep_divider == 0) {
    if (pulse.sweep_enable && pulse.sweep_shift != 0 && pulse.period > 7) {
      const uint16_t target = sweep_target(pulse);
      if (target < 2048) pulse.period = target;
    }
    pulse.sweep_reload = 0;
    pulse.sweep_divider = pulse.sweep_period;
  } else if (pulse.sweep_reload) {
    pulse.sweep_reload = 0;
    pulse.sweep_divider = pulse.sweep_period;
  } else {
    --pulse.sweep_divider;
  }
}

void clock_pulse_timer(PulseChannel& pulse) {
  if (pulse.timer > 0) {
    --pulse.timer;
  } else {
    pulse.timer = pulse.period;
    pulse.step = (pulse.step + 1) & 7;
  }
}

uint8_t pulse_output(const PulseChannel& pulse) {
  if (pulse.length == 0 || pulse.period < 8) return 0;
  // The sweep unit mutes an overflowing target even while the sweep is disabled.
  if (sweep_target(pulse) >= 2048) return 0;
  if (!((kDutyMasks[pulse.duty & 3] >> pulse.step) & 1)) return 0;
  return envelope_output(pulse.envelope);
}

void clock_triangle_timer(TriangleChannel& triangle) {
  if (triangle.timer > 0) {
    --triangle.timer;
  } else {
    triangle.timer = triangle.period;
    // Periods 0 and 1 would be ultrasonic; the step holds instead.
    if (triangle.length > 0 && triangle.linear > 0 && triangle.period > 1) {
      triangle.step = (triangle.step + 1) & 31;
    }
  }
}

void clock_linear_counter(TriangleChannel& triangle) {
  if (triangle.linear_reload_flag) {
    triangle.linear = triangle.linear_reload;
  } else if (triangle.linear > 0) {
    --triangle.linear;
  }
  if (!triangle.control) triangle.linear_reload_flag = 0;
}

uint8_t triangle_output(const TriangleChannel& triangle) {
  // Silencing stops the step, not the output: the last value holds.
  return triangle.step < 16 ? 15 - triangle.step : triangle.step - 16;
}

void clock_noise_timer(NoiseChannel& noise) {
  if (noise.timer > 0) {
    --noise.timer;
  } else {
    noise.timer = noise_reload(noise);
    shift_noise(noise);
  }
}

uint16_t noise_shift_after(uint16_t shift, uint8_t mode, int32_t shifts) {
  const ShiftTables& tables = kShiftTables[mode ? 1 : 0];
  const auto apply = [&](int power) {
    shift = static_cast<uint16_t>(tables[power][0][shift & 0xFF] ^ tables[power][1][shift >> 8]);
  };
  shift &= 0x7FFF;  // the register's 15 bits
  for (; shifts >= 1 << kShiftPowers; shifts -= 1 << kShiftPowers) {
    apply(kShiftPowers - 1);
    apply(kShiftPowers - 1);
  }
  for (int power = 0; shifts > 0; shifts >>= 1, ++power) {
    if (shifts & 1) apply(power);
  }
  return shift;
}

uint8_t noise_output(const NoiseChannel& noise) {
  if ((noise.shift & 1) || noise.length == 0) return 0;
  return envelope_output(noise.envelope);
}

void clock_quarter_frame(Apu& apu) {
  clock_envelope(apu.pulse1.envelope);
  clock_envelope(apu.pulse2.envelope);
  clock_envelope(apu.noise.envelope);
  clock_linear_counter(apu.triangle);
}

void clock_half_frame(Apu& apu) {
  decrease_length(apu.pulse1.length, apu.pulse1.halt);
  decrease_length(apu.pulse2.length, apu.pulse2.halt);
  decrease_length(apu.triangle.length, apu.triangle.control);
  decrease_length(apu.noise.length, apu.noise.halt);
  clock_sweep(apu.pulse1);
  clock_sweep(apu.pulse2);
}

void apu_reset(Apu& apu) {
  apu.pulse1 = PulseChannel{};
  apu.pulse2 = PulseChannel{.second = 1};
  apu.triangle = TriangleChannel{};
  apu.noise = NoiseChannel{};
  apu.dmc_level = 0;
  apu.frame_mode = 0;
  apu.sequencer_cycle = 0;
  apu.cycle = 0;
  apu.write_cycle = 0;
  apu.clear_samples = 1;
  // half_toggle and frame_parity run on through a reset.
  reset_apu_output(apu);
}

void apu_write(Apu& apu, uint16_t address, uint8_t value) {
  apu_run(apu, apu.write_cycle);
  if (apu.write_cycle < kApuLastWriteCycle) apu.write_cycle += kApuWriteSpacing;

  switch (address) {
    case 0x4000:
    case 0x4001:
    case 0x4002:
    case 0x4003:
      write_pulse(apu.pulse1, address - 0x4000, value);
      break;
    case 0x4004:
    case 0x4005:
    case 0x4006:
    case 0x4007:
      write_pulse(apu.pulse2, address - 0x4004, value);
      break;
    case 0x4008:
      apu.triangle.control = value >> 7;
      apu.triangle.linear_reload = value & 0x7F;
      break;
    case 0x400A:
      apu.triangle.period = period_low(apu.triangle.period, value);
      break;
    case 0x400B:
      apu.triangle.period = period_high(apu.triangle.period, value);
      if (apu.triangle.enabled) apu.triangle.length = kLengthLoads[value >> 3];
      apu.triangle.linear_reload_flag = 1;
      break;
    case 0x400C:
      apu.noise.halt = (value >> 5) & 1;
      write_envelope(apu.noise.envelope, value);
      break;
    case 0x400E:
      apu.noise.mode = value >> 7;
      apu.noise.period = kNoisePeriods[value & 0x0F];
      break;
    case 0x400F:
      if (apu.noise.enabled) apu.noise.length = kLengthLoads[value >> 3];
      apu.noise.envelope.start = 1;
      break;
    case 0x4011:
      apu.dmc_level = value & 0x7F;
      break;
    case 0x4015:
      write_status(apu, value);
      break;
    case 0x4017:
      write_frame_counter(apu, value);
      break;
    default:  // $4009, $400D, the DMC's sample registers: only the clock moves
      break;
  }
}

namespace {

// The mixer inputs as one number: equal keys mix to equal levels, so the run loop only asks the
// mixer for a new level when the key changes.
uint32_t output_key(const Apu& apu) {
  const uint32_t pulses = pulse_output(apu.pulse1) + pulse_output(apu.pulse2);
  const uint32_t tnd =
      3u * triangle_output(apu.triangle) + 2u * noise_output(apu.noise) + apu.dmc_level;
  return pulses | tnd << 8;
}

// Clocks a timer that counts down to 0 and then reloads `clocks` times; the number of reloads.
int32_t advance_timer(uint16_t& timer, uint16_t reload, int32_t clocks) {
  if (clocks <= timer) {
    timer = static_cast<uint16_t>(timer - clocks);
    return 0;
  }
  clocks -= timer + 1;
  const int32_t span = reload + 1;
  timer = static_cast<uint16_t>(reload - clocks % span);
  return 1 + clocks / span;
}

// Each cycle's level, handed to the mixer a piece at a time; a level held long goes to it whole.
struct LevelBuffer {
  static constexpr int32_t kPiece = 4096;
  static constexpr int32_t kHeld = 1024;
  // Runs are written four levels at a time; the slack takes what passes the piece's end.
  std::array<double, kPiece + 3> levels;
  int32_t size = 0;

  void add(Apu& apu, double level, int32_t cycles) {
    if (cycles >= kHeld) {
      // A level held this long is mixed without laying it out cycle by cycle.
      flush(apu);
      mix_cycles(apu, level, cycles);
      return;
    }
    while (cycles > 0) {
      const int32_t take = std::min(cycles, kPiece - size);
      double* out = levels.data() + size;
      for (int32_t i = 0; i < take; i += 4) {
        out[i] = level;
        out[i + 1] = level;
        out[i + 2] = level;
        out[i + 3] = level;
      }
      size += take;
      cycles -= take;
      if (size == kPiece) flush(apu);
    }
  }

  void flush(Apu& apu) {
    mix_levels(apu, {levels.data(), static_cast<size_t>(size)});
    size = 0;
  }
};

// The mixer's inputs and its level, followed from cycle to cycle.
struct MixerInput {
  uint32_t key = 0;
  double level = 0.0;
  int32_t run = 0;  // cycles mixed to `level` and not yet handed on
};

// --- A stretch of cycles without a sequencer clock. ---
//
// Within it (register writes come between runs), lengths, envelopes, the linear counter, sweeps
// and periods stay put, so a channel's part of the mix depends only on its step, or on the noise
// channel's shift register. The stretch goes from one timer reload to the next among the
// channels that can sound; the other channels' reloads are applied in bulk at its end.

constexpr int32_t kNever = std::numeric_limits<int32_t>::max();

// The cycle, counted from 0, in which a half-rate timer at `timer` reloads; and back.
int32_t half_rate_reload_cycle(uint16_t timer, uint8_t half_toggle) {
  return half_toggle ? 2 * timer : 2 * timer + 1;
}
uint16_t half_rate_timer(int32_t reload_cycle, uint8_t half_toggle) {
  return static_cast<uint16_t>(half_toggle ? reload_cycle / 2 : (reload_cycle - 1) / 2);
}

// A pulse channel's output level while the stretch lasts, for the steps its duty sets high.
uint8_t pulse_volume(const PulseChannel& pulse) {
  if (pulse.length == 0 || pulse.period < 8 || sweep_target(pulse) >= 2048) return 0;
  return envelope_output(pulse.envelope);
}

// A half-rate channel's timer over a stretch: advanced at its reloads while it sounds, in bulk
// at the end otherwise.
struct HalfRateTimer {
  int32_t next = kNever;  // cycle of the next reload, while the channel sounds
  int32_t interval = 0;

  HalfRateTimer(uint16_t timer, uint16_t reload, uint8_t half_toggle, bool sounds)
      : next(sounds ? half_rate_reload_cycle(timer, half_toggle) : kNever), interval(2 * (reload + 1)) {}

  // The timer after `cycles`, and how many reloads the bulk advance made.
  int32_t finish(uint16_t& timer, uint16_t reload, uint8_t half_toggle, int32_t cycles) const {
    const int32_t ticks = half_toggle ? (cycles + 1) / 2 : cycles / 2;
    if (next == kNever) return advance_timer(timer, reload, ticks);
    timer = half_rate_timer(next - cycles, half_toggle ^ (cycles & 1));
    return 0;
  }
};

void run_stretch(Apu& apu, int32_t cycles, MixerInput& mix, LevelBuffer& mixed) {
  PulseChannel& pulse1 = apu.pulse1;
  PulseChannel& pulse2 = apu.pulse2;
  TriangleChannel& triangle = apu.triangle;
  NoiseChannel& noise = apu.noise;
  const uint8_t half_toggle = apu.half_toggle;

  const uint8_t volume1 = pulse_volume(pulse1);
  const uint8_t volume2 = pulse_volume(pulse2);
  const uint8_t duty1 = kDutyMasks[pulse1.duty & 3];
  const uint8_t duty2 = kDutyMasks[pulse2.duty & 3];
  const uint8_t noise_volume = noise.length > 0 ? envelope_output(noise.envelope) : 0;
  const bool triangle_steps = triangle.length > 0 && triangle.linear > 0 && triangle.period > 1;

  HalfRateTimer timer1(pulse1.timer, pulse1.period, half_toggle, volume1 != 0);
  HalfRateTimer timer2(pulse2.timer, pulse2.period, half_toggle, volume2 != 0);
  HalfRateTimer noise_timer(noise.timer, noise_reload(noise), half_toggle, noise_volume != 0);
  int32_t triangle_next = triangle_steps ? triangle.timer : kNever;
  const int32_t triangle_interval = triangle.period + 1;

  int32_t run_start = 0;
  for (;;) {
    const int32_t at = std::min(std::min(timer1.next, timer2.next), std::min(noise_timer.next, triangle_next));
    if (at >= cycles) break;
    if (at == triangle_next) {
      triangle.step = (triangle.step + 1) & 31;
      triangle_next += triangle_interval;
    }
    if (at == timer1.next) {
      pulse1.step = (pulse1.step + 1) & 7;
      timer1.next += timer1.interval;
    }
    if (at == timer2.next) {
      pulse2.step = (pulse2.step + 1) & 7;
      timer2.next += timer2.interval;
    }
    if (at == noise_timer.next) {
      shift_noise(noise);
      noise_timer.next += noise_timer.interval;
    }
    // As output_key reads it, with this stretch's constants.
    const uint32_t pulses = (((duty1 >> pulse1.step) & 1) ? volume1 : 0u) + (((duty2 >> pulse2.step) & 1) ? volume2 : 0u);
    const uint32_t tnd = 3u * triangle_output(triangle) + 2u * ((noise.shift & 1) ? 0u : noise_volume) + apu.dmc_level;
    const uint32_t key = pulses | tnd << 8;
    if (key != mix.key) {
      mixed.add(apu, mix.level, mix.run + (at - run_start));
      mix.run = 0;
      run_start = at;
      mix.key = key;
      mix.level = tnd_mix_table[tnd] + pulse_mix_table[pulses];
    }
  }
  mix.run += cycles - run_start;

  // A silent triangle's reloads leave its step.
  if (triangle_next == kNever) {
    advance_timer(triangle.timer, triangle.period, cycles);
  } else {
    triangle.timer = static_cast<uint16_t>(triangle_next - cycles);
  }
  pulse1.step = static_cast<uint8_t>((pulse1.step + timer1.finish(pulse1.timer, pulse1.period, half_toggle, cycles)) & 7);
  pulse2.step = static_cast<uint8_t>((pulse2.step + timer2.finish(pulse2.timer, pulse2.period, half_toggle, cycles)) & 7);
  noise.shift = noise_shift_after(noise.shift, noise.mode,
                                  noise_timer.finish(noise.timer, noise_reload(noise), half_toggle, cycles));
  apu.half_toggle = half_toggle ^ (cycles & 1);
  apu.sequencer_cycle += cycles;
}

// One CPU cycle's clocks, the sequencer's among them.
void clock_cycle(Apu& apu, int32_t& next_event) {
  const int32_t position = apu.sequencer_cycle++;
  if (position == next_event) {
    clock_sequencer_event(apu, position);
    next_event = next_sequencer_event(apu.sequencer_cycle, apu.frame_mode);
  }
  clock_triangle_timer(apu.triangle);
  if (apu.half_toggle) {
    clock_pulse_timer(apu.pulse1);
    clock_pulse_timer(apu.pulse2);
    clock_noise_timer(apu.noise);
  }
  apu.half_toggle ^= 1;
}

}  // namespace

void apu_run(Apu& apu, int32_t target_cycle) {
  if (apu.clear_samples) {
    // One allocation for the life of the Apu: a frame holds at most 734 samples.
    if (apu.samples.capacity() < 1024) apu.samples.reserve(1024);
    apu.samples.clear();
    apu.clear_samples = 0;
  }
  if (apu.cycle >= target_cycle) return;

  // Stretches between sequencer clocks go from one level change to the next; the cycles that
  // clock the sequencer run one at a time. Cycle by cycle, the result is the same.
  LevelBuffer mixed;
  MixerInput mix{output_key(apu), apu_output_level(apu), 0};
  int32_t next_event = next_sequencer_event(apu.sequencer_cycle, apu.frame_mode);
  int32_t cycle = apu.cycle;
  while (cycle < target_cycle) {
    const int32_t until_event = next_event >= 0 ? next_event - apu.sequencer_cycle : kNever;
    const int32_t stretch = std::min(until_event, target_cycle - cycle);
    if (stretch > 0) {
      run_stretch(apu, stretch, mix, mixed);
      cycle += stretch;
      if (cycle == target_cycle) break;
    }

    clock_cycle(apu, next_event);
    const uint32_t key = output_key(apu);
    if (key != mix.key) {
      mixed.add(apu, mix.level, mix.run);
      mix.run = 0;
      mix.key = key;
      mix.level = apu_output_level(apu);
    }
    ++mix.run;
    ++cycle;
  }
  apu.cycle = target_cycle;
  mixed.add(apu, mix.level, mix.run);
  mixed.flush(apu);
}
