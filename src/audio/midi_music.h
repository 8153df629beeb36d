#pragma once
// The music-to-MIDI state each Machine carries. While a SoundFont plays the music (or a MIDI
// recording runs), the music engine's channel values are shadowed here and converted once per frame.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/soundfont_synth.h"

struct MidiChannelShadow {
  uint8_t reg0 = 0;        // value for the channel's first register ($4000, $4004, $4008, $400C)
  uint8_t timer_low = 0;   // period bits 0-7 (noise: bits 0-3 are the period index)
  uint8_t timer_high = 0;  // period bits 8-10
  uint8_t retrigger = 0;   // a note started since the last converted frame
  int32_t note = -1;       // sounding MIDI note; -1 none
  int32_t bend = 8192;     // last pitch bend sent; -1 forces the next one out
  int32_t cc11 = -1;       // last expression value sent; -1 none
  int32_t last_volume = 0;
};

struct MidiEvent {
  int64_t frame = 0;  // MidiMusic.frame when the event was made
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  uint8_t length = 3;  // 2 for a program change, 3 for everything else
};

struct SynthCloser {
  void operator()(SoundFontSynth* synth) const { synth_close(synth); }
};

// Music channel index: 0 pulse 1, 1 pulse 2, 2 triangle, 3 noise; their MIDI channels are 0, 1, 2, 9.
constexpr int kMusicChannels = 4;
constexpr std::array<uint8_t, kMusicChannels> kMidiChannelOf = {0, 1, 2, 9};

struct MidiMusic {
  int32_t program_pulse1 = 80;
  int32_t program_pulse2 = 80;
  int32_t program_triangle = 33;
  float gain_db = -11.0f;
  std::array<MidiChannelShadow, kMusicChannels> channels{};
  std::unique_ptr<SoundFontSynth, SynthCloser> synth;
  uint8_t recording = 0;
  uint64_t frame = 0;
  std::vector<MidiEvent> events;

  // The capture hooks act only while somebody listens to what they capture.
  bool capturing() const { return synth != nullptr || recording != 0; }
};

// Ends every converted note (recorded as a note-off when recording, released in the synthesizer
// when one is loaded) and clears the four channel shadows. Power-on and reset call it.
void all_notes_off(MidiMusic& music);

// The synthesizer's voice table while MIDI music plays.
constexpr int32_t kMidiVoices = 64;

// Loads the SoundFont at path (UTF-8) in place of the one there is and sets up its channels;
// false with error naming the file and the fault, and then the state is as it was.
bool open_soundfont(MidiMusic& music, const std::string& path, std::string& error);

// Mono 44,100 Hz output at the music's gain; the three programs (held to 0-127) on MIDI
// channels 0-2 with a 2-semitone bend range, and a drum kit on channel 9. Nothing without a
// synthesizer.
void setup_midi_channels(MidiMusic& music);

// Frees the synthesizer and the recorded events.
void release_midi_music(MidiMusic& music);
