#include "language/bubble_hooks.h"

#include <cstdio>

#include "language/glyphs.h"
#include "language/speech_bubbles.h"
#include "machine/machine.h"

namespace {

constexpr uint16_t kArenaChrBank = 0x003D;  // RAM: the CHR bank the arena's background uses
constexpr uint16_t kBubbleTiles = 0x0569;   // RAM: 6 rows of 10 tiles, 12 bytes apart
constexpr uint8_t kBlankTile = 0x01;

}  // namespace

void bubble_start_hook(Machine& machine) {
  machine.bubble_id = machine.a;
  machine.bubble_page = 0;
}

void bubble_page_hook(Machine& machine) {
  if (!machine.language_active) return;
  // Pages are counted whether translated or not, so a bubble's page n always has key id x 8 + n.
  const int32_t page = machine.bubble_page;
  machine.bubble_page += 1;
  // Past the eighth page id x 8 + page would be the next bubble's key: such a page is the game's.
  const auto found = page < kBubbleMaxPages ? machine.bubble_pages.find(machine.bubble_id * 8 + page)
                                            : machine.bubble_pages.end();
  if (found == machine.bubble_pages.end()) {
    machine.bubble_chr_bank = -1;
    return;
  }
  const int32_t bank = machine.ram[kArenaChrBank] & 0x1F;
  machine.bubble_tile_buffer.fill(nullptr);

  FontTileState state;
  state.bank_patterns = machine.chr_rom.data() + static_cast<size_t>(bank) * 4096;
  state.overrides = &machine.bubble_tile_buffer;
  state.slot_state.fill(kSlotTaken);
  for (const BankTileLists* lists : {&machine.bubble_reusable_tiles, &machine.bubble_blank_tiles}) {
    const auto tiles = lists->find(bank);
    if (tiles == lists->end()) continue;
    for (uint8_t tile : tiles->second) {
      state.slot_state[tile] = kSlotFree;
      state.free_slots.push_back(tile);
    }
  }
  // The blank inside of every bubble: a glyph drawn over it would show in every empty cell.
  state.slot_state[kBlankTile] = kSlotReserved;

  const BubblePage& cells = found->second;
  assign_font_tiles(state, std::vector<int32_t>(cells.cells.begin(), cells.cells.end()), machine.glyph_patterns);
  if (state.overflow) {
    std::fprintf(stderr, "language: bubble %02X page %d: not enough font tiles in CHR bank $%02X\n",
                 machine.bubble_id, page + 1, bank);
  }
  for (int row = 0; row < 6; ++row) {
    for (int column = 0; column < 10; ++column) {
      const int16_t glyph = cells.cells[static_cast<size_t>(10 * row + column)];
      const int32_t tile = glyph < 0 ? -1 : state.tile_of(glyph);
      machine.ram[kBubbleTiles + 12 * row + column] = tile < 0 ? kBlankTile : static_cast<uint8_t>(tile);
    }
  }
  machine.bubble_chr_bank = bank;
}
