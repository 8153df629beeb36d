// The synthesizer's voices: one per region a note matches, each reading its sample with linear
// interpolation and loops, shaped by the volume and modulation envelopes, two triangle LFOs and
// a resonant low-pass filter. Envelopes, LFOs, filter coefficients, pitch and gain are worked
// out once a 64-frame block, which keeps the per-sample loop small; the gain then moves in a
// straight line across the block from the last block's, as a step in it would be heard as a click.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "audio/soundfont_synth.h"

// One voice's rendering during one call: what it decided at the start, and what its blocks
// read and carry on.
struct VoiceRun {
  SynthVoice* voice = nullptr;
  bool mod_env_runs = false, mod_lfo_runs = false, vib_lfo_runs = false;
  bool dynamic_filter = false, dynamic_pitch = false, dynamic_gain = false;
  bool filter_on = false;
  bool looping = false;
  bool ended = false;
  uint32_t loop_start = 0, loop_end = 0;
  double end = 0;
  double ratio = 0;
  float note_gain = 0;
  float gain_from = 0, gain = 0;  // the block's gain goes from the one to the other,
  float gain_step = 0;            // by this much a frame
  double a0 = 0, a1 = 0, b1 = 0, b2 = 0;
  double position = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  int32_t frames = 0;  // frames this block holds before the sample's end
  float* values = nullptr;  // this block's samples, interpolated and then filtered
};

namespace {

constexpr int32_t kBlockFrames = 64;
constexpr double kLargestStep = 65536.0;  // samples a frame
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kScratchFloats = 512;
constexpr double kDecayLn = -9.226;  // the natural log of the -80 dB that ends a decay or release
constexpr float kMinRelease = 0.01f;
constexpr int32_t kForever = 2147483647;
constexpr int32_t kDoneSamples = 134217727;

// The step of one frame through the sample. Tuning generators add without limit, so a font
// can ask for a pitch no double holds; such a step is held where positions stay integers.
double step_ratio(double cents, double factor) {
  const double ratio = std::exp2(cents / 1200.0) * factor;
  return std::isfinite(ratio) ? std::clamp(ratio, 0.0, kLargestStep) : 0.0;
}

enum Segment : uint8_t { kNone, kDelay, kAttack, kHold, kDecay, kSustain, kRelease, kDone };

// Times times rates, truncated; NaN, negatives and anything beyond 32 bits are held inside.
int32_t to_samples(double value) {
  if (!(value > 0)) return 0;
  if (value >= static_cast<double>(kForever)) return kForever;
  return static_cast<int32_t>(value);
}

void envelope_advance(SynthEnvelope& e, float rate) {
  const SynthEnvelopeParams& p = e.params;
  switch (e.segment) {
    case kNone:
      e.segment = kDelay;
      e.samples_left = to_samples(p.delay * rate);
      e.level = 0;
      e.slope = 0;
      e.exponential = false;
      if (e.samples_left > 0) return;
      [[fallthrough]];
    case kDelay: {
      e.segment = kAttack;
      double attack = p.attack * rate;
      // The modulation envelope's attack shortens with velocity.
      if (!e.is_amp) attack = p.attack * (145 - e.velocity) / 144.0 * rate;
      e.samples_left = to_samples(attack);
      e.level = 0;
      e.exponential = false;
      if (e.samples_left > 0) {
        e.slope = 1.0f / static_cast<float>(e.samples_left);
        return;
      }
      [[fallthrough]];
    }
    case kAttack:
      e.segment = kHold;
      e.samples_left = to_samples(p.hold * rate);
      e.level = 1;
      e.slope = 0;
      e.exponential = false;
      if (e.samples_left > 0) return;
      [[fallthrough]];
    case kHold:
      e.segment = kDecay;
      e.samples_left = to_samples(p.decay * rate);
      e.level = 1;
      if (e.samples_left > 0) {
        if (e.is_amp) {
          const double per_sample = kDecayLn / e.samples_left;
          e.slope = static_cast<float>(std::exp(per_sample));
          e.exponential = true;
          // The curve reaches the sustain level before its end; the decay stops there.
          if (p.sustain > 0) e.samples_left = to_samples(std::log(p.sustain) / per_sample);
        } else {
          e.slope = -1.0f / static_cast<float>(e.samples_left);
          e.exponential = false;
          e.samples_left = to_samples(p.decay * (1 - p.sustain) * rate);
        }
        if (e.samples_left > 0) return;
      }
      [[fallthrough]];
    case kDecay:
      e.segment = kSustain;
      e.level = p.sustain;
      e.slope = 0;
      e.samples_left = kForever;
      e.exponential = false;
      return;
    case kSustain: {
      e.segment = kRelease;
      const float release = p.release <= 0 ? kMinRelease : p.release;
      // At least one sample, whatever the rate, so the slopes never divide by zero.
      e.samples_left = std::max(1, to_samples(release * rate));
      if (e.is_amp) {
        e.slope = static_cast<float>(std::exp(kDecayLn / e.samples_left));
        e.exponential = true;
      } else {
        e.slope = -e.level / static_cast<float>(e.samples_left);
        e.exponential = false;
      }
      return;
    }
    default:
      e.segment = kDone;
      e.level = 0;
      e.slope = 0;
      e.samples_left = kDoneSamples;
      return;
  }
}

void envelope_process(SynthEnvelope& e, int32_t frames, float rate) {
  if (e.slope != 0) {
    if (e.exponential) {
      e.level *= std::pow(e.slope, static_cast<float>(frames));
    } else {
      e.level += e.slope * static_cast<float>(frames);
    }
  }
  e.samples_left -= frames;
  if (e.samples_left <= 0) envelope_advance(e, rate);
}

void lfo_process(SynthLfo& lfo, int32_t frames) {
  if (lfo.samples_until > frames) {
    lfo.samples_until -= frames;
    return;
  }
  lfo.level += lfo.delta * static_cast<float>(frames);
  if (lfo.level > 1) {
    lfo.delta = -lfo.delta;
    lfo.level = 2 - lfo.level;
  } else if (lfo.level < -1) {
    lfo.delta = -lfo.delta;
    lfo.level = -2 - lfo.level;
  }
}

void set_filter(SynthVoice& v, double f) {
  const double k = std::tan(kPi * f), kk = k * k;
  const double norm = 1 / (1 + k * v.q_inv + kk);
  v.a0 = kk * norm;
  v.a1 = 2 * v.a0;
  v.b1 = 2 * (kk - 1) * norm;
  v.b2 = (1 - k * v.q_inv + kk) * norm;
}

// A key-scaled hold or decay: timecents moved by the key's distance from middle C, held inside
// the range the loader allows, so no key makes it endless.
float key_scaled_seconds(float timecents, float per_key, int32_t key, float highest) {
  const float scaled = std::clamp(timecents + per_key * static_cast<float>(60 - key), -12000.0f, highest);
  return scaled < -10000.0f ? 0.0f : static_cast<float>(timecents_to_seconds(scaled));
}

void envelope_start(SynthEnvelope& e, const SynthEnvelopeParams& params, int32_t key, int32_t velocity,
                    bool is_amp, float rate) {
  e = SynthEnvelope{};
  e.params = params;
  if (params.keynum_to_hold != 0) e.params.hold = key_scaled_seconds(params.hold, params.keynum_to_hold, key, 5000);
  if (params.keynum_to_decay != 0) {
    e.params.decay = key_scaled_seconds(params.decay, params.keynum_to_decay, key, 8000);
  }
  e.is_amp = is_amp;
  e.velocity = static_cast<int16_t>(velocity);
  envelope_advance(e, rate);
}

void lfo_start(SynthLfo& lfo, float delay, int32_t cents, float rate) {
  lfo.samples_until = to_samples(delay * rate);
  lfo.level = 0;
  lfo.delta = static_cast<float>(4 * cents_to_hertz(cents) / rate);
}

int32_t release_samples(const SynthVoice& v, float rate) {
  const float release = v.ampenv.params.release <= 0 ? kMinRelease : v.ampenv.params.release;
  return to_samples(release * rate);
}

SynthVoice* free_or_stolen_voice(SoundFontSynth* synth) {
  for (SynthVoice& voice : synth->voices) {
    if (voice.preset == -1) return &voice;
  }
  if (synth->max_voices != 0) {
    SynthVoice* best = nullptr;
    int64_t furthest = std::numeric_limits<int64_t>::min();
    for (SynthVoice& voice : synth->voices) {
      if (voice.ampenv.segment != kRelease) continue;
      const int64_t into = static_cast<int64_t>(release_samples(voice, synth->output_rate)) - voice.ampenv.samples_left;
      if (best == nullptr || into > furthest) {
        best = &voice;
        furthest = into;
      }
    }
    return best;
  }
  const size_t old_size = synth->voices.size();
  synth->voices.resize(old_size + 4);
  return &synth->voices[old_size];
}

// With an exclusive class, the sounding voices of the same preset and class are cut, but never
// those the same note on started (both halves of a stereo drum stay).
SynthVoice* voice_for_group(SoundFontSynth* synth, int32_t preset_index, uint32_t group, uint32_t play_index) {
  SynthVoice* chosen = nullptr;
  for (SynthVoice& voice : synth->voices) {
    if (voice.preset == -1) {
      if (chosen == nullptr) chosen = &voice;
    } else if (voice.preset == preset_index && voice.region->group == group && voice.play_index != play_index) {
      synth_voice_end_quick(synth, voice);
    }
  }
  return chosen ? chosen : free_or_stolen_voice(synth);
}

void start_voice(SoundFontSynth* synth, SynthVoice& v, const SynthRegion& region, int32_t preset_index, int32_t key,
                 int32_t velocity, uint32_t play_index) {
  const float rate = synth->output_rate;
  v.region = &region;
  v.preset = preset_index;
  v.key = key;
  v.play_index = play_index;
  v.held = false;
  v.channel = -1;
  v.note_gain_db = synth->gain_db - region.attenuation +
                   static_cast<float>(gain_to_decibels(static_cast<double>(velocity) / 127.0));
  if (!synth->channels.empty()) {
    synth_channel_set_up_voice(synth, v);
  } else {
    synth_voice_set_pitch(synth, v, 0);
    v.pan_left = std::sqrt(std::max(0.0f, 0.5f - region.pan));
    v.pan_right = std::sqrt(std::max(0.0f, 0.5f + region.pan));
  }
  if (region.loop_mode != 0 && region.loop_start < region.loop_end) {
    v.loop_start = static_cast<uint32_t>(region.loop_start);
    v.loop_end = static_cast<uint32_t>(region.loop_end);
  } else {
    v.loop_start = v.loop_end = 0;
  }
  v.position = static_cast<double>(region.offset);
  envelope_start(v.ampenv, region.ampenv, key, velocity, true, rate);
  envelope_start(v.modenv, region.modenv, key, velocity, false, rate);
  v.q_inv = 1 / std::pow(10.0, region.initial_filter_q / 200.0);
  v.z1 = v.z2 = v.x1 = v.x2 = 0;
  v.filter_cents = NAN;
  v.ratio_cents = v.gain_for_db = NAN;
  v.block_gain = 0;  // a note fades in over its first block, from silence
  v.filter_on = false;
  if (region.initial_filter_fc <= 13500) {
    const double f = cents_to_hertz(region.initial_filter_fc) / rate;
    v.filter_on = f < 0.499;
    if (v.filter_on) set_filter(v, f);
  }
  lfo_start(v.modlfo, region.delay_mod_lfo, region.freq_mod_lfo, rate);
  lfo_start(v.viblfo, region.delay_vib_lfo, region.freq_vib_lfo, rate);
}

void start_run(VoiceRun& run, SynthVoice& v) {
  const SynthRegion& r = *v.region;
  run.voice = &v;
  run.mod_env_runs = r.mod_env_to_pitch != 0 || r.mod_env_to_filter_fc != 0;
  run.mod_lfo_runs =
      v.modlfo.delta != 0 && (r.mod_lfo_to_pitch != 0 || r.mod_lfo_to_filter_fc != 0 || r.mod_lfo_to_volume != 0);
  run.vib_lfo_runs = v.viblfo.delta != 0 && r.vib_lfo_to_pitch != 0;
  run.dynamic_filter = r.mod_lfo_to_filter_fc != 0 || r.mod_env_to_filter_fc != 0;
  run.dynamic_pitch = r.mod_lfo_to_pitch != 0 || r.mod_env_to_pitch != 0 || r.vib_lfo_to_pitch != 0;
  run.dynamic_gain = r.mod_lfo_to_volume != 0;
  run.filter_on = v.filter_on;
  run.looping = v.loop_start < v.loop_end;
  run.loop_start = v.loop_start;
  run.loop_end = v.loop_end;
  run.end = static_cast<double>(r.end);
  // Pitch and gain change with events, not with every render: their powers are kept.
  if (v.pitch_cents != v.ratio_cents || v.pitch_factor != v.ratio_factor) {
    v.ratio_cents = v.pitch_cents;
    v.ratio_factor = v.pitch_factor;
    v.ratio = step_ratio(v.pitch_cents, v.pitch_factor);
  }
  if (v.note_gain_db != v.gain_for_db) {
    v.gain_for_db = v.note_gain_db;
    v.gain = static_cast<float>(decibels_to_gain(v.note_gain_db));
  }
  run.ratio = v.ratio;
  run.note_gain = v.gain;
  run.position = v.position;
  run.x1 = v.x1, run.x2 = v.x2, run.y1 = v.z1, run.y2 = v.z2;
  run.ended = false;
}

// The values at the start of a block, from the LFO and envelope levels; then the envelopes and
// LFOs move on over the block.
void start_block(VoiceRun& run, int32_t count, float per_frame, float rate) {
  SynthVoice& v = *run.voice;
  const SynthRegion& r = *v.region;
  if (run.dynamic_filter) {
    const double fc =
        r.initial_filter_fc + v.modlfo.level * r.mod_lfo_to_filter_fc + v.modenv.level * r.mod_env_to_filter_fc;
    // A held envelope keeps the cutoff: the coefficients stand, and the tangent is spared.
    if (fc != v.filter_cents) {
      v.filter_cents = fc;
      const double f = cents_to_hertz(fc) / rate;
      run.filter_on = fc <= 13500 && f < 0.499;
      if (run.filter_on) set_filter(v, f);
    }
  }
  if (run.dynamic_pitch) {
    run.ratio = step_ratio(v.pitch_cents + v.modlfo.level * r.mod_lfo_to_pitch + v.viblfo.level * r.vib_lfo_to_pitch +
                               v.modenv.level * r.mod_env_to_pitch,
                           v.pitch_factor);
  }
  if (run.dynamic_gain) {
    run.note_gain = static_cast<float>(decibels_to_gain(v.note_gain_db + v.modlfo.level * r.mod_lfo_to_volume * 0.1));
  }
  run.gain_from = v.block_gain;
  run.gain = run.note_gain * v.ampenv.level;
  run.gain_step = (run.gain - run.gain_from) * per_frame;
  v.block_gain = run.gain;
  run.a0 = v.a0, run.a1 = v.a1, run.b1 = v.b1, run.b2 = v.b2;
  envelope_process(v.ampenv, count, rate);
  if (run.mod_env_runs) envelope_process(v.modenv, count, rate);
  if (run.mod_lfo_runs) lfo_process(v.modlfo, count);
  if (run.vib_lfo_runs) lfo_process(v.viblfo, count);
}

// Back into the loop once past its end. A step longer than the loop needs more than one
// subtraction; without them the position would run past the sample.
uint64_t wrapped(uint64_t position, uint32_t loop_start, uint64_t loop_wrap, uint64_t loop_length) {
  if (position < loop_wrap) return position;
  position -= loop_length;
  if (position < loop_wrap) return position;
  const uint64_t start = static_cast<uint64_t>(loop_start) << 32;
  return start + (position - start) % loop_length;
}

// The block's samples by linear interpolation, stopping where the sample ends. The position
// runs in 32.32 fixed point inside the block: integer steps, no conversions between doubles and
// indexes each frame.
void interpolate(VoiceRun& run, const float* samples, int32_t count) {
  constexpr double kOne = 4294967296.0;
  uint64_t position = static_cast<uint64_t>(run.position * kOne);
  const auto step = static_cast<uint64_t>(run.ratio * kOne);
  const bool looping = run.looping;
  const uint32_t loop_start = run.loop_start, loop_end = run.loop_end;
  const uint64_t loop_wrap = (static_cast<uint64_t>(loop_end) + 1) << 32;
  const uint64_t loop_length = static_cast<uint64_t>(loop_end - loop_start + 1) << 32;
  // Frames before the sample's end, so the loop needs no test of it.
  int32_t n = count;
  if (!looping) {
    const double left = (run.end - run.position) / run.ratio;
    if (!(left > 0)) {
      n = 0;
    } else if (left < count) {
      n = static_cast<int32_t>(std::ceil(left));
    }
  }
  float* const values = run.values;
  constexpr float kFraction = 1.0f / 4294967296.0f;
  // Stretches that stay before the loop's end need neither the wrap nor the test for it: only
  // the frame at the end of the loop reads the loop's start next.
  const uint64_t loop_last = static_cast<uint64_t>(loop_end) << 32;
  for (int32_t i = 0; i < n;) {
    int32_t plain = n - i;
    if (looping) {
      const uint64_t before_end = position >= loop_last || step == 0 ? (position >= loop_last ? 0 : plain)
                                                                   : (loop_last - position + step - 1) / step;
      plain = static_cast<int32_t>(std::min<uint64_t>(before_end, static_cast<uint64_t>(plain)));
    }
    const int32_t stop = i + plain;
#if defined(__SSE2__) || defined(_M_X64)
    // Four frames at a time: the reads stay one by one, the arithmetic goes four wide. The
    // fraction keeps its top 24 bits, all a float holds.
    const __m128 scale = _mm_set1_ps(1.0f / 16777216.0f);
    // Positions of the four frames two to a register, for their fractions.
    __m128i first_two = _mm_set_epi64x(static_cast<int64_t>(position + step), static_cast<int64_t>(position));
    __m128i last_two =
        _mm_set_epi64x(static_cast<int64_t>(position + 3 * step), static_cast<int64_t>(position + 2 * step));
    const __m128i four_steps = _mm_set1_epi64x(static_cast<int64_t>(4 * step));
    for (; i + 4 <= stop; i += 4) {
      const uint64_t p1 = position + step, p2 = p1 + step, p3 = p2 + step;
      const auto i0 = static_cast<uint32_t>(position >> 32), i1 = static_cast<uint32_t>(p1 >> 32);
      const auto i2 = static_cast<uint32_t>(p2 >> 32), i3 = static_cast<uint32_t>(p3 >> 32);
      // Each frame's two samples in one read (the zero kept after the data covers the last).
      // The pair sits at any float boundary: _mm_loadl_epi64 is the unaligned 8-byte load.
      const auto pair_at = [samples](uint32_t at) {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + at)));
      };
      const __m128 low = _mm_unpacklo_ps(pair_at(i0), pair_at(i1));   // here0 here1 next0 next1
      const __m128 high = _mm_unpacklo_ps(pair_at(i2), pair_at(i3));  // here2 here3 next2 next3
      const __m128 here = _mm_movelh_ps(low, high);
      const __m128 next = _mm_movehl_ps(high, low);
      const __m128i fractions = _mm_unpacklo_epi64(_mm_shuffle_epi32(first_two, _MM_SHUFFLE(2, 0, 2, 0)),
                                                   _mm_shuffle_epi32(last_two, _MM_SHUFFLE(2, 0, 2, 0)));
      const __m128 a = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(fractions, 8)), scale);
      _mm_storeu_ps(values + i, _mm_add_ps(here, _mm_mul_ps(_mm_sub_ps(next, here), a)));
      position = p3 + step;
      first_two = _mm_add_epi64(first_two, four_steps);
      last_two = _mm_add_epi64(last_two, four_steps);
    }
#endif
    for (; i < stop; ++i) {
      const auto p = static_cast<uint32_t>(position >> 32);
      const float a = static_cast<float>(static_cast<uint32_t>(position)) * kFraction;
      values[i] = samples[p] + (samples[p + 1] - samples[p]) * a;
      position += step;
    }
    if (!looping) break;
    position = wrapped(position, loop_start, loop_wrap, loop_length);
    if (i < n && position >= loop_last) {
      const auto p = static_cast<uint32_t>(position >> 32);
      const uint32_t next = p >= loop_end ? loop_start : p + 1;
      const float a = static_cast<float>(static_cast<uint32_t>(position)) * kFraction;
      values[i++] = samples[p] + (samples[next] - samples[p]) * a;
      position = wrapped(position + step, loop_start, loop_wrap, loop_length);
    }
  }
  // Whole steps from the block's start keep the double position exact when nothing wrapped.
  run.position = looping ? static_cast<double>(position) / kOne : run.position + n * run.ratio;
  run.frames = n;
}

// The low-pass in direct form I, two frames a step: the second output is written in terms of
// the same two earlier outputs as the first, so the feedback chain is one step per two frames.
struct FilterStep {
  double a0, a1, b1, b2, c1, c2;
  double x1, x2, y1, y2;
  explicit FilterStep(const VoiceRun& run)
      : a0(run.a0), a1(run.a1), b1(run.b1), b2(run.b2), c1(run.b1 * run.b1 - run.b2), c2(run.b1 * run.b2),
        x1(run.x1), x2(run.x2), y1(run.y1), y2(run.y2) {}
  void two(float* values) {
    const double x = values[0], x_next = values[1];
    const double t = a0 * (x + x2) + a1 * x1;
    const double t_next = a0 * (x_next + x1) + a1 * x;
    const double y = t - b1 * y1 - b2 * y2;
    const double y_next = (t_next - b1 * t) + c1 * y1 + c2 * y2;
    x2 = x, x1 = x_next, y2 = y, y1 = y_next;
    values[0] = static_cast<float>(y), values[1] = static_cast<float>(y_next);
  }
  void one(float* values) {
    const double x = values[0];
    const double y = a0 * (x + x2) + a1 * x1 - b1 * y1 - b2 * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    values[0] = static_cast<float>(y);
  }
  void finish(float* values, int32_t from, int32_t to) {
    int32_t i = from;
    for (; i + 1 < to; i += 2) two(values + i);
    if (i < to) one(values + i);
  }
  void store(VoiceRun& run) const { run.x1 = x1, run.x2 = x2, run.y1 = y1, run.y2 = y2; }
};

// Two voices' filters side by side: one voice's chain alone leaves the processor idle most of
// each step, two fill it. Where SSE2 is there (every x86-64), the two voices are the two lanes
// of one register, the same arithmetic in half the instructions.
void filter_pair(VoiceRun& first, VoiceRun& second) {
  FilterStep a(first), b(second);
  const int32_t both = std::min(first.frames, second.frames) & ~1;
#if defined(__SSE2__) || defined(_M_X64)
  const auto pair = [](double lane0, double lane1) { return _mm_set_pd(lane1, lane0); };
  const __m128d a0 = pair(a.a0, b.a0), a1 = pair(a.a1, b.a1), b1 = pair(a.b1, b.b1), b2 = pair(a.b2, b.b2);
  const __m128d c1 = pair(a.c1, b.c1), c2 = pair(a.c2, b.c2);
  __m128d x1 = pair(a.x1, b.x1), x2 = pair(a.x2, b.x2), y1 = pair(a.y1, b.y1), y2 = pair(a.y2, b.y2);
  float* const va = first.values;
  float* const vb = second.values;
  for (int32_t i = 0; i < both; i += 2) {
    const __m128d from_a = _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(va + i))));
    const __m128d from_b = _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(vb + i))));
    const __m128d x = _mm_unpacklo_pd(from_a, from_b), x_next = _mm_unpackhi_pd(from_a, from_b);
    const __m128d t = _mm_add_pd(_mm_mul_pd(a0, _mm_add_pd(x, x2)), _mm_mul_pd(a1, x1));
    const __m128d t_next = _mm_add_pd(_mm_mul_pd(a0, _mm_add_pd(x_next, x1)), _mm_mul_pd(a1, x));
    const __m128d y = _mm_sub_pd(_mm_sub_pd(t, _mm_mul_pd(b1, y1)), _mm_mul_pd(b2, y2));
    const __m128d y_next =
        _mm_add_pd(_mm_add_pd(_mm_sub_pd(t_next, _mm_mul_pd(b1, t)), _mm_mul_pd(c1, y1)), _mm_mul_pd(c2, y2));
    x2 = x, x1 = x_next, y2 = y, y1 = y_next;
    _mm_store_sd(reinterpret_cast<double*>(va + i), _mm_castps_pd(_mm_cvtpd_ps(_mm_unpacklo_pd(y, y_next))));
    _mm_store_sd(reinterpret_cast<double*>(vb + i), _mm_castps_pd(_mm_cvtpd_ps(_mm_unpackhi_pd(y, y_next))));
  }
  const auto lane = [](__m128d value, int index) {
    double lanes[2];
    _mm_storeu_pd(lanes, value);
    return lanes[index];
  };
  a.x1 = lane(x1, 0), a.x2 = lane(x2, 0), a.y1 = lane(y1, 0), a.y2 = lane(y2, 0);
  b.x1 = lane(x1, 1), b.x2 = lane(x2, 1), b.y1 = lane(y1, 1), b.y2 = lane(y2, 1);
#else
  for (int32_t i = 0; i < both; i += 2) {
    a.two(first.values + i);
    b.two(second.values + i);
  }
#endif
  a.finish(first.values, both, first.frames);
  b.finish(second.values, both, second.frames);
  a.store(first);
  b.store(second);
}

void filter_alone(VoiceRun& run) {
  FilterStep step(run);
  step.finish(run.values, 0, run.frames);
  step.store(run);
}

// 1, 2, ... 64: the numbers of a block's frames, counted from one.
alignas(16) constexpr std::array<float, kBlockFrames> kFrameNumbers = [] {
  std::array<float, kBlockFrames> numbers{};
  for (int32_t i = 0; i < kBlockFrames; ++i) numbers[i] = static_cast<float>(i + 1);
  return numbers;
}();

void mix_block(const VoiceRun& run, SynthOutput layout, float* out, int32_t at, int32_t frames) {
  const float* values = run.values;
  const int32_t n = run.frames;
  // Frame i of the block has the gain from + step × (i + 1): the block's last frame is at the
  // block's own gain, and a gain that holds costs nothing more.
  const float from = run.gain_from;
  const float step = run.gain_step;
  if (layout == SynthOutput::kMono) {
    float* const block = out + at;
    int32_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    if (step == 0) {
      const __m128 gains = _mm_set1_ps(from);
      for (; i + 4 <= n; i += 4) {
        _mm_storeu_ps(block + i, _mm_add_ps(_mm_loadu_ps(block + i), _mm_mul_ps(_mm_loadu_ps(values + i), gains)));
      }
    } else {
      // Each frame's gain from its own number, so no frame waits for the one before.
      const __m128 froms = _mm_set1_ps(from), steps = _mm_set1_ps(step);
      for (; i + 4 <= n; i += 4) {
        const __m128 gains = _mm_add_ps(froms, _mm_mul_ps(steps, _mm_load_ps(kFrameNumbers.data() + i)));
        _mm_storeu_ps(block + i, _mm_add_ps(_mm_loadu_ps(block + i), _mm_mul_ps(_mm_loadu_ps(values + i), gains)));
      }
    }
#endif
    for (; i < n; ++i) block[i] += values[i] * (from + step * static_cast<float>(i + 1));
  } else {
    const SynthVoice& v = *run.voice;
    // Stereo blocks: the left block of frames frames, then the right.
    const bool blocks = layout == SynthOutput::kStereoBlocks;
    float* const left = blocks ? out + at : out + 2 * at;
    float* const right = blocks ? out + frames + at : out + 2 * at + 1;
    const ptrdiff_t stride = blocks ? 1 : 2;
    for (int32_t i = 0; i < n; ++i) {
      const float value = values[i] * (from + step * static_cast<float>(i + 1));
      left[i * stride] += value * v.pan_left;
      right[i * stride] += value * v.pan_right;
    }
  }
}

void finish_run(VoiceRun& run) {
  SynthVoice& v = *run.voice;
  v.position = run.position;
  if (run.filter_on || run.dynamic_filter) {
    v.x1 = run.x1, v.x2 = run.x2, v.z1 = run.y1, v.z2 = run.y2;
    v.filter_on = run.filter_on;
  }
  if (run.ended) v.preset = -1;
}

}  // namespace

SoundFontSynth::SoundFontSynth() = default;
SoundFontSynth::~SoundFontSynth() = default;

void synth_set_output(SoundFontSynth* synth, SynthOutput mode, float rate, float gain_db) {
  synth->output_mode = mode;
  synth->output_rate = rate < 1 || !std::isfinite(rate) ? 44100.0f : rate;
  synth->gain_db = std::isfinite(gain_db) ? gain_db : 0.0f;
}

bool synth_set_max_voices(SoundFontSynth* synth, int32_t count) {
  const size_t size = std::max(synth->voices.size(), static_cast<size_t>(std::max(count, 0)));
  try {
    synth->voices.resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  synth->max_voices = static_cast<int32_t>(size);
  return true;
}

bool synth_note_on(SoundFontSynth* synth, int32_t preset_index, int32_t key, int32_t velocity) {
  if (preset_index < 0 || preset_index >= static_cast<int32_t>(synth->presets.size())) return true;
  if (velocity <= 0) {
    synth_note_off(synth, preset_index, key);
    return true;
  }
  velocity = std::min(velocity, 127);
  const uint32_t play_index = synth->play_counter++;
  const SynthPreset& preset = synth->presets[preset_index];
  for (const SynthRegion& region : preset.regions) {
    if (key < region.lokey || key > region.hikey || velocity < region.lovel || velocity > region.hivel) continue;
    SynthVoice* voice = nullptr;
    try {
      voice = region.group != 0 ? voice_for_group(synth, preset_index, region.group, play_index)
                                : free_or_stolen_voice(synth);
    } catch (const std::bad_alloc&) {
      return false;
    }
    // Every voice sounds and none is releasing. The note's own new voices are never taken back
    // by it, so its other regions would find none either (one of an exclusive class, which could
    // cut another note to make room, is given up as well): one note starts at most as many
    // voices as the pool holds, and a preset of very many regions costs no search for each.
    if (voice == nullptr) break;
    start_voice(synth, *voice, region, preset_index, key, velocity, play_index);
  }
  return true;
}

void synth_note_off(SoundFontSynth* synth, int32_t preset_index, int32_t key) {
  uint32_t first = 0;
  bool found = false;
  for (const SynthVoice& v : synth->voices) {
    if (v.preset == preset_index && v.key == key && v.ampenv.segment <= kSustain && (!found || v.play_index < first)) {
      first = v.play_index;
      found = true;
    }
  }
  if (!found) return;
  for (SynthVoice& v : synth->voices) {
    if (v.preset == preset_index && v.key == key && v.ampenv.segment <= kSustain && v.play_index == first) {
      synth_voice_end(synth, v);
    }
  }
}

void synth_voice_set_pitch(SoundFontSynth* synth, SynthVoice& v, double shift) {
  const SynthRegion& r = *v.region;
  const double note = v.key + r.transpose + r.tune / 100.0;
  double pitch = r.pitch_keycenter + (note - r.pitch_keycenter) * r.pitch_keytrack / 100.0;
  if (shift != 0) pitch += shift;
  v.pitch_cents = pitch * 100;
  v.pitch_factor = r.sample_rate / (std::exp2(r.pitch_keycenter / 12.0) * synth->output_rate);
}

void synth_voice_end(SoundFontSynth* synth, SynthVoice& v) {
  v.ampenv.segment = kSustain;
  v.modenv.segment = kSustain;
  envelope_advance(v.ampenv, synth->output_rate);
  envelope_advance(v.modenv, synth->output_rate);
  if (v.region->loop_mode == 2) v.loop_end = v.loop_start;
}

void synth_voice_end_quick(SoundFontSynth* synth, SynthVoice& v) {
  v.ampenv.params.release = 0;
  v.modenv.params.release = 0;
  v.ampenv.segment = kSustain;
  v.modenv.segment = kSustain;
  envelope_advance(v.ampenv, synth->output_rate);
  envelope_advance(v.modenv, synth->output_rate);
}

// Block by block across the voices, so that the filters of two voices can run side by side;
// each voice still mixes into the output in table order.
void synth_render_float(SoundFontSynth* synth, float* buffer, int32_t frames, bool mix) {
  const int32_t floats = frames * (synth->output_mode == SynthOutput::kMono ? 1 : 2);
  if (!mix) std::fill(buffer, buffer + floats, 0.0f);
  const size_t voices = synth->voices.size();
  // Grown with the voice table only; a render of a fixed table allocates nothing.
  if (synth->render_runs.size() < voices) {
    synth->render_runs.resize(voices);
    synth->render_values.resize(voices * kBlockFrames);
  }
  VoiceRun* const runs = synth->render_runs.data();
  size_t active = 0;
  for (SynthVoice& voice : synth->voices) {
    if (voice.preset == -1) continue;
    start_run(runs[active], voice);
    runs[active].values = synth->render_values.data() + active * kBlockFrames;
    ++active;
  }
  const float rate = synth->output_rate;
  for (int32_t done = 0; done < frames; done += kBlockFrames) {
    const int32_t count = std::min(kBlockFrames, frames - done);
    const float per_frame = 1.0f / static_cast<float>(count);  // once a block, not once a voice
    for (size_t i = 0; i < active; ++i) {
      VoiceRun& run = runs[i];
      run.frames = 0;
      if (run.ended) continue;
      start_block(run, count, per_frame, rate);
      interpolate(run, synth->samples.data(), count);
    }
    // The filters after every voice's samples are in: by then they have left the store buffer,
    // where the pair's wide loads would have to wait for them.
    VoiceRun* waiting = nullptr;  // a filtered voice without its partner yet
    for (size_t i = 0; i < active; ++i) {
      VoiceRun& run = runs[i];
      if (run.ended || !run.filter_on) continue;
      if (waiting == nullptr) {
        waiting = &run;
      } else {
        filter_pair(*waiting, run);
        waiting = nullptr;
      }
    }
    if (waiting != nullptr) filter_alone(*waiting);
    for (size_t i = 0; i < active; ++i) {
      VoiceRun& run = runs[i];
      if (run.ended) continue;
      mix_block(run, synth->output_mode, buffer, done, frames);
      run.ended = run.position >= run.end || run.voice->ampenv.segment == kDone;
    }
  }
  for (size_t i = 0; i < active; ++i) finish_run(runs[i]);
}

void synth_render_short(SoundFontSynth* synth, int16_t* buffer, int32_t frames, bool mix) {
  const int32_t channels = synth->output_mode == SynthOutput::kMono ? 1 : 2;
  const int32_t chunk_frames = kScratchFloats / channels;
  float scratch[kScratchFloats];
  for (int32_t done = 0; done < frames; done += chunk_frames) {
    const int32_t count = std::min(chunk_frames, frames - done);
    synth_render_float(synth, scratch, count, false);
    int16_t* out = buffer + static_cast<ptrdiff_t>(done) * channels;
    for (int32_t i = 0; i < count * channels; ++i) {
      const float v = scratch[i];
      int32_t value;
      if (std::isnan(v)) {
        value = 0;
      } else if (v < -1.00004566f) {
        value = -32768;
      } else if (v > 1.00001514f) {
        value = 32767;
      } else {
        value = static_cast<int32_t>(v * 32767.5f);
      }
      if (mix) value = std::clamp(value + out[i], -32768, 32767);
      out[i] = static_cast<int16_t>(value);
    }
  }
}

int32_t synth_active_voice_count(const SoundFontSynth* synth) {
  return static_cast<int32_t>(
      std::count_if(synth->voices.begin(), synth->voices.end(), [](const SynthVoice& v) { return v.preset != -1; }));
}
