/*
 * Compares the bytes of a Standard MIDI File with expected ones, then checks how that file reaches
 * the disk. The first test calls midi_file_bytes on small event lists and builds each expected
 * file from header, tempo, event bytes and end of track. The fixture's tests call write_midi_file
 * in a folder of their own and look at the target, the error text and any temporary files left
 * behind, for ordinary files, links, devices and failures.
 */
#include "audio/midi_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Delta 0, then the tempo event with 0x079DEA = 499,178 microseconds per quarter note. At 480
// ticks a quarter and 16 ticks a frame, a quarter is 30 frames, so one frame lasts 16,639
// microseconds, about 1/60.1 second.
const Bytes kTempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0x9D, 0xEA};
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

// Format 0 with one track and 0x01E0 = 480 ticks per quarter note. MIDI files store numbers with
// the high byte first, so a track of 11 bytes, just tempo and end, gets the length 0, 0, 0, 11.
Bytes header(uint32_t track_length) {
  Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(track_length >> shift));
  return out;
}

// The parts are joined first because the track's length stands ahead of its data and counts
// everything after itself.
Bytes file_of(const std::vector<Bytes>& track_parts) {
  Bytes track;
  for (const Bytes& part : track_parts) track.insert(track.end(), part.begin(), part.end());
  Bytes out = header(static_cast<uint32_t>(track.size()));
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

MidiEvent note_on(int64_t frame, uint8_t key) { return {frame, 0x90, key, 100, 3}; }
MidiEvent note_off(int64_t frame, uint8_t key) { return {frame, 0x80, key, 0, 3}; }

// end_frame matters only for notes still sounding after the last event; rows whose notes have all
// ended may give 0 even when their events lie later.
struct FileCase {
  const char* name;
  std::vector<MidiEvent> events;
  uint64_t end_frame;
  Bytes expected;
};

TEST(MidiFile, BytesOfSmallRecordings) {
  // Deltas are variable-length numbers of seven bits a byte, where a set top bit means another
  // byte follows: 8 frames × 16 = 128 ticks become 0x81 0x00. Each event repeats its status byte,
  // even after one with the same status. In the row with a note still sounding, the last event is
  // at frame 3 and the recording ends at 10, so the added off comes 7 × 16 = 112 = 0x70 ticks
  // later.
  const FileCase cases[] = {
      {"no events: the tempo and the end of track", {}, 0, file_of({kTempo, kEnd})},
      {"programs, a note on at frame 0 and its off one frame later",
       {{0, 0xC0, 80, 0, 2}, {0, 0xC1, 81, 0, 2}, {0, 0xC2, 33, 0, 2}, note_on(0, 69), note_off(1, 69)},
       1,
       file_of({kTempo, {0x00, 0xC0, 80, 0x00, 0xC1, 81, 0x00, 0xC2, 33}, {0x00, 0x90, 69, 100},
                {0x10, 0x80, 69, 0x00}, kEnd})},
      {"a gap of 8 frames is 128 ticks", {note_on(8, 60), note_off(8, 60)}, 8,
       file_of({kTempo, {0x81, 0x00, 0x90, 60, 100, 0x00, 0x80, 60, 0}, kEnd})},
      {"a gap of 1024 frames is 16,384 ticks", {note_on(1024, 60), note_off(1024, 60)}, 0,
       file_of({kTempo, {0x81, 0x80, 0x00, 0x90, 60, 100, 0x00, 0x80, 60, 0}, kEnd})},
      {"a note still sounding ends where the recording ends",
       {note_on(0, 60), note_on(2, 62), note_off(3, 62)}, 10,
       file_of({kTempo, {0x00, 0x90, 60, 100, 0x20, 0x90, 62, 100, 0x10, 0x80, 62, 0}, {0x70, 0x80, 60, 0}, kEnd})},
      {"a drum hit on channel 9 and a note on of velocity 0 counts as an off",
       {{0, 0x99, 42, 115, 3}, {0, 0x92, 50, 90, 3}, {1, 0x92, 50, 0, 3}}, 1,
       file_of({kTempo, {0x00, 0x99, 42, 115, 0x00, 0x92, 50, 90, 0x10, 0x92, 50, 0}, {0x00, 0x89, 42, 0}, kEnd})},
      // 2^24 frames are 2^28 ticks, one more than four bytes hold: an empty text event carries
      // the largest delta and the one tick left follows.
      {"a pause too long for one delta is split, never cut",
       {note_on(0, 60), note_off(1 << 24, 60)}, 0,
       file_of({kTempo, {0x00, 0x90, 60, 100}, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00},
                {0x01, 0x80, 60, 0}, kEnd})},
  };
  for (const FileCase& row : cases) EXPECT_EQ(midi_file_bytes(row.events, row.end_frame), row.expected) << row.name;
}

class MidiFileWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's folders.
    folder = fs::temp_directory_path() /
             ("zorblax_midi_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same process id may have left.
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
};

TEST_F(MidiFileWrite, WritesTheWholeFileAndNoTemporaryIsLeft) {
  MidiMusic music;
  music.events = {note_on(0, 60)};
  music.frame = 2;
  const fs::path path = folder / "song.mid";
  // The unnamed stream closes at the end of this statement, so the old text is on disk before the
  // new file replaces it.
  std::ofstream(path) << "an older file";
  std::string error;
  ASSERT_TRUE(write_midi_file(music, path.string(), error)) << error;
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first argument are needed: without them this line would
  // declare a function.
  const Bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The end frame comes from music.frame, so the note still sounding ends at frame 2.
  EXPECT_EQ(written, midi_file_bytes(music.events, 2));
  EXPECT_TRUE(temporary_files_in(folder).empty());
}

TEST_F(MidiFileWrite, AFailureSaysWhyAndLeavesNothing) {
  MidiMusic music;
  std::string error;
  const fs::path missing = folder / "no such folder" / "song.mid";
  EXPECT_FALSE(write_midi_file(music, missing.string(), error));
  EXPECT_EQ(error, "can't write " + missing.string() + ": No such file or directory");
  EXPECT_FALSE(fs::exists(folder / "no such folder"));

  // A full disk: the device is written where it is, and its write or close fails with the
  // disk's own reason; the link to it stays a link.
  if (fs::exists("/dev/full")) {
    const fs::path link = folder / "full.mid";
    fs::create_symlink("/dev/full", link);
    // At four bytes or more each, these events make at least 80,000 bytes, so the failure may come
    // in the middle of writing and not just at the close.
    music.events.assign(20000, note_on(0, 60));
    EXPECT_FALSE(write_midi_file(music, link.string(), error));
    EXPECT_EQ(error, "can't write " + link.string() + ": No space left on device");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(temporary_files_in(folder).empty());
  }

  // A target that is a folder can't be replaced; the temporary goes again.
  fs::create_directories(folder / "taken.mid" / "inside");
  EXPECT_FALSE(write_midi_file(music, (folder / "taken.mid").string(), error));
#ifdef _WIN32
  EXPECT_EQ(error, "can't write " + (folder / "taken.mid").string() + ": Permission denied");
#else
  EXPECT_EQ(error, "can't write " + (folder / "taken.mid").string() + ": Is a directory");
#endif
  EXPECT_TRUE(temporary_files_in(folder).empty());
  EXPECT_TRUE(fs::is_directory(folder / "taken.mid"));
}

#ifndef _WIN32
// What is neither a regular file nor missing is written where it stands; a link is followed.
TEST_F(MidiFileWrite, DevicesStayDevicesAndLinksLeadToTheirTargets) {
  MidiMusic music;
  music.events = {note_on(0, 60), note_off(3, 60)};
  music.frame = 3;
  std::string error;
  ASSERT_TRUE(write_midi_file(music, "/dev/null", error)) << error;
  // Moving a finished temporary over the path would have turned the device into a regular file.
  EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);

  fs::create_directories(folder / "music");
  // A relative link is resolved from the link's own folder, not from the working directory, and
  // its target doesn't exist yet at this point.
  fs::create_symlink("music/song.mid", folder / "link.mid");
  ASSERT_TRUE(write_midi_file(music, (folder / "link.mid").string(), error)) << error;
  EXPECT_TRUE(fs::is_symlink(folder / "link.mid"));
  const std::string bytes = read_whole(folder / "music" / "song.mid");
  const Bytes expected = midi_file_bytes(music.events, 3);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);
  EXPECT_TRUE(temporary_files_in(folder).empty());
  // Both folders are checked, since a temporary could be left beside the link or beside its
  // target.
  EXPECT_TRUE(temporary_files_in(folder / "music").empty());

  // A FIFO no one reads fails at once, with its reason, and stays a FIFO.
  ASSERT_TRUE(make_fifo(folder / "pipe.mid"));
  // A blocking open of a FIFO for writing waits until someone reads, so the guard must exist
  // before the call. The expected text is that of ENXIO, which a non-blocking open gives when
  // there is no reader.
  const HangGuard guard;
  EXPECT_FALSE(write_midi_file(music, (folder / "pipe.mid").string(), error));
  EXPECT_EQ(error, "can't write " + (folder / "pipe.mid").string() + ": No such device or address");
  EXPECT_EQ(fs::status(folder / "pipe.mid").type(), fs::file_type::fifo);
}
#endif

}  // namespace
