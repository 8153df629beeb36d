#pragma once
// The recorded music as a Standard MIDI File: format 0, one track, 480 ticks per quarter note
// and a tempo that makes one console frame exactly 16 ticks.

#include <cstdint>
#include <string>
#include <vector>

#include "audio/midi_music.h"

// The whole file in memory. Notes still sounding at the end get their note-offs at end_frame
// (the frames converted), so every note-on has its note-off.
std::vector<uint8_t> midi_file_bytes(const std::vector<MidiEvent>& events, uint64_t end_frame);

// Writes the file through a temporary file of its own beside path (beside the file a link there
// leads to), moved into place when complete; a FIFO, a pipe or a device is written in place.
// False with error giving the path and the system's reason, and then no file of ours is left
// behind.
bool write_midi_file(const MidiMusic& music, const std::string& path, std::string& error);
