/*
 * Turns a finished run's Machine, pixels and samples into a text dump, a raw memory dump, a BMP
 * and a WAV. The two image and sound writers check the size against the format's 32-bit fields
 * before the first byte goes out, then build a header in memory and send the data in pieces.
 * Multi-byte numbers in those formats pass through put_le16 and put_le32, so the host's byte order
 * doesn't matter. File output goes through write_all, and the first short write ends it with
 * false, which can leave a partial file for the caller to deal with.
 */
#include "shell/headless_outputs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>

#include "machine/machine.h"
#include "platform/log.h"

namespace {

// RAM addresses of the game's own variables the dump reports.
constexpr uint16_t kGameMode = 0x004C;
constexpr uint16_t kGameState = 0x004D;
constexpr uint16_t kRoomId = 0x004F;
constexpr uint16_t kScreenPage = 0x0050;
constexpr uint16_t kBossRoomFlag = 0x0052;
constexpr uint16_t kGlorpTimer = 0x0054;
constexpr uint16_t kBossIdInRound = 0x0056;
constexpr uint16_t kBossId = 0x0057;
constexpr uint16_t kBossesLeft = 0x0058;
constexpr uint16_t kBossDefeated = 0x005A;  // three bytes
constexpr uint16_t kPlayerForm = 0x005E;
constexpr uint16_t kRoundNumber = 0x0097;
constexpr uint16_t kPlayerHealth = 0x009E;
constexpr uint16_t kScreenId = 0x032F;

constexpr int kNametableSize = 1024;
constexpr int kTextRows = 30;  // rows 30 and 31 of a nametable are its attribute bytes
constexpr int kRowTiles = 32;
// Small letters, blanks and dots don't count towards this, so rows of scenery mostly stay out of
// the dump.
constexpr int kTextRowDigitsOrCapitals = 3;

// The 14-byte file header plus the 40-byte info header.
constexpr uint32_t kBmpHeaderSize = 54;
constexpr uint32_t kBmpInfoHeaderSize = 40;
constexpr uint32_t kPixelsPerMetre = 2835;  // 72 dots per inch
constexpr uint32_t kWavSampleRate = 44100;

void append_format(std::string& text, const char* format, ...) ZB_PRINTF_FORMAT(2, 3);
void append_format(std::string& text, const char* format, ...) {
  char line[256];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  // vsnprintf returns the length the whole text would have had, so it is capped at the 255
  // characters that are in the buffer. Longer texts are cut, and a negative result, an error, adds
  // nothing.
  if (length > 0) text.append(line, std::min(static_cast<size_t>(length), sizeof line - 1));
}

// Any value other than 0 and 2 reads as normal.
const char* difficulty_word(uint8_t difficulty) {
  if (difficulty == 0) return "casual";
  if (difficulty == 2) return "nasty";
  return "normal";
}

// The game's font: tiles 4-13 are the digits, 14-39 the capitals, 40-65 the small letters and
// tile 1 the blank.
char tile_character(uint8_t tile) {
  // Tile 5 gives '1', 14 gives 'A' and 65 gives 'z'. Any other tile becomes a dot, so the columns
  // keep their places.
  if (tile >= 4 && tile <= 13) return static_cast<char>('0' + (tile - 4));
  if (tile >= 14 && tile <= 39) return static_cast<char>('A' + (tile - 14));
  if (tile >= 40 && tile <= 65) return static_cast<char>('a' + (tile - 40));
  if (tile == 1) return ' ';
  return '.';
}

void append_nametable_rows(std::string& text, const Machine& machine) {
  for (int nametable = 0; nametable < 2; ++nametable) {
    for (int row = 0; row < kTextRows; ++row) {
      // Row 2 of nametable 1 starts at 1024 + 2 * 32 = 1088. Row 29 ends at byte 959, just before
      // the attribute bytes.
      const uint8_t* tiles = &machine.nametable_ram[nametable * kNametableSize + row * kRowTiles];
      std::string characters(kRowTiles, ' ');
      int digits_or_capitals = 0;
      for (int column = 0; column < kRowTiles; ++column) {
        characters[column] = tile_character(tiles[column]);
        const char c = characters[column];
        // "GO 12" counts four and is printed; "Go 1" counts two and is not.
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) ++digits_or_capitals;
      }
      if (digits_or_capitals >= kTextRowDigitsOrCapitals) {
        append_format(text, "NT%d row %2d |%s|\n", nametable, row, characters.c_str());
      }
    }
  }
}

void put_le16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// Lowest byte first: 44100 is 0xAC44 and is stored as 44 AC 00 00.
void put_le32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool write_all(FILE* file, const void* bytes, size_t size) {
  // Nothing to write counts as success, and an empty buffer's pointer, which may be null, never
  // reaches fwrite.
  return size == 0 || std::fwrite(bytes, 1, size, file) == size;
}

}  // namespace

uint32_t fnv1a_hash(const uint8_t* bytes, size_t size) {
  uint32_t hash = 0x811C9DC5u;
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    // Unsigned, so the product wraps at 32 bits as the hash needs. Empty input returns the start
    // value.
    hash *= 0x01000193u;
  }
  return hash;
}

double samples_rms(const std::vector<int16_t>& samples) {
  // Without this, no samples would mean 0 / 0.
  if (samples.empty()) return 0.0;
  double sum = 0.0;
  // Squared and summed as double, since an int total could overflow after a few loud samples. For
  // -3 and 4 the sum is 25, the mean 12.5 and the result about 3.54.
  for (int16_t sample : samples) sum += static_cast<double>(sample) * sample;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

// Built from several calls because append_format cuts each piece at 255 characters. The palette
// goes in one entry at a time for the same reason.
std::string state_dump(const Machine& machine) {
  const auto& ram = machine.ram;
  std::string text;
  append_format(text,
                "%s %s frames=%llu GameState=%d GameMode=$%02X ScreenId=%d RoundNumber=%d PlayerHealth=%d "
                "ScreenPage=%d PRG=%d\n",
                machine.version == 1 ? "[prototype]" : "[US]", difficulty_word(machine.difficulty),
                static_cast<unsigned long long>(machine.frame_count), ram[kGameState], ram[kGameMode],
                ram[kScreenId], ram[kRoundNumber], ram[kPlayerHealth], ram[kScreenPage], machine.prg_bank);
  append_format(text,
                "RoomId=%d BossRoomFlag=$%02X BossIdInRound=%d BossId=$%02X BossesLeft=%d BossDefeated=%02X "
                "%02X %02X\n",
                ram[kRoomId], ram[kBossRoomFlag], ram[kBossIdInRound], ram[kBossId], ram[kBossesLeft],
                ram[kBossDefeated], ram[kBossDefeated + 1], ram[kBossDefeated + 2]);
  append_format(text, "ram hash %08X\n", fnv1a_hash(ram.data(), ram.size()));
  append_format(text, "PlayerForm=$%02X GlorpTimer=%d is_cheating=%d\n", ram[kPlayerForm], ram[kGlorpTimer],
                machine.is_cheating);
  text += "palette";
  for (uint8_t entry : machine.palette_ram) append_format(text, " %02X", entry);
  append_format(text, "\nchr banks %02X %02X ppuctrl %02X\n", machine.mmc1_chr_bank0, machine.mmc1_chr_bank1,
                machine.ppuctrl);
  append_nametable_rows(text, machine);
  return text;
}

bool write_vram_dump(FILE* file, const Machine& machine) {
  // Three bytes that complete the dump: 2048 of nametables, 32 of palette and these make
  // kVramDumpSize, 2083.
  const uint8_t registers[3] = {machine.mmc1_chr_bank0, machine.mmc1_chr_bank1, machine.ppuctrl};
  return write_all(file, machine.nametable_ram.data(), machine.nametable_ram.size()) &&
         write_all(file, machine.palette_ram.data(), machine.palette_ram.size()) &&
         write_all(file, registers, sizeof registers);
}

bool write_bmp(FILE* file, const uint32_t* pixels, int width, int height) {
  if (width < 1 || height < 1) return false;
  // Multiplied in 64 bits so that a large image can't wrap to a small size. For 1280 x 720 it is
  // 3840 * 720 = 2,764,800 bytes.
  const uint64_t image_size = static_cast<uint64_t>(bmp_row_size(width)) * static_cast<uint64_t>(height);
  // The header's file size field covers header and image together, so both have to fit in 32 bits.
  if (image_size > UINT32_MAX - kBmpHeaderSize) return false;

  // Fields not set below stay zero, which for the compression field means uncompressed.
  std::array<uint8_t, kBmpHeaderSize> header{};
  header[0] = 'B';
  header[1] = 'M';
  put_le32(&header[2], static_cast<uint32_t>(kBmpHeaderSize + image_size));
  put_le32(&header[10], kBmpHeaderSize);
  put_le32(&header[14], kBmpInfoHeaderSize);
  put_le32(&header[18], static_cast<uint32_t>(width));
  put_le32(&header[22], static_cast<uint32_t>(height));  // positive: rows stored bottom-up
  // The format asks for exactly one colour plane, followed by the bits per pixel.
  put_le16(&header[26], 1);
  put_le16(&header[28], 24);
  put_le32(&header[34], static_cast<uint32_t>(image_size));
  put_le32(&header[38], kPixelsPerMetre);
  put_le32(&header[42], kPixelsPerMetre);
  if (!write_all(file, header.data(), header.size())) return false;

  std::vector<uint8_t> row(bmp_row_size(width), 0);  // the padding bytes stay zero
  // The source has its top row first and the file its bottom row first, so the rows are walked
  // backwards.
  for (int y = height - 1; y >= 0; --y) {
    const uint32_t* source = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) {
      // BMP stores blue, green, red, and the alpha byte is dropped: 0xFF102030 becomes 30 20 10.
      row[3 * x] = static_cast<uint8_t>(source[x]);
      row[3 * x + 1] = static_cast<uint8_t>(source[x] >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(source[x] >> 16);
    }
    if (!write_all(file, row.data(), row.size())) return false;
  }
  return true;
}

bool wav_data_size(size_t sample_count, uint32_t& data_size) {
  // The RIFF size leaves out its own first 8 bytes, so 36 of the 44 header bytes count.
  constexpr uint64_t kRiffSizeBeyondData = 36;
  constexpr uint64_t kLongestData = UINT32_MAX - kRiffSizeBeyondData;
  // The limit is halved instead of the count doubled, so the test can't overflow. The most that
  // passes is 2,147,483,629 samples; on refusal data_size is left as it was.
  if (sample_count > kLongestData / 2) return false;
  data_size = static_cast<uint32_t>(2 * sample_count);
  return true;
}

bool write_wav(FILE* file, const std::vector<int16_t>& samples, std::string& error) {
  uint32_t data_size = 0;
  if (!wav_data_size(samples.size(), data_size)) {
    error = "the recording is too long for a WAV file";
    return false;
  }
  std::array<uint8_t, kWavHeaderSize> header{};
  std::copy_n("RIFF", 4, &header[0]);
  put_le32(&header[4], 36 + data_size);
  std::copy_n("WAVEfmt ", 8, &header[8]);
  // Length of the format block that follows: the six fields from offset 20 to 35.
  put_le32(&header[16], 16);
  put_le16(&header[20], 1);  // PCM
  put_le16(&header[22], 1);  // mono
  put_le32(&header[24], kWavSampleRate);
  // Bytes per second: 44,100 samples of 2 bytes, 88,200. The next two fields are the bytes per
  // sample and the bits per sample.
  put_le32(&header[28], 2 * kWavSampleRate);
  put_le16(&header[32], 2);
  put_le16(&header[34], 16);
  std::copy_n("data", 4, &header[36]);
  put_le32(&header[40], data_size);
  bool written = write_all(file, header.data(), header.size());

  // Little-endian whatever the host, in blocks so a long recording is not copied whole.
  constexpr size_t kBlockSamples = 4096;
  std::array<uint8_t, 2 * kBlockSamples> block{};
  // A failed header or block ends the loop through written.
  for (size_t start = 0; written && start < samples.size(); start += kBlockSamples) {
    // The last block may be short: 5000 samples go out as 4096 and 904. Only 2 * count bytes are
    // written, so what the block before left in the buffer stays out of the file.
    const size_t count = std::min(kBlockSamples, samples.size() - start);
    for (size_t i = 0; i < count; ++i) put_le16(&block[2 * i], static_cast<uint16_t>(samples[start + i]));
    written = write_all(file, block.data(), 2 * count);
  }
  if (!written) error = "write failed";
  return written;
}
