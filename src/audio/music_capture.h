#pragma once
// Hooks in the game's music engine. Three copy what the engine is about to write to a music
// channel (X: 0 pulse 1, 1 pulse 2, 2 triangle, 3 noise) into the channel shadows of
// Machine.midi_music, for the conversion to MIDI; they act only while a synthesizer or a MIDI
// recording listens and only for X of at most 3. The fourth does the store of the engine's
// routine in RAM and keeps the sound chip's music channels silent while MIDI or nothing plays
// the music. None of them changes a register or a flag.

struct Machine;

// The RAM routine at $0191 (STA abs; RTS), which translated code cannot run: stores A at the
// address in $0192-$0193 through the bus. Any other code at $0191 or $0194 is fatal.
void ram_routine_0191(Machine& machine);

// A note starts on channel X.
void midi_note_on_hook(Machine& machine);
// Channel X's first register value is in RAM $001E.
void midi_channel_value_hook(Machine& machine);
// Channel X's period: low byte in A, high bits in Y.
void midi_channel_period_hook(Machine& machine);
