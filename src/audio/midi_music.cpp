/*
 * Loads, sets up, silences and frees the synthesizer held in MidiMusic; channel setup reads the
 * programs and gain afresh, so it can be repeated without reloading the font.
 */
#include "audio/midi_music.h"

#include <algorithm>

#include "audio/midi_conversion.h"

void all_notes_off(MidiMusic& music) {
  for (int index = 0; index < kMusicChannels; ++index) {
    MidiChannelShadow& shadow = music.channels[index];
    // Sent before the shadow is cleared, as the note number comes from it; index 3 gives status
    // 0x89, channel 9.
    if (shadow.note >= 0) midi_send(music, static_cast<uint8_t>(0x80 | kMidiChannelOf[index]), shadow.note, 0, 3);
    shadow = MidiChannelShadow{};
  }
}

bool open_soundfont(MidiMusic& music, const std::string& path, std::string& error) {
  std::string why;
  SoundFontSynth* synth = synth_load_file(path, why);
  if (synth == nullptr) {
    error = "can't load the SoundFont " + path + ": " + why;
    return false;
  }
  // Reached only after a successful load, so a failed one keeps the former synthesizer; reset
  // closes that one through SynthCloser.
  music.synth.reset(synth);
  // Should the table not grow, the synthesizer plays with the voices it has.
  synth_set_max_voices(synth, kMidiVoices);
  setup_midi_channels(music);
  return true;
}

void setup_midi_channels(MidiMusic& music) {
  SoundFontSynth* synth = music.synth.get();
  if (synth == nullptr) return;
  synth_set_output(synth, SynthOutput::kMono, 44100.0f, music.gain_db);
  const int32_t programs[] = {music.program_pulse1, music.program_pulse2, music.program_triangle};
  for (int32_t channel = 0; channel < 3; ++channel) {
    // Programs come from the settings file, which a player may edit by hand.
    synth_channel_set_preset_number(synth, channel, std::clamp(programs[channel], 0, 127), false);
    synth_channel_set_pitch_range(synth, channel, 2.0f);
  }
  synth_channel_set_preset_number(synth, 9, 0, true);
}

void release_midi_music(MidiMusic& music) {
  music.synth.reset();
  // Swapping with an empty temporary also gives the buffer back; clear() would keep its capacity.
  std::vector<MidiEvent>().swap(music.events);
}
