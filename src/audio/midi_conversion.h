#pragma once
// The per-frame conversion of the shadowed music channels into MIDI events: notes with
// velocities, pitch bends and expression for the pulse channels and the triangle, one-frame drum
// hits for the noise. Every event goes through midi_send, which records it and plays it.

#include <cstdint>
#include <vector>

#include "audio/midi_music.h"

// Called by the frame hook while the music is captured (a synthesizer plays it or a recording
// runs), with the frame's samples and their rate; the synthesizer's output is mixed into them.
void convert_frame(MidiMusic& music, std::vector<int16_t>& samples, int sample_rate);

// Records the message when recording and applies it to the synthesizer when there is one.
void midi_send(MidiMusic& music, uint8_t status, int32_t data1, int32_t data2, uint8_t length);
