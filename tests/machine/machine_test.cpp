/*
 * Checks the values a Machine holds straight after construction, how it is released, and the
 * run-time rules for frame buffer indexing, margins and stack wrap. No Machine is powered on here,
 * so the initial values seen are the constructor's own. The tests share no state: each builds its
 * Machine with machine_new, except one that constructs it by placement new in static storage.
 */
#include "machine/machine.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "machine/cpu_operations.h"

namespace {

// A copied or moved Machine would carry a self pointer that still names the source object, so both
// are ruled out at compile time.
static_assert(!std::is_copy_constructible_v<Machine>, "a Machine holds pointers into itself");
static_assert(!std::is_copy_assignable_v<Machine>);
static_assert(!std::is_move_constructible_v<Machine>);

TEST(MachineConstruction, EveryFieldHasItsInitialValue) {
  MachinePtr machine = machine_new();
  const Machine& m = *machine;
  EXPECT_EQ(m.self, &m);
  EXPECT_EQ(static_cast<const void*>(&m.a), static_cast<const void*>(&m)) << "the CPU core comes first";
  EXPECT_EQ(m.s, 0xFD);
  EXPECT_EQ(m.flag_i, 1);
  EXPECT_EQ(m.mmc1_shift, 0x10);
  EXPECT_EQ(m.mmc1_control, 0x0C);
  EXPECT_EQ(m.vblank_toggle, 1);
  EXPECT_EQ(m.frame_width, 256);
  EXPECT_EQ(m.oam_snapshot_count, 1);
  EXPECT_EQ(m.map_view.valid, 0);
  EXPECT_EQ(m.map_view.row_limit, 256);
  EXPECT_EQ(m.difficulty, 1);
  EXPECT_EQ(m.rng_state, 0x9E3779B9u);
  EXPECT_EQ(m.bubble_id, -1);
  EXPECT_EQ(m.bubble_page, 0);
  EXPECT_EQ(m.bubble_chr_bank, -1);
  EXPECT_EQ(m.active_tag, 0xFF);
  EXPECT_EQ(m.board_key.prototype, 0);
  EXPECT_EQ(m.board_key.difficulty, 1);
  EXPECT_EQ(m.board_key.remix, 0);
  EXPECT_EQ(m.midi_music.program_pulse1, 80);
  EXPECT_EQ(m.midi_music.program_pulse2, 80);
  EXPECT_EQ(m.midi_music.program_triangle, 33);
  EXPECT_FLOAT_EQ(m.midi_music.gain_db, -11.0f);
  for (const MidiChannelShadow& shadow : m.midi_music.channels) {
    EXPECT_EQ(shadow.note, -1);
    EXPECT_EQ(shadow.bend, 8192);
    EXPECT_EQ(shadow.cc11, -1);
  }
  EXPECT_EQ(m.midi_music.synth, nullptr);
  EXPECT_TRUE(m.prg_rom.empty());
  EXPECT_TRUE(m.chr_rom.empty());
  EXPECT_EQ(m.colours[0x20], 0u) << "colours are generated at power-on, not construction";
  EXPECT_EQ(m.frame_samples, nullptr);
  EXPECT_EQ(m.frame_callback, nullptr);
  EXPECT_EQ(m.remix.saved_round_number, -1);
  EXPECT_EQ(m.remix.current_owner_tag, 0xFF);
  // A high index is read because an initialiser such as {0xFF} would set only the first element
  // and leave the rest 0.
  EXPECT_EQ(m.remix.slot_round[11], 0xFF);
  EXPECT_EQ(m.remix.sprite_room_view[63], 0xFF);
  EXPECT_EQ(m.remix.active, 0);
  EXPECT_EQ(m.apu.noise.shift, 1);
  EXPECT_EQ(m.apu.pulse2.second, 1);
}

TEST(MachineConstruction, StorageThatWasDirtyBeforeConstructionIsOverwritten) {
  // Initial values come from construction, not from zero-filled storage.
  alignas(Machine) static unsigned char storage[sizeof(Machine)];
  std::memset(storage, 0xA5, sizeof storage);
  // Without parentheses after the type, nothing is zeroed first, so a member lacking an
  // initialiser would still read as 0xA5 bytes.
  Machine* machine = new (storage) Machine;
  EXPECT_EQ(machine->a, 0);
  EXPECT_EQ(machine->ram[0x7FF], 0);
  EXPECT_EQ(machine->frame_buffer.back(), 0u);
  EXPECT_EQ(machine->language_tiles_a[255], nullptr);
  EXPECT_EQ(machine->quit, 0);
  EXPECT_EQ(machine->self, machine);
  machine->~Machine();
}

TEST(MachineConstruction, SeveralMachinesAreIndependent) {
  MachinePtr first = machine_new();
  MachinePtr second = machine_new();
  first->ram[0x10] = 7;
  EXPECT_EQ(second->ram[0x10], 0);
  EXPECT_EQ(second->self, second.get());
}

TEST(MachineFrameBuffer, RowsArePackedWithTheFrameWidth) {
  MachinePtr machine = machine_new();
  machine->frame_width = 428;
  machine->pixel(427, 1) = 0xFF123456;
  // Row 1 starts at 428, so the pixel lands at 428 + 427 = 855. A fixed stride of 512 would have
  // put it at 939.
  EXPECT_EQ(machine->frame_buffer[855], 0xFF123456u);
  EXPECT_EQ(machine->frame_buffer[939], 0u);
}

TEST(MachineFrameBuffer, OnlyTheKnownMarginsAreAccepted) {
  MachinePtr machine = machine_new();
  for (int32_t margin : {0, 86, 59, 16}) {
    EXPECT_TRUE(set_widescreen_margin(*machine, margin)) << margin;
    EXPECT_EQ(machine->widescreen_margin, margin);
    EXPECT_LE(kPictureWidth + 2 * margin, kMaxFrameWidth);
  }
  // 85 and 87 sit on either side of an accepted value, and 1 << 30 overflows int32_t once doubled.
  // The 16 expected below is the last margin the loop above set.
  for (int32_t margin : {-1, 1, 85, 87, 129, 200, 1 << 30}) {
    EXPECT_FALSE(set_widescreen_margin(*machine, margin)) << margin;
    EXPECT_EQ(machine->widescreen_margin, 16) << "a refused margin leaves the old one";
  }
}

TEST(MachineStack, PullWrapsWithinThePage) {
  MachinePtr machine = machine_new();
  machine->s = 0xFE;
  machine->ram[0x1FF] = 0x34;
  machine->ram[0x100] = 0x12;
  // S steps to 0xFF and reads the low byte at 0x1FF, then wraps to 0x00 and reads the high byte at
  // 0x100, not 0x200.
  EXPECT_EQ(cpu_pull_word(*machine), 0x1234);
  EXPECT_EQ(machine->s, 0x00);
}

TEST(MachineRelease, IsSafeOnAnEmptyMachineAndWhenRepeated) {
  MachinePtr machine = machine_new();
  machine->prg_rom.assign(16, 1);
  machine->leaderboards_path = "x";
  machine->glyph_patterns.resize(3);
  // This points into glyph_patterns' storage, so it must be nulled when that vector is released or
  // it would dangle.
  machine->language_tiles_a[5] = &machine->glyph_patterns[1];
  destroy_static_machine(*machine);
  EXPECT_TRUE(machine->prg_rom.empty());
  EXPECT_TRUE(machine->leaderboards_path.empty());
  EXPECT_EQ(machine->language_tiles_a[5], nullptr);
  destroy_static_machine(*machine);

  machine_delete(machine);
  EXPECT_EQ(machine, nullptr);
  machine_delete(machine);
}

}  // namespace
