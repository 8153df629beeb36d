/*
 * Passes control between the translated banks and does the host's work at the end of each frame.
 * run_machine calls the routine for the bank that holds the PC, and the PC it returns chooses the
 * next call. At the game's wait, frame_hook uses up the remaining cycles, renders, finishes the
 * sound and calls the callback. It then answers with the PC to go on from: the reset vector, the
 * NMI handler, the wait itself, or 0 to stop. sprite0_wait_hook saves the PPU state at the split,
 * which lasts until the frame has been rendered.
 */
#include "machine/run_loop.h"

#include <span>

#include "audio/midi_conversion.h"
#include "features/run_tracking.h"
#include "game/frame_watch.h"
#include "game/prototype/prototype_program.h"
#include "game/translated_game.h"
#include "game/us/us_program.h"
#include "machine/apu.h"
#include "machine/bus.h"
#include "machine/cpu_operations.h"
#include "machine/fatal_stop.h"
#include "machine/frame_renderer.h"
#include "machine/idle_loop.h"
#include "machine/machine.h"
#include "machine/power_on.h"

namespace {

constexpr uint32_t kFrameCarryCycles = 7;
constexpr uint32_t kSpriteZeroCycle = 23983;
constexpr int kSampleRate = 44100;
constexpr uint16_t kPlayerForm = 0x005E;
constexpr uint16_t kGlorpTimer = 0x0054;

const BankRoutines us_routines = {exec_us_fixed_bank, exec_us_bank4, exec_us_bank5};
const BankRoutines prototype_routines = {exec_proto_fixed_bank, exec_proto_bank4, exec_proto_bank5};

uint16_t read_vector(Machine& machine, uint16_t address) {
  const uint8_t low = cpu_read(machine, address);
  return static_cast<uint16_t>(low | cpu_read(machine, static_cast<uint16_t>(address + 1)) << 8);
}

// Replays the passes of the game's wait loop that would fill the rest of the frame.
void replay_idle_loop(Machine& machine, uint32_t budget) {
  // A frame already at or over its budget replays nothing and counts a single pass.
  machine.idle_iterations = 1;
  if (machine.cycle_count >= budget) return;
  uint8_t* bytes = &machine.ram[kShiftRegister];
  uint32_t iterations = 0;
  IdlePass pass;
  while (machine.cycle_count < budget) {
    pass = idle_pass(bytes);
    machine.cycle_count += kIdleIterationCycles + (pass.feedback != 0);
    ++iterations;
  }
  // The early return above guarantees at least one pass, so pass is filled in here. A, the scratch
  // byte and the flags end up as the last replayed pass left them.
  machine.a = pass.feedback;
  machine.ram[kShiftScratch] = pass.scratch;
  machine.flag_c = pass.carry;
  machine.flag_n = bytes[7] >> 7;
  machine.flag_z = bytes[7] == 0;
  machine.idle_iterations = static_cast<uint16_t>(iterations + 1);
}

uint16_t deliver_nmi(Machine& machine, uint16_t resume_pc) {
  // The pushes go high byte, low byte, status, and the casts keep them in the stack page: with S
  // at 0x01 they land at $0101, $0100 and $01FF, and S becomes 0xFE.
  machine.ram[0x100 + machine.s] = static_cast<uint8_t>(resume_pc >> 8);
  machine.ram[0x100 + static_cast<uint8_t>(machine.s - 1)] = static_cast<uint8_t>(resume_pc);
  machine.ram[0x100 + static_cast<uint8_t>(machine.s - 2)] = cpu_status_byte(machine, false);
  machine.s = static_cast<uint8_t>(machine.s - 3);
  machine.flag_i = 1;
  // The first status read after the NMI then reports vertical blank.
  machine.vblank_toggle = 1;
  return read_vector(machine, 0xFFFA);
}

}  // namespace

void run_machine(Machine& machine) {
  uint16_t pc = read_vector(machine, 0xFFFC);
  const BankRoutines& routines = machine.version == 1 ? prototype_routines : us_routines;
  const FrameWatch watch(machine.translated_game ? std::span<const TranslatedRoutine>(machine.translated_game->routines)
                                                 : std::span<const TranslatedRoutine>());
  while (!machine.quit) {
    // Addresses from $C000 up are tested first because they run the fixed bank whichever bank is
    // switched in.
    if (pc > 0xBFFF) {
      pc = routines.fixed_bank(machine, pc);
    } else if (pc >= 0x8000 && machine.prg_bank == 4) {
      pc = routines.bank4(machine, pc);
    } else if (pc >= 0x8000 && machine.prg_bank == 5) {
      pc = routines.bank5(machine, pc);
    } else {
      // The frame hook ends a run with PC 0 and quit set; a PC of 0 without quit is no code.
      fatal_no_translated_code(pc, -1, machine.prg_bank);
    }
  }
}

uint16_t frame_hook(Machine& machine, uint16_t resume_pc) {
  // So long a frame is the fault the frame watch looks for; stopped here too, a frame that ends
  // just past the limit stops every time, not only when a look happened to fall within it.
  if (machine.cycle_count >= kFrameCycleLimit) {
    fatal_frame_never_ends(resume_pc, machine.cycle_count, resume_pc >= 0xC000 ? 7 : machine.prg_bank,
                           machine.prg_bank);
  }
  const uint32_t budget = frame_budget(machine.frame_count);
  // Afterwards cycle_count is at least the budget, so the subtraction below can't go below zero.
  // With a budget of 29,781, a count of 29,790 carries 9 + 7 = 16 into the next frame.
  replay_idle_loop(machine, budget);
  // Unsigned arithmetic on purpose: a frame that ran long carries only its overshoot.
  machine.cycle_count = (machine.cycle_count - budget) % budget + kFrameCarryCycles;

  render_frame(machine);
  std::vector<int16_t>& samples = apu_end_frame(machine.apu);
  if (machine.midi_music.capturing()) convert_frame(machine.midi_music, samples, kSampleRate);
  machine.frame_count += 1;
  machine.frame_samples = &samples;
  // Cleared only after the render, so a frame in which sprite0_wait_hook isn't called has no
  // split.
  machine.split_active = 0;

  if (machine.trainer_always_glorp && (machine.ram[kPlayerForm] & 0x80)) machine.ram[kGlorpTimer] = 1;
  track_best_score(machine);

  // With no callback set the run simply goes on; a callback that returns false ends it.
  if (machine.frame_callback && !machine.frame_callback(machine)) {
    machine.quit = 1;
    return 0;
  }
  if (machine.quit) return 0;
  // Quit is tested before this, so it wins over a reset asked for in the same frame. machine_reset
  // clears the request, so it is served once.
  if (machine.reset_requested) {
    machine_reset(machine);
    return read_vector(machine, 0xFFFC);
  }
  if ((machine.ppuctrl & 0x80) == 0) return resume_pc;
  return deliver_nmi(machine, resume_pc);
}

void sprite0_wait_hook(Machine& machine) {
  // Time only moves forward: a count of 20,000 becomes 23,983, but 25,000 stays.
  if (machine.cycle_count < kSpriteZeroCycle) machine.cycle_count = kSpriteZeroCycle;
  // One byte each from the lowest up: ppuctrl 0x90 and ppumask 0x1E with no scroll give
  // 0x00001E90.
  machine.split_ppu_state = static_cast<uint32_t>(machine.ppuctrl | machine.ppumask << 8 | machine.scroll_x << 16 |
                                                  machine.scroll_y << 24);
  machine.split_chr_banks = {machine.mmc1_chr_bank0, machine.mmc1_chr_bank1};
  machine.split_active = 1;
}
