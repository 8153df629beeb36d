#pragma once
// The per-frame conversion of the shadowed music channels into MIDI events.

#include <cstdint>
#include <vector>

#include "audio/midi_music.h"

// Called by the frame hook while the music is captured (a synthesizer plays it or a recording
// runs), with the frame's samples and their rate.
void convert_frame(MidiMusic& music, std::vector<int16_t>& samples, int sample_rate);
