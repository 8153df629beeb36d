#pragma once
// The SoundFont synthesizer as the rest of the system holds it: an owned handle that the
// MIDI music state closes, and the note release that ending all notes needs.

struct SoundFontSynth;

void synth_close(SoundFontSynth* synth);
void synth_note_off(SoundFontSynth* synth, int channel, int key);
