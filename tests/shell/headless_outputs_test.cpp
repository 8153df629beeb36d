/*
 * Tests the writers of pictures, sound and video memory, the text state dump, and the hash, level
 * and size helpers beside them. Most writer tests pass a lambda to one helper, which runs it on a
 * temporary file and returns the bytes for comparison with fixed headers and computed positions.
 * The full-disk test instead writes straight to a device that refuses data. The dump tests fill a
 * new machine with distinct values and compare the result with exact text or offsets, so a change
 * of format has to be matched here.
 */
#include "shell/headless_outputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What a writer puts into a file, read back; ok receives the writer's result.
Bytes written_bytes(const std::function<bool(FILE*)>& write, bool& ok) {
  // tmpfile opens for both writing and reading in binary mode, and the file disappears when
  // closed.
  FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  // Returns with ok untouched, so callers start it at the opposite of the result they expect.
  if (!file) return {};
  ok = write(file);
  EXPECT_EQ(std::fflush(file), 0);
  // The position after writing from the start equals the file's length, so it must be taken before
  // the rewind.
  Bytes bytes(static_cast<size_t>(std::ftell(file)));
  std::rewind(file);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return bytes;
}

// Does no bounds check, so callers assert the file size first. Only the top byte needs the cast:
// bytes promote to int, and shifting one of 0x80 or more by 24 would reach the sign bit.
uint32_t read_le32(const Bytes& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

uint16_t read_le16(const Bytes& bytes, size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }

// ---------------------------------------------------------------------------------------------
// FNV-1a and RMS

TEST(FnvHash, MatchesThePublishedVectors) {
  // With no input the result is the 32-bit FNV offset basis itself.
  EXPECT_EQ(fnv1a_hash(nullptr, 0), 0x811C9DC5u);
  EXPECT_EQ(fnv1a_hash(reinterpret_cast<const uint8_t*>("a"), 1), 0xE40C292Cu);
  EXPECT_EQ(fnv1a_hash(reinterpret_cast<const uint8_t*>("foobar"), 6), 0xBF9CF968u);
}

TEST(SamplesRms, IsTheRootOfTheMeanSquareAndZeroForNone) {
  EXPECT_EQ(samples_rms({}), 0.0);
  // The squares are 9, 16, 9 and 16, with a sum of 50 and a mean of 12.5.
  EXPECT_DOUBLE_EQ(samples_rms({3, -4, 3, -4}), std::sqrt(12.5));
  // Squares of full-scale samples overflow 32 bits when summed; double precision keeps them.
  EXPECT_DOUBLE_EQ(samples_rms(std::vector<int16_t>(100000, -32768)), 32768.0);
}

// ---------------------------------------------------------------------------------------------
// BMP

// The whole header of a 256 x 240 picture, byte for byte.
const Bytes kHeader256 = {
    'B',  'M',  0x36, 0xD0, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,  // file, offset
    0x28, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x00,              // 40, W, H
    0x01, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD0, 0x02, 0x00,              // planes, bpp
    0x13, 0x0B, 0x00, 0x00, 0x13, 0x0B, 0x00, 0x00,                                      // 2835 dpm
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// row_size includes the padding to a multiple of 4, and file_size is 54 + 240 x row_size: for
// width 256, 54 + 240 x 768 = 184,374.
struct BmpWidthCase {
  const char* name;
  int width;
  uint32_t row_size;
  uint32_t file_size;
};

class BmpWidths : public testing::TestWithParam<BmpWidthCase> {};

TEST_P(BmpWidths, HeaderRowsAndPaddingFollowTheWidth) {
  const BmpWidthCase& row = GetParam();
  // White everywhere, so every pixel byte is 0xFF and only the padding is zero.
  const std::vector<uint32_t> pixels(static_cast<size_t>(row.width) * kFrameHeight, 0xFFFFFFFFu);
  bool ok = false;
  const Bytes bytes = written_bytes([&](FILE* f) { return write_bmp(f, pixels.data(), row.width, kFrameHeight); }, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(bmp_row_size(row.width), row.row_size);
  ASSERT_EQ(bytes.size(), row.file_size);
  EXPECT_EQ(read_le32(bytes, 2), row.file_size);
  EXPECT_EQ(read_le32(bytes, 18), static_cast<uint32_t>(row.width));
  EXPECT_EQ(read_le32(bytes, 34), row.row_size * 240);
  for (size_t i = 0; i < kHeader256.size(); ++i) {
    // The file size, the width and the pixel data size vary with the width and are checked above;
    // the other header bytes must equal those of the 256 picture.
    const bool width_dependent = (i >= 2 && i < 6) || (i >= 18 && i < 22) || (i >= 34 && i < 38);
    if (!width_dependent) {
      EXPECT_EQ(bytes[i], kHeader256[i]) << "header byte " << i;
    }
  }
  const uint32_t pixel_bytes = 3 * static_cast<uint32_t>(row.width);
  for (uint32_t r = 0; r < 240; ++r) {
    const size_t start = 54 + static_cast<size_t>(r) * row.row_size;
    for (uint32_t i = 0; i < row.row_size; ++i) {
      // For width 374 a row has 1,122 pixel bytes and then two zeros, which makes 1,124. ASSERT
      // stops at the first wrong byte instead of reporting thousands.
      ASSERT_EQ(bytes[start + i], i < pixel_bytes ? 0xFF : 0x00) << "row " << r << " byte " << i;
    }
  }
}

// The last argument turns each case name into the test's suffix, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    FrameWidths, BmpWidths,
    testing::Values(BmpWidthCase{"plain_256_needs_no_padding", 256, 768, 184374},
                    BmpWidthCase{"border_288", 288, 864, 207414},
                    BmpWidthCase{"widescreen_8_to_7_374_pads_2", 374, 1124, 269814},
                    BmpWidthCase{"widescreen_428", 428, 1284, 308214}),
    [](const testing::TestParamInfo<BmpWidthCase>& info) { return std::string(info.param.name); });

TEST(Bmp, HeaderOf256IsExact) {
  const std::vector<uint32_t> pixels(256 * 240, 0);
  bool ok = false;
  const Bytes bytes = written_bytes([&](FILE* f) { return write_bmp(f, pixels.data(), 256, 240); }, ok);
  ASSERT_TRUE(ok);
  // Guards the copy of the first 54 bytes below, which would run past the end of a shorter file.
  ASSERT_GE(bytes.size(), kHeader256.size());
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 54), kHeader256);
}

// Three pixels take 9 bytes, padded to 12, so two rows give 24 bytes and a file of 78. The
// differing top bytes of the pixels must leave no trace: 0xFF112233 becomes 33 22 11.
TEST(Bmp, StoresRowsBottomUpAsBlueGreenRedWithoutAlpha) {
  const uint32_t pixels[] = {0xFF112233, 0x00445566, 0x80778899,   // top row
                             0x01AABBCC, 0x02DDEEFF, 0x03010203};  // bottom row
  bool ok = false;
  const Bytes bytes = written_bytes([&](FILE* f) { return write_bmp(f, pixels, 3, 2); }, ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(bytes.size(), 54u + 2 * 12);
  EXPECT_EQ(read_le32(bytes, 2), 78u);
  EXPECT_EQ(read_le32(bytes, 22), 2u);
  EXPECT_EQ(read_le32(bytes, 34), 24u);
  const Bytes rows(bytes.begin() + 54, bytes.end());
  const Bytes expected = {0xCC, 0xBB, 0xAA, 0xFF, 0xEE, 0xDD, 0x03, 0x02, 0x01, 0, 0, 0,
                          0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77, 0, 0, 0};
  EXPECT_EQ(rows, expected);
}

TEST(Bmp, RefusesAnEmptyPictureWritingNothing) {
  const uint32_t pixel = 0;
  // Starts as true so that the false checked below can come only from the writer.
  bool ok = true;
  EXPECT_TRUE(written_bytes([&](FILE* f) { return write_bmp(f, &pixel, 0, 240); }, ok).empty());
  EXPECT_FALSE(ok);
  ok = true;
  EXPECT_TRUE(written_bytes([&](FILE* f) { return write_bmp(f, &pixel, 256, 0); }, ok).empty());
  EXPECT_FALSE(ok);
}

// ---------------------------------------------------------------------------------------------
// WAV

const Bytes kEmptyWav = {'R', 'I', 'F', 'F', 0x24, 0x00, 0x00, 0x00, 'W',  'A',  'V',  'E',  'f',  'm',  't',
                         ' ', 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x88, 0x58,
                         0x01, 0x00, 0x02, 0x00, 0x10, 0x00, 'd',  'a',  't',  'a',  0x00, 0x00, 0x00, 0x00};

// The RIFF size in the expected header is 0x24 = 36: the 44 bytes of the header less the first 8,
// which that field does not count.
TEST(Wav, NoSamplesGiveTheHeaderAlone) {
  std::string error;
  bool ok = false;
  EXPECT_EQ(written_bytes([&](FILE* f) { return write_wav(f, {}, error); }, ok), kEmptyWav);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(error.empty());
}

TEST(Wav, SamplesFollowTheHeaderAsSigned16BitLittleEndian) {
  // More than one block of the writer, with both extremes and negative values.
  std::vector<int16_t> samples(5000);
  // The unsigned arithmetic wraps for small i, and the cast keeps the low 16 bits as a signed
  // value, so i = 0 gives -20000 and i = 1 gives -19963. Later values wrap round the 16-bit range
  // too.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 37 - 20000);
  samples[0] = -32768;
  // Samples 4095 and 4096 lie on either side of a power-of-two boundary and differ strongly, so a
  // lost or repeated sample there would show.
  samples[4095] = 32767;
  samples[4096] = -1;
  std::string error;
  bool ok = false;
  const Bytes bytes = written_bytes([&](FILE* f) { return write_wav(f, samples, error); }, ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(bytes.size(), 44u + 10000);
  EXPECT_EQ(read_le32(bytes, 4), 36u + 10000);
  EXPECT_EQ(read_le32(bytes, 40), 10000u);
  // Bytes 8 to 39 do not depend on the sample count; only the two size fields around them do.
  EXPECT_TRUE(std::equal(kEmptyWav.begin() + 8, kEmptyWav.begin() + 40, bytes.begin() + 8));
  // -32768 is 0x8000, stored low byte first. Checking the raw bytes keeps the byte order test
  // independent of read_le16.
  EXPECT_EQ(bytes[44], 0x00);
  EXPECT_EQ(bytes[45], 0x80);
  for (size_t i = 0; i < samples.size(); ++i) {
    // The cast restores the sign: the bytes FF FF read as 65535 and become -1.
    ASSERT_EQ(static_cast<int16_t>(read_le16(bytes, 44 + 2 * i)), samples[i]) << "sample " << i;
  }
}

struct WavSizeCase {
  const char* name;
  size_t samples;
  bool fits;
  uint32_t data_size;
};

class WavSizes : public testing::TestWithParam<WavSizeCase> {};

TEST_P(WavSizes, RiffSizeMustFitIn32Bits) {
  const WavSizeCase& row = GetParam();
  // An arbitrary marker: when the size does not fit, the output must keep its old value.
  uint32_t data_size = 12345;
  EXPECT_EQ(wav_data_size(row.samples, data_size), row.fits);
  EXPECT_EQ(data_size, row.fits ? row.data_size : 12345u);
}

// One sample past the longest gives 4,294,967,260 data bytes, which fit alone, but adding 36
// reaches 2^32. 0x80000000 samples double to exactly 2^32, which would look like 0 in 32 bits, and
// doubling SIZE_MAX wraps even in size_t.
INSTANTIATE_TEST_SUITE_P(
    Counts, WavSizes,
    testing::Values(WavSizeCase{"none", 0, true, 0}, WavSizeCase{"one_minute", 2646000, true, 5292000},
                    // 36 + 2 x 2,147,483,629 = 4,294,967,294: the last count that fits.
                    WavSizeCase{"longest", 2147483629u, true, 4294967258u},
                    WavSizeCase{"one_more_overflows_the_riff_size", 2147483630u, false, 0},
                    WavSizeCase{"data_size_alone_overflows", 0x80000000u, false, 0},
                    WavSizeCase{"largest_count", SIZE_MAX, false, 0}),
    [](const testing::TestParamInfo<WavSizeCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Writes to a full disk

// /dev/full unbuffered: every write reaches the device and fails there.
FILE* open_full_device() {
  FILE* file = std::fopen("/dev/full", "wb");
  // setvbuf has to come before any other operation on the stream. With a buffer, small writes
  // would appear to succeed and fail only at a later flush.
  if (file) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

TEST(FullDisk, EveryWriterReportsTheFailedWrite) {
  MachinePtr machine = machine_new();
  const std::vector<uint32_t> pixels(256 * 240, 0);
  const std::vector<int16_t> samples(10, 7);
  FILE* file = open_full_device();
  // Systems without this device skip the test rather than fail it.
  if (!file) GTEST_SKIP() << "no /dev/full here";
  EXPECT_FALSE(write_bmp(file, pixels.data(), 256, 240));
  EXPECT_FALSE(write_vram_dump(file, *machine));
  std::string error;
  EXPECT_FALSE(write_wav(file, samples, error));
  EXPECT_EQ(error, "write failed");
  // Cleared so that the next message can only come from the second call, where the header alone
  // must already report the failure.
  error.clear();
  EXPECT_FALSE(write_wav(file, {}, error));
  EXPECT_EQ(error, "write failed");
  std::fclose(file);
}

// ---------------------------------------------------------------------------------------------
// Video memory dump

TEST(VramDump, HoldsNametablesPaletteBanksAndPpuctrlInOrder) {
  MachinePtr machine = machine_new();
  // Steps of 7 modulo 256 repeat only after 256 bytes, so a smaller shift of the data would be
  // noticed.
  for (size_t i = 0; i < machine->nametable_ram.size(); ++i) machine->nametable_ram[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < machine->palette_ram.size(); ++i) machine->palette_ram[i] = static_cast<uint8_t>(0xC0 + i);
  // Three different values, so that swapped banks or a misplaced ppuctrl would show at offsets
  // 2080 to 2082.
  machine->mmc1_chr_bank0 = 0x1E;
  machine->mmc1_chr_bank1 = 0x1F;
  machine->ppuctrl = 0x98;
  bool ok = false;
  const Bytes bytes = written_bytes([&](FILE* f) { return write_vram_dump(f, *machine); }, ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(bytes.size(), kVramDumpSize);
  // 2,048 nametable bytes, 32 palette bytes and 3 registers. The literal pins the format even if
  // kVramDumpSize changes.
  ASSERT_EQ(bytes.size(), 2083u);
  EXPECT_TRUE(std::equal(machine->nametable_ram.begin(), machine->nametable_ram.end(), bytes.begin()));
  EXPECT_TRUE(std::equal(machine->palette_ram.begin(), machine->palette_ram.end(), bytes.begin() + 2048));
  EXPECT_EQ(bytes[2080], 0x1E);
  EXPECT_EQ(bytes[2081], 0x1F);
  EXPECT_EQ(bytes[2082], 0x98);
}

// ---------------------------------------------------------------------------------------------
// State dump

// Tiles of the game's font for a text: digits 4-13, capitals 14-39, small letters 40-65, blank 1.
void put_text(Machine& machine, int nametable, int row, int column, const char* text) {
  // Each nametable takes 1,024 bytes with rows of 32 tiles, so nametable 1, row 29, column 29 is
  // at 1024 + 928 + 29 = 1981. The text must fit in its row, since the pointer simply runs on into
  // the next.
  uint8_t* at = &machine.nametable_ram[nametable * 1024 + row * 32 + column];
  for (; *text; ++text, ++at) {
    const char c = *text;
    if (c >= '0' && c <= '9') *at = static_cast<uint8_t>(4 + (c - '0'));
    else if (c >= 'A' && c <= 'Z') *at = static_cast<uint8_t>(14 + (c - 'A'));
    else if (c >= 'a' && c <= 'z') *at = static_cast<uint8_t>(40 + (c - 'a'));
    else *at = 1;
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // After the last line break start equals the text size; a leftover piece without one would make
  // it smaller.
  EXPECT_EQ(start, text.size()) << "the text ends with a line break";
  return lines;
}

// GoogleTest builds a new fixture object for each test, so changes to the machine do not carry
// over.
class StateDump : public testing::Test {
 protected:
  MachinePtr machine = machine_new();
};

TEST_F(StateDump, ReportsTheGameStateLineByLine) {
  Machine& m = *machine;
  m.version = 1;
  m.difficulty = 2;
  // Larger than 32 bits can hold, so a truncated frame counter would print a different number.
  m.frame_count = 123456789012ull;
  m.prg_bank = 5;
  // The values also tell number formats apart: 0x32F holds 12 and prints in decimal, while 0x4C
  // holds 0x1F and prints as $1F. The bytes at 0x5A to 0x5C appear together as BossDefeated.
  const std::pair<uint16_t, uint8_t> ram[] = {
      {0x4D, 3},    {0x4C, 0x1F}, {0x32F, 12}, {0x97, 4},  {0x9E, 11},   {0x50, 2},  {0x4F, 7},  {0x52, 0x80},
      {0x56, 2},    {0x57, 0x1B}, {0x58, 5},   {0x5A, 1},  {0x5B, 2},    {0x5C, 0xFF}, {0x5E, 0x81}, {0x54, 9}};
  for (auto [address, value] : ram) m.ram[address] = value;
  m.is_cheating = 1;
  for (size_t i = 0; i < 32; ++i) m.palette_ram[i] = static_cast<uint8_t>(i * 2);
  m.mmc1_chr_bank0 = 0x1C;
  m.mmc1_chr_bank1 = 0x0D;
  m.ppuctrl = 0x90;

  const std::vector<std::string> lines = lines_of(state_dump(m));
  // The nametables are left without text, so only the six fixed lines appear.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0],
            "[prototype] nasty frames=123456789012 GameState=3 GameMode=$1F ScreenId=12 RoundNumber=4 "
            "PlayerHealth=11 ScreenPage=2 PRG=5");
  EXPECT_EQ(lines[1], "RoomId=7 BossRoomFlag=$80 BossIdInRound=2 BossId=$1B BossesLeft=5 BossDefeated=01 02 FF");
  // The hash depends on the RAM contents, so changing any value in the list above calls for a new
  // expected hash.
  EXPECT_EQ(lines[2], "ram hash 363E21D5");
  EXPECT_EQ(lines[3], "PlayerForm=$81 GlorpTimer=9 is_cheating=1");
  EXPECT_EQ(lines[4],
            "palette 00 02 04 06 08 0A 0C 0E 10 12 14 16 18 1A 1C 1E 20 22 24 26 28 2A 2C 2E 30 32 34 36 38 3A "
            "3C 3E");
  EXPECT_EQ(lines[5], "chr banks 1C 0D ppuctrl 90");
}

TEST_F(StateDump, NamesTheReleaseAndEveryDifficulty) {
  // Difficulty 7 has no name of its own and reads as normal.
  const struct {
    uint8_t difficulty;
    const char* start;
  } rows[] = {{0, "[US] casual frames=0 "}, {1, "[US] normal frames=0 "}, {2, "[US] nasty frames=0 "},
              {7, "[US] normal frames=0 "}};
  for (const auto& row : rows) {
    machine->difficulty = row.difficulty;
    EXPECT_TRUE(state_dump(*machine).starts_with(row.start)) << int(row.difficulty);
  }
  // This relies on a new machine starting with zeroed RAM; the loop above changes only the
  // difficulty.
  EXPECT_NE(state_dump(*machine).find("ram hash D2063DC5\n"), std::string::npos);  // 2,048 zero bytes
}

TEST_F(StateDump, PrintsOnlyNametableRowsWithThreeDigitsOrCapitals) {
  Machine& m = *machine;
  put_text(m, 0, 0, 0, "SCORE 0123");
  put_text(m, 0, 1, 4, "ab Cd E");      // two capitals: not text enough
  put_text(m, 0, 2, 0, "Top score");    // one capital
  put_text(m, 0, 5, 10, "1 2 3");       // three digits
  put_text(m, 1, 29, 29, "XYZ");        // the last text row of the second nametable
  // The 30 text rows end at 30 x 32 = 960. If the 64 attribute bytes were taken as text, they
  // would add two rows full of A.
  for (int i = 960; i < 1024; ++i) m.nametable_ram[i] = 14;  // attribute bytes that would read "A"
  // The font's edges and tiles outside it.
  const uint8_t edges[] = {4, 13, 14, 39, 40, 65, 1, 0, 3, 66, 255};
  // The row holds two digits and two capitals, fewer than three of either kind, yet it is printed,
  // so the two kinds count together. Tile 1 prints as a space, and 0, 3, 66 and 255 print as dots.
  std::copy(std::begin(edges), std::end(edges), &m.nametable_ram[1024 + 3 * 32]);

  const std::vector<std::string> lines = lines_of(state_dump(m));
  // Six fixed lines and four text rows; the rows with only one or two capitals are left out.
  ASSERT_EQ(lines.size(), 10u);
  const auto dots = [](size_t count) { return std::string(count, '.'); };
  // Each printed row keeps its 32 columns: 10 characters of text and 22 dots for the untouched
  // zero tiles.
  EXPECT_EQ(lines[6], "NT0 row  0 |SCORE 0123" + dots(22) + "|");
  EXPECT_EQ(lines[7], "NT0 row  5 |" + dots(10) + "1 2 3" + dots(17) + "|");
  EXPECT_EQ(lines[8], "NT1 row  3 |09AZaz " + dots(25) + "|");
  EXPECT_EQ(lines[9], "NT1 row 29 |" + dots(29) + "XYZ|");
}

}  // namespace
