#include "game/instruction_blocks.h"

#include <atomic>
#include <initializer_list>
#include <iterator>

#include "machine/fatal_stop.h"
#include "machine/machine.h"
#include "machine/run_loop.h"

namespace {

using enum Access;

constexpr bool is_inline(Access access) {
  return access == ZeroPage || access == ZeroPageX || access == ZeroPageY || access == RamAbsolute ||
         access == RamAbsoluteX || access == RamAbsoluteY;
}

// The CPU core while blocks run: local, so the compiler keeps it in host registers. N and Z
// share one word, the value they come from, which spares the flag arithmetic on every
// instruction and a host register: Z is set when its low byte is 0, N is bit 7 of the low byte
// or of the byte above. Instructions leave their 8-bit result there; only BIT and a pulled
// status, whose N need not go with their Z, use the upper byte. V, D and I, seldom touched,
// stay in the Machine. Each field is a full word holding a byte: kept as bytes, GCC packs them
// into one register.
struct Cpu {
  unsigned a, x, y, s;
  unsigned nz, c;
  uint32_t cycles;
};

constexpr bool negative(unsigned nz) { return ((nz | nz >> 8) & 0x80) != 0; }
constexpr bool zero(unsigned nz) { return (nz & 0xFF) == 0; }
constexpr unsigned nz_word(bool negative, bool zero) { return (negative ? 0x8000u : 0u) | (zero ? 0u : 1u); }

void load_cpu(Cpu& cpu, const Machine& machine) {
  cpu.a = machine.a;
  cpu.x = machine.x;
  cpu.y = machine.y;
  cpu.s = machine.s;
  cpu.nz = nz_word(machine.flag_n, machine.flag_z);
  cpu.c = machine.flag_c;
  cpu.cycles = machine.cycle_count;
}

void store_cpu(const Cpu& cpu, Machine& machine) {
  machine.a = static_cast<uint8_t>(cpu.a);
  machine.x = static_cast<uint8_t>(cpu.x);
  machine.y = static_cast<uint8_t>(cpu.y);
  machine.s = static_cast<uint8_t>(cpu.s);
  machine.flag_n = negative(cpu.nz);
  machine.flag_z = zero(cpu.nz);
  machine.flag_c = static_cast<uint8_t>(cpu.c);
  machine.cycle_count = cpu.cycles;
}

// The blocks that the latest calls return to, newest last. An RTS whose pulled address is the
// newest one's takes that block instead of looking it up in the jump table, a chain of loads
// that every block after it would wait on. Code that pulls or pushes return addresses itself
// only misses: each hit is checked against the address the RTS pulled.
struct ReturnCache {
  static constexpr unsigned kDepth = 8;
  struct Entry {
    uint16_t pc = 0;
    uint32_t block = kNoEntry;  // the block's index; none: no instruction start there, the lookup decides
  };
  Entry entries[kDepth];
  unsigned depth = 0;  // wraps: only the newest kDepth calls are kept

  void remember(uint16_t pc, uint32_t block) { entries[depth++ % kDepth] = {pc, block}; }

  uint32_t take(uint16_t pc) {
    const Entry& entry = entries[--depth % kDepth];
    return entry.pc == pc ? entry.block : kNoEntry;
  }
};

struct Executor {
  Machine& machine;
  const TranslatedRoutine& routine;
  Cpu cpu{};
  uint16_t exit_pc = 0;

  // --- What the blocks reach outside themselves. The bus sees the cycle count, and an OAM DMA
  // adds to it; a hook sees and may change everything. ---

  uint8_t bus_read(uint16_t address) {
    machine.cycle_count = cpu.cycles;
    const uint8_t value = routine.read(machine, address);
    cpu.cycles = machine.cycle_count;
    return value;
  }

  void bus_write(uint16_t address, uint8_t value) {
    machine.cycle_count = cpu.cycles;
    routine.write(machine, address, value);
    cpu.cycles = machine.cycle_count;
  }

  // Plain calls rather than a wrapper taking a lambda: a lambda that captures the executor
  // takes its address, and then GCC keeps the whole CPU in memory instead of host registers.
  void hand_over() { store_cpu(cpu, machine); }
  void take_back() { load_cpu(cpu, machine); }

  const Block* dispatch(uint16_t pc) {
    const Block* block = find_block(machine, routine, pc);
    if (!block) exit_pc = pc;
    return block;
  }

  // A block remembered earlier is still the one dispatch would find while its bank is mapped.
  bool window_mapped() const { return routine.fixed || machine.prg_bank == routine.bank; }

  // --- Flags and the stack ---

  void set_nz(unsigned value) { cpu.nz = value; }

  void push(unsigned value) {
    machine.ram[0x100 + cpu.s] = static_cast<uint8_t>(value);
    cpu.s = (cpu.s - 1) & 0xFF;
  }

  uint8_t pull() {
    cpu.s = (cpu.s + 1) & 0xFF;
    return machine.ram[0x100 + cpu.s];
  }

  void push_word(uint16_t word) {
    push(static_cast<uint8_t>(word >> 8));
    push(static_cast<uint8_t>(word));
  }

  uint16_t pull_word() {
    const uint8_t low = pull();
    return static_cast<uint16_t>(low | pull() << 8);
  }

  // PHP and BRK push bits 5 and 4 set.
  uint8_t status_byte() const {
    return static_cast<uint8_t>(negative(cpu.nz) << 7 | machine.flag_v << 6 | 0x30 | machine.flag_d << 3 |
                                machine.flag_i << 2 | zero(cpu.nz) << 1 | cpu.c);
  }

  void set_status(uint8_t status) {
    cpu.nz = nz_word(status & 0x80, status & 0x02);
    machine.flag_v = (status >> 6) & 1;
    machine.flag_d = (status >> 3) & 1;
    machine.flag_i = (status >> 2) & 1;
    cpu.c = status & 1;
  }

  // No decimal mode: the console's CPU has none.
  void add_with_carry(uint8_t value) {
    const unsigned sum = cpu.a + value + cpu.c;
    machine.flag_v = ((~(cpu.a ^ value) & (cpu.a ^ sum)) >> 7) & 1;
    cpu.c = sum > 0xFF;
    cpu.a = sum & 0xFF;
    set_nz(cpu.a);
  }

  void compare(unsigned reg, uint8_t operand) {
    cpu.c = reg >= operand;
    set_nz((reg - operand) & 0xFF);
  }

  // --- Operand paths ---

  uint16_t zero_page_pointer(uint8_t address) const {
    // The pointer's high byte comes from the next zero-page cell: $FF pairs with $00.
    return static_cast<uint16_t>(machine.ram[address] | machine.ram[static_cast<uint8_t>(address + 1)] << 8);
  }

  // An index into Machine.ram for inline paths, a 16-bit bus address for the others.
  template <Access A>
  uint16_t operand_address(const Block& block) const {
    if constexpr (A == ZeroPage || A == RamAbsolute || A == BusAbsolute) {
      return block.operand;
    } else if constexpr (A == ZeroPageX) {
      return static_cast<uint8_t>(block.operand + cpu.x);
    } else if constexpr (A == ZeroPageY) {
      return static_cast<uint8_t>(block.operand + cpu.y);
    } else if constexpr (A == RamAbsoluteX || A == BusAbsoluteX) {
      return static_cast<uint16_t>(block.operand + cpu.x);
    } else if constexpr (A == RamAbsoluteY || A == BusAbsoluteY) {
      return static_cast<uint16_t>(block.operand + cpu.y);
    } else if constexpr (A == BusIndirectX) {
      return zero_page_pointer(static_cast<uint8_t>(block.operand + cpu.x));
    } else if constexpr (A == BusIndirectY) {
      return static_cast<uint16_t>(zero_page_pointer(static_cast<uint8_t>(block.operand)) + cpu.y);
    } else {
      return 0;
    }
  }

  template <Access A>
  uint8_t read_at(uint16_t address) {
    if constexpr (is_inline(A)) {
      return machine.ram[address];
    } else {
      return bus_read(address);
    }
  }

  template <Access A>
  void write_at(uint16_t address, uint8_t value) {
    if constexpr (is_inline(A)) {
      machine.ram[address] = value;
    } else {
      bus_write(address, value);
    }
  }

  template <Access A>
  uint8_t read_operand(const Block& block) {
    if constexpr (A == Immediate) {
      return static_cast<uint8_t>(block.operand);
    } else if constexpr (A == Accumulator) {
      return static_cast<uint8_t>(cpu.a);
    } else {
      return read_at<A>(operand_address<A>(block));
    }
  }

  // --- Instruction families. Each adds its cycles before its accesses. ---

  template <Operation OP, Access A>
  void read_instruction(const Block& block) {
    using enum Operation;
    cpu.cycles += block.cycles;
    const uint8_t value = read_operand<A>(block);
    if constexpr (OP == LDA) {
      cpu.a = value;
      set_nz(value);
    } else if constexpr (OP == LDX) {
      cpu.x = value;
      set_nz(value);
    } else if constexpr (OP == LDY) {
      cpu.y = value;
      set_nz(value);
    } else if constexpr (OP == AND) {
      cpu.a &= value;
      set_nz(cpu.a);
    } else if constexpr (OP == ORA) {
      cpu.a |= value;
      set_nz(cpu.a);
    } else if constexpr (OP == EOR) {
      cpu.a ^= value;
      set_nz(cpu.a);
    } else if constexpr (OP == ADC) {
      add_with_carry(value);
    } else if constexpr (OP == SBC) {
      add_with_carry(value ^ 0xFF);
    } else if constexpr (OP == CMP) {
      compare(cpu.a, value);
    } else if constexpr (OP == CPX) {
      compare(cpu.x, value);
    } else if constexpr (OP == CPY) {
      compare(cpu.y, value);
    } else if constexpr (OP == BIT) {
      machine.flag_v = (value >> 6) & 1;
      cpu.nz = (cpu.a & value) | (value & 0x80) << 8;
    }
  }

  template <Operation OP, Access A>
  void store_instruction(const Block& block) {
    using enum Operation;
    cpu.cycles += block.cycles;
    const uint8_t value = static_cast<uint8_t>(OP == STA ? cpu.a : OP == STX ? cpu.x : cpu.y);
    write_at<A>(operand_address<A>(block), value);
  }

  template <Operation OP>
  uint8_t modify(uint8_t value) {
    using enum Operation;
    uint8_t result;
    if constexpr (OP == ASL) {
      cpu.c = value >> 7;
      result = static_cast<uint8_t>(value << 1);
    } else if constexpr (OP == LSR) {
      cpu.c = value & 1;
      result = value >> 1;
    } else if constexpr (OP == ROL) {
      result = static_cast<uint8_t>(value << 1 | cpu.c);
      cpu.c = value >> 7;
    } else if constexpr (OP == ROR) {
      result = static_cast<uint8_t>(value >> 1 | cpu.c << 7);
      cpu.c = value & 1;
    } else if constexpr (OP == INC) {
      result = static_cast<uint8_t>(value + 1);
    } else {
      result = static_cast<uint8_t>(value - 1);
    }
    set_nz(result);
    return result;
  }

  template <Operation OP, Access A>
  void modify_instruction(const Block& block) {
    cpu.cycles += block.cycles;
    if constexpr (A == Accumulator) {
      cpu.a = modify<OP>(static_cast<uint8_t>(cpu.a));
    } else {
      // On the bus: one read and one write of the new value; the old one is not written back.
      const uint16_t address = operand_address<A>(block);
      write_at<A>(address, modify<OP>(read_at<A>(address)));
    }
  }

  template <Operation OP>
  void implied_instruction(const Block& block) {
    using enum Operation;
    cpu.cycles += block.cycles;
    if constexpr (OP == TAX) {
      set_nz(cpu.x = cpu.a);
    } else if constexpr (OP == TAY) {
      set_nz(cpu.y = cpu.a);
    } else if constexpr (OP == TXA) {
      set_nz(cpu.a = cpu.x);
    } else if constexpr (OP == TYA) {
      set_nz(cpu.a = cpu.y);
    } else if constexpr (OP == TSX) {
      set_nz(cpu.x = cpu.s);
    } else if constexpr (OP == TXS) {
      cpu.s = cpu.x;
    } else if constexpr (OP == INX) {
      set_nz(cpu.x = (cpu.x + 1) & 0xFF);
    } else if constexpr (OP == INY) {
      set_nz(cpu.y = (cpu.y + 1) & 0xFF);
    } else if constexpr (OP == DEX) {
      set_nz(cpu.x = (cpu.x - 1) & 0xFF);
    } else if constexpr (OP == DEY) {
      set_nz(cpu.y = (cpu.y - 1) & 0xFF);
    } else if constexpr (OP == CLC) {
      cpu.c = 0;
    } else if constexpr (OP == SEC) {
      cpu.c = 1;
    } else if constexpr (OP == CLD) {
      machine.flag_d = 0;
    } else if constexpr (OP == SED) {
      machine.flag_d = 1;
    } else if constexpr (OP == CLI) {
      machine.flag_i = 0;
    } else if constexpr (OP == SEI) {
      machine.flag_i = 1;
    } else if constexpr (OP == CLV) {
      machine.flag_v = 0;
    } else if constexpr (OP == PHA) {
      push(cpu.a);
    } else if constexpr (OP == PHP) {
      push(status_byte());
    } else if constexpr (OP == PLA) {
      set_nz(cpu.a = pull());
    } else if constexpr (OP == PLP) {
      set_status(pull());
    }
  }

  template <Operation OP>
  bool branch_taken() const {
    using enum Operation;
    if constexpr (OP == BCC) return !cpu.c;
    if constexpr (OP == BCS) return cpu.c;
    if constexpr (OP == BNE) return !zero(cpu.nz);
    if constexpr (OP == BEQ) return zero(cpu.nz);
    if constexpr (OP == BPL) return !negative(cpu.nz);
    if constexpr (OP == BMI) return negative(cpu.nz);
    if constexpr (OP == BVC) return !machine.flag_v;
    return machine.flag_v;  // BVS
  }


  template <Access A>
  const Block* jump_indirect(const Block& block) {
    cpu.cycles += block.cycles;
    const uint16_t pointer = block.operand;
    // The 6502 takes the high byte from the start of the pointer's page when the pointer ends one.
    const uint16_t high_address = static_cast<uint16_t>((pointer & 0xFF00) | ((pointer + 1) & 0xFF));
    uint16_t target;
    if constexpr (A == RamIndirect) {
      target = static_cast<uint16_t>(machine.ram[pointer] | machine.ram[high_address] << 8);
    } else {
      const uint8_t low = bus_read(pointer);
      target = static_cast<uint16_t>(low | bus_read(high_address) << 8);
    }
    return dispatch(target);
  }

  const Block* break_instruction(const Block& block) {
    cpu.cycles += block.cycles;
    push_word(static_cast<uint16_t>(block.pc + 2));
    push(status_byte());
    machine.flag_i = 1;
    const uint8_t low = bus_read(0xFFFE);
    return dispatch(static_cast<uint16_t>(low | bus_read(0xFFFF) << 8));
  }

  // --- Hook sites. Each gives the Machine the registers, calls, and takes them back. ---

  void before_hook(const Block& block) {
    hand_over();
    block.site->before(machine);
    take_back();
  }

  void filter_hook(const Block& block) {
    hand_over();
    const uint8_t a = block.site->filter(machine, machine.a);
    take_back();
    cpu.a = a;
  }

  bool branch_hook(const HookSite& site) {
    hand_over();
    const bool taken = site.branch(machine);
    take_back();
    return taken;
  }

  uint16_t frame_hook(const Block& block) {
    hand_over();
    const uint16_t next = block.site->frame(machine, block.pc);
    take_back();
    return next;
  }
};

// --- The runner. Every handler ends in its own jump to the next block's handler (labels as
// values), so there is no central dispatch: the host's branch predictor sees one indirect jump
// per block kind, whose target follows from the guest code around it, instead of one shared
// jump that every block passes through. The X lists name every kind that has a handler; they
// make both the kind-to-handler table and the handlers, so the two cannot drift apart. ---

#define ZB_DATA_OPERATIONS(X)                                                         \
  X(read_instruction, LDA) X(read_instruction, LDX) X(read_instruction, LDY)          \
  X(read_instruction, AND) X(read_instruction, ORA) X(read_instruction, EOR)          \
  X(read_instruction, ADC) X(read_instruction, SBC) X(read_instruction, CMP)          \
  X(read_instruction, CPX) X(read_instruction, CPY) X(read_instruction, BIT)          \
  X(store_instruction, STA) X(store_instruction, STX) X(store_instruction, STY)       \
  X(modify_instruction, ASL) X(modify_instruction, LSR) X(modify_instruction, ROL)    \
  X(modify_instruction, ROR) X(modify_instruction, INC) X(modify_instruction, DEC)

#define ZB_DATA_ACCESSES(X, family, operation)                                        \
  X(family, operation, Immediate) X(family, operation, Accumulator)                   \
  X(family, operation, ZeroPage) X(family, operation, ZeroPageX)                      \
  X(family, operation, ZeroPageY) X(family, operation, RamAbsolute)                   \
  X(family, operation, RamAbsoluteX) X(family, operation, RamAbsoluteY)               \
  X(family, operation, BusAbsolute) X(family, operation, BusAbsoluteX)                \
  X(family, operation, BusAbsoluteY) X(family, operation, BusIndirectX)               \
  X(family, operation, BusIndirectY)

#define ZB_IMPLIED_OPERATIONS(X)                                                      \
  X(TAX) X(TAY) X(TXA) X(TYA) X(TSX) X(TXS) X(INX) X(INY) X(DEX) X(DEY) X(CLC)        \
  X(SEC) X(CLD) X(SED) X(CLI) X(SEI) X(CLV) X(PHA) X(PHP) X(PLA) X(PLP) X(NOP)

#define ZB_BRANCH_OPERATIONS(X) X(BCC) X(BCS) X(BNE) X(BEQ) X(BPL) X(BMI) X(BVC) X(BVS)

// Pairs that run as one block: an instruction that sets flags without touching the bus, and a
// conditional branch right behind it, the usual end of a loop. The pair makes one jump to what
// follows instead of two, and its branch tests flags just set.
#define ZB_FUSED_FIRSTS(X, branch)                                                                \
  X(implied_instruction, INX, None, branch) X(implied_instruction, INY, None, branch)            \
  X(implied_instruction, DEX, None, branch) X(implied_instruction, DEY, None, branch)            \
  X(read_instruction, CMP, Immediate, branch) X(read_instruction, CMP, ZeroPage, branch)         \
  X(read_instruction, CPX, Immediate, branch) X(read_instruction, CPX, ZeroPage, branch)         \
  X(read_instruction, CPY, Immediate, branch) X(read_instruction, CPY, ZeroPage, branch)         \
  X(read_instruction, AND, Immediate, branch) X(read_instruction, AND, ZeroPage, branch)
#define ZB_FUSED_BRANCHES(X) X(BNE) X(BEQ) X(BCC) X(BCS) X(BPL) X(BMI)

using enum Operation;
#define ZB_FIRST_KIND(family, operation, access, branch) block_kind(operation, access),
#define ZB_BRANCH_KIND(operation) block_kind(operation, None),
constexpr uint16_t kFusedFirsts[] = {ZB_FUSED_FIRSTS(ZB_FIRST_KIND, )};
constexpr uint16_t kFusedBranches[] = {ZB_FUSED_BRANCHES(ZB_BRANCH_KIND)};
#undef ZB_BRANCH_KIND
#undef ZB_FIRST_KIND
constexpr int kFusedFirstCount = static_cast<int>(std::size(kFusedFirsts));
constexpr int kFusedBranchCount = static_cast<int>(std::size(kFusedBranches));

// The handler table's slots past the block kinds: one for each pair.
constexpr uint16_t kFusedKindBase = kLeaveKind + 1;
constexpr int kKindCount = kFusedKindBase + kFusedFirstCount * kFusedBranchCount;

// The slot of the pair of a block of kind `first` and one of kind `second`, or `first` when
// they make no pair.
constexpr uint16_t fused_kind(uint16_t first, uint16_t second) {
  for (int i = 0; i < kFusedFirstCount; ++i) {
    for (int j = 0; j < kFusedBranchCount; ++j) {
      if (kFusedFirsts[i] == first && kFusedBranches[j] == second) {
        return static_cast<uint16_t>(kFusedKindBase + i * kFusedBranchCount + j);
      }
    }
  }
  return first;
}

struct HandlerEntry {
  uint16_t kind;
  const void* handler;
};

// Per block kind the address of its handler in the runner; kinds no block is built with go to
// `unknown`.
struct HandlerTable {
  const void* handlers[kKindCount];
  const void* frame_check;  // see arm_frame_checks
};

HandlerTable make_handler_table(const void* unknown, const void* frame_check,
                                std::initializer_list<HandlerEntry> entries) {
  HandlerTable table;
  table.frame_check = frame_check;
  for (const void*& handler : table.handlers) handler = unknown;
  for (const HandlerEntry& entry : entries) table.handlers[entry.kind] = entry.handler;
  return table;
}

// The handler a block is entered by, which arm_frame_checks may swap from another thread at any
// time, by an atomic store. Read by a volatile load: like a relaxed atomic load, it is one
// aligned pointer-sized load, fresh each time and never torn, with the compilers this builds
// with and on the processors it runs on; but GCC schedules the code around an atomic load
// worse, which made going from block to block 2% slower.
const void* entry_handler(const Block* block) { return *static_cast<const void* const volatile*>(&block->handler); }

// The runner's table, from its one copy that runs blocks on and on.
const HandlerTable& handler_table();

// Not inlined nor cloned: the table holds the addresses of this one copy's labels. Given
// `table_request`, it only hands out its table.
template <bool OneBlock>
[[gnu::noinline, gnu::noclone, gnu::hot]] uint16_t run_blocks(Machine* machine_pointer,
                                                             const TranslatedRoutine* routine_pointer,
                                                             const Block* block,
                                                             const HandlerTable** table_request) {
#define ZB_DATA_ENTRY(family, operation, access) {block_kind(operation, access), &&family##_##operation##_##access},
#define ZB_DATA_ENTRIES(family, operation) ZB_DATA_ACCESSES(ZB_DATA_ENTRY, family, operation)
#define ZB_IMPLIED_ENTRY(operation) {block_kind(operation, None), &&implied_##operation},
#define ZB_BRANCH_ENTRY(operation) {block_kind(operation, None), &&branch_##operation},
#define ZB_FUSED_ENTRY(family, operation, access, branch) \
  {fused_kind(block_kind(operation, access), block_kind(branch, None)), &&fused_##operation##_##access##_##branch},
#define ZB_FUSED_ENTRIES(branch) ZB_FUSED_FIRSTS(ZB_FUSED_ENTRY, branch)
  static const HandlerTable table = make_handler_table(
      &&unknown_kind, &&frame_check, {
                          ZB_DATA_OPERATIONS(ZB_DATA_ENTRIES)  //
                          ZB_IMPLIED_OPERATIONS(ZB_IMPLIED_ENTRY)  //
                          ZB_BRANCH_OPERATIONS(ZB_BRANCH_ENTRY)  //
                          ZB_FUSED_BRANCHES(ZB_FUSED_ENTRIES)  //
                          {block_kind(JMP, None), &&jump},
                          {block_kind(JMP, RamIndirect), &&jump_ram_indirect},
                          {block_kind(JMP, BusIndirect), &&jump_bus_indirect},
                          {block_kind(JSR, None), &&call},
                          {block_kind(RTS, None), &&return_from_call},
                          {block_kind(RTI, None), &&return_from_interrupt},
                          {block_kind(BRK, None), &&break_instruction},
                          {site_kind(SiteKind::Before), &&before_site},
                          {site_kind(SiteKind::Filter), &&filter_site},
                          {site_kind(SiteKind::Branch), &&branch_site},
                          {site_kind(SiteKind::Yield), &&yield_site},
                          {site_kind(SiteKind::NativeStore), &&native_store_site},
                          {kLinkKind, &&link},
                          {kLeaveKind, &&leave},
                      });
#undef ZB_FUSED_ENTRIES
#undef ZB_FUSED_ENTRY
#undef ZB_BRANCH_ENTRY
#undef ZB_IMPLIED_ENTRY
#undef ZB_DATA_ENTRIES
#undef ZB_DATA_ENTRY
  if (table_request) {
    *table_request = &table;
    return 0;
  }
  Machine& machine = *machine_pointer;
  const TranslatedRoutine& routine = *routine_pointer;

// Goes on with the successor's handler; a single block stops after its own.
#define ZB_CONTINUE_AT(successor)          \
  do {                                     \
    block = (successor);                   \
    if constexpr (OneBlock) goto finished; \
    goto* entry_handler(block);            \
  } while (false)
// Likewise for a successor found at run time, which is null when it lies outside the routine.
#define ZB_CONTINUE_OR_LEAVE(successor) \
  do {                                  \
    block = (successor);                \
    if (!block) goto finished;          \
    ZB_CONTINUE_AT(block);              \
  } while (false)
// An RTS goes on with the block its call remembered, else with the one found for the address.
#define ZB_RETURN_TO(address)                                                        \
  do {                                                                               \
    const uint16_t resume = (address);                                               \
    const uint32_t remembered = returns.take(resume);                                \
    if (remembered != kNoEntry && run.window_mapped()) {                             \
      ZB_CONTINUE_AT(&routine.blocks[remembered]);                                   \
    }                                                                                \
    ZB_CONTINUE_OR_LEAVE(run.dispatch(resume));                                      \
  } while (false)
// A hook site goes on with the instruction it wraps, in the same block.
#define ZB_RUN_WRAPPED_INSTRUCTION() goto* table.handlers[block->instruction_kind]

  Executor run{machine, routine};
  ReturnCache returns;
  load_cpu(run.cpu, machine);
  if (!block) goto finished;
  // A single block runs alone, not as the first of a pair.
  if constexpr (OneBlock) goto* table.handlers[block->kind];
  goto* entry_handler(block);

#define ZB_DATA_HANDLER(family, operation, access)  \
  family##_##operation##_##access:                  \
  run.family<operation, access>(*block);            \
  ZB_CONTINUE_AT(block + 1);
#define ZB_DATA_HANDLERS(family, operation) ZB_DATA_ACCESSES(ZB_DATA_HANDLER, family, operation)
#define ZB_IMPLIED_HANDLER(operation)          \
  implied_##operation:                         \
  run.implied_instruction<operation>(*block);  \
  ZB_CONTINUE_AT(block + 1);
// Two continuations rather than one of a chosen successor: a conditional move there would make
// every next block wait for the load of the target.
#define ZB_BRANCH(operation)                       \
  if (run.branch_taken<operation>()) {             \
    run.cpu.cycles += block->cycles + 1;           \
    ZB_CONTINUE_AT(block->target);                 \
  }                                                \
  run.cpu.cycles += block->cycles;                 \
  ZB_CONTINUE_AT(block + 1);
#define ZB_BRANCH_HANDLER(operation) \
  branch_##operation:                \
  ZB_BRANCH(operation)
// A pair: its first instruction, then the branch in the block behind it.
#define ZB_RUN_implied_instruction(operation, access) run.implied_instruction<operation>(*block)
#define ZB_RUN_read_instruction(operation, access) run.read_instruction<operation, access>(*block)
#define ZB_FUSED_HANDLER(family, operation, access, branch) \
  fused_##operation##_##access##_##branch:                  \
  ZB_RUN_##family(operation, access);                       \
  ++block;                                                  \
  ZB_BRANCH(branch)
#define ZB_FUSED_HANDLERS(branch) ZB_FUSED_FIRSTS(ZB_FUSED_HANDLER, branch)

  ZB_DATA_OPERATIONS(ZB_DATA_HANDLERS)
  ZB_IMPLIED_OPERATIONS(ZB_IMPLIED_HANDLER)
  ZB_BRANCH_OPERATIONS(ZB_BRANCH_HANDLER)
  ZB_FUSED_BRANCHES(ZB_FUSED_HANDLERS)
#undef ZB_FUSED_HANDLERS
#undef ZB_FUSED_HANDLER
#undef ZB_RUN_read_instruction
#undef ZB_RUN_implied_instruction
#undef ZB_BRANCH_HANDLER
#undef ZB_BRANCH
#undef ZB_IMPLIED_HANDLER
#undef ZB_DATA_HANDLERS
#undef ZB_DATA_HANDLER

jump:
  run.cpu.cycles += block->cycles;
  ZB_CONTINUE_AT(block->target);
jump_ram_indirect:
  ZB_CONTINUE_OR_LEAVE(run.jump_indirect<RamIndirect>(*block));
jump_bus_indirect:
  ZB_CONTINUE_OR_LEAVE(run.jump_indirect<BusIndirect>(*block));
call:
  run.cpu.cycles += block->cycles;
  run.push_word(static_cast<uint16_t>(block->pc + 2));
  returns.remember(static_cast<uint16_t>(block->pc + 3), block->return_block);
  ZB_CONTINUE_AT(block->target);
return_from_call:
  run.cpu.cycles += block->cycles;
  ZB_RETURN_TO(static_cast<uint16_t>(run.pull_word() + 1));
return_from_interrupt:
  run.cpu.cycles += block->cycles;
  run.set_status(run.pull());
  ZB_CONTINUE_OR_LEAVE(run.dispatch(run.pull_word()));
break_instruction:
  ZB_CONTINUE_OR_LEAVE(run.break_instruction(*block));

before_site:
  run.before_hook(*block);
  ZB_RUN_WRAPPED_INSTRUCTION();
filter_site:
  run.filter_hook(*block);
  ZB_RUN_WRAPPED_INSTRUCTION();
branch_site : {
  const HookSite& site = *block->site;
  if (!run.branch_hook(site)) ZB_RUN_WRAPPED_INSTRUCTION();
  // A true result skips the instruction and adds no cycles.
  if (site.branch_calls) run.push_word(static_cast<uint16_t>(block->pc - 1));
  ZB_CONTINUE_OR_LEAVE(run.dispatch(site.branch_target));
}
yield_site:
  // The game waits here for its NMI count to turn non-zero: that wait is the end of a frame.
  if (machine.ram[block->operand & 0xFF] != 0) ZB_RUN_WRAPPED_INSTRUCTION();
  ZB_CONTINUE_OR_LEAVE(run.dispatch(run.frame_hook(*block)));
native_store_site:
  run.cpu.cycles += block->site->cycles;
  run.before_hook(*block);
  // The RAM routine's own RTS.
  ZB_RETURN_TO(static_cast<uint16_t>(run.pull_word() + 1));
link:
  ZB_CONTINUE_AT(block->target);
leave:
  run.exit_pc = block->pc;
  block = nullptr;
  goto finished;
unknown_kind:
  block = nullptr;  // no block is built with another kind
  goto finished;
// Where arm_frame_checks has sent a block: past the limit the frame would never end; else the
// block gets its own handler back and runs. Only the runner that goes on from block to block
// comes here, since a single block starts by its kind, and the handlers are that runner's.
frame_check:
  if (run.cpu.cycles >= kFrameCycleLimit) [[unlikely]] {
    fatal_frame_never_ends(block->pc, run.cpu.cycles, routine.bank, routine.fixed ? machine.prg_bank : routine.bank);
  }
  {
    const void* own = own_handler(routine, static_cast<size_t>(block - routine.blocks.data()));
    std::atomic_ref(block->handler).store(own, std::memory_order_relaxed);
    goto* own;
  }

#undef ZB_RUN_WRAPPED_INSTRUCTION
#undef ZB_RETURN_TO
#undef ZB_CONTINUE_OR_LEAVE
#undef ZB_CONTINUE_AT

finished:
  store_cpu(run.cpu, machine);
  return block ? block->pc : run.exit_pc;
}

#undef ZB_FUSED_BRANCHES
#undef ZB_FUSED_FIRSTS
#undef ZB_BRANCH_OPERATIONS
#undef ZB_IMPLIED_OPERATIONS
#undef ZB_DATA_ACCESSES
#undef ZB_DATA_OPERATIONS

const HandlerTable& handler_table() {
  static const HandlerTable* const table = [] {
    const HandlerTable* handlers = nullptr;
    run_blocks<false>(nullptr, nullptr, nullptr, &handlers);
    return handlers;
  }();
  return *table;
}

}  // namespace

Access access_for(const DecodedInstruction& instruction) {
  const uint16_t operand = instruction.operand;
  switch (instruction.info.mode) {
    case Mode::Immediate: return Immediate;
    case Mode::Accumulator: return Accumulator;
    case Mode::ZeroPage: return ZeroPage;
    case Mode::ZeroPageX: return ZeroPageX;
    case Mode::ZeroPageY: return ZeroPageY;
    case Mode::Absolute: return operand < 0x800 ? RamAbsolute : BusAbsolute;
    // Inline only when the largest index still lands in RAM; everything else takes the bus.
    case Mode::AbsoluteX: return operand + 0xFF < 0x800 ? RamAbsoluteX : BusAbsoluteX;
    case Mode::AbsoluteY: return operand + 0xFF < 0x800 ? RamAbsoluteY : BusAbsoluteY;
    case Mode::IndirectX: return BusIndirectX;
    case Mode::IndirectY: return BusIndirectY;
    case Mode::Indirect: return operand < 0x800 ? RamIndirect : BusIndirect;
    default: return None;
  }
}

uint16_t instruction_kind(const DecodedInstruction& instruction) {
  const Operation operation = instruction.info.operation;
  // A jump or call to a fixed address touches no memory.
  const bool fixed_transfer = operation == Operation::JSR ||
                              (operation == Operation::JMP && instruction.info.mode == Mode::Absolute);
  return block_kind(operation, fixed_transfer ? None : access_for(instruction));
}

uint16_t site_kind(SiteKind kind) { return static_cast<uint16_t>(kSiteKindBase + static_cast<int>(kind)); }

const Block* find_block(const Machine& machine, const TranslatedRoutine& routine, uint16_t pc) {
  const uint16_t index = static_cast<uint16_t>(pc - routine.window_base);
  if (index >= routine.window_size || (!routine.fixed && machine.prg_bank != routine.bank)) return nullptr;
  if (index >= routine.jump_table.size() || routine.jump_table[index] == kNoEntry) {
    fatal_no_translated_code(pc, routine.bank, routine.fixed ? machine.prg_bank : routine.bank);
  }
  return &routine.blocks[routine.jump_table[index]];
}

const void* own_handler(const TranslatedRoutine& routine, size_t index) {
  const uint16_t next_kind = index + 1 < routine.blocks.size() ? routine.blocks[index + 1].kind : kLeaveKind;
  return handler_table().handlers[fused_kind(routine.blocks[index].kind, next_kind)];
}

void arm_frame_checks(std::span<const TranslatedRoutine> routines) {
  const void* const check = handler_table().frame_check;
  for (const TranslatedRoutine& routine : routines) {
    for (const Block& block : routine.blocks) {
      // A leaving block stands for a PC of another window: the loop is found in that one's code.
      if (block.kind != kLeaveKind) std::atomic_ref(block.handler).store(check, std::memory_order_relaxed);
    }
  }
}

uint16_t execute_blocks(Machine& machine, const TranslatedRoutine& routine, const Block* block, bool one_block) {
  return one_block ? run_blocks<true>(&machine, &routine, block, nullptr)
                   : run_blocks<false>(&machine, &routine, block, nullptr);
}
