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

}  // namespace
