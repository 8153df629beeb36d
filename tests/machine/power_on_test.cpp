/*
 * Checks which fields machine_power_on and machine_reset set and which they leave alone. The core
 * is a table, field_rows, in which a row knows how to dirty one field, how to read it back as an
 * int64_t, and what to expect after either operation. One test dirties the whole table on a
 * Machine, runs the operation and compares row by row. The remaining tests cover what a single
 * expected value can't show: the trainer options behind the cheating flag, the restored CHR tiles,
 * stack pointer wrap, the mapper's serial register and the events sent for sounding notes. They
 * start from the fixture's Machine, which has already been powered on once.
 */
#include "machine/power_on.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "machine/bus.h"
#include "machine_fixture.h"

namespace {

// What power-on and reset leave in a field: the value they set, kKept for the value it had, or
// kNotChecked where the operation has no rule for it.
constexpr int64_t kKept = INT64_MIN;
// Both markers sit at the bottom of the int64_t range, clear of the real expectations in the
// table, which run from -1 to 0xFFFFFFFF.
constexpr int64_t kNotChecked = INT64_MIN + 1;

// 0x0D is binary 1101, and 1101 & 0111 = 5. Bit 3 is set on purpose: a reset that copied the
// register without masking it would give bank 13 and fail the row.
constexpr uint8_t kPrgRegister = 0x0D;  // PRG bank 5 once reset masks it to three bits

// Puts the Machine in the state where the result screen has replaced 32 CHR bytes. The originals
// must be saved before they are overwritten, as saved_chr is then the only copy in the Machine.
// The fixture gives these bytes the values 0 to 31, so 0xEE differs from all of them.
void patch_result_tiles(Machine& machine) {
  for (int i = 0; i < 32; ++i) {
    machine.saved_chr[i] = machine.chr_rom[0x1FF00 + i];
    machine.chr_rom[0x1FF00 + i] = 0xEE;
  }
  machine.chr_patched = 1;
}

// One field and its rule. The function pointers take lambdas without captures, so a row can hold
// no state of its own and the same table serves both operations. To add a field, choose a dirty
// value that differs from the fresh one and from both expected results, or the check in the table
// test stops it.
struct FieldRow {
  const char* name;
  void (*dirty)(Machine&);
  int64_t (*read)(const Machine&);
  int64_t after_power_on;
  int64_t after_reset;
};

// Folds a whole array into one number so that it fits a row. An expected 0 proves that every
// element is clear, while a kept count shows only that as many elements are nonzero as before, not
// that their contents match.
int64_t count_nonzero(const auto& bytes) {
  return std::count_if(bytes.begin(), bytes.end(), [](auto value) { return value != 0; });
}

// Every field either operation writes, and those the console's reset line or power-on leave alone.
const FieldRow field_rows[] = {
    // CPU core
    {"A", [](Machine& m) { m.a = 0x12; }, [](const Machine& m) -> int64_t { return m.a; }, 0, kKept},
    {"X", [](Machine& m) { m.x = 0x34; }, [](const Machine& m) -> int64_t { return m.x; }, 0, kKept},
    {"Y", [](Machine& m) { m.y = 0x56; }, [](const Machine& m) -> int64_t { return m.y; }, 0, kKept},
    {"S", [](Machine& m) { m.s = 0x01; }, [](const Machine& m) -> int64_t { return m.s; }, 0xFD, 0xFE},
    {"N", [](Machine& m) { m.flag_n = 1; }, [](const Machine& m) -> int64_t { return m.flag_n; }, 0, kKept},
    {"V", [](Machine& m) { m.flag_v = 1; }, [](const Machine& m) -> int64_t { return m.flag_v; }, 0, kKept},
    {"D", [](Machine& m) { m.flag_d = 1; }, [](const Machine& m) -> int64_t { return m.flag_d; }, 0, kKept},
    {"I", [](Machine& m) { m.flag_i = 0; }, [](const Machine& m) -> int64_t { return m.flag_i; }, 1, 1},
    {"Z", [](Machine& m) { m.flag_z = 1; }, [](const Machine& m) -> int64_t { return m.flag_z; }, 0, kKept},
    {"C", [](Machine& m) { m.flag_c = 1; }, [](const Machine& m) -> int64_t { return m.flag_c; }, 0, kKept},
    {"RAM bytes not 0", [](Machine& m) { m.ram.fill(0xA5); },
     [](const Machine& m) { return count_nonzero(m.ram); }, 0, kKept},
    {"self points at the Machine", [](Machine& m) { m.self = nullptr; },
     [](const Machine& m) -> int64_t { return m.self == &m; }, 1, kKept},
    {"PRG bank", [](Machine& m) { m.prg_bank = 3; }, [](const Machine& m) -> int64_t { return m.prg_bank; }, 0,
     kPrgRegister & 7},
    {"cycle count", [](Machine& m) { m.cycle_count = 1234; },
     [](const Machine& m) -> int64_t { return m.cycle_count; }, 0, kKept},
    {"idle iterations", [](Machine& m) { m.idle_iterations = 77; },
     [](const Machine& m) -> int64_t { return m.idle_iterations; }, 0, kKept},
    // Mapper
    {"MMC1 control", [](Machine& m) { m.mmc1_control = 0x02; },
     [](const Machine& m) -> int64_t { return m.mmc1_control; }, 0x0C, 0x0E},
    {"MMC1 PRG register", [](Machine& m) { m.mmc1_prg_register = kPrgRegister; },
     [](const Machine& m) -> int64_t { return m.mmc1_prg_register; }, 0, kKept},
    {"MMC1 shift", [](Machine& m) { m.mmc1_shift = 0x08; },
     [](const Machine& m) -> int64_t { return m.mmc1_shift; }, kKept, 0x10},
    {"MMC1 CHR bank 0", [](Machine& m) { m.mmc1_chr_bank0 = 3; },
     [](const Machine& m) -> int64_t { return m.mmc1_chr_bank0; }, kKept, kKept},
    // PPU
    {"PPUCTRL", [](Machine& m) { m.ppuctrl = 0x80; }, [](const Machine& m) -> int64_t { return m.ppuctrl; }, kKept, 0},
    {"PPUMASK", [](Machine& m) { m.ppumask = 0x1E; }, [](const Machine& m) -> int64_t { return m.ppumask; }, kKept, 0},
    {"scroll x", [](Machine& m) { m.scroll_x = 1; }, [](const Machine& m) -> int64_t { return m.scroll_x; }, kKept, 0},
    {"scroll y", [](Machine& m) { m.scroll_y = 2; }, [](const Machine& m) -> int64_t { return m.scroll_y; }, kKept, 0},
    {"write toggle", [](Machine& m) { m.write_toggle = 1; },
     [](const Machine& m) -> int64_t { return m.write_toggle; }, kKept, 0},
    {"VRAM address", [](Machine& m) { m.vram_addr = 0x2345; },
     [](const Machine& m) -> int64_t { return m.vram_addr; }, kKept, kKept},
    {"OAM address", [](Machine& m) { m.oam_addr = 9; }, [](const Machine& m) -> int64_t { return m.oam_addr; }, kKept,
     kKept},
    {"vblank toggle", [](Machine& m) { m.vblank_toggle = 0; },
     [](const Machine& m) -> int64_t { return m.vblank_toggle; }, kKept, kKept},
    {"nametable byte", [](Machine& m) { m.nametable_ram[3] = 4; },
     [](const Machine& m) -> int64_t { return m.nametable_ram[3]; }, kKept, kKept},
    // Run control and the generated palette
    {"reset requested", [](Machine& m) { m.reset_requested = 1; },
     [](const Machine& m) -> int64_t { return m.reset_requested; }, kNotChecked, 0},
    {"frame count", [](Machine& m) { m.frame_count = 77; },
     [](const Machine& m) -> int64_t { return static_cast<int64_t>(m.frame_count); }, kKept, kKept},
    {"random state", [](Machine& m) { m.rng_state = 5; }, [](const Machine& m) -> int64_t { return m.rng_state; },
     0x9E3779B9, kKept},
    {"palette white", [](Machine& m) { m.colours[0x20] = 0; },
     [](const Machine& m) -> int64_t { return m.colours[0x20]; }, 0xFFFFFFFF, kKept},
    // Sound
    {"pulse 1 length", [](Machine& m) { m.apu.pulse1.length = 10; },
     [](const Machine& m) -> int64_t { return m.apu.pulse1.length; }, 0, 0},
    {"APU frame mode", [](Machine& m) { m.apu.frame_mode = 1; },
     [](const Machine& m) -> int64_t { return m.apu.frame_mode; }, 0, 0},
    {"APU sequencer", [](Machine& m) { m.apu.sequencer_cycle = 500; },
     [](const Machine& m) -> int64_t { return m.apu.sequencer_cycle; }, 0, 0},
    {"converted note", [](Machine& m) { m.midi_music.channels[2].note = 60; },
     [](const Machine& m) -> int64_t { return m.midi_music.channels[2].note; }, -1, -1},
    // Remix run-time state
    {"saved round number", [](Machine& m) { m.remix.saved_round_number = 3; },
     [](const Machine& m) -> int64_t { return m.remix.saved_round_number; }, -1, kKept},
    {"current owner tag", [](Machine& m) { m.remix.current_owner_tag = 2; },
     [](const Machine& m) -> int64_t { return m.remix.current_owner_tag; }, kNoTag, kKept},
    {"door rounds chosen", [](Machine& m) { m.remix.slot_round.fill(3); },
     [](const Machine& m) -> int64_t { return std::count(m.remix.slot_round.begin(), m.remix.slot_round.end(), 3); },
     0, kKept},
    {"pending door round", [](Machine& m) { m.remix.pending_slot_round = 2; },
     [](const Machine& m) -> int64_t { return m.remix.pending_slot_round; }, 0xFF, kKept},
    {"totem position saved", [](Machine& m) { m.totem_position_saved = 1; },
     [](const Machine& m) -> int64_t { return m.totem_position_saved; }, 0, kKept},
    // Gameplay
    {"cheating, with no trainer on", [](Machine& m) { m.is_cheating = 1; },
     [](const Machine& m) -> int64_t { return m.is_cheating; }, 0, kKept},
    {"moon jump active", [](Machine& m) { m.moon_jump_active = 1; },
     [](const Machine& m) -> int64_t { return m.moon_jump_active; }, 0, kKept},
    {"visited doors", [](Machine& m) { m.visited_doors = 0x30; },
     [](const Machine& m) -> int64_t { return static_cast<int64_t>(m.visited_doors); }, 0, kKept},
    {"difficulty", [](Machine& m) { m.difficulty = 2; }, [](const Machine& m) -> int64_t { return m.difficulty; },
     kKept, kKept},
    // The result screen's CHR patch and the run-tracking group
    {"result tiles as in the ROM", patch_result_tiles,
     [](const Machine& m) -> int64_t {
       // Counts matching bytes instead of reading one, so a partial restore shows up as a number
       // below 32. 0x1FF00 is a multiple of 256, so the fixture's byte at offset i is i itself.
       // While the patch is in place the count is 0.
       int64_t same = 0;
       for (int i = 0; i < 32; ++i) same += m.chr_rom[0x1FF00 + i] == i;  // the fixture's CHR byte
       return same;
     },
     32, 32},
    // These two are dirtied by the result tiles' patch.
    {"CHR patched", [](Machine&) {}, [](const Machine& m) -> int64_t { return m.chr_patched; }, 0, 0},
    {"saved CHR bytes not 0", [](Machine&) {},
     [](const Machine& m) { return count_nonzero(m.saved_chr); }, 0, 0},
    {"leaderboards on", [](Machine& m) { m.leaderboards_on = 1; },
     [](const Machine& m) -> int64_t { return m.leaderboards_on; }, kKept, kKept},
    {"board key difficulty", [](Machine& m) { m.board_key.difficulty = 2; },
     [](const Machine& m) -> int64_t { return m.board_key.difficulty; }, kKept, kKept},
    {"board key prototype", [](Machine& m) { m.board_key.prototype = 1; },
     [](const Machine& m) -> int64_t { return m.board_key.prototype; }, kKept, kKept},
    {"board key remix", [](Machine& m) { m.board_key.remix = 1; },
     [](const Machine& m) -> int64_t { return m.board_key.remix; }, kKept, kKept},
    {"leaderboards path", [](Machine& m) { m.leaderboards_path = "/tmp/boards.ini"; },
     [](const Machine& m) -> int64_t { return m.leaderboards_path == "/tmp/boards.ini"; }, kKept, kKept},
    {"run active", [](Machine& m) { m.run_active = 1; }, [](const Machine& m) -> int64_t { return m.run_active; }, 0,
     0},
    {"run started", [](Machine& m) { m.run_started = 1; }, [](const Machine& m) -> int64_t { return m.run_started; },
     0, 0},
    {"run start frame", [](Machine& m) { m.run_start_frame = 10; },
     [](const Machine& m) -> int64_t { return static_cast<int64_t>(m.run_start_frame); }, 0, 0},
    {"run split seen", [](Machine& m) { m.run_split_seen = 1; },
     [](const Machine& m) -> int64_t { return m.run_split_seen; }, 0, 0},
    {"run split frame", [](Machine& m) { m.run_split_frame = 900; },
     [](const Machine& m) -> int64_t { return static_cast<int64_t>(m.run_split_frame); }, 0, 0},
    {"best score", [](Machine& m) { m.best_score = 5000; }, [](const Machine& m) -> int64_t { return m.best_score; },
     0, 0},
    {"run finished", [](Machine& m) { m.run_finished = 1; },
     [](const Machine& m) -> int64_t { return m.run_finished; }, 0, 0},
    {"last result frames", [](Machine& m) { m.last_result.frames = 1; },
     [](const Machine& m) -> int64_t { return m.last_result.frames; }, 0, 0},
    {"last result score", [](Machine& m) { m.last_result.score = 2; },
     [](const Machine& m) -> int64_t { return m.last_result.score; }, 0, 0},
    {"last result time", [](Machine& m) { m.last_result.unix_time = 3; },
     [](const Machine& m) -> int64_t { return m.last_result.unix_time; }, 0, 0},
    {"last result ranks not 0", [](Machine& m) { m.last_result_ranks = {1, 2}; },
     [](const Machine& m) { return count_nonzero(m.last_result_ranks); }, 0, 0},
    {"result not saved", [](Machine& m) { m.result_not_saved = 1; },
     [](const Machine& m) -> int64_t { return m.result_not_saved; }, 0, 0},
    {"finish counter", [](Machine& m) { m.finish_counter = 30; },
     [](const Machine& m) -> int64_t { return m.finish_counter; }, 0, 0},
    {"result screen active", [](Machine& m) { m.result_screen_active = 1; },
     [](const Machine& m) -> int64_t { return m.result_screen_active; }, 0, 0},
    // Speech bubbles
    {"bubble id", [](Machine& m) { m.bubble_id = 4; }, [](const Machine& m) -> int64_t { return m.bubble_id; }, -1, -1},
    {"bubble CHR bank", [](Machine& m) { m.bubble_chr_bank = 7; },
     [](const Machine& m) -> int64_t { return m.bubble_chr_bank; }, -1, -1},
};

// Every field dirtied at once on one Machine, then power-on or reset, then each field checked.
TEST(PowerOnAndReset, SetOrKeepEveryField) {
  // Stays untouched throughout and supplies the undirtied value for kKept rows. If a dirty value
  // equalled the fresh one, the row could not tell a field that was kept from one set back to its
  // initial value.
  const MachinePtr fresh = make_powered_machine();
  struct Operation {
    const char* name;
    void (*run)(Machine&);
    // A pointer to a data member picks the table column, so the loop below needs no branch on
    // which operation it is running.
    int64_t FieldRow::*expected;
  };
  const Operation operations[] = {{"power-on", machine_power_on, &FieldRow::after_power_on},
                                  {"reset", machine_reset, &FieldRow::after_reset}};
  for (const Operation& operation : operations) {
    // A new Machine for each operation keeps what power-on left behind from reaching the reset
    // pass.
    MachinePtr machine = make_powered_machine();
    for (const FieldRow& row : field_rows) row.dirty(*machine);
    std::vector<int64_t> dirtied;
    // Read only after every row has been dirtied, because rows affect one another: the result
    // tiles row also changes chr_patched and saved_chr, whose own dirty functions do nothing.
    // Reading inside the first loop would tie the recorded values to the order of the rows.
    for (const FieldRow& row : field_rows) dirtied.push_back(row.read(*machine));
    operation.run(*machine);
    for (size_t i = 0; i < std::size(field_rows); ++i) {
      const FieldRow& row = field_rows[i];
      // The plain dot binds tighter than .*, so this reads as row.*(operation.expected).
      const int64_t expected = row.*operation.expected;
      if (expected == kNotChecked) continue;
      // A row whose dirty value is the expected one would pass with the step deleted.
      ASSERT_NE(dirtied[i], expected == kKept ? row.read(*fresh) : expected) << row.name << " is not dirtied";
      // For S, the dirty value is 0x01 and reset must give 0xFE, while power-on must give 0xFD.
      // For A, the reset column is kKept, so the 0x12 recorded before the operation is expected
      // again. A failure here lets the remaining rows run, unlike the assertion above, which ends
      // the test.
      EXPECT_EQ(row.read(*machine), expected == kKept ? dirtied[i] : expected) << operation.name << ": " << row.name;
    }
  }
}

// Each case turns on at most one option, so an option left out of the cheating rule fails under
// its own name. Turning the music off and starting at the ending are the two options that must not
// count.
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
    // Starts from the opposite of the expected flag, so power-on has to write it in both
    // directions. A version that only ever set the flag would fail the cases that expect 0.
    machine->is_cheating = 1 - row.cheating;
    row.set(*machine);
    // The fixture's power-on ran before the option was set, so the flag has to be worked out again
    // by a second one.
    machine_power_on(*machine);
    EXPECT_EQ(machine->is_cheating, row.cheating) << row.name;
  }
}

// Fills both halves of the run-tracking group: the board settings that must survive and the run's
// progress that must not. The values are nonzero so that the checks after the operation can tell
// cleared from kept.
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

// The counterpart of start_a_run: its literals must stay in step with the ones set there. The
// board's switch, key and path describe where results go and outlive a run, while everything from
// run_active down belongs to the run that was cut short.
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
    // Copied before the patch and compared whole afterwards, so a restore that wrote outside the
    // 32 patched bytes would also be caught.
    const std::vector<uint8_t> chr = machine->chr_rom;
    patch_result_tiles(*machine);
    start_a_run(*machine);
    operation(*machine);
    EXPECT_EQ(machine->chr_rom, chr);
    EXPECT_EQ(machine->chr_patched, 0);
    // The saved bytes have to go back into chr_rom before they are cleared. In the other order the
    // restore would write 32 zeros, and the ROM comparison above would fail.
    EXPECT_EQ(machine->saved_chr, (std::array<uint8_t, 32>{}));
    expect_run_group_cleared_but_the_board_kept(*machine);
    EXPECT_EQ(machine->bubble_id, -1);
    EXPECT_EQ(machine->bubble_chr_bank, -1);
  }
}

// The subtraction is modulo 256: 0x01 - 3 = 0xFE and 0x00 - 3 = 0xFD, with 0xFD - 3 = 0xFA as the
// case that doesn't wrap. Starting from 0x00 gives the same number as power-on, so the other two
// cases are what tell a subtraction from a fixed value.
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
  // The mapper takes one bit per write, lowest first, and the fifth write at 0xE000 commits the
  // PRG register. The bits 1, 0, 1, 0, 0 make 1 + 4 = 5.
  for (int bit : {1, 0, 1, 0, 0}) cpu_write(*machine, 0xE000, bit);
  // These two writes leave a second load unfinished. If reset kept them, the next load would
  // complete after three writes instead of five, with the wrong value.
  cpu_write(*machine, 0xE000, 1);
  cpu_write(*machine, 0xE000, 1);
  machine->mmc1_control = 0x02;
  // Clears the bank behind the register's back, so the 5 expected below can only come from reset
  // deriving it again from the PRG register.
  machine->prg_bank = 0;
  machine_reset(*machine);
  EXPECT_EQ(machine->mmc1_shift, 0x10);
  EXPECT_EQ(machine->prg_bank, 5);
  // Reset sets bits 2 and 3 and keeps the others: 0x02 | 0x0C = 0x0E. Power-on's plain 0x0C would
  // lose bit 1.
  EXPECT_EQ(machine->mmc1_control, 0x0E);
}

TEST(Reset, EndsConvertedNotesAndRestartsTheSoundChip) {
  MachinePtr machine = make_powered_machine();
  machine->midi_music.recording = 1;
  machine->midi_music.frame = 12;
  machine->midi_music.channels[0].note = 64;
  machine->midi_music.channels[3].note = 38;
  // This channel has a bend but no note, so it must return to the centre value 8192 without adding
  // an event to the two expected below.
  machine->midi_music.channels[1].bend = 100;
  // Enables both pulses, the triangle and the noise channel, so that the enabled check at the end
  // sees a real change.
  cpu_write(*machine, 0x4015, 0x0F);
  machine_reset(*machine);
  // Stops the test on a wrong count, because the lines below index both events. Only channels 0
  // and 3 were sounding, and a channel whose note is -1 has nothing to end.
  ASSERT_EQ(machine->midi_music.events.size(), 2u);
  // 0x80 is a note-off on the first MIDI channel. The 0x89 below is the same message on channel
  // index 9, the one General MIDI keeps for percussion.
  EXPECT_EQ(machine->midi_music.events[0].status, 0x80);
  EXPECT_EQ(machine->midi_music.events[0].data1, 64);
  EXPECT_EQ(machine->midi_music.events[1].status, 0x89) << "noise is the drum channel";
  EXPECT_EQ(machine->midi_music.events[1].frame, 12);
  EXPECT_EQ(machine->midi_music.channels[1].bend, 8192);
  EXPECT_EQ(machine->apu.pulse1.enabled, 0);
}

}  // namespace
