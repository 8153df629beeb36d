#include "machine/power_on.h"

#include <gtest/gtest.h>

#include "machine/bus.h"
#include "machine_fixture.h"

namespace {

TEST(PowerOn, GivesTheSwitchedOnState) {
  MachinePtr machine = make_powered_machine();
  Machine& m = *machine;
  m.a = 1;
  m.s = 0x10;
  m.flag_i = 0;
  m.ram[0x123] = 9;
  m.prg_bank = 3;
  m.cycle_count = 1234;
  m.mmc1_control = 0x1F;
  m.mmc1_prg_register = 6;
  m.mmc1_shift = 0x08;
  m.rng_state = 5;
  m.frame_count = 77;
  m.self = nullptr;
  m.remix.slot_round[11] = 3;
  m.remix.pending_slot_round = 2;
  m.totem_position_saved = 1;
  m.midi_music.channels[2].note = 60;
  machine_power_on(m);
  EXPECT_EQ(m.a, 0);
  EXPECT_EQ(m.s, 0xFD);
  EXPECT_EQ(m.flag_i, 1);
  EXPECT_EQ(m.ram[0x123], 0);
  EXPECT_EQ(m.prg_bank, 0);
  EXPECT_EQ(m.cycle_count, 0u);
  EXPECT_EQ(m.self, &m);
  EXPECT_EQ(m.mmc1_control, 0x0C);
  EXPECT_EQ(m.mmc1_prg_register, 0);
  EXPECT_EQ(m.mmc1_shift, 0x08) << "power-on leaves the shift register alone";
  EXPECT_EQ(m.rng_state, 0x9E3779B9u);
  EXPECT_EQ(m.frame_count, 77u) << "power-on leaves the frame counter alone";
  EXPECT_EQ(m.colours[0x20], 0xFFFFFFFFu) << "the generated palette";
  EXPECT_EQ(m.remix.slot_round[11], 0xFF);
  EXPECT_EQ(m.remix.pending_slot_round, 0xFF);
  EXPECT_EQ(m.totem_position_saved, 0);
  EXPECT_EQ(m.midi_music.channels[2].note, -1);
}

TEST(PowerOn, CheatingComesFromTrainersAndDebugOptionsOnly) {
  struct Case {
    const char* name;
    void (*set)(Machine&);
    uint8_t cheating;
  };
  const Case cases[] = {
      {"nothing", [](Machine&) {}, 0},
      {"music off", [](Machine& m) { m.music_off = 1; }, 0},
      {"start at the ending", [](Machine& m) { m.start_at_ending = 1; }, 0},
      {"start round 3", [](Machine& m) { m.trainer_start_round = 3; }, 1},
      {"infinite life", [](Machine& m) { m.trainer_infinite_life = 1; }, 1},
      {"full life", [](Machine& m) { m.trainer_full_life = 1; }, 1},
      {"super jump", [](Machine& m) { m.trainer_super_jump = 1; }, 1},
      {"moon jump", [](Machine& m) { m.trainer_moon_jump = 1; }, 1},
      {"always glorp", [](Machine& m) { m.trainer_always_glorp = 1; }, 1},
      {"mark doors", [](Machine& m) { m.trainer_mark_doors = 1; }, 1},
      {"debug start", [](Machine& m) { m.debug_options = 1; }, 1},
  };
  for (const Case& row : cases) {
    MachinePtr machine = make_powered_machine();
    machine->is_cheating = 1 - row.cheating;
    row.set(*machine);
    machine_power_on(*machine);
    EXPECT_EQ(machine->is_cheating, row.cheating) << row.name;
  }
}

void patch_result_tiles(Machine& machine) {
  for (int i = 0; i < 32; ++i) {
    machine.saved_chr[i] = machine.chr_rom[0x1FF00 + i];
    machine.chr_rom[0x1FF00 + i] = 0xEE;
  }
  machine.chr_patched = 1;
}

void start_a_run(Machine& machine) {
  machine.leaderboards_on = 1;
  machine.board_key = {1, 2, 1};
  machine.leaderboards_path = "/tmp/boards.ini";
  machine.run_active = machine.run_started = 1;
  machine.run_start_frame = 10;
  machine.best_score = 5000;
  machine.last_result = {1, 2, 3};
  machine.last_result_ranks = {1, 2};
  machine.result_screen_active = 1;
  machine.finish_counter = 30;
}

void expect_run_group_cleared_but_the_board_kept(const Machine& machine) {
  EXPECT_EQ(machine.leaderboards_on, 1);
  EXPECT_EQ(machine.board_key.prototype, 1);
  EXPECT_EQ(machine.board_key.difficulty, 2);
  EXPECT_EQ(machine.board_key.remix, 1);
  EXPECT_EQ(machine.leaderboards_path, "/tmp/boards.ini");
  EXPECT_EQ(machine.run_active, 0);
  EXPECT_EQ(machine.run_started, 0);
  EXPECT_EQ(machine.run_start_frame, 0u);
  EXPECT_EQ(machine.best_score, 0u);
  EXPECT_EQ(machine.last_result.score, 0u);
  EXPECT_EQ(machine.last_result_ranks[1], 0u);
  EXPECT_EQ(machine.result_screen_active, 0);
  EXPECT_EQ(machine.finish_counter, 0);
}

TEST(PowerOnAndReset, RestoreTheResultTilesAndClearTheRun) {
  for (void (*operation)(Machine&) : {machine_power_on, machine_reset}) {
    MachinePtr machine = make_powered_machine();
    const std::vector<uint8_t> chr = machine->chr_rom;
    patch_result_tiles(*machine);
    start_a_run(*machine);
    operation(*machine);
    EXPECT_EQ(machine->chr_rom, chr);
    EXPECT_EQ(machine->chr_patched, 0);
    EXPECT_EQ(machine->saved_chr, (std::array<uint8_t, 32>{}));
    expect_run_group_cleared_but_the_board_kept(*machine);
    EXPECT_EQ(machine->bubble_id, -1);
    EXPECT_EQ(machine->bubble_chr_bank, -1);
  }
}

TEST(Reset, StackPointerDropsByThree) {
  for (auto [before, after] : {std::pair<uint8_t, uint8_t>{0x01, 0xFE}, {0xFD, 0xFA}, {0x00, 0xFD}}) {
    MachinePtr machine = make_powered_machine();
    machine->s = before;
    machine_reset(*machine);
    EXPECT_EQ(machine->s, after);
  }
}

TEST(Reset, KeepsThePrgBankAndEmptiesAHalfShiftedRegister) {
  MachinePtr machine = make_powered_machine();
  for (int bit : {1, 0, 1, 0, 0}) cpu_write(*machine, 0xE000, bit);
  cpu_write(*machine, 0xE000, 1);
  cpu_write(*machine, 0xE000, 1);
  machine->mmc1_control = 0x02;
  machine->prg_bank = 0;
  machine_reset(*machine);
  EXPECT_EQ(machine->mmc1_shift, 0x10);
  EXPECT_EQ(machine->prg_bank, 5);
  EXPECT_EQ(machine->mmc1_control, 0x0E);
}

TEST(Reset, ClearsThePpuControlAndKeepsWhatSurvivesTheResetLine) {
  MachinePtr machine = make_powered_machine();
  Machine& m = *machine;
  m.ppuctrl = 0x80;
  m.ppumask = 0x1E;
  m.scroll_x = 1;
  m.scroll_y = 2;
  m.write_toggle = 1;
  m.reset_requested = 1;
  m.flag_i = 0;
  m.a = 0x12;
  m.flag_c = 1;
  m.ram[5] = 6;
  m.vram_addr = 0x2345;
  m.oam_addr = 9;
  m.vblank_toggle = 0;
  m.rng_state = 77;
  m.cycle_count = 500;
  m.frame_count = 8;
  m.is_cheating = 1;
  m.visited_doors = 4;
  m.remix.slot_round[0] = 2;
  m.nametable_ram[3] = 4;
  machine_reset(m);
  EXPECT_EQ(m.ppuctrl, 0);
  EXPECT_EQ(m.ppumask, 0);
  EXPECT_EQ(m.scroll_x, 0);
  EXPECT_EQ(m.scroll_y, 0);
  EXPECT_EQ(m.write_toggle, 0);
  EXPECT_EQ(m.reset_requested, 0);
  EXPECT_EQ(m.flag_i, 1);
  EXPECT_EQ(m.a, 0x12);
  EXPECT_EQ(m.flag_c, 1);
  EXPECT_EQ(m.ram[5], 6);
  EXPECT_EQ(m.vram_addr, 0x2345);
  EXPECT_EQ(m.oam_addr, 9);
  EXPECT_EQ(m.vblank_toggle, 0);
  EXPECT_EQ(m.rng_state, 77u);
  EXPECT_EQ(m.cycle_count, 500u);
  EXPECT_EQ(m.frame_count, 8u);
  EXPECT_EQ(m.is_cheating, 1);
  EXPECT_EQ(m.visited_doors, 4u);
  EXPECT_EQ(m.remix.slot_round[0], 2) << "a reset leaves the Remix state alone";
  EXPECT_EQ(m.nametable_ram[3], 4);
}

TEST(Reset, EndsConvertedNotesAndRestartsTheSoundChip) {
  MachinePtr machine = make_powered_machine();
  machine->midi_music.recording = 1;
  machine->midi_music.frame = 12;
  machine->midi_music.channels[0].note = 64;
  machine->midi_music.channels[3].note = 38;
  machine->midi_music.channels[1].bend = 100;
  cpu_write(*machine, 0x4015, 0x0F);
  machine_reset(*machine);
  ASSERT_EQ(machine->midi_music.events.size(), 2u);
  EXPECT_EQ(machine->midi_music.events[0].status, 0x80);
  EXPECT_EQ(machine->midi_music.events[0].data1, 64);
  EXPECT_EQ(machine->midi_music.events[1].status, 0x89) << "noise is the drum channel";
  EXPECT_EQ(machine->midi_music.events[1].frame, 12);
  EXPECT_EQ(machine->midi_music.channels[1].bend, 8192);
  EXPECT_EQ(machine->apu.pulse1.enabled, 0);
}

}  // namespace
