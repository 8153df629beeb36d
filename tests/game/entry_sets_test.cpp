// The entry set of a window given as its runs of code: every instruction start from each run's
// first PC to its last, whether or not anything the translator can follow leads there, and no
// other; runs whose instructions don't meet their last PC are refused.

#include "game/entry_sets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A window's image: code at its start, the rest $FF (no instruction).
std::vector<uint8_t> image_with(const std::vector<uint8_t>& code, size_t at = 0) {
  std::vector<uint8_t> image(0x4000, 0xFF);
  std::copy(code.begin(), code.end(), image.begin() + static_cast<long>(at));
  return image;
}

RoutineSpec window(const std::vector<uint8_t>& image, uint16_t base, int bank) {
  RoutineSpec spec;
  spec.image = image;
  spec.window_base = base;
  spec.bank = bank;
  spec.fixed = bank == 7;
  return spec;
}

TEST(EntrySetRuns, AreTheRunsDecodedWhateverLeadsThere) {
  // $C000 RTS / $C001 LDA #1 / $C003 JMP $C000 / $C006-$C007 data, two $60 bytes / $C008 INX /
  // $C009 RTS
  const std::vector<uint8_t> fixed_image =
      image_with({0x60, 0xA9, 0x01, 0x4C, 0x00, 0xC0, 0x60, 0x60, 0xE8, 0x60});
  // $8000 JSR $C006 (the data) / $8003 JSR $C001 / $8006 RTS
  const std::vector<uint8_t> bank_image = image_with({0x20, 0x06, 0xC0, 0x20, 0x01, 0xC0, 0x60});
  RoutineSpec specs[] = {window(fixed_image, 0xC000, 7), window(bank_image, 0x8000, 4)};
  specs[1].seeds = {0x8000};

  struct Case {
    const char* name;
    std::vector<CodeRun> runs;
    std::vector<uint16_t> seeds;
    std::vector<uint16_t> fixed_entries;
  };
  const Case cases[] = {
      {"the two runs", {{0xC000, 0xC003}, {0xC008, 0xC009}}, {}, {0xC000, 0xC001, 0xC003, 0xC008, 0xC009}},
      // Traced from its first PC, the fixed window misses what follows the RTS, and takes the
      // bank's call into its data for code.
      {"the closure of the first PC instead", {}, {0xC000}, {0xC000, 0xC001, 0xC003, 0xC006}},
  };
  for (const Case& row : cases) {
    specs[0].runs = row.runs;
    specs[0].seeds = row.seeds;
    std::vector<std::vector<uint16_t>> entries;
    std::string error;
    ASSERT_TRUE(compute_entry_sets(specs, entries, error)) << row.name << ": " << error;
    EXPECT_EQ(entries[0], row.fixed_entries) << row.name;
    EXPECT_EQ(entries[1], (std::vector<uint16_t>{0x8000, 0x8003, 0x8006})) << row.name;
  }
}

TEST(EntrySetRuns, WhoseInstructionsDontMeetTheirLastPcAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    size_t at;  // where the code lies in the window
    std::vector<CodeRun> runs;
    std::string message;
  };
  const Case cases[] = {
      {"an undocumented opcode inside the run", {0xEA, 0x02, 0x60}, 0, {{0xC000, 0xC002}},
       "no instruction at $C001, in the code from $C000 to $C002 (bank 7)"},
      {"no instruction at the last PC", {0xEA, 0xEA, 0xFF}, 0, {{0xC000, 0xC002}},
       "no instruction at $C002, in the code from $C000 to $C002 (bank 7)"},
      // LDA #0 / BIT $6000: the BIT's operand covers $C004.
      {"an instruction across the last PC", {0xA9, 0x00, 0x2C, 0x00, 0x60, 0x60}, 0, {{0xC000, 0xC004}},
       "the code from $C000 (bank 7) has no instruction start at $C004"},
      {"the second run of two", {0x60, 0xEA, 0xEA, 0x02}, 0, {{0xC000, 0xC000}, {0xC001, 0xC003}},
       "no instruction at $C003, in the code from $C001 to $C003 (bank 7)"},
      // LDA #0 at $FFFE ends the address space, short of $FFFF.
      {"an instruction to the window's end", {0xA9, 0x00}, 0x3FFE, {{0xFFFE, 0xFFFF}},
       "the code from $FFFE (bank 7) has no instruction start at $FFFF"},
  };
  for (const Case& row : cases) {
    const std::vector<uint8_t> image = image_with(row.code, row.at);
    RoutineSpec spec = window(image, 0xC000, 7);
    spec.runs = row.runs;
    std::vector<std::vector<uint16_t>> entries = {{0x1234}};
    std::string error;
    EXPECT_FALSE(compute_entry_sets(std::span(&spec, 1), entries, error)) << row.name;
    EXPECT_EQ(error, row.message) << row.name;
    EXPECT_EQ(entries, (std::vector<std::vector<uint16_t>>{{0x1234}})) << row.name << ": the caller's sets are kept";
  }
}

}  // namespace
