#include "features/run_tracking.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <string>
#include <string_view>

#include "features/leaderboards.h"
#include "machine/machine.h"
#include "machine/rom_file.h"
#include "platform/log.h"

namespace {

constexpr uint16_t kScoreDigits = 0x008A;
constexpr uint16_t kBossesLeft = 0x0058;
constexpr uint16_t kRoundNumber = 0x0097;
constexpr uint16_t kScreenId = 0x032F;
constexpr uint16_t kPadByte = 0x0469;       // the game's controller byte: $80 A, $10 Start
constexpr uint16_t kCreditsFlags = 0x05C2;  // bit 6: the credits have ended
constexpr uint16_t kOamShadow = 0x0200;
constexpr uint8_t kFinalRound = 8;  // 0-based: round 9
constexpr uint8_t kContinueEndScreen = 6;
constexpr int32_t kCreditsWait = 60;  // frames at the end of the credits before a key counts
constexpr uint8_t kHiddenY = 0xF0;

// --- The result screen ---

constexpr size_t kResultTilesOffset = 0x1FF00;  // tiles $F0 and $F1 of CHR bank $1F, the font bank
constexpr uint8_t kColonTile = 0xF0;
constexpr uint8_t kNumberSignTile = 0xF1;
constexpr uint8_t kBlankTile = 0x01;
constexpr uint8_t kDashTile = 0x43;
constexpr uint8_t kStarTile = 0x7E;
constexpr uint8_t kFrameTile = 0x7F;
constexpr int kScreenColumns = 32;
constexpr int kBoxLeft = 6;
constexpr int kBoxRight = 25;
constexpr int kBoxTop = 9;
constexpr int kBoxBottom = 21;
constexpr int kFrameTop = 15;
constexpr int kNotSavedRow = 21;
constexpr int kTextColumn = 8;
constexpr size_t kLineLimit = 24;  // from column 8 to the screen's edge

// Eight rows of eight colour digits, leftmost pixel first, as a tile's two bit planes.
constexpr TilePattern tile_from_rows(const std::array<const char*, 8>& rows) {
  TilePattern tile{};
  for (size_t row = 0; row < 8; ++row) {
    for (int pixel = 0; pixel < 8; ++pixel) {
      const int colour = rows[row][pixel] - '0';
      const auto bit = static_cast<uint8_t>(0x80 >> pixel);
      if (colour & 1) tile[row] |= bit;
      if (colour & 2) tile[row + 8] |= bit;
    }
  }
  return tile;
}

// The game's font has neither a colon nor a number sign; these two take tiles it doesn't use.
constexpr TilePattern kColonPattern = tile_from_rows(
    {"11111111", "11111111", "11331111", "11331111", "11111111", "11111111", "11331111", "11331111"});
constexpr TilePattern kNumberSignPattern = tile_from_rows(
    {"11111111", "11311311", "11311311", "13333331", "11311311", "13333331", "11311311", "11311311"});

uint8_t result_tile(char c) {
  if (c == '#') return kNumberSignTile;
  if (c == ':') return kColonTile;
  if (c == '-') return kDashTile;
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(0x04 + (c - '0'));
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(0x0E + (c - 'A'));
  return kBlankTile;
}

// The first name table ($2000) as the mirroring maps it: one-screen-upper mirroring shows the
// second kilobyte there, every other mode the first.
uint8_t* first_name_table(Machine& machine) {
  const size_t offset = (machine.mmc1_control & 3) == 1 ? 1024 : 0;
  return machine.nametable_ram.data() + offset;
}

void put_tile(uint8_t* table, int row, int column, uint8_t tile) {
  if (column < 0 || column >= kScreenColumns) return;
  table[kScreenColumns * row + column] = tile;
}

void put_text(uint8_t* table, int row, int column, std::string_view text) {
  for (char c : text) put_tile(table, row, column++, result_tile(c));
}

std::string placed_line(const char* label, const std::string& value, uint32_t place) {
  std::string line = std::string(label) + value;
  if (place != 0) line += " #" + std::to_string(place);
  return line.substr(0, kLineLimit);
}

void patch_result_tiles(Machine& machine) {
  uint8_t* tiles = machine.chr_rom.data() + kResultTilesOffset;
  std::copy_n(tiles, machine.saved_chr.size(), machine.saved_chr.begin());
  std::copy(kColonPattern.begin(), kColonPattern.end(), tiles);
  std::copy(kNumberSignPattern.begin(), kNumberSignPattern.end(), tiles + kColonPattern.size());
  machine.chr_patched = 1;
}

uint32_t current_score(const Machine& machine) {
  return score_from_digits(std::span<const uint8_t, 6>(machine.ram.data() + kScoreDigits, 6));
}

}  // namespace

uint32_t score_from_digits(std::span<const uint8_t, 6> digits) {
  uint32_t score = 0;
  for (size_t index = digits.size(); index-- > 0;) score = score * 10 + std::min<uint8_t>(digits[index], 9);
  return score * 10;
}

void run_timer_start(Machine& machine) {
  if (!machine.run_active || machine.run_started) return;
  machine.run_started = 1;
  machine.run_start_frame = machine.frame_count;
}

void run_timer_split(Machine& machine) {
  if (!machine.run_active || !machine.run_started || machine.run_split_seen) return;
  // The hook runs before the game counts this boss off, so the last one still counts as left.
  if (machine.ram[kBossesLeft] != 1 || machine.ram[kRoundNumber] < kFinalRound) return;
  machine.run_split_seen = 1;
  machine.run_split_frame = machine.frame_count;
}

void track_best_score(Machine& machine) {
  if (!machine.run_active || !machine.run_started || machine.run_finished) return;
  const std::span<const uint8_t, 6> digits(machine.ram.data() + kScoreDigits, 6);
  machine.best_score = std::max(machine.best_score, score_from_digits(digits));
}

void finish_run(Machine& machine) {
  if (!machine.run_active || !machine.run_started || machine.run_finished) return;
  const uint64_t end = machine.run_split_seen ? machine.run_split_frame : machine.frame_count;
  const uint64_t frames = std::min<uint64_t>(end - machine.run_start_frame, UINT32_MAX);
  machine.best_score = std::max(machine.best_score, current_score(machine));
  machine.last_result = {static_cast<uint32_t>(frames), machine.best_score, static_cast<int64_t>(std::time(nullptr))};
  RecordOutcome outcome = RecordOutcome::kSaved;
  std::string lock_failure;
  const uint64_t places =
      record_run(machine.leaderboards_path, machine.board_key, machine.last_result, outcome, &lock_failure);
  machine.last_result_ranks = {static_cast<uint32_t>(places), static_cast<uint32_t>(places >> 32)};
  machine.result_not_saved = outcome != RecordOutcome::kSaved;
  // The game goes on either way; the result screen tells the player.
  if (outcome == RecordOutcome::kWriteFailed) {
    log_line("leaderboards: can't write %s\n", machine.leaderboards_path.c_str());
  } else if (outcome == RecordOutcome::kNotRead) {
    log_line("leaderboards: can't read %s, so the run isn't saved\n", machine.leaderboards_path.c_str());
  } else if (outcome == RecordOutcome::kNotLocked) {
    log_line("leaderboards: can't lock %s, so the run isn't saved\n", lock_failure.c_str());
  }
  machine.run_finished = 1;
  machine.finish_counter = 0;
}

bool check_run_finished(Machine& machine) {
  if (!machine.run_finished || machine.result_screen_active) return false;
  if (!(machine.ram[kCreditsFlags] & 0x40)) {
    machine.finish_counter = 0;
    return false;
  }
  machine.finish_counter += 1;
  if (machine.finish_counter < kCreditsWait || (machine.ram[kPadByte] & 0x90) == 0) return false;
  machine.result_screen_active = 1;
  machine.ram[kScreenId] = kContinueEndScreen;
  return true;
}

void result_screen_hook(Machine& machine) {
  if (machine.result_screen_active) draw_result_screen(machine);
}

void result_screen_registers(Machine& machine) {
  if (!machine.result_screen_active) return;
  machine.y = 4;
  machine.a = machine.version == 1 ? 0x34 : 0x04;
}

bool hide_sprites_for_result_screen(Machine& machine) {
  if (!machine.result_screen_active) return false;
  for (int sprite = 0; sprite < 64; ++sprite) machine.ram[kOamShadow + 4 * sprite] = kHiddenY;
  return true;
}

void draw_result_screen(Machine& machine) {
  if (machine.chr_rom.size() < kChrRomSize) return;
  if (!machine.chr_patched) patch_result_tiles(machine);
  uint8_t* table = first_name_table(machine);

  // NOT SAVED needs a row of its own below the score, with free rows around it as around the
  // time and the score: the box grows by two rows to hold it.
  const int bottom = machine.result_not_saved ? kNotSavedRow + 2 : kBoxBottom;
  for (int row = kBoxTop; row <= bottom; ++row) {
    for (int column = kBoxLeft; column <= kBoxRight; ++column) put_tile(table, row, column, kBlankTile);
  }
  put_tile(table, 10, kBoxLeft, kStarTile);
  put_tile(table, 10, kBoxRight, kStarTile);
  put_text(table, 10, 8, "CONGRATULATIONS");

  const std::string title = board_title_upper(machine.board_key);
  const int length = static_cast<int>(title.size());
  const int start = kBoxLeft + (20 - length) / 2;
  if (length != 0 && start < kScreenColumns) put_text(table, 13, start, title);

  for (int column = kBoxLeft; column <= kBoxRight; ++column) {
    put_tile(table, kFrameTop, column, kFrameTile);
    put_tile(table, bottom, column, kFrameTile);
  }
  for (int row = kFrameTop + 1; row < bottom; ++row) {
    put_tile(table, row, kBoxLeft, kFrameTile);
    put_tile(table, row, kBoxRight, kFrameTile);
  }

  const LeaderboardRecord& result = machine.last_result;
  put_text(table, 17, kTextColumn, placed_line("TIME ", format_run_time(result.frames), machine.last_result_ranks[0]));
  put_text(table, 19, kTextColumn, placed_line("SCORE ", format_score(result.score), machine.last_result_ranks[1]));
  // The places shown are those against what could be read, so the player needs to know.
  if (machine.result_not_saved) put_text(table, kNotSavedRow, kTextColumn, "NOT SAVED");
}

void restore_result_chr(Machine& machine) {
  if (!machine.chr_patched) return;
  if (machine.chr_rom.size() >= kResultTilesOffset + machine.saved_chr.size()) {
    std::copy(machine.saved_chr.begin(), machine.saved_chr.end(), machine.chr_rom.begin() + kResultTilesOffset);
  }
  machine.chr_patched = 0;
}
