#pragma once
// The files and texts a headless run leaves behind: the state dump, the raw video-memory dump,
// the BMP screenshot and the WAV recording. Each writer checks every write; the caller opens
// and closes the file (and checks the close).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct Machine;

// --- Measures ---

// 32-bit FNV-1a: start 0x811C9DC5, per byte XOR it in, then multiply by 0x01000193.
uint32_t fnv1a_hash(const uint8_t* bytes, size_t size);

// Square root of the mean of the squared samples, in double precision; 0 for no samples.
double samples_rms(const std::vector<int16_t>& samples);

// --- State dump ---

// The text of --dump: the game's key RAM bytes, a hash of all RAM, the palette, the CHR banks and
// the nametable rows that read as text (three or more digits or capital letters).
std::string state_dump(const Machine& machine);

// --- Video memory dump ---

constexpr size_t kVramDumpSize = 2083;  // nametables, palette, both CHR banks, PPUCTRL

bool write_vram_dump(FILE* file, const Machine& machine);

// --- BMP ---

// Bytes of one stored row: 3 per pixel, padded to a multiple of 4.
constexpr uint32_t bmp_row_size(int width) { return (3u * static_cast<uint32_t>(width) + 3u) & ~3u; }

// A 24-bit bottom-up BMP of width x height 0xAARRGGBB words given top row first (word y * width
// + x). False for a width or height below 1 or a file that would pass 4 GiB, or a failed write.
bool write_bmp(FILE* file, const uint32_t* pixels, int width, int height);

// --- WAV ---

constexpr size_t kWavHeaderSize = 44;

// The data chunk's size for that many samples; false when the RIFF size (36 + it) would not fit
// in 32 bits.
bool wav_data_size(size_t sample_count, uint32_t& data_size);

// A mono 16-bit PCM file at 44,100 Hz. A recording too long for the format is refused before
// anything is written, with its reason in error; a failed write gives "write failed".
bool write_wav(FILE* file, const std::vector<int16_t>& samples, std::string& error);
