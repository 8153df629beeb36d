/*
 * Works out, for each routine, the sorted addresses where an instruction can start, by following
 * 6502 control flow from the seeds until no new address turns up. A routine that lists runs is
 * instead decoded straight through them, and nothing is followed out of it. Flow that leaves a
 * window can land in a routine marked fixed, so the routines are solved together from one work
 * list. A separate check compares hook sites and expected byte sequences with the ROM image, and
 * both halves read code only inside a routine's window.
 */
#include "game/entry_sets.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

std::string at_text(const RoutineSpec& spec, uint16_t pc) {
  char text[48];
  std::snprintf(text, sizeof text, "$%04X (bank %d)", pc, spec.bank);
  return text;
}

bool bytes_match(const RoutineSpec& spec, uint16_t pc, std::span<const uint8_t> bytes) {
  const size_t offset = static_cast<uint16_t>(pc - spec.window_base);
  // The second test keeps a sequence that starts inside the window from being compared past the
  // image's end.
  if (!in_window(spec, pc) || offset + bytes.size() > spec.image.size()) return false;
  return std::equal(bytes.begin(), bytes.end(), spec.image.begin() + offset);
}

bool site_instruction_held(const RoutineSpec& spec, const HookSite& site) {
  // With any_branch set, a relative branch of either condition and with whatever target passes;
  // the listed bytes are not compared.
  if (!site.any_branch) return bytes_match(spec, site.pc, site.instruction);
  DecodedInstruction instruction;
  return decode_instruction(spec, site.pc, instruction) && instruction.info.mode == Mode::Relative;
}

// Every instruction start from each run's first PC to its last, which must be one of them.
bool decode_runs(const RoutineSpec& spec, std::vector<uint16_t>& starts, std::string& error) {
  for (const CodeRun& run : spec.runs) {
    char text[96];
    for (uint16_t pc = run.first;;) {
      DecodedInstruction instruction;
      if (!decode_instruction(spec, pc, instruction)) {
        std::snprintf(text, sizeof text, "no instruction at $%04X, in the code from $%04X to $%04X (bank %d)", pc,
                      run.first, run.last, spec.bank);
        error = text;
        return false;
      }
      starts.push_back(pc);
      // Tested before the step onwards, so a run whose first and last PC are equal gives one
      // start.
      if (pc == run.last) break;
      // Past the last PC, or round the end of the address space: the run's last start is missed.
      if (instruction.next_pc() > run.last || instruction.next_pc() < pc) {
        std::snprintf(text, sizeof text, "the code from $%04X (bank %d) has no instruction start at $%04X",
                      run.first, spec.bank, run.last);
        error = text;
        return false;
      }
      pc = instruction.next_pc();
    }
  }
  return true;
}

}  // namespace

bool in_window(const RoutineSpec& spec, uint16_t pc) {
  // The 16-bit subtraction covers both bounds: with base $C000 and a $4000-byte image, $FFFF gives
  // $3FFF and is inside, while $BFFF wraps to $FFFF and is outside.
  return static_cast<uint16_t>(pc - spec.window_base) < spec.image.size();
}

bool decode_instruction(const RoutineSpec& spec, uint16_t pc, DecodedInstruction& out) {
  if (!in_window(spec, pc)) return false;
  const size_t offset = static_cast<uint16_t>(pc - spec.window_base);
  const uint8_t opcode = spec.image[offset];
  const OpcodeInfo& info = opcode_info(opcode);
  if (info.operation == Operation::Invalid) return false;
  const int length = instruction_length(info.mode);
  // An instruction cut off by the image's end counts as none. The failure returns all come before
  // the first write to out, so a false result leaves it unchanged.
  if (offset + length > spec.image.size()) return false;

  out.pc = pc;
  out.opcode = opcode;
  out.info = info;
  out.length = length;
  if (info.mode == Mode::Relative) {
    const int8_t displacement = static_cast<int8_t>(spec.image[offset + 1]);
    // The displacement is signed and counts from the instruction after the two-byte branch: at
    // $8010, $FE is -2 and gives $8010 again, a branch to itself.
    out.operand = static_cast<uint16_t>(pc + 2 + displacement);
  } else if (length == 2) {
    out.operand = spec.image[offset + 1];
  } else if (length == 3) {
    out.operand = static_cast<uint16_t>(spec.image[offset + 1] | spec.image[offset + 2] << 8);
  } else {
    out.operand = 0;
  }
  return true;
}

int static_successors(const DecodedInstruction& instruction, uint16_t successors[2]) {
  switch (instruction.info.operation) {
    case Operation::RTS:
    case Operation::RTI:
    case Operation::BRK: return 0;
    case Operation::JMP:
      // An indirect jump's target is read from memory at run time, so code reached only this way
      // needs a seed of its own.
      if (instruction.info.mode == Mode::Indirect) return 0;
      successors[0] = instruction.operand;
      return 1;
    case Operation::JSR:
      // The address after the call is where the callee's RTS normally comes back to, so both paths
      // are followed.
      successors[0] = instruction.next_pc();
      successors[1] = instruction.operand;
      return 2;
    default:
      successors[0] = instruction.next_pc();
      if (instruction.info.mode != Mode::Relative) return 1;
      successors[1] = instruction.operand;
      return 2;
  }
}

bool compute_entry_sets(std::span<const RoutineSpec> specs, std::vector<std::vector<uint16_t>>& entries,
                        std::string& error) {
  // One flag per window address and routine; the work list holds (routine, pc) pairs.
  std::vector<std::vector<uint8_t>> seen(specs.size());
  for (size_t r = 0; r < specs.size(); ++r) seen[r].assign(specs[r].image.size(), 0);
  std::vector<std::pair<size_t, uint16_t>> work;

  auto add = [&](size_t routine, uint16_t pc) {
    if (!specs[routine].runs.empty()) return;  // its runs are the whole set
    // No bounds check here: callers pass only a pc already known to lie in this routine's window.
    uint8_t& flag = seen[routine][static_cast<uint16_t>(pc - specs[routine].window_base)];
    if (flag) return;
    // Set when the address is queued, not when it is decoded, so loops in the code end and no
    // address is queued twice.
    flag = 1;
    work.emplace_back(routine, pc);
  };
  auto routine_for_successor = [&](size_t from, uint16_t pc) -> int {
    // The routine's own window wins over a fixed one; among fixed routines the first in the list
    // that holds the address is taken.
    if (in_window(specs[from], pc)) return static_cast<int>(from);
    for (size_t r = 0; r < specs.size(); ++r) {
      if (specs[r].fixed && in_window(specs[r], pc)) return static_cast<int>(r);
    }
    return -1;  // reached only by leaving the routine at run time
  };

  for (size_t r = 0; r < specs.size(); ++r) {
    for (uint16_t seed : specs[r].seeds) {
      DecodedInstruction instruction;
      // A seed that doesn't decode fails the whole computation, unlike a followed successor, which
      // is just dropped. Seeds of a routine with runs are checked too, though add then ignores
      // them.
      if (!decode_instruction(specs[r], seed, instruction)) {
        error = "no instruction at the entry " + at_text(specs[r], seed);
        return false;
      }
      add(r, seed);
    }
  }

  std::vector<std::vector<uint16_t>> found(specs.size());
  for (size_t r = 0; r < specs.size(); ++r) {
    if (!decode_runs(specs[r], found[r], error)) return false;
  }
  while (!work.empty()) {
    // A copy, not a reference: the pair must outlive pop_back and the additions below, which can
    // reallocate the list.
    const auto [routine, pc] = work.back();
    work.pop_back();
    DecodedInstruction instruction;
    // A successor that decodes to nothing is no instruction start: reaching it is fatal.
    if (!decode_instruction(specs[routine], pc, instruction)) continue;
    found[routine].push_back(pc);
    uint16_t successors[2];
    const int count = static_successors(instruction, successors);
    for (int i = 0; i < count; ++i) {
      const int target = routine_for_successor(routine, successors[i]);
      if (target >= 0) add(static_cast<size_t>(target), successors[i]);
    }
  }
  for (auto& list : found) std::sort(list.begin(), list.end());
  // Replaced only on success; after an error the caller's entries are as they were.
  entries = std::move(found);
  return true;
}

bool check_expected_code(const RoutineSpec& spec, std::string& error) {
  for (const HookSite& site : spec.sites) {
    if (!site_instruction_held(spec, site)) {
      error = "the ROM doesn't hold the expected instruction at " + at_text(spec, site.pc);
      return false;
    }
  }
  for (const ExpectedCode& code : spec.expected) {
    if (!bytes_match(spec, code.pc, code.bytes)) {
      error = "the ROM doesn't hold the expected code at " + at_text(spec, code.pc);
      return false;
    }
  }
  return true;
}
