/*
 * Puts a Machine into its starting state, either completely at power-on or partly at a reset. Both
 * paths silence the APU and the MIDI music, put back the CHR changed for a result, and then clear
 * the run-tracking fields. Power-on also clears RAM and sets every CPU register, while a reset
 * leaves RAM, A, X and Y alone.
 */
#include "machine/power_on.h"

#include "features/gameplay_hooks.h"
#include "features/run_tracking.h"
#include "machine/machine.h"
#include "machine/mmc1.h"

namespace {

// Everything of the run-tracking group except the leaderboard switch, key and path.
void reset_run_tracking(Machine& machine) {
  machine.run_active = 0;
  machine.run_started = 0;
  machine.run_start_frame = 0;
  machine.run_split_seen = 0;
  machine.run_split_frame = 0;
  machine.best_score = 0;
  machine.run_finished = 0;
  machine.last_result = {};
  machine.last_result_ranks = {};
  machine.result_not_saved = 0;
  machine.finish_counter = 0;
  machine.result_screen_active = 0;
  machine.chr_patched = 0;
  machine.saved_chr = {};
}

}  // namespace

void machine_power_on(Machine& machine) {
  machine.rng_state = 0x9E3779B9;
  generate_ntsc_palette(machine.colours);

  machine.a = machine.x = machine.y = 0;
  machine.s = 0xFD;
  machine.flag_n = machine.flag_v = machine.flag_d = 0;
  machine.flag_i = 1;
  machine.flag_z = machine.flag_c = 0;
  machine.ram.fill(0);
  machine.prg_bank = 0;
  machine.cycle_count = 0;
  machine.idle_iterations = 0;
  machine.self = &machine;

  machine.mmc1_control = 0x0C;
  // Register 0 agrees with the prg_bank of 0 set above, so the mapping needs no recomputing here.
  machine.mmc1_prg_register = 0;
  apu_reset(machine.apu);
  all_notes_off(machine.midi_music);

  RemixState& remix = machine.remix;
  remix.saved_round_number = -1;
  remix.current_owner_tag = kNoTag;
  remix.slot_round.fill(0xFF);
  remix.pending_slot_round = 0xFF;
  machine.totem_position_saved = 0;

  // Music off and starting at the ending are not cheats.
  machine.is_cheating = any_trainer(machine) || machine.debug_options;
  machine.moon_jump_active = 0;
  machine.visited_doors = 0;
  // This has to come before reset_run_tracking, which wipes chr_patched and saved_chr.
  restore_result_chr(machine);
  reset_run_tracking(machine);
  machine.bubble_id = -1;
  machine.bubble_chr_bank = -1;
}

void machine_reset(Machine& machine) {
  // A 6502 reset makes three stack accesses without writing.
  machine.s = static_cast<uint8_t>(machine.s - 3);
  machine.mmc1_control |= 0x0C;
  machine.ppuctrl = 0;
  machine.ppumask = 0;
  machine.scroll_x = 0;
  machine.scroll_y = 0;
  machine.reset_requested = 0;
  // The PRG register survives a reset, so the bank that was mapped stays mapped.
  update_prg_bank(machine);
  machine.flag_i = 1;
  machine.write_toggle = 0;
  // Only the marker bit is left, so a serial load interrupted by the reset is dropped and the next
  // write counts as the first of five.
  machine.mmc1_shift = 0x10;
  apu_reset(machine.apu);
  all_notes_off(machine.midi_music);
  restore_result_chr(machine);
  reset_run_tracking(machine);
  machine.bubble_id = -1;
  machine.bubble_chr_bank = -1;
}
