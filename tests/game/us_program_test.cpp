// The US routines on the test cartridge: translation from the checked ROM, its refusal of a ROM
// without the expected code, dispatch between the routines, and whole frames.

#include "game/us/us_program.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "game/game_program.h"
#include "machine/machine.h"
#include "machine/power_on.h"
#include "machine/rom_file.h"
#include "machine/run_loop.h"
#include "site_counters.h"

namespace {

// ZB_CARTRIDGE_DIR has to expand to a string literal, because the file name is joined to it by
// literal concatenation.
const std::string us_cartridge = ZB_CARTRIDGE_DIR "/us.nes";

// The steps depend on each other: translate_game checks and reads the PRG that load_machine_rom
// put in place, and the power-on comes last so that a test starts from a fresh machine. The checks
// are EXPECT because gtest's ASSERT macros return without a value, which a function returning a
// machine can't do; after a failure the remaining steps still run.
MachinePtr load_cartridge() {
  MachinePtr machine = machine_new();
  std::string error;
  EXPECT_TRUE(load_machine_rom(*machine, us_cartridge, 0, error)) << error;
  EXPECT_TRUE(translate_game(*machine, error)) << error;
  machine_power_on(*machine);
  return machine;
}

uint64_t frames_to_run = 0;
// True means go on. The callback gets just the machine, so its limit sits in frames_to_run, which
// a test must set before run_machine. With 600 it answers true at frame 599 and false at 600, and
// the run ends with frame_count at 600.
bool stop_after_frames(Machine& machine) { return machine.frame_count < frames_to_run; }

TEST(UsProgram, CartridgeTranslates) {
  MachinePtr machine = load_cartridge();
  ASSERT_NE(machine->translated_game, nullptr);
  const auto& routines = machine->translated_game->routines;
  ASSERT_EQ(routines.size(), 3u);
  EXPECT_EQ(routines[kFixedRoutine].window_base, 0xC000);
  EXPECT_EQ(routines[kBank4Routine].bank, 4);
  EXPECT_EQ(routines[kBank5Routine].bank, 5);
  for (const TranslatedRoutine& routine : routines) EXPECT_GT(routine.entry_count, 20u);
  // The seeds that stand last in their windows are entries.
  EXPECT_EQ(routines[kFixedRoutine].last_entry, 0xFFDC);
  EXPECT_EQ(routines[kBank4Routine].last_entry, 0xBFDC);
}

TEST(UsProgram, RomWithoutTheExpectedCodeIsRefused) {
  struct Case {
    const char* name;
    // Bank number times $4000 plus the offset inside the bank's window. $1C000 is bank 7, whose
    // window starts at $C000, so $1C000 + $006D is the byte at $C06D; $10000 + $0498 is bank 4's
    // byte at $8498.
    size_t prg_offset;
    std::string message;
  };
  // A wrong hook site is reported at its own address, but a wrong stretch of code at its first
  // byte: changing $C670 reports $C66E, and changing $BFDA reports $BFD8.
  const Case cases[] = {
      {"the yield's LDA $36", 0x1C000 + 0x006D, "the ROM doesn't hold the expected instruction at $C06D (bank 7)"},
      {"a bank 4 site", 0x10000 + 0x0498, "the ROM doesn't hold the expected instruction at $8498 (bank 4)"},
      {"a bank 5 site", 0x14000 + 0x3062, "the ROM doesn't hold the expected instruction at $B062 (bank 5)"},
      {"the idle routine", 0x1C000 + 0x0670, "the ROM doesn't hold the expected code at $C66E (bank 7)"},
      {"bank 4's reset stub", 0x10000 + 0x3FDA, "the ROM doesn't hold the expected code at $BFD8 (bank 4)"},
  };
  for (const Case& row : cases) {
    // A new machine for each row keeps one row's damaged byte from causing the next row's refusal.
    MachinePtr machine = machine_new();
    std::string error;
    ASSERT_TRUE(load_machine_rom(*machine, us_cartridge, 0, error)) << error;
    // Flipping a bit makes the byte differ whatever it held, which writing a fixed value wouldn't
    // ensure.
    machine->prg_rom[row.prg_offset] ^= 0x01;
    EXPECT_FALSE(translate_game(*machine, error)) << row.name;
    EXPECT_EQ(error, row.message) << row.name;
    // A refusal must leave no half-built translation on the machine.
    EXPECT_EQ(machine->translated_game, nullptr) << row.name;
  }
}

TEST(UsProgram, TranslationSeesThePatchedPrgCopy) {
  MachinePtr machine = machine_new();
  std::string error;
  ASSERT_TRUE(load_machine_rom(*machine, us_cartridge, 0, error)) << error;
  // The reset stub's SEI in the fixed bank turned into an undocumented opcode: no longer an entry.
  machine->prg_rom[0x1C000 + 0x3FD8] = 0x02;
  EXPECT_FALSE(translate_game(*machine, error));
}

TEST(UsProgram, RunsHundredsOfFramesWithItsHooksAnswering) {
  MachinePtr machine = load_cartridge();
  frames_to_run = 600;
  machine->frame_callback = stop_after_frames;
  run_machine(*machine);
  EXPECT_EQ(machine->frame_count, 600u);
  EXPECT_EQ(machine->quit, 1);
  ASSERT_NE(machine->frame_samples, nullptr);
  EXPECT_GE(machine->frame_samples->size(), 733u);
}

TEST(UsProgram, RunIsTheSameEveryTime) {
  MachinePtr first = load_cartridge();
  MachinePtr second = load_cartridge();
  frames_to_run = 120;
  // Both machines share one limit, but the callback compares it with the frame count of the
  // machine it is given, so the second run still gets its full 120 frames.
  first->frame_callback = second->frame_callback = stop_after_frames;
  run_machine(*first);
  run_machine(*second);
  EXPECT_EQ(first->ram, second->ram);
  EXPECT_EQ(first->cycle_count, second->cycle_count);
  // The samples are held through pointers, so they are dereferenced; comparing the pointers would
  // only compare identities.
  EXPECT_EQ(*first->frame_samples, *second->frame_samples);
}

// A routine returns the PC unchanged when it lies outside its window or when another bank is
// mapped at $8000. Here $9000 fails for bank 4 because bank 5 is mapped, $8123 and $C000 lie
// outside the windows, and $8000 fails for bank 5 once bank 4 is mapped.
TEST(UsDispatch, PcsThatAreNotTheRoutinesAreHandedBack) {
  MachinePtr machine = load_cartridge();
  machine->prg_bank = 5;
  const uint32_t cycles = machine->cycle_count;
  EXPECT_EQ(exec_us_bank4(*machine, 0x9000), 0x9000);
  // An unchanged cycle count shows that no instruction ran before the PC was handed back.
  EXPECT_EQ(machine->cycle_count, cycles);
  EXPECT_EQ(exec_us_fixed_bank(*machine, 0x8123), 0x8123);
  EXPECT_EQ(exec_us_bank5(*machine, 0xC000), 0xC000);
  machine->prg_bank = 4;
  EXPECT_EQ(exec_us_bank5(*machine, 0x8000), 0x8000);
}

// Unlike a PC that belongs elsewhere, one inside the routine's own window with its bank mapped
// can't be handed on, so a missing entry ends the process with code 2. EXPECT_EXIT runs the call
// in a child process, which leaves this machine usable for the next case.
TEST(UsDispatchDeathTest, PcsPastTheLastEntryAreFatal) {
  MachinePtr machine = load_cartridge();
  machine->prg_bank = 4;
  // One past bank 4's last entry, $BFDC.
  EXPECT_EXIT(exec_us_bank4(*machine, 0xBFDD), ::testing::ExitedWithCode(2),
              "fatal: no translated code for \\$BFDD \\(bank 4, PRG bank at \\$8000 = 4\\)");
  EXPECT_EXIT(exec_us_fixed_bank(*machine, 0xFFE0), ::testing::ExitedWithCode(2),
              "fatal: no translated code for \\$FFE0 \\(bank 7, PRG bank at \\$8000 = 4\\)");
  // $FFD9 is inside the reset stub's INC $FFFF: an operand byte, no instruction start.
  EXPECT_EXIT(exec_us_fixed_bank(*machine, 0xFFDA), ::testing::ExitedWithCode(2),
              "fatal: no translated code for \\$FFDA \\(bank 7, PRG bank at \\$8000 = 4\\)");
  machine->prg_bank = 5;
  // Bank 5's last entry is read from the translation, so the expected message has to be built at
  // run time. The doubled backslashes keep the dollar sign and the parentheses literal in the
  // regular expression.
  const uint16_t past_bank5 = static_cast<uint16_t>(machine->translated_game->routines[kBank5Routine].last_entry + 1);
  char expected[96];
  std::snprintf(expected, sizeof expected, "fatal: no translated code for \\$%04X \\(bank 5, PRG bank at \\$8000 = 5\\)",
                past_bank5);
  EXPECT_EXIT(exec_us_bank5(*machine, past_bank5), ::testing::ExitedWithCode(2), expected);
}

TEST(UsDispatch, ResetStubReachesTheStartUpCode) {
  MachinePtr machine = load_cartridge();
  // SEI / INC $FFFF / JMP $FF80: the INC's bus write resets the MMC1, and the JMP leaves nothing
  // to translate behind it; the fixed routine runs on into the start-up code.
  machine->mmc1_shift = 0x08;
  frames_to_run = 1;
  machine->frame_callback = stop_after_frames;
  run_machine(*machine);
  EXPECT_EQ(machine->flag_d, 0);
  EXPECT_EQ(machine->frame_count, 1u);
}

}  // namespace

namespace {

TEST(UsHookSites, TheCartridgeReachesEverySite) {
  UsHookSites sites = us_hook_sites();
  ASSERT_EQ(sites.fixed_bank.size() + sites.bank4.size() + sites.bank5.size(), 36u);
  // The count runs on through the three calls, so the records follow the order fixed bank, bank 4,
  // bank 5. Wrapping has to come before the translation, which is given the sites as they are
  // then.
  int count = 0;
  wrap(sites.fixed_bank, count);
  wrap(sites.bank4, count);
  wrap(sites.bank5, count);

  MachinePtr machine = machine_new();
  std::string error;
  ASSERT_TRUE(load_machine_rom(*machine, us_cartridge, 0, error)) << error;
  auto game = std::make_shared<TranslatedGame>();
  // translate_game takes no sites, so the wrapped ones go to translate_us_program directly, and
  // its result has to be attached to the machine by hand before the run.
  ASSERT_TRUE(translate_us_program(machine->prg_rom, sites, game->routines, error)) << error;
  machine->translated_game = game;
  machine_power_on(*machine);
  frames_to_run = 600;
  machine->frame_callback = stop_after_frames;
  run_machine(*machine);

  for (int i = 0; i < count; ++i) {
    EXPECT_GT(site_records[i].calls, 0) << "site $" << std::hex << site_records[i].original.pc;
  }
  // Pins the index used by the next check; if the order of the sites changed, that check would
  // count the calls of some other site.
  EXPECT_EQ(site_records[1].original.pc, 0xC06D);
  EXPECT_GE(site_records[1].calls, 600) << "the yield ends every frame";
}

}  // namespace
