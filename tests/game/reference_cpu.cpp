/*
 * Executes a single 6502 instruction against a Machine, as a plain interpreter whose result is the
 * address of the next instruction. reference_step builds a Step for one instruction, and Step::run
 * switches on the opcode, charges its cycles, resolves the operand and applies the operation.
 * Instruction bytes come from the window's image, while data goes either straight to work RAM or
 * over the bus, where the window's read and write hooks take precedence over cpu_read and
 * cpu_write. Registers, flags, the stack and the cycle count live in the Machine and are changed
 * in place. The program counter is not stored there by this code, so the caller has to carry the
 * returned value into the next call.
 */
#include "reference_cpu.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "machine/bus.h"
#include "machine/cpu_operations.h"
#include "machine/machine.h"

namespace {

// First address past work RAM. Direct accesses index m.ram only below this bound; from $0800 up
// they use the bus.
constexpr uint16_t kRamEnd = 0x0800;
// The low byte of the handler's address is read here and the high byte from the next address,
// $FFFF.
constexpr uint16_t kIrqVector = 0xFFFE;

// Where an operand lives: a work RAM cell the instruction touches itself, or a bus address.
struct Location {
  bool on_bus = false;
  uint16_t address = 0;
};

// Lives for one instruction and borrows the machine and the window by reference. pc keeps the
// address of the opcode throughout, because fetch() and the return address calculations are
// relative to it; only next_pc moves.
struct Step {
  Machine& m;
  const ReferenceWindow& window;
  uint16_t pc = 0;
  uint16_t next_pc = 0;  // the operand helpers set it from the operand's size

  uint16_t run();

  // --- Instruction bytes, from the image: fetching never touches the bus. ---
  uint8_t fetch(int offset) const {
    // Worked out as a signed long so that a pc below the base gives a negative index instead of a
    // huge one: base $8000 and pc $7FFF give -1, which the check below rejects. The offset is
    // added without 16-bit wrapping, so an operand after $FFFF is not looked up at $0000.
    const long index = static_cast<long>(pc) - window.base + offset;
    if (index < 0 || index >= static_cast<long>(window.image.size())) {
      char text[64];
      std::snprintf(text, sizeof text, "instruction at $%04X runs past the image", pc);
      throw std::out_of_range(text);
    }
    return window.image[static_cast<size_t>(index)];
  }
  // Operands are stored low byte first: bytes 34 12 after the opcode give $1234.
  uint16_t fetch_word() const { return static_cast<uint16_t>(fetch(1) | fetch(2) << 8); }

  // Called before the operand is resolved, so a bus hook sees a count that already includes the
  // instruction, and a fetch that throws on an operand byte leaves those cycles charged. The
  // amount depends on the opcode alone, plus one for a taken branch; an index that crosses a page
  // adds nothing here.
  void cycles(int count) { m.cycle_count += static_cast<uint32_t>(count); }

  // --- The bus and the operand locations. ---
  uint8_t bus_read(uint16_t address) { return window.read ? window.read(m, address) : cpu_read(m, address); }
  // The two hooks are tested separately, so a window may replace writes and leave reads to the
  // machine, or the reverse.
  void bus_write(uint16_t address, uint8_t value) {
    if (window.write) {
      window.write(m, address, value);
    } else {
      cpu_write(m, address, value);
    }
  }
  // The RAM path skips the hooks: a window's read hook never sees zero page operands or absolute
  // ones below $0800.
  uint8_t read(Location at) { return at.on_bus ? bus_read(at.address) : m.ram[at.address]; }
  void write(Location at, uint8_t value) {
    if (at.on_bus) {
      bus_write(at.address, value);
    } else {
      m.ram[at.address] = value;
    }
  }

  // Like the other operand helpers, this also sets next_pc as a side effect, so an instruction
  // with an operand has to call one of them or set next_pc itself.
  uint8_t immediate() {
    next_pc = static_cast<uint16_t>(pc + 2);
    return fetch(1);
  }
  Location zero_page(uint8_t index = 0) {
    next_pc = static_cast<uint16_t>(pc + 2);
    // The cast to eight bits keeps the indexed address in page 0: operand $F0 with index $20 gives
    // $10, not $0110.
    return {false, static_cast<uint8_t>(fetch(1) + index)};
  }
  Location absolute() {
    next_pc = static_cast<uint16_t>(pc + 3);
    const uint16_t address = fetch_word();
    return {address >= kRamEnd, address};
  }
  // Inline only when every address the index can reach is work RAM; no wrap within page 0.
  Location absolute_indexed(uint8_t index) {
    next_pc = static_cast<uint16_t>(pc + 3);
    const uint16_t base = fetch_word();
    // The choice depends on the base, not on the actual index. Base $0700 reaches $07FF at most
    // and stays inline; base $0701 could reach $0800, so it uses the bus even when the index is 0.
    // The test is done in int and cannot wrap, while the address itself does: $FFFF plus 2 becomes
    // $0001, still on the bus.
    return {base + 0xFF >= kRamEnd, static_cast<uint16_t>(base + index)};
  }
  uint16_t zero_page_pointer(uint8_t address) const {
    // The second pointer byte wraps within page 0, so a pointer at $FF takes its high byte from
    // $00.
    return static_cast<uint16_t>(m.ram[address] | m.ram[static_cast<uint8_t>(address + 1)] << 8);
  }
  // The pointer bytes come from RAM; the access itself always goes to the bus.
  Location indirect_y() {
    next_pc = static_cast<uint16_t>(pc + 2);
    // Y is added after the pointer is read, and the sum wraps at 16 bits. A result below $0800
    // still counts as a bus access, so the hooks see it.
    return {true, static_cast<uint16_t>(zero_page_pointer(fetch(1)) + m.y)};
  }
  Location indirect_x() {
    next_pc = static_cast<uint16_t>(pc + 2);
    // X is added before the pointer is read and wraps in page 0: operand $FE with X = 3 reads the
    // pointer at $01 and $02.
    return {true, zero_page_pointer(static_cast<uint8_t>(fetch(1) + m.x))};
  }

  // --- The stack, inline in page 1. ---
  void push(uint8_t value) {
    // Stores first and decrements afterwards, so s names the next free cell. With s = $00 the byte
    // lands at $0100 and s wraps to $FF, with no overflow check.
    m.ram[0x100 + m.s] = value;
    m.s = static_cast<uint8_t>(m.s - 1);
  }
  uint8_t pull() {
    // The mirror of push(): s has to move up before the read, since it points at a free cell.
    m.s = static_cast<uint8_t>(m.s + 1);
    return m.ram[0x100 + m.s];
  }

  // --- Operations. ---
  void set_nz(uint8_t value) {
    // Leaves exactly 0 or 1 in the flag.
    m.flag_n = value >> 7;
    m.flag_z = value == 0;
  }
  void load(uint8_t& reg, uint8_t value) {
    reg = value;
    set_nz(value);
  }
  void compare(uint8_t reg, uint8_t value) {
    // Carry means that no borrow was needed. Comparing $10 with $20 clears C, and the difference
    // $F0 sets N and clears Z. The register and V are left alone.
    m.flag_c = reg >= value;
    set_nz(static_cast<uint8_t>(reg - value));
  }
  void bit(uint8_t value) {
    // N and V are copied from bits 7 and 6 of the operand itself; only Z depends on A, which is
    // not changed.
    m.flag_n = value >> 7;
    m.flag_v = (value >> 6) & 1;
    m.flag_z = (m.a & value) == 0;
  }
  // Subtraction is addition of the complement, with carry meaning no borrow. $50 minus $10 with C
  // set is $50 + $EF + 1 = $140, which leaves $40 and a carry.
  void sbc(uint8_t value) { cpu_adc(m, value ^ 0xFF); }

  uint8_t asl(uint8_t value) {
    // The outgoing bit has to be saved before the shift drops it: $81 gives C = 1 and $02.
    m.flag_c = value >> 7;
    value = static_cast<uint8_t>(value << 1);
    set_nz(value);
    return value;
  }
  uint8_t lsr(uint8_t value) {
    m.flag_c = value & 1;
    value = value >> 1;
    set_nz(value);
    return value;
  }
  uint8_t rol(uint8_t value) {
    // The old carry is kept first because the next line overwrites it. $80 with C set becomes $01,
    // again with C set.
    const uint8_t carry = m.flag_c;
    m.flag_c = value >> 7;
    value = static_cast<uint8_t>(value << 1 | carry);
    set_nz(value);
    return value;
  }
  uint8_t ror(uint8_t value) {
    const uint8_t carry = m.flag_c;
    m.flag_c = value & 1;
    // The old carry enters at bit 7, which relies on flag_c holding 0 or 1. $01 with C set becomes
    // $80 with C set.
    value = static_cast<uint8_t>(value >> 1 | carry << 7);
    set_nz(value);
    return value;
  }
  // Wraps from $FF to $00 and then sets Z. Like dec(), it does not touch C or V.
  uint8_t inc(uint8_t value) {
    set_nz(static_cast<uint8_t>(value + 1));
    return static_cast<uint8_t>(value + 1);
  }
  uint8_t dec(uint8_t value) {
    set_nz(static_cast<uint8_t>(value - 1));
    return static_cast<uint8_t>(value - 1);
  }
  // One read and one write of the new value, on the bus as in RAM.
  void modify(Location at, uint8_t (Step::*operation)(uint8_t)) {
    const uint8_t value = read(at);
    // The location was resolved once by the caller, so the write goes to the address that was read
    // even if a hook changed an index register. The operation has set the flags by the time the
    // write happens.
    write(at, (this->*operation)(value));
  }

  // --- Control transfer. ---
  void branch(bool taken) {
    // The operand is fetched even when the branch is not taken, because immediate() also moves
    // next_pc past the instruction. The offset is signed and counts from there: at $8000, offset
    // $FE goes from $8002 back to $8000.
    const int8_t offset = static_cast<int8_t>(immediate());
    if (!taken) return;
    cycles(1);
    next_pc = static_cast<uint16_t>(next_pc + offset);
  }
  void jump_indirect() {
    const uint16_t pointer = fetch_word();
    // The 6502 never carries into the pointer's high byte: ($12FF) takes its high byte from $1200.
    const uint16_t high_at = static_cast<uint16_t>((pointer & 0xFF00) | ((pointer + 1) & 0xFF));
    // Testing the pointer alone is enough, since high_at is in the same page: $07FF pairs with
    // $0700, and both are work RAM.
    if (pointer < kRamEnd) {
      next_pc = static_cast<uint16_t>(m.ram[pointer] | m.ram[high_at] << 8);
    } else {
      // Reading the low byte in its own statement fixes the order of the two bus reads; C++ does
      // not order the operands of a single | expression.
      const uint8_t low = bus_read(pointer);
      next_pc = static_cast<uint16_t>(low | bus_read(high_at) << 8);
    }
  }
  void jump_subroutine() {
    // Fetched before anything is pushed, so a truncated instruction throws with the stack
    // untouched.
    next_pc = fetch_word();
    // The address of the instruction's last byte, not of the next instruction; opcode $60 adds the
    // missing 1. A call at $8000 pushes $80 and then $02, and the return resumes at $8003.
    const uint16_t return_pc = static_cast<uint16_t>(pc + 2);
    push(static_cast<uint8_t>(return_pc >> 8));
    push(static_cast<uint8_t>(return_pc));
  }
  void return_from_interrupt() {
    // The status was pushed last, so it comes off first. The address is then used as it is,
    // without the 1 that opcode $60 adds.
    cpu_set_status(m, pull());
    next_pc = cpu_pull_word(m);
  }
  // The pushed PC skips BRK's signature byte; the status goes with bits 5 and 4 set.
  void force_break() {
    const uint16_t return_pc = static_cast<uint16_t>(pc + 2);
    push(static_cast<uint8_t>(return_pc >> 8));
    push(static_cast<uint8_t>(return_pc));
    push(cpu_status_byte(m, true));
    // Set after the status has been pushed, so the saved copy keeps the earlier interrupt flag for
    // return_from_interrupt() to restore.
    m.flag_i = 1;
    const uint8_t low = bus_read(kIrqVector);
    next_pc = static_cast<uint16_t>(low | bus_read(kIrqVector + 1) << 8);
  }

  // Reached before any cycles are charged or machine state is changed, so the machine is as it was
  // when the exception leaves.
  [[noreturn]] void undocumented(uint8_t opcode) const {
    char text[64];
    std::snprintf(text, sizeof text, "no 6502 instruction $%02X at $%04X", opcode, pc);
    throw std::invalid_argument(text);
  }
};

uint16_t Step::run() {
  const uint8_t opcode = fetch(0);
  // The right answer for one-byte instructions; operand helpers and control transfers overwrite
  // it. After $FFFF it wraps to $0000.
  next_pc = static_cast<uint16_t>(pc + 1);
  switch (opcode) {
    // Loads.
    case 0xA9: cycles(2); load(m.a, immediate()); break;
    // Reads go through load(), which also sets N and Z.
    case 0xA5: cycles(3); load(m.a, read(zero_page())); break;
    case 0xB5: cycles(4); load(m.a, read(zero_page(m.x))); break;
    case 0xAD: cycles(4); load(m.a, read(absolute())); break;
    case 0xBD: cycles(4); load(m.a, read(absolute_indexed(m.x))); break;
    case 0xB9: cycles(4); load(m.a, read(absolute_indexed(m.y))); break;
    case 0xA1: cycles(6); load(m.a, read(indirect_x())); break;
    case 0xB1: cycles(5); load(m.a, read(indirect_y())); break;
    case 0xA2: cycles(2); load(m.x, immediate()); break;
    case 0xA6: cycles(3); load(m.x, read(zero_page())); break;
    case 0xB6: cycles(4); load(m.x, read(zero_page(m.y))); break;
    case 0xAE: cycles(4); load(m.x, read(absolute())); break;
    case 0xBE: cycles(4); load(m.x, read(absolute_indexed(m.y))); break;
    case 0xA0: cycles(2); load(m.y, immediate()); break;
    case 0xA4: cycles(3); load(m.y, read(zero_page())); break;
    case 0xB4: cycles(4); load(m.y, read(zero_page(m.x))); break;
    case 0xAC: cycles(4); load(m.y, read(absolute())); break;
    case 0xBC: cycles(4); load(m.y, read(absolute_indexed(m.x))); break;

    // Stores.
    case 0x85: cycles(3); write(zero_page(), m.a); break;
    case 0x95: cycles(4); write(zero_page(m.x), m.a); break;
    case 0x8D: cycles(4); write(absolute(), m.a); break;
    case 0x9D: cycles(5); write(absolute_indexed(m.x), m.a); break;
    case 0x99: cycles(5); write(absolute_indexed(m.y), m.a); break;
    case 0x81: cycles(6); write(indirect_x(), m.a); break;
    case 0x91: cycles(6); write(indirect_y(), m.a); break;
    case 0x86: cycles(3); write(zero_page(), m.x); break;
    case 0x96: cycles(4); write(zero_page(m.y), m.x); break;
    case 0x8E: cycles(4); write(absolute(), m.x); break;
    case 0x84: cycles(3); write(zero_page(), m.y); break;
    case 0x94: cycles(4); write(zero_page(m.x), m.y); break;
    case 0x8C: cycles(4); write(absolute(), m.y); break;

    // Logic and arithmetic on A.
    case 0x29: cycles(2); load(m.a, m.a & immediate()); break;
    case 0x25: cycles(3); load(m.a, m.a & read(zero_page())); break;
    case 0x35: cycles(4); load(m.a, m.a & read(zero_page(m.x))); break;
    case 0x2D: cycles(4); load(m.a, m.a & read(absolute())); break;
    case 0x3D: cycles(4); load(m.a, m.a & read(absolute_indexed(m.x))); break;
    case 0x39: cycles(4); load(m.a, m.a & read(absolute_indexed(m.y))); break;
    case 0x21: cycles(6); load(m.a, m.a & read(indirect_x())); break;
    case 0x31: cycles(5); load(m.a, m.a & read(indirect_y())); break;
    case 0x09: cycles(2); load(m.a, m.a | immediate()); break;
    case 0x05: cycles(3); load(m.a, m.a | read(zero_page())); break;
    case 0x15: cycles(4); load(m.a, m.a | read(zero_page(m.x))); break;
    case 0x0D: cycles(4); load(m.a, m.a | read(absolute())); break;
    case 0x1D: cycles(4); load(m.a, m.a | read(absolute_indexed(m.x))); break;
    case 0x19: cycles(4); load(m.a, m.a | read(absolute_indexed(m.y))); break;
    case 0x01: cycles(6); load(m.a, m.a | read(indirect_x())); break;
    case 0x11: cycles(5); load(m.a, m.a | read(indirect_y())); break;
    case 0x49: cycles(2); load(m.a, m.a ^ immediate()); break;
    case 0x45: cycles(3); load(m.a, m.a ^ read(zero_page())); break;
    case 0x55: cycles(4); load(m.a, m.a ^ read(zero_page(m.x))); break;
    case 0x4D: cycles(4); load(m.a, m.a ^ read(absolute())); break;
    case 0x5D: cycles(4); load(m.a, m.a ^ read(absolute_indexed(m.x))); break;
    case 0x59: cycles(4); load(m.a, m.a ^ read(absolute_indexed(m.y))); break;
    case 0x41: cycles(6); load(m.a, m.a ^ read(indirect_x())); break;
    case 0x51: cycles(5); load(m.a, m.a ^ read(indirect_y())); break;
    case 0x69: cycles(2); cpu_adc(m, immediate()); break;
    case 0x65: cycles(3); cpu_adc(m, read(zero_page())); break;
    case 0x75: cycles(4); cpu_adc(m, read(zero_page(m.x))); break;
    case 0x6D: cycles(4); cpu_adc(m, read(absolute())); break;
    case 0x7D: cycles(4); cpu_adc(m, read(absolute_indexed(m.x))); break;
    case 0x79: cycles(4); cpu_adc(m, read(absolute_indexed(m.y))); break;
    case 0x61: cycles(6); cpu_adc(m, read(indirect_x())); break;
    case 0x71: cycles(5); cpu_adc(m, read(indirect_y())); break;
    case 0xE9: cycles(2); sbc(immediate()); break;
    case 0xE5: cycles(3); sbc(read(zero_page())); break;
    case 0xF5: cycles(4); sbc(read(zero_page(m.x))); break;
    case 0xED: cycles(4); sbc(read(absolute())); break;
    case 0xFD: cycles(4); sbc(read(absolute_indexed(m.x))); break;
    case 0xF9: cycles(4); sbc(read(absolute_indexed(m.y))); break;
    case 0xE1: cycles(6); sbc(read(indirect_x())); break;
    case 0xF1: cycles(5); sbc(read(indirect_y())); break;

    // Comparisons and BIT.
    case 0xC9: cycles(2); compare(m.a, immediate()); break;
    case 0xC5: cycles(3); compare(m.a, read(zero_page())); break;
    case 0xD5: cycles(4); compare(m.a, read(zero_page(m.x))); break;
    case 0xCD: cycles(4); compare(m.a, read(absolute())); break;
    case 0xDD: cycles(4); compare(m.a, read(absolute_indexed(m.x))); break;
    case 0xD9: cycles(4); compare(m.a, read(absolute_indexed(m.y))); break;
    case 0xC1: cycles(6); compare(m.a, read(indirect_x())); break;
    case 0xD1: cycles(5); compare(m.a, read(indirect_y())); break;
    case 0xE0: cycles(2); compare(m.x, immediate()); break;
    case 0xE4: cycles(3); compare(m.x, read(zero_page())); break;
    case 0xEC: cycles(4); compare(m.x, read(absolute())); break;
    case 0xC0: cycles(2); compare(m.y, immediate()); break;
    case 0xC4: cycles(3); compare(m.y, read(zero_page())); break;
    case 0xCC: cycles(4); compare(m.y, read(absolute())); break;
    case 0x24: cycles(3); bit(read(zero_page())); break;
    case 0x2C: cycles(4); bit(read(absolute())); break;

    // Read-modify-write, on A and in memory.
    case 0x0A: cycles(2); m.a = asl(m.a); break;
    case 0x06: cycles(5); modify(zero_page(), &Step::asl); break;
    case 0x16: cycles(6); modify(zero_page(m.x), &Step::asl); break;
    case 0x0E: cycles(6); modify(absolute(), &Step::asl); break;
    case 0x1E: cycles(7); modify(absolute_indexed(m.x), &Step::asl); break;
    case 0x4A: cycles(2); m.a = lsr(m.a); break;
    case 0x46: cycles(5); modify(zero_page(), &Step::lsr); break;
    case 0x56: cycles(6); modify(zero_page(m.x), &Step::lsr); break;
    case 0x4E: cycles(6); modify(absolute(), &Step::lsr); break;
    case 0x5E: cycles(7); modify(absolute_indexed(m.x), &Step::lsr); break;
    case 0x2A: cycles(2); m.a = rol(m.a); break;
    case 0x26: cycles(5); modify(zero_page(), &Step::rol); break;
    case 0x36: cycles(6); modify(zero_page(m.x), &Step::rol); break;
    case 0x2E: cycles(6); modify(absolute(), &Step::rol); break;
    case 0x3E: cycles(7); modify(absolute_indexed(m.x), &Step::rol); break;
    case 0x6A: cycles(2); m.a = ror(m.a); break;
    case 0x66: cycles(5); modify(zero_page(), &Step::ror); break;
    case 0x76: cycles(6); modify(zero_page(m.x), &Step::ror); break;
    case 0x6E: cycles(6); modify(absolute(), &Step::ror); break;
    case 0x7E: cycles(7); modify(absolute_indexed(m.x), &Step::ror); break;
    case 0xE6: cycles(5); modify(zero_page(), &Step::inc); break;
    case 0xF6: cycles(6); modify(zero_page(m.x), &Step::inc); break;
    case 0xEE: cycles(6); modify(absolute(), &Step::inc); break;
    case 0xFE: cycles(7); modify(absolute_indexed(m.x), &Step::inc); break;
    case 0xC6: cycles(5); modify(zero_page(), &Step::dec); break;
    case 0xD6: cycles(6); modify(zero_page(m.x), &Step::dec); break;
    case 0xCE: cycles(6); modify(absolute(), &Step::dec); break;
    case 0xDE: cycles(7); modify(absolute_indexed(m.x), &Step::dec); break;

    // Registers and flags.
    case 0xE8: cycles(2); load(m.x, static_cast<uint8_t>(m.x + 1)); break;
    case 0xC8: cycles(2); load(m.y, static_cast<uint8_t>(m.y + 1)); break;
    case 0xCA: cycles(2); load(m.x, static_cast<uint8_t>(m.x - 1)); break;
    case 0x88: cycles(2); load(m.y, static_cast<uint8_t>(m.y - 1)); break;
    case 0xAA: cycles(2); load(m.x, m.a); break;
    case 0xA8: cycles(2); load(m.y, m.a); break;
    case 0x8A: cycles(2); load(m.a, m.x); break;
    case 0x98: cycles(2); load(m.a, m.y); break;
    case 0xBA: cycles(2); load(m.x, m.s); break;
    // Unlike the other register transfers, this one must not touch N or Z, so it bypasses load().
    case 0x9A: cycles(2); m.s = m.x; break;
    case 0x18: cycles(2); m.flag_c = 0; break;
    case 0x38: cycles(2); m.flag_c = 1; break;
    case 0x58: cycles(2); m.flag_i = 0; break;
    case 0x78: cycles(2); m.flag_i = 1; break;
    case 0xB8: cycles(2); m.flag_v = 0; break;
    case 0xD8: cycles(2); m.flag_d = 0; break;
    case 0xF8: cycles(2); m.flag_d = 1; break;
    case 0xEA: cycles(2); break;

    // The stack.
    case 0x48: cycles(3); push(m.a); break;
    // Pushes the status in the same form as force_break().
    case 0x08: cycles(3); push(cpu_status_byte(m, true)); break;
    // Pulling A updates N and Z, whereas the push above leaves the flags alone.
    case 0x68: cycles(4); load(m.a, pull()); break;
    case 0x28: cycles(4); cpu_set_status(m, pull()); break;

    // Control transfer.
    case 0x10: cycles(2); branch(!m.flag_n); break;
    case 0x30: cycles(2); branch(m.flag_n); break;
    case 0x50: cycles(2); branch(!m.flag_v); break;
    case 0x70: cycles(2); branch(m.flag_v); break;
    case 0x90: cycles(2); branch(!m.flag_c); break;
    case 0xB0: cycles(2); branch(m.flag_c); break;
    case 0xD0: cycles(2); branch(!m.flag_z); break;
    case 0xF0: cycles(2); branch(m.flag_z); break;
    // Takes the operand as the target itself and reads no data, so no operand helper is involved.
    case 0x4C: cycles(3); next_pc = fetch_word(); break;
    case 0x6C: cycles(5); jump_indirect(); break;
    case 0x20: cycles(6); jump_subroutine(); break;
    // The pulled word is the last byte of the calling instruction, hence the 1.
    case 0x60: cycles(6); next_pc = static_cast<uint16_t>(cpu_pull_word(m) + 1); break;
    case 0x40: cycles(6); return_from_interrupt(); break;
    case 0x00: cycles(7); force_break(); break;

    // Needs no break, because undocumented() always throws.
    default: undocumented(opcode);
  }
  return next_pc;
}

}  // namespace

uint16_t reference_step(Machine& machine, uint16_t pc, const ReferenceWindow& window) {
  // Aggregate initialization goes by declaration order, so m, window and pc have to stay the first
  // three fields of Step.
  Step step{machine, window, pc};
  return step.run();
}
