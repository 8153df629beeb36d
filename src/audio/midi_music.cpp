#include "audio/midi_music.h"

void all_notes_off(MidiMusic& music) {
  for (int index = 0; index < kMusicChannels; ++index) {
    MidiChannelShadow& shadow = music.channels[index];
    if (shadow.note != -1) {
      const uint8_t channel = kMidiChannelOf[index];
      if (music.recording) {
        music.events.push_back({static_cast<int64_t>(music.frame), static_cast<uint8_t>(0x80 | channel),
                                static_cast<uint8_t>(shadow.note), 0, 3});
      }
      if (music.synth) synth_note_off(music.synth.get(), channel, shadow.note);
    }
    shadow = MidiChannelShadow{};
  }
}

void release_midi_music(MidiMusic& music) {
  music.synth.reset();
  std::vector<MidiEvent>().swap(music.events);
}
