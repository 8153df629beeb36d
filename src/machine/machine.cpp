/*
 * Creates and tears down Machines and vets the side margin. Heap Machines free their members
 * through the destructor, while a static one is emptied in place by destroy_static_machine.
 */
#include "machine/machine.h"

// Null until assigned; neither machine_new nor machine_delete touches it.
Machine* current_machine = nullptr;

Machine::Machine() {
  apu_reset(apu);
  reset_remix_state(remix);
}

// A refused value such as 60 returns false and keeps the old margin; frame_width is not updated
// here even on success.
bool set_widescreen_margin(Machine& machine, int32_t margin) {
  for (int32_t allowed : kAllowedWidescreenMargins) {
    if (margin == allowed) {
      machine.widescreen_margin = margin;
      return true;
    }
  }
  return false;
}

MachinePtr machine_new() { return std::make_unique<Machine>(); }

void machine_delete(MachinePtr& machine) { machine.reset(); }

void destroy_static_machine(Machine& machine) {
  // Swapping with an empty temporary hands the storage to that temporary, which frees it at once;
  // clear() would keep the capacity.
  std::string().swap(machine.leaderboards_path);
  BubblePages().swap(machine.bubble_pages);
  BankTileLists().swap(machine.bubble_reusable_tiles);
  BankTileLists().swap(machine.bubble_blank_tiles);
  std::vector<std::string>().swap(machine.glyph_texts);
  // The override tables point into the glyph patterns, so they go with them.
  machine.language_tiles_a.fill(nullptr);
  machine.language_tiles_b.fill(nullptr);
  machine.bubble_tile_buffer.fill(nullptr);
  std::vector<TilePattern>().swap(machine.glyph_patterns);
  release_midi_music(machine.midi_music);
  std::vector<int16_t>().swap(machine.apu.samples);
  machine.frame_samples = nullptr;
  // Drops only this Machine's share; the program lives on while another shared_ptr holds it.
  machine.translated_game.reset();
  std::vector<uint8_t>().swap(machine.chr_rom);
  std::vector<uint8_t>().swap(machine.prg_rom);
}
