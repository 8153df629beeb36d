#pragma once
// A plain 6502 interpreter for tests: it decodes each instruction as it runs, with the same
// cycle counts, flag rules and memory routing as the translated blocks, so the blocks can be
// checked against it instruction by instruction.

#include <cstdint>
#include <span>

#include "game/translator.h"

struct Machine;

// The code the interpreter runs: a window image and the bus it hands non-inline accesses to.
struct ReferenceWindow {
  std::span<const uint8_t> image;  // index = pc - base
  uint16_t base = 0xC000;
  BusRead read = nullptr;    // null: the console bus
  BusWrite write = nullptr;  // null: the console bus
};

// Executes the instruction at pc and returns the PC that follows. An opcode that is no
// documented instruction throws std::invalid_argument before anything changes; an instruction
// whose bytes run past the image throws std::out_of_range.
uint16_t reference_step(Machine& machine, uint16_t pc, const ReferenceWindow& window);
