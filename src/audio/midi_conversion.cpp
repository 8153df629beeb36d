/*
 * Turns the shadowed sound registers into MIDI once a frame and has the synthesizer play the
 * result. convert_frame runs the three tonal channels, then the noise, and their messages go
 * through midi_send to the recording, the synthesizer or both. The channel shadows carry the
 * sounding note and the last bend, expression and volume between frames, so that only changes are
 * sent. Rendering comes last, so a frame's events are heard in its own samples.
 */
#include "audio/midi_conversion.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kCpuClock = 1789773.0;
constexpr int32_t kTriangleVolume = 12;  // the triangle has no volume; it counts as this
// Both the index of the noise channel and the bound of the loop over the tonal channels before it.
constexpr int32_t kNoise = 3;
constexpr uint8_t kNoteOff = 0x80, kNoteOn = 0x90, kControl = 0xB0, kProgram = 0xC0, kPitchWheel = 0xE0;
constexpr int32_t kExpression = 11;

// Halves away from zero, and nothing undefined for values no int holds.
int32_t round_clamped(double value, int32_t low, int32_t high) {
  // Written as a negation so that NaN, which fails every comparison, also returns low and never
  // reaches the cast.
  if (!(value > low)) return low;
  if (value >= high) return high;
  return std::clamp(static_cast<int32_t>(std::round(value)), low, high);
}

// The timer has 11 bits; the upper bits of timer_high are not part of it. 0x08 and 0xFD give 253.
int32_t period_of(const MidiChannelShadow& shadow) { return (shadow.timer_high & 7) * 256 + shadow.timer_low; }

// A pulse period of 253 gives 1789773 / (16 * 254) = 440.4 Hz, so t is about 69.016: note 69 with
// a bend of 8256, slightly above the centre of 8192.
void convert_tonal(MidiMusic& music, int index) {
  MidiChannelShadow& shadow = music.channels[index];
  const uint8_t channel = kMidiChannelOf[index];
  const bool triangle = index == 2;
  const int32_t period = period_of(shadow);
  int32_t volume = 0;
  double frequency = 0;
  if (triangle) {
    // The triangle's sequence is 32 steps long against the pulse's 16, so the same period sounds
    // an octave lower.
    if ((shadow.reg0 & 0x7F) != 0 && period > 1) {
      volume = kTriangleVolume;
      frequency = kCpuClock / (32.0 * (period + 1));
    }
  } else if ((shadow.reg0 & 15) != 0 && period > 7) {
    volume = shadow.reg0 & 15;
    frequency = kCpuClock / (16.0 * (period + 1));
  }

  if (volume == 0) {
    // A note of -1 means none is sounding, so a lasting silence sends one note-off and then
    // nothing.
    if (shadow.note >= 0) {
      midi_send(music, kNoteOff | channel, shadow.note, 0, 3);
      shadow.note = -1;
    }
  } else {
    const double t = 69 + 12 * std::log2(frequency / 440.0);
    bool continues = false;
    if (shadow.note >= 0) {
      const double d = t - shadow.note;
      // The game restarts held notes; only a louder restart at the same pitch is a new attack.
      const bool same_note = round_clamped(t, -1000, 1000) == shadow.note && volume < 3 * shadow.last_volume;
      // Slides up to 1.5 semitones stay within the bend range and keep the note. With a restart,
      // the pitch must also round to the same key and the volume stay below three times the last:
      // after 4, 11 continues and 12 strikes again.
      continues = std::fabs(d) <= 1.5 && (!shadow.retrigger || same_note);
      if (!continues) midi_send(music, kNoteOff | channel, shadow.note, 0, 3);
    }
    if (!continues) {
      const int32_t n = round_clamped(t, 0, 127);
      shadow.note = n;
      // No real bend or expression is -1, so both are sent afresh after the note-on.
      shadow.bend = -1;
      shadow.cc11 = -1;
      midi_send(music, kNoteOn | channel, n, 5 * volume + 40, 3);
    }
    // A bend range of 2 semitones each way.
    const int32_t bend = round_clamped(8192 + 4096 * (t - shadow.note), 0, 16383);
    if (bend != shadow.bend) {
      shadow.bend = bend;
      midi_send(music, kPitchWheel | channel, bend & 0x7F, bend >> 7, 3);
    }
    // Multiplying before dividing keeps the integer steps: volume 8 gives 1016 / 15 = 67.
    const int32_t expression = triangle ? 127 : volume * 127 / 15;
    if (expression != shadow.cc11) {
      shadow.cc11 = expression;
      midi_send(music, kControl | channel, kExpression, expression, 3);
    }
  }
  // Cleared on silent frames too, so a restart counts only in the frame that sees it.
  shadow.retrigger = 0;
  shadow.last_volume = volume;
}

// A drum hit lasts one frame: the noise period picks a hi-hat, a snare or a bass drum.
void convert_noise(MidiMusic& music) {
  MidiChannelShadow& shadow = music.channels[kNoise];
  const uint8_t channel = kMidiChannelOf[kNoise];
  // Last frame's drum ends before a new one can start, even when both use the same key.
  if (shadow.note >= 0) {
    midi_send(music, kNoteOff | channel, shadow.note, 0, 3);
    shadow.note = -1;
  }
  const int32_t volume = shadow.reg0 & 15;
  // Volume alone makes no hit; without a restart a sustained noise stays silent here.
  if (shadow.retrigger && volume != 0) {
    const int32_t index = shadow.timer_low & 15;
    const int32_t drum = index <= 4 ? 42 : index <= 8 ? 38 : 36;
    shadow.note = drum;
    midi_send(music, kNoteOn | channel, drum, 5 * volume + 40, 3);
  }
  shadow.retrigger = 0;
}

}  // namespace

void midi_send(MidiMusic& music, uint8_t status, int32_t data1, int32_t data2, uint8_t length) {
  const auto byte1 = static_cast<uint8_t>(data1 & 0x7F);
  const auto byte2 = static_cast<uint8_t>(data2 & 0x7F);
  // The event takes the current frame number, which convert_frame raises only after all channels
  // are converted.
  if (music.recording) music.events.push_back({static_cast<int64_t>(music.frame), status, byte1, byte2, length});
  SoundFontSynth* synth = music.synth.get();
  if (synth == nullptr) return;
  const int32_t channel = status & 0x0F;
  switch (status & 0xF0) {
    case kNoteOff: synth_channel_note_off(synth, channel, byte1); break;
    // The velocity stays the MIDI integer all the way to the voice.
    case kNoteOn: synth_channel_note_on(synth, channel, byte1, byte2); break;
    case kControl: synth_channel_control(synth, channel, byte1, byte2); break;
    // Joins the two 7-bit halves again: 64 and 64 give 64 * 128 + 64 = 8256.
    case kPitchWheel: synth_channel_set_pitch_wheel(synth, channel, byte2 * 128 + byte1); break;
    default: break;  // program changes are recorded only: setup_midi_channels chose the presets
  }
}

void convert_frame(MidiMusic& music, std::vector<int16_t>& samples, int sample_rate) {
  // Program changes open the recording as two-byte messages, ahead of any note of frame 0.
  if (music.recording && music.frame == 0) {
    const int32_t programs[] = {music.program_pulse1, music.program_pulse2, music.program_triangle};
    for (uint8_t channel = 0; channel < 3; ++channel) {
      music.events.push_back({0, static_cast<uint8_t>(kProgram | channel),
                              static_cast<uint8_t>(std::clamp(programs[channel], 0, 127)), 0, 2});
    }
  }
  for (int index = 0; index < kNoise; ++index) convert_tonal(music, index);
  convert_noise(music);
  music.frame += 1;

  SoundFontSynth* synth = music.synth.get();
  if (synth == nullptr || samples.empty()) return;
  if (sample_rate != 44100) synth_set_output(synth, SynthOutput::kMono, sample_rate < 1 ? 44100.0f : static_cast<float>(sample_rate), music.gain_db);
  synth_render_short(synth, samples.data(), static_cast<int32_t>(samples.size()), true);
}
