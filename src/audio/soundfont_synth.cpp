#include "audio/soundfont_synth.h"

// No SoundFont can be loaded yet, so a handle never holds a voice to release.
struct SoundFontSynth {};

void synth_close(SoundFontSynth* synth) { delete synth; }

void synth_note_off(SoundFontSynth*, int, int) {}
