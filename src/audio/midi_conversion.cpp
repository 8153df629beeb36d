#include "audio/midi_conversion.h"

// Only the frame count advances so far: no events are made from the shadows yet.
void convert_frame(MidiMusic& music, std::vector<int16_t>&, int) { music.frame += 1; }
