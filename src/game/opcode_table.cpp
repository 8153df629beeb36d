/*
 * Expands a compact list of the documented 6502 opcodes into a 256-entry array at compile time, so
 * that finding an opcode's data at run time is a single index, with no search and no setup call
 * that must come first. Bytes missing from the list keep a default entry whose operation is
 * Invalid, which is how a caller tells them from real instructions. A lookup yields a mode, and
 * the mode alone then gives the instruction's length. Nothing here is written after compilation,
 * so lookups need no locking.
 */
#include "game/opcode_table.h"

#include <array>

namespace {

using enum Operation;
using enum Mode;

// The opcode byte is stored beside its data, so the rows can stand grouped by operation instead of
// in opcode order; make_table puts each one at its index.
struct Row {
  uint8_t opcode;
  OpcodeInfo info;
};

// The 151 documented opcodes. Cycle counts are the base counts: read-modify-write abs,X 7,
// stores through (zp),Y 6, JSR/RTS/RTI 6, BRK 7, branches 2 (3 when taken).
constexpr Row rows[] = {
    {0x69, {ADC, Immediate, 2}}, {0x65, {ADC, ZeroPage, 3}}, {0x75, {ADC, ZeroPageX, 4}},
    {0x6D, {ADC, Absolute, 4}},  {0x7D, {ADC, AbsoluteX, 4}}, {0x79, {ADC, AbsoluteY, 4}},
    {0x61, {ADC, IndirectX, 6}}, {0x71, {ADC, IndirectY, 5}},

    {0x29, {AND, Immediate, 2}}, {0x25, {AND, ZeroPage, 3}}, {0x35, {AND, ZeroPageX, 4}},
    {0x2D, {AND, Absolute, 4}},  {0x3D, {AND, AbsoluteX, 4}}, {0x39, {AND, AbsoluteY, 4}},
    {0x21, {AND, IndirectX, 6}}, {0x31, {AND, IndirectY, 5}},

    {0x0A, {ASL, Accumulator, 2}}, {0x06, {ASL, ZeroPage, 5}}, {0x16, {ASL, ZeroPageX, 6}},
    {0x0E, {ASL, Absolute, 6}},    {0x1E, {ASL, AbsoluteX, 7}},

    {0x90, {BCC, Relative, 2}}, {0xB0, {BCS, Relative, 2}}, {0xF0, {BEQ, Relative, 2}},
    {0x30, {BMI, Relative, 2}}, {0xD0, {BNE, Relative, 2}}, {0x10, {BPL, Relative, 2}},
    {0x50, {BVC, Relative, 2}}, {0x70, {BVS, Relative, 2}},

    {0x24, {BIT, ZeroPage, 3}}, {0x2C, {BIT, Absolute, 4}},
    {0x00, {BRK, Implied, 7}},

    {0x18, {CLC, Implied, 2}}, {0xD8, {CLD, Implied, 2}}, {0x58, {CLI, Implied, 2}},
    {0xB8, {CLV, Implied, 2}},

    {0xC9, {CMP, Immediate, 2}}, {0xC5, {CMP, ZeroPage, 3}}, {0xD5, {CMP, ZeroPageX, 4}},
    {0xCD, {CMP, Absolute, 4}},  {0xDD, {CMP, AbsoluteX, 4}}, {0xD9, {CMP, AbsoluteY, 4}},
    {0xC1, {CMP, IndirectX, 6}}, {0xD1, {CMP, IndirectY, 5}},
    {0xE0, {CPX, Immediate, 2}}, {0xE4, {CPX, ZeroPage, 3}}, {0xEC, {CPX, Absolute, 4}},
    {0xC0, {CPY, Immediate, 2}}, {0xC4, {CPY, ZeroPage, 3}}, {0xCC, {CPY, Absolute, 4}},

    {0xC6, {DEC, ZeroPage, 5}}, {0xD6, {DEC, ZeroPageX, 6}}, {0xCE, {DEC, Absolute, 6}},
    {0xDE, {DEC, AbsoluteX, 7}},
    {0xCA, {DEX, Implied, 2}}, {0x88, {DEY, Implied, 2}},

    {0x49, {EOR, Immediate, 2}}, {0x45, {EOR, ZeroPage, 3}}, {0x55, {EOR, ZeroPageX, 4}},
    {0x4D, {EOR, Absolute, 4}},  {0x5D, {EOR, AbsoluteX, 4}}, {0x59, {EOR, AbsoluteY, 4}},
    {0x41, {EOR, IndirectX, 6}}, {0x51, {EOR, IndirectY, 5}},

    {0xE6, {INC, ZeroPage, 5}}, {0xF6, {INC, ZeroPageX, 6}}, {0xEE, {INC, Absolute, 6}},
    {0xFE, {INC, AbsoluteX, 7}},
    {0xE8, {INX, Implied, 2}}, {0xC8, {INY, Implied, 2}},

    {0x4C, {JMP, Absolute, 3}}, {0x6C, {JMP, Indirect, 5}}, {0x20, {JSR, Absolute, 6}},

    {0xA9, {LDA, Immediate, 2}}, {0xA5, {LDA, ZeroPage, 3}}, {0xB5, {LDA, ZeroPageX, 4}},
    {0xAD, {LDA, Absolute, 4}},  {0xBD, {LDA, AbsoluteX, 4}}, {0xB9, {LDA, AbsoluteY, 4}},
    {0xA1, {LDA, IndirectX, 6}}, {0xB1, {LDA, IndirectY, 5}},
    {0xA2, {LDX, Immediate, 2}}, {0xA6, {LDX, ZeroPage, 3}}, {0xB6, {LDX, ZeroPageY, 4}},
    {0xAE, {LDX, Absolute, 4}},  {0xBE, {LDX, AbsoluteY, 4}},
    {0xA0, {LDY, Immediate, 2}}, {0xA4, {LDY, ZeroPage, 3}}, {0xB4, {LDY, ZeroPageX, 4}},
    {0xAC, {LDY, Absolute, 4}},  {0xBC, {LDY, AbsoluteX, 4}},

    {0x4A, {LSR, Accumulator, 2}}, {0x46, {LSR, ZeroPage, 5}}, {0x56, {LSR, ZeroPageX, 6}},
    {0x4E, {LSR, Absolute, 6}},    {0x5E, {LSR, AbsoluteX, 7}},

    {0xEA, {NOP, Implied, 2}},

    {0x09, {ORA, Immediate, 2}}, {0x05, {ORA, ZeroPage, 3}}, {0x15, {ORA, ZeroPageX, 4}},
    {0x0D, {ORA, Absolute, 4}},  {0x1D, {ORA, AbsoluteX, 4}}, {0x19, {ORA, AbsoluteY, 4}},
    {0x01, {ORA, IndirectX, 6}}, {0x11, {ORA, IndirectY, 5}},

    {0x48, {PHA, Implied, 3}}, {0x08, {PHP, Implied, 3}}, {0x68, {PLA, Implied, 4}},
    {0x28, {PLP, Implied, 4}},

    {0x2A, {ROL, Accumulator, 2}}, {0x26, {ROL, ZeroPage, 5}}, {0x36, {ROL, ZeroPageX, 6}},
    {0x2E, {ROL, Absolute, 6}},    {0x3E, {ROL, AbsoluteX, 7}},
    {0x6A, {ROR, Accumulator, 2}}, {0x66, {ROR, ZeroPage, 5}}, {0x76, {ROR, ZeroPageX, 6}},
    {0x6E, {ROR, Absolute, 6}},    {0x7E, {ROR, AbsoluteX, 7}},

    {0x40, {RTI, Implied, 6}}, {0x60, {RTS, Implied, 6}},

    {0xE9, {SBC, Immediate, 2}}, {0xE5, {SBC, ZeroPage, 3}}, {0xF5, {SBC, ZeroPageX, 4}},
    {0xED, {SBC, Absolute, 4}},  {0xFD, {SBC, AbsoluteX, 4}}, {0xF9, {SBC, AbsoluteY, 4}},
    {0xE1, {SBC, IndirectX, 6}}, {0xF1, {SBC, IndirectY, 5}},

    {0x38, {SEC, Implied, 2}}, {0xF8, {SED, Implied, 2}}, {0x78, {SEI, Implied, 2}},

    {0x85, {STA, ZeroPage, 3}},  {0x95, {STA, ZeroPageX, 4}}, {0x8D, {STA, Absolute, 4}},
    {0x9D, {STA, AbsoluteX, 5}}, {0x99, {STA, AbsoluteY, 5}}, {0x81, {STA, IndirectX, 6}},
    {0x91, {STA, IndirectY, 6}},
    {0x86, {STX, ZeroPage, 3}}, {0x96, {STX, ZeroPageY, 4}}, {0x8E, {STX, Absolute, 4}},
    {0x84, {STY, ZeroPage, 3}}, {0x94, {STY, ZeroPageX, 4}}, {0x8C, {STY, Absolute, 4}},

    {0xAA, {TAX, Implied, 2}}, {0xA8, {TAY, Implied, 2}}, {0xBA, {TSX, Implied, 2}},
    {0x8A, {TXA, Implied, 2}}, {0x9A, {TXS, Implied, 2}}, {0x98, {TYA, Implied, 2}},
};

// This catches a row dropped or added by mistake, but it counts rows, not distinct opcodes. The
// bytes must also differ from each other, since a repeated one would overwrite the earlier row in
// make_table and leave another opcode Invalid.
static_assert(std::size(rows) == 151, "the 6502 has 151 documented opcodes");

constexpr std::array<OpcodeInfo, 256> make_table() {
  // The empty braces give every entry OpcodeInfo's defaults: Invalid, Implied, 0 cycles. With 151
  // distinct rows filled in below, 105 entries stay that way.
  std::array<OpcodeInfo, 256> table{};
  // For example, the row for 0xBD makes table[0xBD] {LDA, AbsoluteX, 4}.
  for (const Row& row : rows) table[row.opcode] = row.info;
  return table;
}

constexpr std::array<OpcodeInfo, 256> table = make_table();

constexpr const char* names[] = {
    "???", "ADC", "AND", "ASL", "BCC", "BCS", "BEQ", "BIT", "BMI", "BNE", "BPL", "BRK", "BVC", "BVS", "CLC",
    "CLD", "CLI", "CLV", "CMP", "CPX", "CPY", "DEC", "DEX", "DEY", "EOR", "INC", "INX", "INY", "JMP",
    "JSR", "LDA", "LDX", "LDY", "LSR", "NOP", "ORA", "PHA", "PHP", "PLA", "PLP", "ROL", "ROR", "RTI",
    "RTS", "SBC", "SEC", "SED", "SEI", "STA", "STX", "STY", "TAX", "TAY", "TSX", "TXA", "TXS", "TYA",
};

}  // namespace

// A uint8_t can't exceed 255, so no index falls outside the table. The reference is to static data
// and stays valid for the whole run.
const OpcodeInfo& opcode_info(uint8_t opcode) { return table[opcode]; }

// Counts the opcode byte plus the operand bytes the mode calls for: opcode 0xB1 is LDA in mode
// IndirectY, so it takes 2 bytes. An undocumented opcode's default mode is Implied and gives 1, so
// the length alone doesn't show that a byte is an instruction.
int instruction_length(Mode mode) {
  switch (mode) {
    case Implied:
    case Accumulator: return 1;
    case Immediate:
    case ZeroPage:
    case ZeroPageX:
    case ZeroPageY:
    case IndirectX:
    case IndirectY:
    case Relative: return 2;
    // Absolute, AbsoluteX, AbsoluteY and Indirect end up here, each with a two-byte address after
    // the opcode. A mode added to the enum would also count as 3 unless it gets a case above.
    default: return 3;
  }
}

const char* operation_name(Operation operation) { return names[static_cast<int>(operation)]; }
