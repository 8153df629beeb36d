#include "audio/midi_file.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/file_replacement.h"
#include "platform/platform.h"

namespace {

constexpr uint64_t kTicksPerFrame = 16;
// 499,178 µs a quarter note: 16 of 480 ticks last one frame of the console's 60.0988 Hz.
constexpr std::array<uint8_t, 6> kTempo = {0xFF, 0x51, 0x03, 0x07, 0x9D, 0xEA};
constexpr std::array<uint8_t, 3> kEndOfTrack = {0xFF, 0x2F, 0x00};
// An empty text event carries the part of a long pause that one delta can't hold.
constexpr std::array<uint8_t, 3> kEmptyText = {0xFF, 0x01, 0x00};
constexpr uint64_t kLargestDelta = 0x0FFFFFFF;  // 28 bits, four bytes of a variable-length number

void put_big_endian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void put_quantity(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t groups[4];
  int count = 0;
  do {
    groups[count++] = value & 0x7F;
    value >>= 7;
  } while (value != 0 && count < 4);
  while (count > 1) out.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
  out.push_back(groups[0]);
}

// Writes the delta from the previous event; a pause longer than 28 bits goes out in pieces.
void put_delta(std::vector<uint8_t>& out, uint64_t frames) {
  uint64_t ticks = frames * kTicksPerFrame;
  while (ticks > kLargestDelta) {
    put_quantity(out, static_cast<uint32_t>(kLargestDelta));
    out.insert(out.end(), kEmptyText.begin(), kEmptyText.end());
    ticks -= kLargestDelta;
  }
  put_quantity(out, static_cast<uint32_t>(ticks));
}

// A FIFO, a pipe or a device takes the bytes where it is: moving a file over it would put a
// plain file in its place, and its folder (/dev) may not let a temporary file be made.
bool write_in_place(const std::string& path, std::string_view bytes, std::string& reason) {
  FILE* file = open_file_utf8(path, "wb");
  if (file == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (!written) reason = std::strerror(errno);
  if (std::fclose(file) != 0 && written) {
    reason = std::strerror(errno);
    return false;
  }
  return written;
}

}  // namespace

std::vector<uint8_t> midi_file_bytes(const std::vector<MidiEvent>& events, uint64_t end_frame) {
  std::vector<uint8_t> track = {0x00};
  track.insert(track.end(), kTempo.begin(), kTempo.end());
  // Notes sounding per channel and key: note-ons less note-offs (velocity 0 is an off).
  std::array<std::array<uint16_t, 128>, 16> sounding{};
  uint64_t previous = 0;
  for (const MidiEvent& event : events) {
    const auto frame = static_cast<uint64_t>(event.frame < 0 ? 0 : event.frame);
    put_delta(track, frame >= previous ? frame - previous : 0);
    previous = std::max(previous, frame);
    const uint8_t bytes[3] = {event.status, event.data1, event.data2};
    track.insert(track.end(), bytes, bytes + (event.length == 2 ? 2 : 3));
    uint16_t& count = sounding[event.status & 0x0F][event.data1 & 0x7F];
    const uint8_t kind = event.status & 0xF0;
    if (kind == 0x90 && event.data2 != 0) {
      count += 1;
    } else if ((kind == 0x80 || kind == 0x90) && count > 0) {
      count -= 1;
    }
  }
  const uint64_t end = std::max(previous, end_frame);
  for (int channel = 0; channel < 16; ++channel) {
    for (int key = 0; key < 128; ++key) {
      for (uint16_t left = sounding[channel][key]; left > 0; --left) {
        put_delta(track, end - previous);
        previous = end;
        track.insert(track.end(), {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0});
      }
    }
  }
  track.push_back(0x00);
  track.insert(track.end(), kEndOfTrack.begin(), kEndOfTrack.end());

  std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
  put_big_endian(file, 6, 4);
  put_big_endian(file, 0, 2);    // format 0
  put_big_endian(file, 1, 2);    // one track
  put_big_endian(file, 480, 2);  // ticks per quarter note
  file.insert(file.end(), {'M', 'T', 'r', 'k'});
  put_big_endian(file, static_cast<uint32_t>(track.size()), 4);
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

bool write_midi_file(const MidiMusic& music, const std::string& path, std::string& error) {
  const std::vector<uint8_t> bytes = midi_file_bytes(music.events, music.frame);
  const std::string_view contents(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string reason;
  const bool written = is_special_file(path) ? write_in_place(path, contents, reason)
                                             : replace_file_contents(path, contents, reason);
  if (written) return true;
  error = "can't write " + path + ": " + reason;
  return false;
}
