// The synthesizer's MIDI channels: a preset chosen by program number, the pitch wheel and its
// range, tuning, pan, volume and expression as a channel gain, and the sustain pedal. The
// channel table comes into being with the first channel operation and grows to the channel named.

#include <algorithm>
#include <cmath>
#include <new>

#include "audio/soundfont_synth.h"

namespace {

// Set when controller 0 supplies the bank, so that a following controller 32 knows to keep that
// value as the upper part. Bank look-ups mask it off.
constexpr uint16_t kBankSelected = 0x8000;
constexpr uint16_t kPedalDown = 0x4000;
constexpr uint16_t kDataBits = 0x3FFF;
// Two seven-bit halves reach 16383 at most, so this value cannot collide with a selected
// parameter.
constexpr uint16_t kNoParameter = 0xFFFF;
// Segments up to this one belong to voices not yet released; the order of the numbers matters to
// the comparisons below.
constexpr uint8_t kSustainSegment = 5;
constexpr uint8_t kReleaseSegment = 6;
constexpr int32_t kMaxChannels = 256;

// Growing the table may move it, so a channel pointer or reference obtained earlier must not be
// used after this call. Naming channel 9 first creates 0 to 9 with their defaults. The helpers
// below index the table unchecked and rely on their callers having been here.
SynthChannel* channel_get(SoundFontSynth* synth, int32_t channel) {
  if (channel < 0 || channel >= kMaxChannels) return nullptr;
  if (channel >= static_cast<int32_t>(synth->channels.size())) {
    try {
      synth->channels.resize(static_cast<size_t>(channel) + 1);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return &synth->channels[channel];
}

// A finished voice is freed by its preset alone and keeps its old channel number, so both must be
// tested.
bool sounding_on(const SynthVoice& voice, int32_t channel) { return voice.preset != -1 && voice.channel == channel; }

// The shift in semitones. The centre needs its own case because 8192 is not exactly half of 16383:
// with a range of 2 the formula would give about 0.0001 instead of 0. The ends give -2 and +2.
double wheel_shift(const SynthChannel& c) {
  if (c.pitch_wheel == 8192) return c.tuning;
  return c.pitch_wheel / 16383.0 * c.pitch_range * 2 - c.pitch_range + c.tuning;
}

void apply_pitch(SoundFontSynth* synth, int32_t channel) {
  const double shift = wheel_shift(synth->channels[channel]);
  for (SynthVoice& voice : synth->voices) {
    if (sounding_on(voice, channel)) synth_voice_set_pitch(synth, voice, shift);
  }
}

// The squares of the two factors add up to 1, so loudness holds across the field: pan 0 gives
// about 0.707 on each side. A region's pan plus the channel's offset can pass either end, where a
// root would be taken of a negative number.
void set_pan_factors(SynthVoice& voice, float pan) {
  if (pan <= -0.5f) {
    voice.pan_left = 1, voice.pan_right = 0;
  } else if (pan >= 0.5f) {
    voice.pan_left = 0, voice.pan_right = 1;
  } else {
    voice.pan_left = std::sqrt(0.5f - pan), voice.pan_right = std::sqrt(0.5f + pan);
  }
}

void apply_gain(SoundFontSynth* synth, int32_t channel) {
  SynthChannel& c = synth->channels[channel];
  const double g = std::pow(c.midi_volume / 16383.0 * c.midi_expression / 16383.0, 3.0);
  const auto gain = static_cast<float>(gain_to_decibels(g));
  if (gain == c.gain_db) return;
  for (SynthVoice& voice : synth->voices) {
    // The voice's gain also holds attenuation, velocity and the overall gain, so just the
    // difference is added: a channel going from 0 to -6 dB takes a voice from -10 to -16. The
    // channel's old value must therefore stay until the loop is done.
    if (sounding_on(voice, channel)) voice.note_gain_db += gain - c.gain_db;
  }
  c.gain_db = gain;
}

void apply_pan(SoundFontSynth* synth, int32_t channel) {
  SynthChannel& c = synth->channels[channel];
  const float p = c.midi_pan / 16383.0f;
  for (SynthVoice& voice : synth->voices) {
    if (sounding_on(voice, channel)) set_pan_factors(voice, voice.region->pan + p - 0.5f);
  }
  // Kept for voices that start later; those sounding were just set from the same offset.
  c.pan_offset = p - 0.5f;
}

void set_tuning(SoundFontSynth* synth, int32_t channel, float tuning) {
  SynthChannel& c = synth->channels[channel];
  if (tuning == c.tuning) return;
  c.tuning = tuning;
  apply_pitch(synth, channel);
}

void set_range(SoundFontSynth* synth, int32_t channel, float range) {
  SynthChannel& c = synth->channels[channel];
  if (range == c.pitch_range) return;
  c.pitch_range = range;
  // At the centre the range plays no part in the shift, so sounding voices need no new pitch.
  if (c.pitch_wheel != 8192) apply_pitch(synth, channel);
}

// The registered parameter that data entry changes: 0 pitch range, 1 fine and 2 coarse tuning.
void data_entry(SoundFontSynth* synth, int32_t channel, bool msb, int32_t value) {
  SynthChannel& c = synth->channels[channel];
  const int32_t d = c.midi_data & kDataBits;
  if (c.midi_rpn == 0) {
    // Whole semitones in the upper seven bits, cents in the lower: 2 and 50 make d 306 and a range
    // of 2.5.
    set_range(synth, channel, static_cast<float>((d & 127) * 0.01 + (d >> 7)));
  } else if (c.midi_rpn == 1) {
    // Replaces the fraction and keeps the whole semitones; d 8192 means none, 12288 half a
    // semitone up.
    set_tuning(synth, channel, std::trunc(c.tuning) + (d - 8192) / 8192.0f);
  } else if (c.midi_rpn == 2 && msb) {
    // Centred on 64, so a value of 52 tunes down an octave.
    set_tuning(synth, channel, c.tuning - std::trunc(c.tuning) + static_cast<float>(value - 64));
  }
}

// The lower seven bits stay, so coarse and fine controllers work in either order: 16383 with a new
// upper half of 64 becomes 8319.
void set_high(uint16_t& field, int32_t value) {
  field = static_cast<uint16_t>((field & 0x7F) | (value & 0x7F) << 7);
}
void set_low(uint16_t& field, int32_t value) { field = static_cast<uint16_t>((field & 0x3F80) | (value & 0x7F)); }

void set_pedal(SoundFontSynth* synth, int32_t channel, bool down) {
  SynthChannel& c = synth->channels[channel];
  if (down == ((c.midi_data & kPedalDown) != 0)) return;
  c.midi_data = static_cast<uint16_t>(down ? c.midi_data | kPedalDown : c.midi_data & ~kPedalDown);
  if (down) return;
  for (SynthVoice& voice : synth->voices) {
    // Keys still down have no held mark and sound on. A held voice already releasing is passed
    // over, as ending it again would restart its release.
    if (sounding_on(voice, channel) && voice.held && voice.ampenv.segment <= kSustainSegment) {
      synth_voice_end(synth, voice);
    }
  }
}

void reset_controllers(SoundFontSynth* synth, int32_t channel) {
  SynthChannel& c = synth->channels[channel];
  // The chosen preset stays; the bank counts again at the next program change.
  c.bank = 0;
  c.midi_pan = 8192;
  c.midi_volume = c.midi_expression = 16383;
  c.midi_rpn = kNoParameter;
  c.midi_data &= kPedalDown;
  apply_gain(synth, channel);
  apply_pan(synth, channel);
  set_range(synth, channel, 2.0f);
  set_tuning(synth, channel, 0.0f);
}

}  // namespace

bool synth_channel_set_preset_number(SoundFontSynth* synth, int32_t channel, int32_t program, bool drums) {
  SynthChannel* c = channel_get(synth, channel);
  if (c == nullptr) return false;
  const int32_t bank = c->bank & ~kBankSelected;
  const auto find = [synth](int32_t want_bank, int32_t want_program) {
    for (size_t i = 0; i < synth->presets.size(); ++i) {
      if (synth->presets[i].bank == want_bank && synth->presets[i].program == want_program) {
        return static_cast<int32_t>(i);
      }
    }
    return -1;
  };
  int32_t found = -1;
  if (drums) {
    // From the closest match to the loosest: with bank 0 and program 5 this tries 128/5, then
    // 128/0, then 0/5.
    for (const auto& [b, p] : {std::pair{bank | 128, program}, {128, program}, {128, 0}, {bank, program}}) {
      if ((found = find(b, p)) >= 0) break;
    }
  } else {
    found = find(bank, program);
  }
  if (found < 0) found = find(0, program);
  // The channel keeps its former preset when nothing matches.
  if (found < 0) return false;
  c->preset_index = static_cast<uint16_t>(found);
  return true;
}

bool synth_channel_set_pitch_range(SoundFontSynth* synth, int32_t channel, float semitones) {
  if (channel_get(synth, channel) == nullptr) return false;
  set_range(synth, channel, semitones);
  return true;
}

bool synth_channel_set_pitch_wheel(SoundFontSynth* synth, int32_t channel, int32_t value) {
  SynthChannel* c = channel_get(synth, channel);
  if (c == nullptr) return false;
  const auto wheel = static_cast<uint16_t>(std::clamp(value, 0, 16383));
  if (wheel == c->pitch_wheel) return true;
  c->pitch_wheel = wheel;
  apply_pitch(synth, channel);
  return true;
}

// Unlike the setters, this does not create the channel: one outside the table gives false.
bool synth_channel_note_on(SoundFontSynth* synth, int32_t channel, int32_t key, int32_t velocity) {
  if (channel < 0 || channel >= static_cast<int32_t>(synth->channels.size())) return false;
  // Must come before the note starts, since each new voice takes its channel set-up from here.
  synth->active_channel = channel;
  if (velocity <= 0) {
    synth_channel_note_off(synth, channel, key);
    return true;
  }
  return synth_note_on(synth, synth->channels[channel].preset_index, key, velocity);
}

void synth_channel_note_off(SoundFontSynth* synth, int32_t channel, int32_t key) {
  if (channel < 0 || channel >= static_cast<int32_t>(synth->channels.size())) return;
  // Held voices are left out, so with the pedal down a second note off reaches the next strike of
  // the key.
  const auto matches = [channel, key](const SynthVoice& v) {
    return sounding_on(v, channel) && v.key == key && v.ampenv.segment <= kSustainSegment && !v.held;
  };
  uint32_t first = 0;
  bool found = false;
  // Finds the oldest strike first, then ends all its voices together. If key 60 was struck as 7
  // with two voices and again as 9, the first note off ends both voices of 7 and the second ends
  // 9.
  for (const SynthVoice& v : synth->voices) {
    if (matches(v) && (!found || v.play_index < first)) {
      first = v.play_index;
      found = true;
    }
  }
  if (!found) return;
  const bool pedal = (synth->channels[channel].midi_data & kPedalDown) != 0;
  for (SynthVoice& v : synth->voices) {
    if (!matches(v) || v.play_index != first) continue;
    if (pedal) {
      v.held = true;
    } else {
      synth_voice_end(synth, v);
    }
  }
}

bool synth_channel_control(SoundFontSynth* synth, int32_t channel, int32_t controller, int32_t value) {
  SynthChannel* c = channel_get(synth, channel);
  if (c == nullptr) return false;
  value &= 0x7F;
  switch (controller) {
    case 0: c->bank = static_cast<uint16_t>(value | kBankSelected); break;
    case 32:
      // Controller 0 with 1, then 32 with 3, gives bank 131. The mark is gone afterwards, so
      // another 32 on its own replaces the whole bank.
      c->bank = static_cast<uint16_t>(((c->bank & kBankSelected) ? (c->bank & 0x7F) * 128 : 0) + value);
      break;
    case 6:
      set_high(c->midi_data, value);
      data_entry(synth, channel, true, value);
      break;
    case 38:
      set_low(c->midi_data, value);
      data_entry(synth, channel, false, value);
      break;
    case 7: set_high(c->midi_volume, value), apply_gain(synth, channel); break;
    case 39: set_low(c->midi_volume, value), apply_gain(synth, channel); break;
    case 11: set_high(c->midi_expression, value), apply_gain(synth, channel); break;
    case 43: set_low(c->midi_expression, value), apply_gain(synth, channel); break;
    case 10: set_high(c->midi_pan, value), apply_pan(synth, channel); break;
    case 42: set_low(c->midi_pan, value), apply_pan(synth, channel); break;
    case 64: set_pedal(synth, channel, value >= 64); break;
    case 98:
    // Choosing a non-registered parameter drops the registered one, or the data entry that follows
    // would change it.
    case 99: c->midi_rpn = kNoParameter; break;
    case 100:
      // The half not yet received counts as zero. Sending 127 for both gives 16383, which data
      // entry ignores.
      c->midi_rpn = static_cast<uint16_t>(c->midi_rpn == kNoParameter ? value : (c->midi_rpn & 0x3F80) | value);
      break;
    case 101:
      c->midi_rpn =
          static_cast<uint16_t>(c->midi_rpn == kNoParameter ? value * 128 : (c->midi_rpn & 0x7F) | value << 7);
      break;
    case 120:
      for (SynthVoice& v : synth->voices) {
        // A voice already in the shortest release is left to finish; cutting it again would start
        // that release over.
        const bool quick_release = v.ampenv.segment == kReleaseSegment && v.ampenv.params.release == 0;
        if (sounding_on(v, channel) && !quick_release) synth_voice_end_quick(synth, v);
      }
      break;
    case 121: reset_controllers(synth, channel); break;
    case 123:
      for (SynthVoice& v : synth->voices) {
        if (sounding_on(v, channel) && v.ampenv.segment <= kSustainSegment) synth_voice_end(synth, v);
      }
      break;
    default: break;
  }
  return true;
}

// Needs the voice's key, region and own gain set beforehand: the pitch is worked out from the
// first two, and the channel gain is added to the third.
void synth_channel_set_up_voice(SoundFontSynth* synth, SynthVoice& voice) {
  const SynthChannel& c = synth->channels[synth->active_channel];
  voice.channel = synth->active_channel;
  voice.note_gain_db += c.gain_db;
  synth_voice_set_pitch(synth, voice, wheel_shift(c));
  set_pan_factors(voice, voice.region->pan + c.pan_offset);
}
