#include "game/translator.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "game/entry_sets.h"
#include "game/instruction_blocks.h"
#include "machine/bus.h"

namespace {

bool has_static_next(Operation operation) {
  return operation != Operation::JMP && operation != Operation::RTS && operation != Operation::RTI &&
         operation != Operation::BRK && operation != Operation::JSR;
}

bool has_static_target(const DecodedInstruction& instruction) {
  const Operation operation = instruction.info.operation;
  return instruction.info.mode == Mode::Relative || operation == Operation::JSR ||
         (operation == Operation::JMP && instruction.info.mode == Mode::Absolute);
}

// Builds one routine's blocks in PC order, each fall-through successor right behind its block,
// so that the runner reaches it by an addition rather than a load that the next block would
// wait on. Where the next entry in PC order is not the successor (the instruction overlaps the
// next start, or falls through to a PC outside the translated code) a link block stands in
// between. The leaving blocks of the fixed targets outside the code come last.
TranslatedRoutine build_routine(const RoutineSpec& spec, const std::vector<uint16_t>& entries) {
  TranslatedRoutine routine;
  routine.window_base = spec.window_base;
  routine.window_size = static_cast<uint16_t>(spec.image.size());
  routine.bank = spec.bank;
  routine.fixed = spec.fixed;
  routine.read = spec.read ? spec.read : cpu_read;
  routine.write = spec.write ? spec.write : cpu_write;
  routine.sites = spec.sites;
  routine.entry_count = entries.size();
  routine.last_entry = entries.empty() ? spec.window_base : entries.back();
  routine.jump_table.assign(entries.empty() ? 0 : routine.last_entry - spec.window_base + 1, kNoEntry);

  // Where each entry goes, and after which of them a link block follows.
  std::vector<DecodedInstruction> decoded(entries.size());
  std::vector<bool> linked(entries.size(), false);
  uint32_t position = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    decode_instruction(spec, entries[i], decoded[i]);
    routine.jump_table[entries[i] - spec.window_base] = position++;
    linked[i] = has_static_next(decoded[i].info.operation) &&
                (i + 1 == entries.size() || entries[i + 1] != decoded[i].next_pc());
    if (linked[i]) ++position;
  }
  const uint32_t laid_out = position;

  std::map<uint16_t, uint32_t> leaving;  // pc -> its leaving block
  auto block_index = [&](uint16_t pc) -> uint32_t {
    const uint16_t offset = static_cast<uint16_t>(pc - spec.window_base);
    if (offset < routine.jump_table.size() && routine.jump_table[offset] != kNoEntry) return routine.jump_table[offset];
    auto [place, added] = leaving.emplace(pc, static_cast<uint32_t>(laid_out + leaving.size()));
    return place->second;
  };
  std::vector<std::pair<uint32_t, uint32_t>> links(entries.size(), {kNoEntry, kNoEntry});
  for (size_t i = 0; i < entries.size(); ++i) {
    const DecodedInstruction& instruction = decoded[i];
    if (linked[i]) links[i].first = block_index(instruction.next_pc());
    if (has_static_target(instruction)) links[i].second = block_index(instruction.operand);
  }

  // Sized once: the blocks point at each other from here on.
  routine.blocks.resize(laid_out + leaving.size());
  for (const auto& [pc, index] : leaving) {
    Block& block = routine.blocks[index];
    block.kind = block.instruction_kind = kLeaveKind;
    block.pc = pc;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const DecodedInstruction& instruction = decoded[i];
    const uint32_t index = routine.jump_table[instruction.pc - spec.window_base];
    Block& block = routine.blocks[index];
    block.pc = instruction.pc;
    block.operand = instruction.operand;
    block.cycles = instruction.info.cycles;
    block.kind = block.instruction_kind = instruction_kind(instruction);
    if (links[i].second != kNoEntry) block.target = &routine.blocks[links[i].second];
    if (instruction.info.operation == Operation::JSR) {
      const uint16_t offset = static_cast<uint16_t>(instruction.pc + 3 - spec.window_base);
      if (offset < routine.jump_table.size()) block.return_block = routine.jump_table[offset];
    }
    if (linked[i]) {
      // The link carries its successor's PC, which a single step returns.
      Block& link = routine.blocks[index + 1];
      link.kind = link.instruction_kind = kLinkKind;
      link.pc = instruction.next_pc();
      link.target = &routine.blocks[links[i].first];
    }
  }
  // Every site is an entry: check_sites_are_entries has refused the program otherwise.
  for (const HookSite& site : routine.sites) {
    Block& block = routine.blocks[routine.jump_table[static_cast<uint16_t>(site.pc - spec.window_base)]];
    block.site = &site;
    block.kind = site_kind(site.kind);
  }
  for (size_t i = 0; i < routine.blocks.size(); ++i) routine.blocks[i].handler = own_handler(routine, i);
  return routine;
}

// A site the closure doesn't reach would never run its hook, and the game would go on without
// what the hook does; that is a fault in the site table, not something to play through.
bool check_sites_are_entries(const RoutineSpec& spec, const std::vector<uint16_t>& entries, std::string& error) {
  for (const HookSite& site : spec.sites) {
    if (std::binary_search(entries.begin(), entries.end(), site.pc)) continue;
    char text[96];
    std::snprintf(text, sizeof text, "the hook site at $%04X (bank %d) isn't an instruction start the program reaches",
                  site.pc, spec.bank);
    error = text;
    return false;
  }
  return true;
}

}  // namespace

bool translate_program(std::span<const RoutineSpec> specs, std::vector<TranslatedRoutine>& routines,
                       std::string& error) {
  for (const RoutineSpec& spec : specs) {
    if (!check_expected_code(spec, error)) return false;
  }
  std::vector<std::vector<uint16_t>> entries;
  if (!compute_entry_sets(specs, entries, error)) return false;
  for (size_t i = 0; i < specs.size(); ++i) {
    if (!check_sites_are_entries(specs[i], entries[i], error)) return false;
  }
  std::vector<TranslatedRoutine> built;
  built.reserve(specs.size());
  for (size_t i = 0; i < specs.size(); ++i) built.push_back(build_routine(specs[i], entries[i]));
  routines = std::move(built);
  return true;
}

uint16_t run_routine(const TranslatedRoutine& routine, Machine& machine, uint16_t pc) {
  const Block* block = find_block(machine, routine, pc);
  return block ? execute_blocks(machine, routine, block, false) : pc;
}

uint16_t step_routine(const TranslatedRoutine& routine, Machine& machine, uint16_t pc) {
  const Block* block = find_block(machine, routine, pc);
  return block ? execute_blocks(machine, routine, block, true) : pc;
}
