// The prototype's routines on its test cartridge: translation from the checked ROM and its
// refusal of a ROM without the expected code, the routines' boundaries (cycles, stack and the
// PC handed back), their fatal exits, whole frames, and every hook site passed.

#include "game/prototype/prototype_program.h"

#include <gtest/gtest.h>

#include <array>

#include "game/game_program.h"
#include "machine/bus.h"
#include "machine/machine.h"
#include "machine/mmc1.h"
#include "machine/power_on.h"
#include "machine/rom_file.h"
#include "machine/run_loop.h"
#include "site_counters.h"

namespace {

const std::string prototype_cartridge = ZB_CARTRIDGE_DIR "/prototype.nes";

MachinePtr load_cartridge() {
  MachinePtr machine = machine_new();
  std::string error;
  EXPECT_TRUE(load_machine_rom(*machine, prototype_cartridge, 1, error)) << error;
  EXPECT_TRUE(translate_game(*machine, error)) << error;
  machine_power_on(*machine);
  return machine;
}

void map_bank(Machine& machine, uint8_t bank) {
  machine.mmc1_prg_register = bank;
  update_prg_bank(machine);
}

uint64_t frames_to_run = 0;
bool stop_after_frames(Machine& machine) { return machine.frame_count < frames_to_run; }

TEST(PrototypeProgram, CartridgeTranslatesWithThePrototypesLastEntries) {
  MachinePtr machine = load_cartridge();
  ASSERT_NE(machine->translated_game, nullptr);
  const auto& routines = machine->translated_game->routines;
  ASSERT_EQ(routines.size(), 3u);
  struct Expected {
    uint16_t window_base;
    int bank;
    uint16_t last_entry;
  };
  const Expected expected[] = {{0xC000, 7, 0xFFDC}, {0x8000, 4, 0x9F81}, {0x8000, 5, 0xBE2D}};
  for (size_t slot = 0; slot < 3; ++slot) {
    EXPECT_EQ(routines[slot].window_base, expected[slot].window_base) << slot;
    EXPECT_EQ(routines[slot].bank, expected[slot].bank) << slot;
    EXPECT_EQ(routines[slot].last_entry, expected[slot].last_entry) << slot;
    EXPECT_EQ(routines[slot].jump_table.size(), expected[slot].last_entry - expected[slot].window_base + 1u);
  }
}

// The fixed bank's entries are its fifteen runs decoded, each with the prototype's number of
// instructions, and nothing between them: the cartridge is laid out so, and its code behind an
// RTS or a JMP, which no static successor reaches, has its entries all the same.
TEST(PrototypeProgram, FixedBankEntriesAreItsFifteenRuns) {
  struct Run {
    uint16_t first;
    uint16_t last;
    size_t instructions;
  };
  const Run runs[] = {
      {0xC000, 0xC138, 148}, {0xC183, 0xC8E9, 928}, {0xC8F3, 0xC9A3, 98},  {0xC9AA, 0xCB10, 169},
      {0xCB5F, 0xCB82, 19},  {0xCB87, 0xCEE8, 427}, {0xCF2A, 0xCF68, 39},  {0xD06F, 0xD267, 258},
      {0xD367, 0xD48D, 128}, {0xD4BF, 0xD5BC, 109}, {0xD5CD, 0xD7D2, 275}, {0xD7D6, 0xD955, 208},
      {0xDA36, 0xDBC3, 211}, {0xFF80, 0xFF93, 10},  {0xFFD8, 0xFFDC, 3},
  };
  MachinePtr machine = load_cartridge();
  const TranslatedRoutine& fixed = machine->translated_game->routines[kFixedRoutine];
  EXPECT_EQ(fixed.entry_count, 3030u);
  auto is_entry = [&](uint32_t pc) {
    const size_t index = pc - 0xC000;
    return index < fixed.jump_table.size() && fixed.jump_table[index] != kNoEntry;
  };
  uint32_t pc = 0xC000;
  for (const Run& run : runs) {
    for (; pc < run.first; ++pc) ASSERT_FALSE(is_entry(pc)) << std::hex << "$" << pc << " lies between runs";
    size_t instructions = 0;
    for (; pc <= run.last; ++pc) instructions += is_entry(pc);
    EXPECT_TRUE(is_entry(run.first) && is_entry(run.last)) << std::hex << "$" << run.first;
    EXPECT_EQ(instructions, run.instructions) << std::hex << "the run from $" << run.first;
  }
  EXPECT_EQ(fixed.last_entry, 0xFFDC);
}

TEST(PrototypeProgram, RomWithoutTheExpectedCodeIsRefused) {
  struct Case {
    const char* name;
    size_t prg_offset;
    std::string message;
  };
  constexpr size_t fixed = 0x1C000, bank4 = 0x10000, bank5 = 0x14000;
  const Case cases[] = {
      {"the yield's LDA $36", fixed + 0x0069, "the ROM doesn't hold the expected instruction at $C069 (bank 7)"},
      {"the $0191 jump", fixed + 0x0ED9, "the ROM doesn't hold the expected instruction at $CED8 (bank 7)"},
      {"a filter of the fixed bank", fixed + 0x1473, "the ROM doesn't hold the expected instruction at $D473 (bank 7)"},
      {"a bank 4 site", bank4 + 0x026E, "the ROM doesn't hold the expected instruction at $826E (bank 4)"},
      {"bank 4's last site", bank4 + 0x1C8C, "the ROM doesn't hold the expected instruction at $9C8C (bank 4)"},
      {"a bank 5 site", bank5 + 0x24A0, "the ROM doesn't hold the expected instruction at $A49F (bank 5)"},
      {"the sprite-0 wait's BVC", fixed + 0x0042, "the ROM doesn't hold the expected code at $C03F (bank 7)"},
      {"the idle routine", fixed + 0x0667,
       "the routine at $C665 (bank 7), which the frame hook replays, takes 77 cycles where the replay counts 78"},
      {"the wait's JSR", fixed + 0x0067, "the ROM doesn't hold the expected code at $C066 (bank 7)"},
      {"the push-and-RTS", fixed + 0x0130, "the ROM doesn't hold the expected code at $C12C (bank 7)"},
      {"the task loop's call of it", fixed + 0x0127, "the ROM doesn't hold the expected code at $C126 (bank 7)"},
      {"the JMP on to the next task", fixed + 0x0129, "the ROM doesn't hold the expected code at $C129 (bank 7)"},
      {"an instruction in a run of code", fixed + 0x08F4,
       "no instruction at $C8F4, in the code from $C8F3 to $C9A3 (bank 7)"},
      {"the music driver's PLA", fixed + 0x0ED6, "the ROM doesn't hold the expected code at $CED6 (bank 7)"},
      {"the NMI's RTI", fixed + 0x0252, "the ROM doesn't hold the expected code at $C252 (bank 7)"},
      {"the reset stub", fixed + 0x3FDA, "the ROM doesn't hold the expected code at $FFD8 (bank 7)"},
  };
  for (const Case& row : cases) {
    MachinePtr machine = machine_new();
    std::string error;
    ASSERT_TRUE(load_machine_rom(*machine, prototype_cartridge, 1, error)) << error;
    machine->prg_rom[row.prg_offset] ^= 0x01;
    EXPECT_FALSE(translate_game(*machine, error)) << row.name;
    EXPECT_EQ(error, row.message) << row.name;
    EXPECT_EQ(machine->translated_game, nullptr) << row.name;
  }
}

// Where the game's code is known only by an instruction's kind, another operand is no reason to
// refuse the ROM; nor is another routine at $C665 that does the same.
TEST(PrototypeProgram, RomThatDiffersOnlyWhereTheCodeIsUnknownIsTranslated) {
  struct Case {
    const char* name;
    uint16_t pc;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"the door state's LDA of another zero-page byte", 0xC197, {0x19}},
      {"the sprite tag on a BNE", 0xC58E, {0xD0}},
      {"the sprite tag on a BMI", 0xC58E, {0x30}},
      {"the room's STY to another byte", 0xC6BB, {0x1B}},
      {"the note's store to another table", 0xCDC6, {0x31, 0x02}},
      {"the channel value from another byte", 0xCE30, {0x1F}},
      {"the period's STY to another byte", 0xCEAB, {0x1D}},
      {"the bubble page's LDX of another count", 0xD0FC, {0x07}},
      {"the JMP on to another task loop", 0xC12A, {0xF8, 0xC0}},
      // LDA $0460 / EOR $18 / AND #2: the same A, flags and cycles as AND #2 / EOR $18.
      {"the idle routine's feedback in the other order", 0xC66F, {0x45, 0x18, 0x29, 0x02}},
  };
  for (const Case& row : cases) {
    MachinePtr machine = machine_new();
    std::string error;
    ASSERT_TRUE(load_machine_rom(*machine, prototype_cartridge, 1, error)) << error;
    std::copy(row.bytes.begin(), row.bytes.end(), machine->prg_rom.begin() + 0x1C000 + (row.pc - 0xC000));
    EXPECT_TRUE(translate_game(*machine, error)) << row.name << ": " << error;
    EXPECT_NE(machine->translated_game, nullptr) << row.name;
  }
}

// The frame hook replays the routine at $C665 instead of running it, so a routine that does
// anything else than the replay is refused, whatever its bytes; one that never returns too,
// without hanging the load.
TEST(PrototypeProgram, AnIdleRoutineThatDoesOtherThanTheReplayIsRefused) {
  struct Case {
    const char* name;
    uint16_t pc;
    std::vector<uint8_t> bytes;
    std::string difference;
  };
  const Case cases[] = {
      {"a bus read: LDA $2002 for LDA $0460", 0xC66D, {0x02, 0x20}, "reaches the console's bus"},
      {"another byte rotated: ROR $0467 for ROR $0466", 0xC68D, {0x67}, "leaves RAM $0466 at $"},
      // STA $19 and EOR $19: the right feedback, but the scratch byte beside $0018.
      {"the scratch byte beside $0018", 0xC66B, {0x19, 0xAD, 0x60, 0x04, 0x29, 0x02, 0x45, 0x19},
       "leaves RAM $0018 at $"},
      {"a loop for its RTS: JMP $C665", 0xC68F, {0x4C, 0x65, 0xC6}, "doesn't return to its caller"},
      {"an RTI for its RTS", 0xC68F, {0x40}, "doesn't return to its caller"},
      {"a NOP for the CLC: the caller's carry comes in", 0xC673, {0xEA}, "leaves RAM $045F at $"},
  };
  const std::string refusal = "the routine at $C665 (bank 7), which the frame hook replays, ";
  for (const Case& row : cases) {
    MachinePtr machine = machine_new();
    std::string error;
    ASSERT_TRUE(load_machine_rom(*machine, prototype_cartridge, 1, error)) << error;
    std::copy(row.bytes.begin(), row.bytes.end(), machine->prg_rom.begin() + 0x1C000 + (row.pc - 0xC000));
    EXPECT_FALSE(translate_game(*machine, error)) << row.name;
    EXPECT_TRUE(error.starts_with(refusal + row.difference)) << row.name << ": " << error;
    EXPECT_EQ(machine->translated_game, nullptr) << row.name;
  }
}

TEST(PrototypeProgram, ASeedThatIsNoInstructionIsRefused) {
  MachinePtr machine = machine_new();
  std::string error;
  ASSERT_TRUE(load_machine_rom(*machine, prototype_cartridge, 1, error)) << error;
  machine->prg_rom[0x14000 + 0x24A7] = 0x02;  // bank 5's root $A4A7, now an undocumented opcode
  EXPECT_FALSE(translate_game(*machine, error));
  EXPECT_EQ(error, "no instruction at the entry $A4A7 (bank 5)");
}

TEST(PrototypeProgram, RunsHundredsOfFramesThroughItsOwnRoutines) {
  MachinePtr machine = load_cartridge();
  frames_to_run = 600;
  machine->frame_callback = stop_after_frames;
  run_machine(*machine);
  EXPECT_EQ(machine->frame_count, 600u);
  EXPECT_EQ(machine->quit, 1);
  EXPECT_EQ(machine->ram[0x0300], 'J') << "bank 4 has run";
  EXPECT_EQ(machine->ram[0x0301], 0xB5) << "bank 5 has run";
  // The cartridge counts a frame after its NMI; the run ends in the 600th frame's yield.
  EXPECT_EQ(machine->ram[0x0302] | machine->ram[0x0303] << 8, 599);
  EXPECT_EQ(machine->ram[0x0308], 599 & 0xFF) << "bank 4's JMP ($0010) each frame";
  EXPECT_EQ(machine->ram[0x030A], 599 & 0xFF) << "bank 5's JMP ($0012) each frame";
  ASSERT_NE(machine->frame_samples, nullptr);
  EXPECT_GE(machine->frame_samples->size(), 733u);
}

TEST(PrototypeProgram, RunIsTheSameEveryTime) {
  MachinePtr first = load_cartridge();
  MachinePtr second = load_cartridge();
  frames_to_run = 120;
  first->frame_callback = second->frame_callback = stop_after_frames;
  run_machine(*first);
  run_machine(*second);
  EXPECT_EQ(first->ram, second->ram);
  EXPECT_EQ(first->cycle_count, second->cycle_count);
  EXPECT_EQ(*first->frame_samples, *second->frame_samples);
}

TEST(PrototypeDispatch, PcsThatAreNotTheRoutinesAreHandedBackWithoutCycles) {
  MachinePtr machine = load_cartridge();
  map_bank(*machine, 5);
  const uint32_t cycles = machine->cycle_count;
  const uint8_t s = machine->s;
  EXPECT_EQ(exec_proto_fixed_bank(*machine, 0x8000), 0x8000);
  EXPECT_EQ(exec_proto_fixed_bank(*machine, 0xBFFF), 0xBFFF);
  EXPECT_EQ(exec_proto_bank4(*machine, 0xA000), 0xA000) << "bank 5 is mapped";
  EXPECT_EQ(exec_proto_bank5(*machine, 0xC000), 0xC000);
  EXPECT_EQ(exec_proto_bank5(*machine, 0x7FFF), 0x7FFF);
  map_bank(*machine, 4);
  EXPECT_EQ(exec_proto_bank5(*machine, 0x8000), 0x8000);
  EXPECT_EQ(exec_proto_bank4(*machine, 0xC069), 0xC069);
  EXPECT_EQ(machine->cycle_count, cycles);
  EXPECT_EQ(machine->s, s);
}

TEST(PrototypeDispatchDeathTest, PcsThatAreNoInstructionStartAreFatal) {
  struct Case {
    uint16_t (*routine)(Machine&, uint16_t);
    uint8_t bank;
    uint16_t pc;
    const char* message;
  };
  const Case cases[] = {
      {exec_proto_bank4, 4, 0x8001, "fatal: no translated code for \\$8001 \\(bank 4, PRG bank at \\$8000 = 4\\)"},
      {exec_proto_bank4, 4, 0x9F82, "fatal: no translated code for \\$9F82 \\(bank 4, PRG bank at \\$8000 = 4\\)"},
      {exec_proto_bank4, 4, 0xBFFF, "fatal: no translated code for \\$BFFF \\(bank 4, PRG bank at \\$8000 = 4\\)"},
      {exec_proto_bank5, 5, 0x8001, "fatal: no translated code for \\$8001 \\(bank 5, PRG bank at \\$8000 = 5\\)"},
      {exec_proto_bank5, 5, 0xBE2E, "fatal: no translated code for \\$BE2E \\(bank 5, PRG bank at \\$8000 = 5\\)"},
      // The same PC with bank 4 mapped is bank 4's to refuse.
      {exec_proto_bank4, 4, 0xBE2E, "fatal: no translated code for \\$BE2E \\(bank 4, PRG bank at \\$8000 = 4\\)"},
      {exec_proto_fixed_bank, 5, 0xFFDD, "fatal: no translated code for \\$FFDD \\(bank 7, PRG bank at \\$8000 = 5\\)"},
      {exec_proto_fixed_bank, 4, 0xFFFF, "fatal: no translated code for \\$FFFF \\(bank 7, PRG bank at \\$8000 = 4\\)"},
      // The second byte of the reset stub's INC $FFFF, and the first data byte after $C138.
      {exec_proto_fixed_bank, 4, 0xFFDA, "fatal: no translated code for \\$FFDA \\(bank 7, PRG bank at \\$8000 = 4\\)"},
      {exec_proto_fixed_bank, 4, 0xC139, "fatal: no translated code for \\$C139 \\(bank 7, PRG bank at \\$8000 = 4\\)"},
  };
  for (const Case& row : cases) {
    MachinePtr machine = load_cartridge();
    map_bank(*machine, row.bank);
    EXPECT_EXIT(row.routine(*machine, row.pc), ::testing::ExitedWithCode(2), row.message);
  }
}

// One block from a PC: the cycles it adds, where the stack goes and the PC that follows.
struct Step {
  uint16_t next_pc;
  uint32_t cycles;
  uint8_t s;
};

Step step(Machine& machine, RoutineSlot slot, uint16_t pc) {
  const uint32_t before = machine.cycle_count;
  const uint16_t next = step_routine(machine.translated_game->routines[slot], machine, pc);
  return {next, machine.cycle_count - before, machine.s};
}

void push_word(Machine& machine, uint16_t word) {
  machine.ram[0x100 + machine.s] = static_cast<uint8_t>(word >> 8);
  machine.ram[0x100 + static_cast<uint8_t>(machine.s - 1)] = static_cast<uint8_t>(word);
  machine.s = static_cast<uint8_t>(machine.s - 2);
}

TEST(PrototypeBoundaries, CallsReturnsAndTheDispatcherHandBackTheRightPc) {
  MachinePtr machine = load_cartridge();
  Machine& m = *machine;
  m.s = 0xF0;
  map_bank(m, 4);

  // Bank 4's JSR $C016 at $825A: pushes $825C high byte first, leaves for the fixed bank.
  Step result = step(m, kBank4Routine, 0x825A);
  EXPECT_EQ(result.next_pc, 0xC016);
  EXPECT_EQ(result.cycles, 6u);
  EXPECT_EQ(result.s, 0xEE);
  EXPECT_EQ(m.ram[0x1F0], 0x82);
  EXPECT_EQ(m.ram[0x1EF], 0x5C);
  // The fixed bank's RTS brings it back past the JSR: to the run loop, as bank 4 is not its window.
  result = step(m, kFixedRoutine, 0xC06D);
  EXPECT_EQ(result.next_pc, 0x825D);
  EXPECT_EQ(result.cycles, 6u);
  EXPECT_EQ(result.s, 0xF0);

  // An RTS in the fixed bank that pulls $BFFF goes on at $C000, inside the fixed routine.
  push_word(m, 0xBFFF);
  result = step(m, kFixedRoutine, 0xC06D);
  EXPECT_EQ(result.next_pc, 0xC000);

  // The task dispatcher's push-and-RTS: LDA $C15F,X / PHA / LDA $C153,X / PHA / RTS, for task 2
  // (bank 5's entry $8000): 4 + 3 + 4 + 3 + 6 cycles, the table's entry + 1, the stack as it was.
  map_bank(m, 5);
  m.x = 2;
  const uint32_t cycles = m.cycle_count;
  EXPECT_EQ(exec_proto_fixed_bank(m, 0xC12C), 0x8000);
  EXPECT_EQ(m.cycle_count - cycles, 20u);
  EXPECT_EQ(m.s, 0xF0);

  // Bank 5's entry vectors are JMPs of 3 cycles.
  for (uint16_t vector : {0x8000, 0x8003, 0x8006, 0x8009}) {
    result = step(m, kBank5Routine, vector);
    EXPECT_EQ(result.cycles, 3u) << vector;
    EXPECT_GE(result.next_pc, 0x800C) << vector;
  }

  // The JMP $0191 block: 13 cycles, the routine's store, then its RTS to the pulled address + 1.
  m.ram[0x191] = 0x8D;
  m.ram[0x192] = 0x15;
  m.ram[0x193] = 0x40;
  m.ram[0x194] = 0x60;
  push_word(m, 0x8FFF);
  m.a = 0x01;
  result = step(m, kFixedRoutine, 0xCED8);
  EXPECT_EQ(result.next_pc, 0x9000);
  EXPECT_EQ(result.cycles, 13u);
  EXPECT_EQ(result.s, 0xF0);

  // A JSR from bank 5 into the fixed bank, and bank 5's JMP ($0012) to a PC the fixed bank covers.
  result = step(m, kBank5Routine, 0xA49F);
  EXPECT_EQ(result.next_pc, 0x9CE6) << "the Remix is off: a plain JSR $9CE6";
  EXPECT_EQ(result.cycles, 6u);
  EXPECT_EQ(m.ram[0x1F0], 0xA4);
  EXPECT_EQ(m.ram[0x1EF], 0xA1);
}

TEST(PrototypeBoundaries, TheFrameYieldReadsItsFlagOrHandsTheFrameOver) {
  MachinePtr machine = load_cartridge();
  Machine& m = *machine;
  m.ram[0x36] = 0x81;
  Step result = step(m, kFixedRoutine, 0xC069);
  EXPECT_EQ(result.cycles, 3u);
  EXPECT_EQ(m.a, 0x81);
  EXPECT_EQ(m.flag_z, 0);
  EXPECT_EQ(m.flag_n, 1);

  // With the flag at 0 the frame hook runs: the NMI is delivered, so the handler's PC follows
  // with $C069 and the status pushed.
  m.ram[0x36] = 0;
  m.s = 0xF0;
  cpu_write(m, 0x2000, 0x80);  // NMI at vertical blank
  m.frame_callback = nullptr;
  const uint64_t frames = m.frame_count;
  result = step(m, kFixedRoutine, 0xC069);
  EXPECT_EQ(m.frame_count, frames + 1);
  EXPECT_EQ(result.next_pc, 0xC1EA);
  EXPECT_EQ(m.ram[0x1F0], 0xC0);
  EXPECT_EQ(m.ram[0x1EF], 0x69);
  EXPECT_EQ(m.s, 0xED);
}

// The two-pass sites with a hook that answers true once: the instruction is not run, no cycles
// are added, and the target's routine comes back to the site, which asks again.
bool answers = false;
bool answer_once(Machine&) { return std::exchange(answers, false); }

MachinePtr cartridge_with(PrototypeHookSites sites) {
  MachinePtr machine = machine_new();
  std::string error;
  EXPECT_TRUE(load_machine_rom(*machine, prototype_cartridge, 1, error)) << error;
  auto game = std::make_shared<TranslatedGame>();
  EXPECT_TRUE(translate_prototype_program(machine->prg_rom, sites, game->routines, error)) << error;
  machine->translated_game = game;
  machine_power_on(*machine);
  return machine;
}

void answer_at(std::vector<HookSite>& sites, uint16_t pc) {
  for (HookSite& site : sites) {
    if (site.pc == pc) site.branch = answer_once;
  }
}

TEST(PrototypeBoundaries, TwoPassSitesGoToTheirTargetsWithoutCycles) {
  PrototypeHookSites sites = prototype_hook_sites();
  answer_at(sites.bank4, 0x826E);
  answer_at(sites.bank4, 0x9C8C);
  answer_at(sites.bank5, 0xA49F);
  MachinePtr machine = cartridge_with(sites);
  Machine& m = *machine;
  m.s = 0xF0;

  // $826E: as a call of $C016 that returns to $826E.
  map_bank(m, 4);
  answers = true;
  Step result = step(m, kBank4Routine, 0x826E);
  EXPECT_EQ(result.next_pc, 0xC016);
  EXPECT_EQ(result.cycles, 0u);
  EXPECT_EQ(result.s, 0xEE);
  EXPECT_EQ(m.ram[0x1F0], 0x82);
  EXPECT_EQ(m.ram[0x1EF], 0x6D);
  m.s = 0xF0;

  // $9C8C: on at $8121 with the stack not pulled.
  answers = true;
  result = step(m, kBank4Routine, 0x9C8C);
  EXPECT_EQ(result.next_pc, 0x8121);
  EXPECT_EQ(result.cycles, 0u);
  EXPECT_EQ(result.s, 0xF0);
  // Answered false, it is the RTS.
  push_word(m, 0x9C8A);
  result = step(m, kBank4Routine, 0x9C8C);
  EXPECT_EQ(result.next_pc, 0x9C8B);
  EXPECT_EQ(result.cycles, 6u);

  // $A49F, run whole: $9D42's routine first (it counts at $030B), back to $A49F, then the JSR
  // $9CE6 and its RTS, and the RTS at $A4A2 to the caller.
  map_bank(m, 5);
  answers = true;
  push_word(m, 0xBFFF);  // the caller: in the fixed bank at $C000
  const uint32_t cycles = m.cycle_count;
  const uint8_t runs = m.ram[0x030B];
  EXPECT_EQ(exec_proto_bank5(m, 0xA49F), 0xC000);
  EXPECT_EQ(m.ram[0x030B], runs + 1);
  // INC abs 6 + RTS 6 for $9D42's routine, then JSR 6 + RTS 6, then the RTS at $A4A2 6.
  EXPECT_EQ(m.cycle_count - cycles, 30u);
  EXPECT_EQ(m.s, 0xF0);
}

TEST(PrototypeBoundaries, StatusThroughTheStackInBank5) {
  MachinePtr machine = load_cartridge();
  Machine& m = *machine;
  map_bank(m, 5);
  m.s = 0xF0;
  m.flag_n = m.flag_v = m.flag_d = m.flag_i = m.flag_z = m.flag_c = 0;
  // PHP with every flag 0 pushes $30.
  step(m, kBank5Routine, 0xAD76);
  EXPECT_EQ(m.ram[0x1F0], 0x30);
  // PLP of $FF sets every flag, D and I too.
  m.s = 0xF0;
  m.ram[0x1F1] = 0xFF;
  step(m, kBank5Routine, 0xAD7C);
  for (uint8_t flag : {m.flag_n, m.flag_v, m.flag_d, m.flag_i, m.flag_z, m.flag_c}) EXPECT_EQ(flag, 1);
  m.s = 0xF0;
  m.ram[0x1F1] = 0x30;
  const Step result = step(m, kBank5Routine, 0xADA3);
  EXPECT_EQ(result.cycles, 4u);
  for (uint8_t flag : {m.flag_n, m.flag_v, m.flag_d, m.flag_i, m.flag_z, m.flag_c}) EXPECT_EQ(flag, 0);
}

TEST(PrototypeHookSites, TheCartridgeReachesEverySite) {
  PrototypeHookSites sites = prototype_hook_sites();
  ASSERT_EQ(sites.fixed_bank.size() + sites.bank4.size() + sites.bank5.size(), 37u);
  int count = 0;
  wrap(sites.fixed_bank, count);
  wrap(sites.bank4, count);
  wrap(sites.bank5, count);

  MachinePtr machine = cartridge_with(sites);
  frames_to_run = 600;
  machine->frame_callback = stop_after_frames;
  run_machine(*machine);

  for (int i = 0; i < count; ++i) {
    EXPECT_GT(site_records[i].calls, 0) << "site $" << std::hex << site_records[i].original.pc;
  }
  EXPECT_EQ(site_records[1].original.pc, 0xC069);
  EXPECT_GE(site_records[1].calls, 600) << "the yield ends every frame";
}

}  // namespace
