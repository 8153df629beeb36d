/*
 * Tests the two places where the emulated music program meets the MIDI side. The first fixture
 * plants a three-byte store and a return in RAM at $0191, runs them through ram_routine_0191 and
 * reads back from the sound chip whether the value arrived as it was or muted. The second sets the
 * CPU registers and one RAM byte, runs the capture hooks and looks at the channel shadows they
 * fill. In both, X selects the music channel, and values of 4 and above belong to none.
 */
#include "audio/music_capture.h"

#include <gtest/gtest.h>

#include "../machine/machine_fixture.h"
#include "machine/fatal_stop.h"

namespace {

// The RAM byte from which the hooks take a channel's first register value; it ends up in the
// shadow's reg0.
constexpr uint16_t kChannelValue = 0x001E;

// The first register of each music channel, read back from what the sound chip took from it.
uint8_t pulse_first_register(const PulseChannel& pulse) {
  // Duty is in bits 7 and 6, length halt in bit 5, constant volume in bit 4 and the volume in bits
  // 3 to 0. Duty 2 with constant volume 0 therefore reads as 0x90.
  return static_cast<uint8_t>(pulse.duty << 6 | pulse.halt << 5 | pulse.envelope.constant << 4 |
                              pulse.envelope.volume);
}
uint8_t pulse1_first(const Machine& machine) { return pulse_first_register(machine.apu.pulse1); }
uint8_t pulse2_first(const Machine& machine) { return pulse_first_register(machine.apu.pulse2); }
uint8_t triangle_first(const Machine& machine) {
  // The control flag is bit 7 and the reload value fills the seven bits below, so a muted triangle
  // reads as 0x80.
  return static_cast<uint8_t>(machine.apu.triangle.control << 7 | machine.apu.triangle.linear_reload);
}
// The noise register has no bits 6 and 7.
uint8_t noise_first(const Machine& machine) {
  const NoiseChannel& noise = machine.apu.noise;
  return static_cast<uint8_t>(noise.halt << 5 | noise.envelope.constant << 4 | noise.envelope.volume);
}
uint8_t pulse1_period_low(const Machine& machine) { return machine.apu.pulse1.period & 0xFF; }
uint8_t dmc_level(const Machine& machine) { return machine.apu.dmc_level; }
uint8_t ppuctrl(const Machine& machine) { return machine.ppuctrl; }
uint8_t ram_0100(const Machine& machine) { return machine.ram[0x0100]; }

struct RoutineFixture : ::testing::Test {
  MachinePtr machine = make_powered_machine();
  // Tests also call this by hand, either after making a new machine, whose RAM lacks the routine,
  // or to restore bytes they have changed.
  void SetUp() override {
    machine->ram[0x0191] = 0x8D;  // STA abs
    machine->ram[0x0194] = 0x60;  // RTS
  }
  // Writes the target into the instruction's operand, low byte first: $4014 becomes 0x14, 0x40. X
  // isn't touched, so a test sets the channel before the call.
  void store(uint16_t address, uint8_t value) {
    machine->ram[0x0192] = address & 0xFF;
    machine->ram[0x0193] = address >> 8;
    machine->a = value;
    ram_routine_0191(*machine);
  }
};

// The seen function reads the effect from the part of the machine that the address reaches, so one
// table can cover sound registers, RAM and the PPU.
struct StoreCase {
  const char* name;
  uint8_t x;
  uint16_t address;
  uint8_t a;
  uint8_t stored;
  uint8_t (*seen)(const Machine&);
};

TEST_F(RoutineFixture, MutingSilencesEveryMusicChannel) {
  // Muting a pulse or noise register keeps the top three bits and replaces the rest with constant
  // volume 0: 0x8F & 0xE0 | 0x10 = 0x90, and 0x6A becomes 0x70. The triangle has no volume, so it
  // is silenced with reload 0 and its control flag set: 0x80 whatever the value was.
  const StoreCase cases[] = {
      {"pulse 1 in envelope mode becomes constant volume 0", 0, 0x4000, 0x8F, 0x90, pulse1_first},
      {"pulse 1 keeps duty and length halt", 0, 0x4000, 0xFF, 0xF0, pulse1_first},
      {"pulse 2 in envelope mode with halt", 1, 0x4004, 0x6A, 0x70, pulse2_first},
      {"triangle gets its control flag with reload 0", 2, 0x4008, 0x7F, 0x80, triangle_first},
      {"triangle from 0", 2, 0x4008, 0x00, 0x80, triangle_first},
      {"noise in envelope mode with halt", 3, 0x400C, 0x2F, 0x30, noise_first},
      {"a period register is stored unchanged", 0, 0x4002, 0xAB, 0xAB, pulse1_period_low},
      {"a register above $400C is stored unchanged", 3, 0x4011, 0x45, 0x45, dmc_level},
      {"a RAM target is no sound register", 0, 0x0100, 0x8F, 0x8F, ram_0100},
      {"a PPU register is no sound register", 0, 0x2000, 0x8F, 0x8F, ppuctrl},
  };
  for (const StoreCase& row : cases) {
    machine = make_powered_machine();
    SetUp();
    machine->music_off = 1;
    machine->x = row.x;
    store(row.address, row.a);
    EXPECT_EQ(row.seen(*machine), row.stored) << row.name;
    // Muting changes only what is stored. A must survive, because the code that runs after the
    // store may still use it.
    EXPECT_EQ(machine->a, row.a) << row.name << ": A is not changed";
  }
}

TEST_F(RoutineFixture, OamDmaAboveTheMusicRegistersIsNotMuted) {
  machine->music_off = 1;
  // XOR with 0x5A gives each of the 256 bytes its own value, so a copy from another page or with
  // an offset can't match by chance.
  for (int i = 0; i < 256; ++i) machine->ram[0x0300 + i] = static_cast<uint8_t>(i ^ 0x5A);
  // The value is the page to copy from. Treated like a volume register, 0x03 would become 0x10 and
  // the copy would read page $10 instead of $03.
  store(0x4014, 0x03);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(machine->oam[i], i ^ 0x5A) << "byte " << i;
}

TEST_F(RoutineFixture, StoresUnchangedWhenNothingMutes) {
  struct Row {
    const char* name;
    uint8_t music_off;
    uint8_t recording;
    uint8_t x;
  };
  // Covers each missing condition: music not switched off, recording without switching it off, and
  // an X past the last music channel, with 4 as the first such value.
  const Row rows[] = {
      {"no synthesizer, music on", 0, 0, 0},
      {"recording alone leaves the chip playing", 0, 1, 0},
      {"music off, but X is no music channel", 1, 0, 4},
      {"music off, X far out", 1, 0, 0xFF},
  };
  for (const Row& row : rows) {
    machine = make_powered_machine();
    SetUp();
    machine->music_off = row.music_off;
    machine->midi_music.recording = row.recording;
    machine->x = row.x;
    // 0x8F would become 0x90 if muted, and 0x7F below would become 0x80, so both stores can tell
    // the two paths apart.
    store(0x4000, 0x8F);
    EXPECT_EQ(pulse1_first(*machine), 0x8F) << row.name;
    store(0x4008, 0x7F);
    EXPECT_EQ(triangle_first(*machine), 0x7F) << row.name;
  }
}

TEST_F(RoutineFixture, StoreMayTargetRam) {
  store(0x0456, 0x3C);
  EXPECT_EQ(machine->ram[0x0456], 0x3C);
  store(0x1FFF, 0x77);  // the last mirror of $07FF
  EXPECT_EQ(machine->ram[0x07FF], 0x77);
}

using RoutineFixtureDeathTest = RoutineFixture;

TEST_F(RoutineFixtureDeathTest, UnexpectedOpcodeIsFatal) {
  struct Row {
    const char* name;
    uint16_t address;
    uint8_t byte;
  };
  const Row rows[] = {
      {"LDA abs at $0191", 0x0191, 0xAD},
      {"STX abs at $0191", 0x0191, 0x8E},
      {"JMP instead of RTS at $0194", 0x0194, 0x4C},
  };
  for (const Row& row : rows) {
    // The machine is kept from row to row, so the opcode broken by the row before has to be
    // restored first; otherwise two bytes would be wrong at once.
    SetUp();
    machine->ram[row.address] = row.byte;
    machine->ram[0x0456] = 0;
    // EXPECT_EXIT runs the store in a child process, so the exit doesn't end the test program. The
    // message names $0191, the start of the routine, even when the wrong byte is at $0194.
    EXPECT_EXIT(store(0x0456, 0x3C), ::testing::ExitedWithCode(2), "fatal: unexpected code at \\$0191") << row.name;
    EXPECT_EQ(machine->ram[0x0456], 0) << row.name << ": nothing is stored";
  }
}

TEST(FatalStopDeathTest, WritesTheLineAsTextAndExitsWithCode2) {
  // The anchors at both ends require the line to be the whole error output, with nothing before or
  // after it.
  EXPECT_EXIT(fatal_stop("fatal: unexpected code at $0191\n"), ::testing::ExitedWithCode(2),
              "^fatal: unexpected code at \\$0191\n$");
  // A '%' in the line is no format directive.
  EXPECT_EXIT(fatal_stop("fatal: 100% at %s %d\n"), ::testing::ExitedWithCode(2), "fatal: 100% at %s %d");
}

// --- The capture hooks. ---

struct CaptureFixture : ::testing::Test {
  MachinePtr machine = make_powered_machine();
  // Recording is what makes the hooks listen in these tests; the machine has no synthesizer
  // loaded.
  void SetUp() override { machine->midi_music.recording = 1; }
  void expect_shadows_blank(const char* name) const {
    for (const MidiChannelShadow& channel : machine->midi_music.channels) {
      EXPECT_EQ(channel.retrigger, 0) << name;
      EXPECT_EQ(channel.reg0, 0) << name;
      EXPECT_EQ(channel.timer_low, 0) << name;
      EXPECT_EQ(channel.timer_high, 0) << name;
    }
  }
  // All three hooks see the same registers: the first marks a restart, the second takes the value
  // from RAM, and the third takes the period's low byte from A and its high byte from Y.
  void run_all_hooks() {
    midi_note_on_hook(*machine);
    midi_channel_value_hook(*machine);
    midi_channel_period_hook(*machine);
  }
};

TEST_F(CaptureFixture, EachChannelGetsItsOwnValues) {
  // Every channel gets different numbers: channel 2 has A = 0x12, Y = 3 and the value 0xB2, so a
  // mixed-up source or channel shows.
  for (uint8_t channel = 0; channel < 4; ++channel) {
    machine->x = channel;
    machine->a = static_cast<uint8_t>(0x10 + channel);
    machine->y = static_cast<uint8_t>(channel + 1);
    machine->ram[kChannelValue] = static_cast<uint8_t>(0xB0 + channel);
    run_all_hooks();
    // The hooks run in the middle of the music program, which goes on with these registers, so
    // they must only read them.
    EXPECT_EQ(machine->a, 0x10 + channel) << "registers stay";
    EXPECT_EQ(machine->x, channel);
    EXPECT_EQ(machine->y, channel + 1);
  }
  // Checked only after all four captures, which also reveals a later channel writing over an
  // earlier one.
  for (int channel = 0; channel < 4; ++channel) {
    const MidiChannelShadow& shadow = machine->midi_music.channels[channel];
    EXPECT_EQ(shadow.retrigger, 1) << "channel " << channel;
    EXPECT_EQ(shadow.reg0, 0xB0 + channel) << "channel " << channel;
    EXPECT_EQ(shadow.timer_low, 0x10 + channel) << "channel " << channel;
    EXPECT_EQ(shadow.timer_high, channel + 1) << "channel " << channel;
  }
}

TEST_F(CaptureFixture, NoMusicChannelAboveThree) {
  // 4 is the first value past the music channels and 0xFF the largest X can hold; either used as
  // an index would miss the four shadows.
  for (uint8_t x : {4, 9, 0xFF}) {
    machine->x = x;
    machine->a = 0x22;
    machine->y = 0x03;
    machine->ram[kChannelValue] = 0x9F;
    run_all_hooks();
  }
  expect_shadows_blank("X of 4 or more");
}

TEST_F(CaptureFixture, NothingIsCapturedWithoutAListener) {
  // Undoes what SetUp switched on. X is a valid channel here, so the missing listener is the only
  // thing that can keep the shadows blank.
  machine->midi_music.recording = 0;
  machine->x = 1;
  machine->a = 0x22;
  machine->y = 0x03;
  machine->ram[kChannelValue] = 0x9F;
  run_all_hooks();
  expect_shadows_blank("no synthesizer, no recording");
}

}  // namespace
