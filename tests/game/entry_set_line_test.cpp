// The line that names each routine whose entry set differs from its dump's, for both game
// versions: the comparison itself, and the test cartridges, which carry the dumps' CRCs but far
// smaller programs (all but the prototype's fixed bank, laid out as the dump's runs of code).

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "game/game_program.h"
#include "game/prototype/prototype_program.h"
#include "game/us/us_program.h"
#include "machine/machine.h"
#include "machine/rom_file.h"

namespace {

struct Sets {
  size_t entries;
  uint16_t last_entry;
};

struct LineCase {
  const char* name;
  std::array<Sets, 3> sets;  // fixed bank, bank 4, bank 5
  std::string line;
};

struct GameVersion {
  const char* name;
  int32_t version;
  const char* cartridge;
  std::string (*differences)(const std::vector<TranslatedRoutine>&);
  // The routines whose sets the cartridge's own program gives otherwise than the dump, and those
  // it gives as the dump does (the prototype's fixed bank is laid out as the dump's runs).
  std::vector<const char*> cartridge_differs;
  std::vector<const char*> cartridge_agrees;
  std::vector<LineCase> lines;
};

const GameVersion kVersions[] = {
    {"us",
     0,
     ZB_CARTRIDGE_DIR "/us.nes",
     us_entry_set_differences,
     {"exec_us_fixed_bank", "exec_us_bank4", "exec_us_bank5"},
     {},
     {
         {"the release's own sets", {{{3138, 0xFFDC}, {3501, 0xBFDC}, {3665, 0xB0E9}}}, ""},
         {"one entry fewer in bank 4",
          {{{3138, 0xFFDC}, {3500, 0xBFDC}, {3665, 0xB0E9}}},
          "entry sets: exec_us_bank4 has 3500 entries, last $BFDC, where the US release has 3501, last $BFDC"},
         {"bank 5 ends elsewhere with the same count",
          {{{3138, 0xFFDC}, {3501, 0xBFDC}, {3665, 0xB0EA}}},
          "entry sets: exec_us_bank5 has 3665 entries, last $B0EA, where the US release has 3665, last $B0E9"},
         {"the fixed bank and bank 5",
          {{{12, 0xC010}, {3501, 0xBFDC}, {3664, 0xB0E4}}},
          "entry sets: exec_us_fixed_bank has 12 entries, last $C010, where the US release has 3138, last $FFDC; "
          "exec_us_bank5 has 3664 entries, last $B0E4, where the US release has 3665, last $B0E9"},
     }},
    {"prototype",
     1,
     ZB_CARTRIDGE_DIR "/prototype.nes",
     prototype_entry_set_differences,
     {"exec_proto_bank4", "exec_proto_bank5"},
     {"exec_proto_fixed_bank"},
     {
         {"the prototype's own sets", {{{3030, 0xFFDC}, {1996, 0x9F81}, {4821, 0xBE2D}}}, ""},
         {"one entry more in bank 5",
          {{{3030, 0xFFDC}, {1996, 0x9F81}, {4822, 0xBE2D}}},
          "entry sets: exec_proto_bank5 has 4822 entries, last $BE2D, where the prototype has 4821, last $BE2D"},
         {"bank 4 ends elsewhere with the same count",
          {{{3030, 0xFFDC}, {1996, 0x9F82}, {4821, 0xBE2D}}},
          "entry sets: exec_proto_bank4 has 1996 entries, last $9F82, where the prototype has 1996, last $9F81"},
         {"the fixed bank and bank 4",
          {{{370, 0xFFDC}, {84, 0x9F81}, {4821, 0xBE2D}}},
          "entry sets: exec_proto_fixed_bank has 370 entries, last $FFDC, where the prototype has 3030, last $FFDC; "
          "exec_proto_bank4 has 84 entries, last $9F81, where the prototype has 1996, last $9F81"},
     }},
};

// So that the test's listing names the version rather than its bytes.
void PrintTo(const GameVersion& game, std::ostream* out) { *out << game.name; }

class EntrySetLine : public testing::TestWithParam<GameVersion> {};

TEST_P(EntrySetLine, NamesEachRoutineThatDiffersFromTheDump) {
  const GameVersion& game = GetParam();
  for (const LineCase& row : game.lines) {
    std::vector<TranslatedRoutine> routines(3);
    for (size_t slot = 0; slot < 3; ++slot) {
      routines[slot].entry_count = row.sets[slot].entries;
      routines[slot].last_entry = row.sets[slot].last_entry;
    }
    EXPECT_EQ(game.differences(routines), row.line) << row.name;
  }
}

// The cartridge's translation says so, once. A copy whose CRC is no longer the dump's is not
// compared.
TEST_P(EntrySetLine, TheCartridgeLogsItsSmallerSets) {
  const GameVersion& game = GetParam();
  MachinePtr machine = machine_new();
  std::string error;
  ASSERT_TRUE(load_machine_rom(*machine, game.cartridge, game.version, error)) << error;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(translate_game(*machine, error)) << error;
  const std::string log = testing::internal::GetCapturedStderr();
  const std::string line = game.differences(machine->translated_game->routines);
  EXPECT_EQ(log, line + "\n");
  for (const char* routine : game.cartridge_differs) {
    EXPECT_NE(line.find(std::string(routine) + " has "), std::string::npos) << line;
  }
  for (const char* routine : game.cartridge_agrees) {
    EXPECT_EQ(line.find(routine), std::string::npos) << line;
  }

  machine->prg_rom[0x0100] ^= 0x01;  // PRG bank 0, which no routine translates
  testing::internal::CaptureStderr();
  ASSERT_TRUE(translate_game(*machine, error)) << error;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

INSTANTIATE_TEST_SUITE_P(BothVersions, EntrySetLine, testing::ValuesIn(kVersions),
                         [](const testing::TestParamInfo<GameVersion>& info) { return std::string(info.param.name); });

}  // namespace
