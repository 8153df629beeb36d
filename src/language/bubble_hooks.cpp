#include "language/bubble_hooks.h"

#include "machine/machine.h"

void bubble_start_hook(Machine& machine) {
  machine.bubble_id = machine.a;
  machine.bubble_page = 0;
}

void bubble_page_hook(Machine& machine) {
  if (!machine.language_active) return;
  // Pages are counted whether translated or not, so a bubble's page n always has key id x 8 + n.
  const int32_t key = machine.bubble_id * 8 + machine.bubble_page;
  machine.bubble_page += 1;
  if (!machine.bubble_pages.contains(key)) {
    machine.bubble_chr_bank = -1;  // the game draws its own page
    return;
  }
  // A translated page needs its glyphs given free tiles of the arena's CHR bank, and there is no
  // font-tile assignment to do that yet: the game's own page shows for now.
  machine.bubble_chr_bank = -1;
}
