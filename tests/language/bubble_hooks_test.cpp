#include "language/bubble_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../machine/machine_fixture.h"

namespace {

TEST(BubbleStartHook, StartsBubbleAAtItsFirstPage) {
  MachinePtr machine = make_powered_machine();
  machine->bubble_id = 3;
  machine->bubble_page = 2;
  machine->a = 0xC7;
  machine->x = 0x11;
  machine->y = 0x22;
  for (size_t i = 0; i < machine->ram.size(); ++i) machine->ram[i] = static_cast<uint8_t>(i * 7);
  const auto ram = machine->ram;

  bubble_start_hook(*machine);

  EXPECT_EQ(machine->bubble_id, 0xC7) << "the id is A as an unsigned byte";
  EXPECT_EQ(machine->bubble_page, 0);
  EXPECT_EQ(machine->a, 0xC7);
  EXPECT_EQ(machine->x, 0x11);
  EXPECT_EQ(machine->y, 0x22);
  EXPECT_TRUE(std::equal(ram.begin(), ram.end(), machine->ram.begin())) << "no game RAM changes";
}

struct BubblePageFixture : ::testing::Test {
  MachinePtr machine = make_powered_machine();
  void SetUp() override {
    for (size_t i = 0; i < machine->ram.size(); ++i) machine->ram[i] = static_cast<uint8_t>(i * 7);
    machine->a = 0x12;
    machine->x = 0x34;
    machine->y = 0x56;
    machine->flag_c = 1;
    machine->bubble_id = 0x0A;
    machine->bubble_page = 0;
    machine->bubble_chr_bank = 0x13;  // left by an earlier page
  }
};

TEST_F(BubblePageFixture, LanguageOffChangesNothingNotEvenThePageCount) {
  machine->bubble_pages[0x0A * 8] = BubblePage{};
  const auto ram = machine->ram;
  bubble_page_hook(*machine);
  EXPECT_EQ(machine->bubble_page, 0);
  EXPECT_EQ(machine->bubble_chr_bank, 0x13);
  EXPECT_TRUE(std::equal(ram.begin(), ram.end(), machine->ram.begin()));
}

TEST_F(BubblePageFixture, EveryPageIsCountedAndShowsTheGamesOwnTiles) {
  machine->language_active = 1;
  machine->bubble_pages[0x0A * 8 + 1] = BubblePage{};  // only the second page is translated
  const auto ram = machine->ram;
  for (int32_t page = 1; page <= 3; ++page) {
    machine->bubble_chr_bank = 0x13;
    bubble_page_hook(*machine);
    EXPECT_EQ(machine->bubble_page, page);
    EXPECT_EQ(machine->bubble_chr_bank, -1) << "page " << page;
  }
  EXPECT_TRUE(std::equal(ram.begin(), ram.end(), machine->ram.begin())) << "RAM $0569-$05B4 keeps the game's page";
  EXPECT_EQ(machine->a, 0x12);
  EXPECT_EQ(machine->x, 0x34);
  EXPECT_EQ(machine->y, 0x56);
  EXPECT_EQ(machine->flag_c, 1);
}

TEST_F(BubblePageFixture, ANewBubbleCountsItsPagesFromTheFirst) {
  machine->language_active = 1;
  bubble_page_hook(*machine);
  bubble_page_hook(*machine);
  machine->a = 0x20;
  bubble_start_hook(*machine);
  bubble_page_hook(*machine);
  EXPECT_EQ(machine->bubble_id, 0x20);
  EXPECT_EQ(machine->bubble_page, 1);
}

}  // namespace
