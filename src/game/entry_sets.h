#pragma once
// The translator's front end: decoding instructions out of a window image, and the entry sets:
// the closure that finds every instruction start a program reaches from its seeds, or the runs
// of code a window is known to hold.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "game/opcode_table.h"
#include "game/translator.h"

struct DecodedInstruction {
  uint16_t pc = 0;
  uint8_t opcode = 0;
  OpcodeInfo info;
  uint16_t operand = 0;  // zero-page or absolute operand, immediate value, or branch target
  int length = 0;
  uint16_t next_pc() const { return static_cast<uint16_t>(pc + length); }
};

// False when pc lies outside the window, the instruction would run past its end, or the opcode
// is undocumented: none of these is an instruction start.
bool decode_instruction(const RoutineSpec& spec, uint16_t pc, DecodedInstruction& out);

bool in_window(const RoutineSpec& spec, uint16_t pc);

// The successors fixed when the program is translated: the next instruction (except after JMP,
// RTS, RTI and BRK), a branch's target, a JMP's or JSR's target. Returns how many it wrote.
int static_successors(const DecodedInstruction& instruction, uint16_t successors[2]);

// Per routine, its sorted entry PCs: the seeds and everything the closure reaches from them, or
// for a routine given as runs, those runs decoded. A successor outside its own window joins the
// fixed routine that covers it, if any and unless that one is given as runs. A seed that is no
// instruction start, or a run whose instructions don't meet its last PC, is an error.
bool compute_entry_sets(std::span<const RoutineSpec> specs, std::vector<std::vector<uint16_t>>& entries,
                        std::string& error);

// The hook sites' instructions and the expected code must be in the image as the caller says.
bool check_expected_code(const RoutineSpec& spec, std::string& error);
