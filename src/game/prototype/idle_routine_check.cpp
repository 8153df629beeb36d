#include "game/prototype/idle_routine_check.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "game/translator.h"
#include "machine/idle_loop.h"
#include "machine/machine.h"

namespace {

constexpr uint16_t kIdleRoutine = 0xC665;
// The wait's JSR (6), its LDA zero page (3) and its taken BEQ (3) make up the rest of a pass.
constexpr uint32_t kRoutineCycles = kIdleIterationCycles - 12;
// Pushed as the return address: the routine's RTS leaves the fixed window for $8000.
constexpr uint16_t kReturnAddress = 0x7FFF;
constexpr uint16_t kReturnedTo = 0x8000;
constexpr int kStepLimit = 100;  // the routine is some twenty instructions

// Contents that send the feedback bit both ways and carry ones through every byte and out.
constexpr std::array<std::array<uint8_t, 8>, 4> kShiftContents = {{
    {0xA5, 0x3C, 0x0F, 0xF0, 0x5A, 0xC3, 0x96, 0x69},
    {0x02, 0x00, 0xFF, 0x00, 0x81, 0x7E, 0x01, 0x01},
    {0xFF, 0xFD, 0x55, 0xAA, 0x00, 0x80, 0x01, 0xFE},
    {0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
}};

// The replay makes no bus access, so neither may the routine; the scratch Machine's quit flag
// records one.
uint8_t note_read(Machine& machine, uint16_t) {
  machine.quit = 1;
  return 0;
}
void note_write(Machine& machine, uint16_t, uint8_t) { machine.quit = 1; }

bool in_routine_window(const TranslatedRoutine& routine, uint16_t pc) {
  return static_cast<uint16_t>(pc - routine.window_base) < routine.window_size;
}

bool is_entry(const TranslatedRoutine& routine, uint16_t pc) {
  const uint16_t offset = static_cast<uint16_t>(pc - routine.window_base);
  return offset < routine.jump_table.size() && routine.jump_table[offset] != kNoEntry;
}

// One call of the routine on a scratch Machine, its RAM a pattern around the shift register's
// contents: what differs from the replay's pass, or nothing.
std::string pass_difference(const TranslatedRoutine& routine, Machine& machine, const std::array<uint8_t, 8>& shift) {
  for (size_t i = 0; i < machine.ram.size(); ++i) machine.ram[i] = static_cast<uint8_t>(i * 7 + 3);
  std::copy(shift.begin(), shift.end(), machine.ram.begin() + kShiftRegister);
  machine.s = 0xFD;
  machine.ram[0x1FF] = kReturnAddress >> 8;
  machine.ram[0x1FE] = kReturnAddress & 0xFF;
  // The replay depends on no register or flag of the caller's.
  machine.a = 0x5A;
  machine.x = 0xC3;
  machine.y = 0x3C;
  machine.flag_c = machine.flag_n = machine.flag_v = machine.flag_z = 1;
  machine.cycle_count = 0;
  machine.quit = 0;
  std::array<uint8_t, kRamSize> expected = machine.ram;
  const IdlePass pass = idle_pass(&expected[kShiftRegister]);
  expected[kShiftScratch] = pass.scratch;

  uint16_t pc = kIdleRoutine;
  for (int step = 0; step < kStepLimit && in_routine_window(routine, pc); ++step) {
    if (!is_entry(routine, pc)) return "doesn't return to its caller";
    pc = step_routine(routine, machine, pc);
  }
  char text[96];
  if (machine.quit) return "reaches the console's bus";
  if (pc != kReturnedTo || machine.s != 0xFF) return "doesn't return to its caller";
  const uint32_t cycles = kRoutineCycles + (pass.feedback != 0);
  if (machine.cycle_count != cycles) {
    std::snprintf(text, sizeof text, "takes %u cycles where the replay counts %u", machine.cycle_count, cycles);
    return text;
  }
  for (size_t address = 0; address < expected.size(); ++address) {
    if (machine.ram[address] == expected[address]) continue;
    std::snprintf(text, sizeof text, "leaves RAM $%04zX at $%02X where the replay leaves $%02X", address,
                  machine.ram[address], expected[address]);
    return text;
  }
  return "";
}

}  // namespace

bool check_idle_routine(std::span<const uint8_t> fixed_bank, std::string& error) {
  RoutineSpec spec;
  spec.image = fixed_bank;
  spec.window_base = 0xC000;
  spec.bank = 7;
  spec.fixed = true;
  spec.seeds = {kIdleRoutine};
  spec.read = note_read;
  spec.write = note_write;
  std::vector<TranslatedRoutine> routines;
  std::string difference;
  if (!translate_program(std::span(&spec, 1), routines, difference)) {
    difference = "isn't code";
  } else {
    MachinePtr machine = machine_new();
    for (const auto& shift : kShiftContents) {
      difference = pass_difference(routines[0], *machine, shift);
      if (!difference.empty()) break;
    }
  }
  if (difference.empty()) return true;
  error = "the routine at $C665 (bank 7), which the frame hook replays, " + difference;
  return false;
}
