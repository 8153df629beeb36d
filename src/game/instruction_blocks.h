#pragma once
// The form of the translated blocks and the executor that runs them. Each block's kind is an
// operation together with its memory path, chosen once when the block is built; the executor
// keeps the 6502 registers in host registers while it runs from block to block, and writes
// them back to the Machine before anything outside it (the bus, a hook, the caller) can look.

#include <cstddef>
#include <cstdint>
#include <span>

#include "game/entry_sets.h"
#include "game/translator.h"

// How a block reaches its operand, resolved from the addressing mode and the operand when the
// block is built. Inline paths touch Machine.ram directly and are used only where every address
// the instruction can reach lies in the 2 KB of RAM; everything else goes through the bus.
enum class Access : uint8_t {
  None,
  Immediate,
  Accumulator,
  ZeroPage,
  ZeroPageX,
  ZeroPageY,
  RamAbsolute,
  RamAbsoluteX,
  RamAbsoluteY,
  BusAbsolute,
  BusAbsoluteX,
  BusAbsoluteY,
  BusIndirectX,
  BusIndirectY,
  RamIndirect,  // JMP (ptr) with both pointer bytes in RAM
  BusIndirect,  // JMP (ptr) elsewhere
};

constexpr int kAccessKinds = 16;

constexpr uint16_t block_kind(Operation operation, Access access) {
  return static_cast<uint16_t>(static_cast<int>(operation) * kAccessKinds + static_cast<int>(access));
}

// Kinds past the instructions': the hook sites, the block that only goes on to its target, and
// the block that leaves the routine.
constexpr uint16_t kSiteKindBase = 0x400;
constexpr uint16_t kLinkKind = 0x4FE;
constexpr uint16_t kLeaveKind = 0x4FF;

Access access_for(const DecodedInstruction& instruction);
uint16_t instruction_kind(const DecodedInstruction& instruction);
uint16_t site_kind(SiteKind kind);

// The runner's code for the routine's block at index, which it keeps as its `handler`: that of
// its kind, or of the pair of it and the block behind it when some pairs run as one block.
const void* own_handler(const TranslatedRoutine& routine, size_t index);

// Sends every block of the routines (but those that only leave them) to a check of the frame's
// cycles the next time it is entered; each block that passes goes back to its own handler. Safe
// from any thread while the routines run: it is how a frame that never reaches the frame hook
// is found without a test in the code that runs (frame_watch.h).
void arm_frame_checks(std::span<const TranslatedRoutine> routines);

// The block of a PC known only at run time, or null when it is not this routine's (outside the
// window, or a banked window whose bank is not mapped); ends the program when it is no
// instruction start.
const Block* find_block(const Machine& machine, const TranslatedRoutine& routine, uint16_t pc);

// Runs from the block until control leaves the routine, or for one block only; returns the PC
// that follows.
uint16_t execute_blocks(Machine& machine, const TranslatedRoutine& routine, const Block* block, bool one_block);
