/*
 * Checks what the CPU sees of the machine by sending reads and writes through cpu_read and
 * cpu_write, then comparing the answers and the fields behind them. The same two calls reach RAM,
 * the PPU registers, the APU, the MMC1 registers, the controller port and the OAM DMA register, so
 * the order of accesses matters wherever a device shifts or latches. The last tests call the CPU
 * operations directly to check ADC and the status byte. No machine is shared between tests.
 */
#include "machine/bus.h"

#include <gtest/gtest.h>

#include <vector>

#include "machine/cpu_operations.h"
#include "machine/mmc1.h"
#include "machine_fixture.h"

namespace {

struct ReadCase {
  const char* name;
  uint16_t address;
  uint8_t expected;
};

TEST(BusRead, MemoryMap) {
  MachinePtr machine = make_powered_machine();
  machine->ram[0] = 0x11;
  machine->ram[0x7FF] = 0x22;
  // Set directly, so the reads don't depend on the MMC1 serial port. In the ROM rows below, the
  // high nibble of the expected byte is the bank and the low nibble that of the address: $FFFD in
  // fixed bank 7 gives $7D.
  machine->prg_bank = 5;
  const ReadCase cases[] = {
      {"ram", 0x0000, 0x11},
      {"first mirror", 0x0800, 0x11},
      {"second mirror", 0x1000, 0x11},
      {"third mirror", 0x1800, 0x11},
      {"last byte of the last mirror", 0x1FFF, 0x22},
      {"sound status reads nothing", 0x4015, 0},
      {"controller 2 is not modelled", 0x4017, 0},
      {"expansion area", 0x5000, 0},
      {"text window with the patch off", 0x6000, 0},
      {"switchable bank at $8000", 0x8000, 0x50},
      {"switchable bank, last byte", 0xBFFF, 0x5F},
      {"fixed bank at $C000", 0xC000, 0x70},
      {"fixed bank, reset vector", 0xFFFD, 0x7D},
  };
  for (const ReadCase& row : cases) EXPECT_EQ(cpu_read(*machine, row.address), row.expected) << row.name;
}

TEST(BusRead, TextWindowShowsTheLanguageAreaWhileThePatchIsOn) {
  MachinePtr machine = make_powered_machine();
  machine->language_text_area[0] = 0xAB;
  machine->language_text_area[0x1FFF] = 0xCD;
  machine->language_active = 1;
  EXPECT_EQ(cpu_read(*machine, 0x6000), 0xAB);
  EXPECT_EQ(cpu_read(*machine, 0x7FFF), 0xCD);
  cpu_write(*machine, 0x6000, 0x99);
  EXPECT_EQ(machine->language_text_area[0], 0xAB) << "the window is read-only";
}

TEST(BusRead, PpuRegistersAreMirroredEveryEightBytes) {
  MachinePtr machine = make_powered_machine();
  // Only the low three address bits choose a register, so $3FFA and $200A are both $2002. The
  // order counts: the first read clears bit 7 (vertical blank), which leaves $40 for the second.
  EXPECT_EQ(cpu_read(*machine, 0x3FFA), 0xC0);  // $2002
  EXPECT_EQ(cpu_read(*machine, 0x200A), 0x40);
}

TEST(BusRead, UnloadedMachineReadsZeroFromRom) {
  // Taken straight from machine_new, without the fixture's power-up, to cover both the switchable
  // and the fixed bank.
  MachinePtr machine = machine_new();
  EXPECT_EQ(cpu_read(*machine, 0x8000), 0);
  EXPECT_EQ(cpu_read(*machine, 0xFFFC), 0);
}

TEST(BusWrite, DropsWritesThatLandNowhere) {
  MachinePtr machine = make_powered_machine();
  const std::vector<uint8_t> prg = machine->prg_rom;
  cpu_write(*machine, 0x4018, 1);
  cpu_write(*machine, 0x5FFF, 1);
  cpu_write(*machine, 0x6000, 1);
  cpu_write(*machine, 0x7FFF, 1);
  EXPECT_EQ(machine->prg_rom, prg);
  EXPECT_EQ(cpu_read(*machine, 0x6000), 0);
}

TEST(BusWrite, RamMirrorsShareTheCells) {
  MachinePtr machine = make_powered_machine();
  cpu_write(*machine, 0x1801, 0x5A);
  EXPECT_EQ(machine->ram[1], 0x5A);
}

TEST(BusWrite, SoundRegistersReachTheApu) {
  MachinePtr machine = make_powered_machine();
  cpu_write(*machine, 0x4015, 0x0F);
  EXPECT_EQ(machine->apu.pulse1.enabled, 1);
  EXPECT_EQ(machine->apu.noise.enabled, 1);
  // $BF is binary 10 11 1111: the top two bits give duty 2 and the low four volume 15.
  cpu_write(*machine, 0x4000, 0xBF);
  EXPECT_EQ(machine->apu.pulse1.duty, 2);
  EXPECT_EQ(machine->apu.pulse1.envelope.volume, 15);
}

// --- MMC1 ---

void serial_write(Machine& machine, uint16_t address, uint8_t value) {
  // Sends the lowest bit first, all five to one address. The shift register must be empty
  // beforehand, or the load completes early with a wrong value. Bit 7 is never set here, so no
  // write acts as a reset.
  for (int bit = 0; bit < 5; ++bit) cpu_write(machine, address, (value >> bit) & 1);
}

TEST(Mmc1, FiveWritesLoadTheRegisterTheLastAddressChooses) {
  MachinePtr machine = make_powered_machine();
  // Lowest bit first: 1 + 4 = 5.
  const uint8_t bits[] = {1, 0, 1, 0, 0};
  for (uint8_t bit : bits) cpu_write(*machine, 0xE000, bit);
  EXPECT_EQ(machine->mmc1_prg_register, 5);
  EXPECT_EQ(machine->prg_bank, 5);
  EXPECT_EQ(machine->mmc1_shift, 0x10);
  EXPECT_EQ(cpu_read(*machine, 0x8000), 0x50);
}

TEST(Mmc1, RegistersByAddressRange) {
  struct Case {
    uint16_t address;
    uint8_t Machine::*field;
  };
  const Case cases[] = {
      {0x8000, &Machine::mmc1_control},   {0x9FFF, &Machine::mmc1_control},
      {0xA000, &Machine::mmc1_chr_bank0}, {0xBFFF, &Machine::mmc1_chr_bank0},
      {0xC000, &Machine::mmc1_chr_bank1}, {0xDFFF, &Machine::mmc1_chr_bank1},
      {0xE000, &Machine::mmc1_prg_register}, {0xFFFF, &Machine::mmc1_prg_register},
  };
  for (const Case& row : cases) {
    // A new machine for each row, so a value left by the row before can't satisfy the check.
    MachinePtr machine = make_powered_machine();
    // $13 is 10011, which isn't a palindrome: bits taken in the wrong order would give $19.
    serial_write(*machine, row.address, 0x13);
    EXPECT_EQ((*machine).*row.field, 0x13) << std::hex << row.address;
  }
}

TEST(Mmc1, OnlyTheFifthWritesAddressCounts) {
  MachinePtr machine = make_powered_machine();
  for (int i = 0; i < 4; ++i) cpu_write(*machine, 0x8000, 1);
  cpu_write(*machine, 0xA000, 1);
  EXPECT_EQ(machine->mmc1_chr_bank0, 0x1F);
  EXPECT_EQ(machine->mmc1_control, 0x0C);
}

TEST(Mmc1, ResetBitEmptiesTheShiftRegisterAndKeepsTheBanks) {
  MachinePtr machine = make_powered_machine();
  serial_write(*machine, 0xA000, 3);
  serial_write(*machine, 0xE000, 4);
  machine->mmc1_control = 0x02;
  // Leaves two bits pending, so that the reset has something to discard.
  cpu_write(*machine, 0xE000, 1);
  cpu_write(*machine, 0xE000, 1);
  cpu_write(*machine, 0xC000, 0x80);
  EXPECT_EQ(machine->mmc1_shift, 0x10);
  // The reset sets bits 2 and 3 of the control register and keeps the rest: $02 | $0C = $0E.
  EXPECT_EQ(machine->mmc1_control, 0x0E);
  EXPECT_EQ(machine->mmc1_chr_bank0, 3);
  EXPECT_EQ(machine->mmc1_prg_register, 4);
  EXPECT_EQ(machine->prg_bank, 4);
  // A fresh sequence starts after the reset.
  serial_write(*machine, 0xE000, 6);
  // Had the two pending 1 bits survived, the third write would have completed 1, 1, 0, 1, 1 = $1B
  // and selected bank 3.
  EXPECT_EQ(machine->prg_bank, 6);
}

TEST(Mmc1, OnlyTheLowThreeBitsSelectThePrgBank) {
  MachinePtr machine = make_powered_machine();
  // $1D & 7 = 5, while the register itself keeps all five bits.
  serial_write(*machine, 0xE000, 0x1D);
  EXPECT_EQ(machine->mmc1_prg_register, 0x1D);
  EXPECT_EQ(machine->prg_bank, 5);
}

// --- Controller port ---

std::vector<uint8_t> read_pad(Machine& machine, int count) {
  std::vector<uint8_t> bits;
  // With the strobe low each read moves on to the next button, so a second call continues where
  // the first stopped. Whole bytes are kept, so stray upper bits would fail the comparison too.
  for (int i = 0; i < count; ++i) bits.push_back(cpu_read(machine, 0x4016));
  return bits;
}

TEST(Controller, SerialReadAfterStrobe) {
  MachinePtr machine = make_powered_machine();
  machine->pad1_buttons = kPadA | kPadStart;
  cpu_write(*machine, 0x4016, 1);
  cpu_write(*machine, 0x4016, 0);
  // A is the first answer and Start the fourth; reads past the eighth button answer 1.
  EXPECT_EQ(read_pad(*machine, 10), (std::vector<uint8_t>{1, 0, 0, 1, 0, 0, 0, 0, 1, 1}));
}

TEST(Controller, ButtonOrderIsABSelectStartUpDownLeftRight) {
  MachinePtr machine = make_powered_machine();
  machine->pad1_buttons = kPadRight | kPadUp | kPadB;
  cpu_write(*machine, 0x4016, 1);
  cpu_write(*machine, 0x4016, 0);
  EXPECT_EQ(read_pad(*machine, 8), (std::vector<uint8_t>{0, 1, 0, 0, 1, 0, 0, 1}));
}

TEST(Controller, HeldStrobeKeepsAnsweringTheLatchedABit) {
  MachinePtr machine = make_powered_machine();
  machine->pad1_buttons = kPadA;
  cpu_write(*machine, 0x4016, 1);
  machine->pad1_buttons = 0;  // not seen until the next strobe write
  EXPECT_EQ(read_pad(*machine, 4), (std::vector<uint8_t>{1, 1, 1, 1}));
  cpu_write(*machine, 0x4016, 0);
  // Writing 0 releases the strobe without latching again: the buttons are already up, yet A still
  // answers 1 before B answers 0.
  EXPECT_EQ(read_pad(*machine, 2), (std::vector<uint8_t>{1, 0}));
}

TEST(Controller, WritesBypassTheApu) {
  MachinePtr machine = make_powered_machine();
  const int32_t write_cycle = machine->apu.write_cycle;
  cpu_write(*machine, 0x4016, 1);
  EXPECT_EQ(machine->apu.write_cycle, write_cycle);
}

// --- OAM DMA ---

TEST(OamDma, CopiesAWorkRamPageFromTheOamAddressOnward) {
  MachinePtr machine = make_powered_machine();
  // All 256 values differ, so a byte copied to the wrong place shows.
  for (int i = 0; i < 256; ++i) machine->ram[0x200 + i] = static_cast<uint8_t>(i ^ 0x5A);
  // A nonzero start makes the copy wrap: source byte $F0 lands in OAM entry 0.
  machine->oam_addr = 0x10;
  machine->cycle_count = 100;
  const int32_t snapshots = machine->oam_snapshot_count;
  const int32_t write_cycle = machine->apu.write_cycle;
  cpu_write(*machine, 0x4014, 0x0A);  // page 10 folds onto RAM page 2
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(machine->oam[(0x10 + i) & 0xFF], static_cast<uint8_t>(i ^ 0x5A)) << i;
  }
  EXPECT_EQ(machine->oam_addr, 0x10);
  // The transfer costs 514 cycles: 100 + 514.
  EXPECT_EQ(machine->cycle_count, 614u);
  EXPECT_EQ(machine->oam_snapshot_count, snapshots + 1);
  EXPECT_EQ(machine->apu.write_cycle, write_cycle) << "$4014 never reaches the APU";
}

// --- CPU state operations ---

TEST(CpuAdc, SumsAndFlags) {
  struct Case {
    const char* name;
    uint8_t a, value, carry;
    uint8_t result, n, v, z, c;
  };
  // V is set when both operands have the same sign and the result the other: $50 + $50 = $A0.
  // Subtraction adds the complement with carry in, and carry out means no borrow: 5 + $FC + 1 =
  // $102 leaves 2 with C set, 3 + $FA + 1 = $FE leaves C clear.
  const Case cases[] = {
      {"signed overflow", 0x50, 0x50, 0, 0xA0, 1, 1, 0, 0},
      {"unsigned carry to zero", 0xFF, 0x01, 0, 0x00, 0, 0, 1, 1},
      {"carry in", 0x01, 0x01, 1, 0x03, 0, 0, 0, 0},
      {"negative overflow", 0x80, 0x80, 0, 0x00, 0, 1, 1, 1},
      {"sbc 5 - 3 as adc of the complement", 0x05, 0x03 ^ 0xFF, 1, 0x02, 0, 0, 0, 1},
      {"sbc 3 - 5 borrows", 0x03, 0x05 ^ 0xFF, 1, 0xFE, 1, 0, 0, 0},
  };
  for (const Case& row : cases) {
    MachinePtr machine = make_powered_machine();
    machine->a = row.a;
    machine->flag_c = row.carry;
    machine->flag_d = 1;  // decimal mode is ignored
    cpu_adc(*machine, row.value);
    EXPECT_EQ(machine->a, row.result) << row.name;
    EXPECT_EQ(machine->flag_n, row.n) << row.name;
    EXPECT_EQ(machine->flag_v, row.v) << row.name;
    EXPECT_EQ(machine->flag_z, row.z) << row.name;
    EXPECT_EQ(machine->flag_c, row.c) << row.name;
  }
}

TEST(CpuStatus, SetStatusIgnoresBitsFourAndFive) {
  MachinePtr machine = make_powered_machine();
  cpu_set_status(*machine, 0xFF);
  // Bit 4 isn't stored: it comes from the second argument. Bit 5 reads as 1 whatever was set, as
  // the $20 below shows with all flags clear.
  EXPECT_EQ(cpu_status_byte(*machine, false), 0xEF);
  cpu_set_status(*machine, 0x30);
  EXPECT_EQ(machine->flag_n | machine->flag_v | machine->flag_d | machine->flag_i | machine->flag_z |
                machine->flag_c,
            0);
  EXPECT_EQ(cpu_status_byte(*machine, false), 0x20);
  EXPECT_EQ(cpu_status_byte(*machine, true), 0x30);
}

TEST(CpuStatus, InterruptStatusByte) {
  MachinePtr machine = make_powered_machine();
  machine->flag_n = 1;
  machine->flag_v = 0;
  machine->flag_d = 0;
  machine->flag_i = 0;
  machine->flag_z = 1;
  machine->flag_c = 1;
  // N $80, the fixed bit 5 $20, Z $02 and C $01 add up to $A3.
  EXPECT_EQ(cpu_status_byte(*machine, false), 0xA3);
}

}  // namespace
