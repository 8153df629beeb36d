#pragma once
// The translator: turns the 6502 program of one or more address windows of a cartridge into
// pre-decoded blocks, once, when the ROM is loaded. It knows nothing of any particular game:
// the caller names each window's image, its seed PCs, its hook sites and the code it expects
// at fixed places. Running the result decodes nothing: every block carries its operation, its
// operands, its memory path and its cycle count, with direct links to the blocks that follow.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct Machine;

// --- Hook shapes: every hook takes the Machine; none receives X or Y. ---
using BeforeHook = void (*)(Machine&);
using FilterHook = uint8_t (*)(Machine&, uint8_t a);
using BranchHook = bool (*)(Machine&);
using FrameHook = uint16_t (*)(Machine&, uint16_t resume_pc);

enum class SiteKind : uint8_t {
  Before,       // the hook runs, then the instruction
  Filter,       // A = hook(A), then the instruction; no flag comes from the new A
  Branch,       // true: continue at branch_target (as a call when branch_calls); false: the instruction
  Yield,        // the frame ends here: LDA zp that finds its byte 0 calls the frame hook instead
  NativeStore,  // JMP to a RAM routine: cycles first, the hook does the routine's work, then an RTS
};

struct HookSite {
  uint16_t pc = 0;
  SiteKind kind = SiteKind::Before;
  // The bytes the ROM must hold at pc: the opcode, and the operand where the game's code is known
  // to name it. With any_branch, any conditional branch will do instead.
  std::vector<uint8_t> instruction;
  bool any_branch = false;
  BeforeHook before = nullptr;       // Before and NativeStore
  FilterHook filter = nullptr;
  BranchHook branch = nullptr;
  FrameHook frame = nullptr;
  uint16_t branch_target = 0;  // Branch: where a true result goes on
  bool branch_calls = false;   // Branch: a true result first pushes pc - 1, as a JSR to the target would
  uint8_t cycles = 0;          // NativeStore: the cycles of the jump and the routine it stands for
};

// Bytes that the program relies on beyond its hook sites; a ROM without them is refused.
struct ExpectedCode {
  uint16_t pc = 0;
  std::vector<uint8_t> bytes;
};

// Instructions back to back, from the first one's PC to the last one's.
struct CodeRun {
  uint16_t first = 0;
  uint16_t last = 0;
};

using BusRead = uint8_t (*)(Machine&, uint16_t address);
using BusWrite = void (*)(Machine&, uint16_t address, uint8_t value);

struct RoutineSpec {
  std::span<const uint8_t> image;  // the window's bytes, index = pc - window_base
  uint16_t window_base = 0x8000;
  int bank = 0;       // the PRG bank the window shows; named in the fatal message
  bool fixed = false; // always mapped (no bank test); other windows' successors may land here
  std::vector<uint16_t> seeds;
  std::vector<HookSite> sites;
  std::vector<ExpectedCode> expected;
  BusRead read = nullptr;    // null: the console bus
  BusWrite write = nullptr;  // null: the console bus
  // When given, the entry set is exactly these runs decoded, in place of the seeds' closure; no
  // successor from another window joins it.
  std::vector<CodeRun> runs;
};

constexpr uint32_t kNoEntry = UINT32_MAX;

// One translated instruction start. `kind` names what the block does, chosen once when it is
// built (an operation with its memory path, or a hook site wrapping `instruction_kind`). Its
// fall-through successor is the block right behind it: the next instruction, a link block that
// goes on to it, or a leaving block when it lies outside the code.
struct Block {
  uint16_t kind = 0;
  uint16_t instruction_kind = 0;
  uint16_t pc = 0;
  uint16_t operand = 0;    // immediate value, zero-page or absolute address, branch target
  uint32_t cycles = 0;     // a full word: the runner adds it straight from memory
  uint32_t return_block = kNoEntry;  // JSR: the index of the block at pc + 3, if an instruction start
  const Block* target = nullptr;  // branch, jump, call or link target (a leaving block outside the code)
  const HookSite* site = nullptr;
  // The runner's code for `kind`, or for the pair of it and the branch behind it when the two run
  // as one: going on to a block takes one load. Now and then the frame watch's thread points it
  // at a check of the frame's length, which puts it back: hence mutable, and touched only as an
  // atomic.
  mutable const void* handler = nullptr;
};

struct TranslatedRoutine {
  uint16_t window_base = 0;
  uint16_t window_size = 0;
  uint16_t last_entry = 0;
  int bank = 0;
  bool fixed = false;
  BusRead read = nullptr;
  BusWrite write = nullptr;
  std::vector<uint32_t> jump_table;  // per pc - window_base up to last_entry: block index or none
  std::vector<Block> blocks;         // never resized after translation: blocks point at blocks
  std::vector<HookSite> sites;       // the sites the blocks point at
  size_t entry_count = 0;            // instruction starts; the other blocks link or leave

  TranslatedRoutine() = default;
  TranslatedRoutine(TranslatedRoutine&&) = default;
  TranslatedRoutine& operator=(TranslatedRoutine&&) = default;
  // The blocks point at each other and at the sites: a copy would point into the original.
  TranslatedRoutine(const TranslatedRoutine&) = delete;
  TranslatedRoutine& operator=(const TranslatedRoutine&) = delete;
};

// Translates several windows at once, since a call from a banked window into the fixed one makes
// an entry there. On failure error says which code the ROM lacks, or which hook site is no
// instruction start that the program reaches, and routines is left as it was.
bool translate_program(std::span<const RoutineSpec> specs, std::vector<TranslatedRoutine>& routines,
                       std::string& error);

// A routine's entry: returns pc unchanged when it is not the routine's (outside the window, or a
// banked window whose bank is not mapped); ends the program when pc is no instruction start.
uint16_t run_routine(const TranslatedRoutine& routine, Machine& machine, uint16_t pc);

// One block only, for tests that compare the blocks with a plain interpreter: the PC that follows.
uint16_t step_routine(const TranslatedRoutine& routine, Machine& machine, uint16_t pc);
