#pragma once
// Our SoundFont 2 synthesizer. The loader (soundfont_loader.cpp) reads a font into presets whose
// regions hold the preset and instrument generators already combined; the voices
// (synth_voices.cpp) play those regions with envelopes, LFOs, a low-pass filter and loops; the
// MIDI channels (synth_channels.cpp) choose presets by program number and apply the pitch wheel
// and the controllers. Everything is single-threaded: events and rendering on the main thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// --- The font ---

// Envelope parameters; times in seconds after loading, except hold and decay while a key
// scaling applies (they stay in timecents and are converted per note).
struct SynthEnvelopeParams {
  float delay = 0, attack = 0, hold = 0, decay = 0, sustain = 0, release = 0;
  float keynum_to_hold = 0, keynum_to_decay = 0;
};

// One key and velocity range of a preset with everything a voice needs ("tc" timecents,
// "cB" centibels, cents absolute where they name a frequency).
struct SynthRegion {
  int32_t loop_mode = 0;  // 0 none, 1 continuous, 2 while the key is held, then to the end
  uint32_t sample_rate = 0;
  uint8_t lokey = 0, hikey = 127, lovel = 0, hivel = 127;
  uint32_t group = 0;  // exclusive class, 0 none
  // Sample positions; while zones are merged they are signed generator offsets.
  int64_t offset = 0, end = 0, loop_start = 0, loop_end = 0;
  int32_t transpose = 0;  // semitones
  int32_t tune = 0;       // cents
  int32_t pitch_keycenter = -1;  // -1: from the sample header
  int32_t pitch_keytrack = 100;  // cents per key
  float attenuation = 0;  // decibels after the merge
  float pan = 0;          // -0.5 left to 0.5 right after the merge
  SynthEnvelopeParams ampenv, modenv;
  int32_t initial_filter_q = 0;      // cB
  int32_t initial_filter_fc = 13500;  // cents
  int32_t mod_env_to_pitch = 0, mod_env_to_filter_fc = 0, mod_lfo_to_filter_fc = 0, mod_lfo_to_volume = 0;
  float delay_mod_lfo = -12000;  // tc, seconds after the merge
  int32_t freq_mod_lfo = 0, mod_lfo_to_pitch = 0;
  float delay_vib_lfo = -12000;
  int32_t freq_vib_lfo = 0, vib_lfo_to_pitch = 0;
};

struct SynthPreset {
  char name[20] = {};
  uint16_t program = 0;
  uint16_t bank = 0;
  std::vector<SynthRegion> regions;
};

// --- Voices ---

struct SynthEnvelope {
  uint8_t segment = 0;  // 0 none, 1 delay, 2 attack, 3 hold, 4 decay, 5 sustain, 6 release, 7 done
  bool exponential = false;
  bool is_amp = false;
  int16_t velocity = 0;
  float level = 0;
  float slope = 0;
  int32_t samples_left = 0;
  SynthEnvelopeParams params;
};

struct SynthLfo {
  int32_t samples_until = 0;
  float level = 0;
  float delta = 0;
};

struct SynthVoice {
  int32_t preset = -1;  // -1: free
  int32_t key = 0;
  int32_t channel = -1;
  bool held = false;  // note off came while the sustain pedal was down
  const SynthRegion* region = nullptr;
  double pitch_cents = 0;
  double pitch_factor = 0;
  double position = 0;
  float note_gain_db = 0;
  float pan_left = 0, pan_right = 0;
  uint32_t play_index = 0;  // shared by all voices of one note on
  uint32_t loop_start = 0, loop_end = 0;  // equal: no loop
  SynthEnvelope ampenv, modenv;
  double q_inv = 1;
  double a0 = 0, a1 = 0, b1 = 0, b2 = 0;
  double z1 = 0, z2 = 0;  // low-pass state: the last two outputs
  double x1 = 0, x2 = 0;  // and the last two inputs
  bool filter_on = false;
  double filter_cents = 0;  // cutoff the coefficients were last set for
  double ratio_cents = 0, ratio_factor = 0, ratio = 0;  // the step for this pitch
  float gain_for_db = 0, gain = 0;  // the factor of this note gain
  float block_gain = 0;  // the gain the last block rose or fell to; the next one starts from it
  SynthLfo modlfo, viblfo;
};

// --- MIDI channels ---

struct SynthChannel {
  uint16_t preset_index = 0;
  uint16_t bank = 0;  // bit 15 set after a bank-select MSB
  uint16_t pitch_wheel = 8192;
  uint16_t midi_pan = 8192;
  uint16_t midi_volume = 16383;
  uint16_t midi_expression = 16383;
  uint16_t midi_rpn = 0xFFFF;
  uint16_t midi_data = 0;  // bits 0-13 data entry, bit 14 sustain pedal down
  float pan_offset = 0;
  float gain_db = 0;
  float pitch_range = 2.0f;
  float tuning = 0;  // semitones
};

enum class SynthOutput : int32_t { kStereoInterleaved = 0, kStereoBlocks = 1, kMono = 2 };

struct VoiceRun;  // a voice's state while it renders (synth_voices.cpp)

struct SoundFontSynth {
  std::vector<SynthPreset> presets;  // sorted by bank, then program, equal pairs in file order
  // One float per 16-bit sample of the font, and one zero after them so that interpolation at
  // the last sample reads nothing outside.
  std::vector<float> samples;
  size_t sample_count = 0;  // without the trailing zero
  std::vector<SynthVoice> voices;
  std::vector<SynthChannel> channels;  // empty until the first channel operation
  int32_t active_channel = 0;
  int32_t max_voices = 0;  // 0: the table grows on demand; else fixed and voices are stolen
  uint32_t play_counter = 0;
  SynthOutput output_mode = SynthOutput::kStereoInterleaved;
  float output_rate = 44100.0f;
  float gain_db = 0;
  // Scratch of the renderer: one run and one block of values per voice, grown with the table.
  std::vector<VoiceRun> render_runs;
  std::vector<float> render_values;

  SoundFontSynth();
  ~SoundFontSynth();
};

// --- Loading ---

// What the loader reads from. size is the number of bytes the stream holds, or -1 when unknown;
// read copies up to count bytes and returns the number copied; skip advances, true on success.
struct SynthStream {
  void* data = nullptr;
  int64_t size = -1;
  size_t (*read)(void* data, void* buffer, size_t count) = nullptr;
  bool (*skip)(void* data, uint64_t count) = nullptr;
};

// Null on failure, with error naming what is wrong with the font; nothing is kept then.
SoundFontSynth* synth_load(SynthStream& stream, std::string& error);
SoundFontSynth* synth_load_memory(const void* bytes, size_t size, std::string& error);
SoundFontSynth* synth_load_file(const std::string& path, std::string& error);
void synth_close(SoundFontSynth* synth);

// --- Voices and rendering ---

void synth_set_output(SoundFontSynth* synth, SynthOutput mode, float rate, float gain_db);
bool synth_set_max_voices(SoundFontSynth* synth, int32_t count);
// velocity is the MIDI velocity 0-127; 0 is a note off.
bool synth_note_on(SoundFontSynth* synth, int32_t preset_index, int32_t key, int32_t velocity);
void synth_note_off(SoundFontSynth* synth, int32_t preset_index, int32_t key);
// Renders frames frames into buffer (interleaved when stereo); with mix they are added to what
// is there, clamped to 16 bits.
void synth_render_short(SoundFontSynth* synth, int16_t* buffer, int32_t frames, bool mix);
void synth_render_float(SoundFontSynth* synth, float* buffer, int32_t frames, bool mix);
int32_t synth_active_voice_count(const SoundFontSynth* synth);
void synth_voice_set_pitch(SoundFontSynth* synth, SynthVoice& voice, double shift);
void synth_voice_end(SoundFontSynth* synth, SynthVoice& voice);
void synth_voice_end_quick(SoundFontSynth* synth, SynthVoice& voice);

// --- MIDI channels (each operation creates the channels up to the one named) ---

bool synth_channel_set_preset_number(SoundFontSynth* synth, int32_t channel, int32_t program, bool drums);
bool synth_channel_set_pitch_range(SoundFontSynth* synth, int32_t channel, float semitones);
bool synth_channel_set_pitch_wheel(SoundFontSynth* synth, int32_t channel, int32_t value);
bool synth_channel_note_on(SoundFontSynth* synth, int32_t channel, int32_t key, int32_t velocity);
void synth_channel_note_off(SoundFontSynth* synth, int32_t channel, int32_t key);
bool synth_channel_control(SoundFontSynth* synth, int32_t channel, int32_t controller, int32_t value);
// The set-up a voice gets from the channel of the note being started.
void synth_channel_set_up_voice(SoundFontSynth* synth, SynthVoice& voice);

// --- Units shared by the parts ---

double timecents_to_seconds(double timecents);
double cents_to_hertz(double cents);
double decibels_to_gain(double decibels);
double gain_to_decibels(double gain);
