#pragma once
// A small program of a test's own in the fixed window at $C000, translated, on a powered-on
// Machine whose fixed bank holds the window; the rest of the window is $FF, no instruction.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "game/translator.h"
#include "machine/machine.h"
#include "machine/power_on.h"
#include "machine/rom_file.h"

struct FixedWindowProgram {
  std::vector<uint8_t> image = std::vector<uint8_t>(0x4000, 0xFF);
  std::vector<TranslatedRoutine> routines;
  MachinePtr machine;

  // The code goes to $C000; each further byte to its address (a vector, a pointer the code reads).
  FixedWindowProgram(const std::vector<uint8_t>& code, std::vector<HookSite> sites,
                     std::vector<uint16_t> seeds = {0xC000},
                     const std::vector<std::pair<uint16_t, uint8_t>>& bytes = {}) {
    std::copy(code.begin(), code.end(), image.begin());
    for (const auto& [address, value] : bytes) image[static_cast<uint16_t>(address - 0xC000)] = value;
    RoutineSpec spec;
    spec.image = image;
    spec.window_base = 0xC000;
    spec.bank = 7;
    spec.fixed = true;
    spec.seeds = std::move(seeds);
    spec.sites = std::move(sites);
    std::string error;
    EXPECT_TRUE(translate_program(std::span(&spec, 1), routines, error)) << error;
    machine = machine_new();
    machine->prg_rom.assign(kPrgRomSize, 0xFF);
    std::copy(image.begin(), image.end(), machine->prg_rom.begin() + 0x1C000);
    machine->chr_rom.assign(kChrRomSize, 0);
    machine_power_on(*machine);
  }
  uint16_t run() { return run_routine(routines[0], *machine, 0xC000); }
};
