/*
 * Drives the PPU registers through CPU reads and writes of $2000-$2007 and compares the results
 * with the machine's own fields. The $2007 tests put known bytes into video memory, set vram_addr
 * with a high and a low byte, and follow what a data access returns, changes and adds to the
 * address. Writes to $2005 and $2006 share one first/second toggle, so a pair has to start with it
 * clear. Address decoding is also checked on its own, without the registers.
 */
#include "machine/ppu_registers.h"

#include <gtest/gtest.h>

#include "machine/bus.h"
#include "machine_fixture.h"

namespace {

// The toggle must be clear on entry, since the first write is taken as the high byte: 0x2108 goes
// out as 0x21, then 0x08.
void set_address(Machine& machine, uint16_t address) {
  cpu_write(machine, 0x2006, address >> 8);
  cpu_write(machine, 0x2006, address & 0xFF);
}

TEST(PpuStatus, AlternatesVerticalBlankWithSpriteZeroAlwaysSet) {
  MachinePtr machine = machine_new();
  EXPECT_EQ(ppu_reg_read(*machine, 2), 0xC0);
  EXPECT_EQ(ppu_reg_read(*machine, 2), 0x40);
  EXPECT_EQ(ppu_reg_read(*machine, 2), 0xC0);
  EXPECT_EQ(ppu_reg_read(*machine, 2), 0x40);
}

TEST(PpuStatus, ReadRestartsTheAddressPair) {
  MachinePtr machine = make_powered_machine();
  cpu_write(*machine, 0x2006, 0x21);
  // Without this read 0x23 would complete the pair as the low byte and 0x45 would start a new one.
  cpu_read(*machine, 0x2002);
  cpu_write(*machine, 0x2006, 0x23);  // taken as the high byte again
  cpu_write(*machine, 0x2006, 0x45);
  EXPECT_EQ(machine->vram_addr, 0x2345);
}

TEST(PpuStatus, ScrollAndAddressShareOneToggle) {
  MachinePtr machine = make_powered_machine();
  cpu_write(*machine, 0x2005, 0x12);
  cpu_write(*machine, 0x2006, 0x34);  // the second write of the pair: the low address byte
  EXPECT_EQ(machine->scroll_x, 0x12);
  EXPECT_EQ(machine->vram_addr & 0xFF, 0x34);
  cpu_write(*machine, 0x2005, 0x56);
  cpu_write(*machine, 0x2005, 0x78);
  EXPECT_EQ(machine->scroll_x, 0x56);
  EXPECT_EQ(machine->scroll_y, 0x78);
}

// A read returns the buffer and then refills it from the current address, so data arrives one read
// late: 0x99 was there before, 0x77 comes from index 0x108 and 0x88 from 0x109. Mapper mode 2 puts
// $2108 at index 0x108.
TEST(PpuData, NametableReadsAreBuffered) {
  MachinePtr machine = make_powered_machine();
  machine->mmc1_control = 2;
  machine->nametable_ram[0x108] = 0x77;
  machine->nametable_ram[0x109] = 0x88;
  machine->ppudata_buffer = 0x99;
  set_address(*machine, 0x2108);
  EXPECT_EQ(cpu_read(*machine, 0x2007), 0x99);
  EXPECT_EQ(cpu_read(*machine, 0x2007), 0x77);
  EXPECT_EQ(cpu_read(*machine, 0x2007), 0x88);
}

TEST(PpuData, PaletteReadsAreImmediate) {
  MachinePtr machine = make_powered_machine();
  machine->palette_ram[0] = 0x2C;
  set_address(*machine, 0x3F00);
  EXPECT_EQ(cpu_read(*machine, 0x2007), 0x2C);
  // A palette read skips the delay but still refills the buffer, here with the palette byte
  // itself.
  EXPECT_EQ(machine->ppudata_buffer, 0x2C);
}

// CHR banks are 4 KiB: bank 1 makes $0005 offset 0x1000 + 5, and bank 3 makes $1FFF offset 0x3000
// + 0xFFF.
TEST(PpuData, ChrReadsGoThroughTheMappedBanks) {
  MachinePtr machine = make_powered_machine();
  machine->mmc1_chr_bank0 = 0x21;  // five bits used: bank 1
  machine->mmc1_chr_bank1 = 3;
  EXPECT_EQ(ppu_bus_read(*machine, 0x0005), machine->chr_rom[0x1005]);
  EXPECT_EQ(ppu_bus_read(*machine, 0x1FFF), machine->chr_rom[0x3FFF]);
}

TEST(PpuData, PaletteWritesKeepSixBitsAndMirrorTheBackdrops) {
  MachinePtr machine = make_powered_machine();
  ppu_bus_write(*machine, 0x3F01, 0xFF);
  EXPECT_EQ(machine->palette_ram[1], 0x3F);
  // In the upper half, entries 0x10, 0x14, 0x18 and 0x1C fold down, while $3F11 keeps index 0x11.
  // $3FE3 shows the 32-byte repeat: 0xE3 & 0x1F = 3.
  const struct {
    uint16_t address;
    int index;
  } mirrors[] = {{0x3F10, 0}, {0x3F14, 4}, {0x3F18, 8}, {0x3F1C, 12}, {0x3F11, 0x11}, {0x3FE3, 3}};
  for (const auto& row : mirrors) EXPECT_EQ(palette_index(row.address), row.index) << std::hex << row.address;
  ppu_bus_write(*machine, 0x3F10, 0x2A);
  EXPECT_EQ(machine->palette_ram[0], 0x2A);
}

TEST(PpuData, HighAddressBitsAreDropped) {
  MachinePtr machine = make_powered_machine();
  cpu_write(*machine, 0x2006, 0x7F);
  EXPECT_EQ(machine->vram_addr >> 8, 0x3F);
}

TEST(PpuData, IncrementOfOneOrThirtyTwo) {
  MachinePtr machine = make_powered_machine();
  set_address(*machine, 0x2000);
  cpu_write(*machine, 0x2007, 1);
  EXPECT_EQ(machine->vram_addr, 0x2001);
  // Bit 2 of the control register selects the step of 32, for reads as well as writes.
  machine->ppuctrl = 0x04;
  cpu_write(*machine, 0x2007, 1);
  EXPECT_EQ(machine->vram_addr, 0x2021);
  cpu_read(*machine, 0x2007);
  EXPECT_EQ(machine->vram_addr, 0x2041);
}

// The sum is cut to 14 bits: 0x3FFF + 1 gives 0, and 0x3FF0 + 0x20 = 0x4010 gives 0x0010.
TEST(PpuData, AddressWrapsPastTheTopOfPpuSpace) {
  MachinePtr machine = make_powered_machine();
  machine->mmc1_control = 2;
  set_address(*machine, 0x3FFF);
  cpu_write(*machine, 0x2007, 0x05);
  EXPECT_EQ(machine->vram_addr, 0x0000);
  machine->ppuctrl = 0x04;
  set_address(*machine, 0x3FF0);
  cpu_read(*machine, 0x2007);
  EXPECT_EQ(machine->vram_addr, 0x0010);
}

TEST(PpuData, ChrWritesAreIgnoredButAdvance) {
  MachinePtr machine = make_powered_machine();
  const std::vector<uint8_t> chr = machine->chr_rom;
  set_address(*machine, 0x0123);
  cpu_write(*machine, 0x2007, 0xEE);
  EXPECT_EQ(machine->chr_rom, chr);
  EXPECT_EQ(machine->vram_addr, 0x0124);
}

// Modes 0 and 1 use a single 1 KiB page. Mode 2 picks the page by address bit 10, mode 3 by bit
// 11. $3EFF in mode 2 has bit 10 set, so its index is 0x400 + (0x3EFF & 0x3FF) = 0x6FF.
TEST(PpuMirroring, NametableIndexByMode) {
  struct Case {
    uint8_t mode;
    uint16_t address;
    int index;
  };
  const Case cases[] = {
      {3, 0x2000, 0x000}, {3, 0x2400, 0x000}, {3, 0x2800, 0x400}, {3, 0x2C00, 0x400}, {3, 0x2BFF, 0x7FF},
      {2, 0x2000, 0x000}, {2, 0x2800, 0x000}, {2, 0x2400, 0x400}, {2, 0x2C00, 0x400}, {2, 0x3EFF, 0x6FF},
      {0, 0x2C05, 0x005}, {1, 0x2005, 0x405},
  };
  for (const Case& row : cases) {
    MachinePtr machine = machine_new();
    machine->mmc1_control = row.mode;
    EXPECT_EQ(nametable_index(*machine, row.address), row.index)
        << "mode " << int(row.mode) << " address " << std::hex << row.address;
  }
}

// Starting at 0xFF also shows the 8-bit wrap of the OAM address to 0.
TEST(PpuOam, DataWritesAdvanceReadsDoNot) {
  MachinePtr machine = make_powered_machine();
  cpu_write(*machine, 0x2003, 0xFF);
  cpu_write(*machine, 0x2004, 0x11);
  EXPECT_EQ(machine->oam[0xFF], 0x11);
  EXPECT_EQ(machine->oam_addr, 0x00);
  machine->oam[0] = 0x22;
  EXPECT_EQ(cpu_read(*machine, 0x2004), 0x22);
  EXPECT_EQ(cpu_read(*machine, 0x2004), 0x22);
  EXPECT_EQ(machine->oam_addr, 0x00);
}

TEST(PpuRegisters, WriteOnlyRegistersReadZero) {
  MachinePtr machine = make_powered_machine();
  cpu_write(*machine, 0x2000, 0x80);
  cpu_write(*machine, 0x2001, 0x1E);
  for (uint16_t address : {0x2000, 0x2001, 0x2003, 0x2005, 0x2006}) EXPECT_EQ(cpu_read(*machine, address), 0);
  EXPECT_EQ(machine->ppuctrl, 0x80);
  EXPECT_EQ(machine->ppumask, 0x1E);
}

}  // namespace
