#pragma once
// The 6502's documented instruction set as data: one row per opcode with its operation, its
// addressing mode and its base cycle count. There are no page-crossing extras anywhere; a
// taken branch adds one cycle, counted by the branch itself.

#include <cstdint>

enum class Operation : uint8_t {
  Invalid,  // undocumented opcodes: never an instruction start
  ADC, AND, ASL, BCC, BCS, BEQ, BIT, BMI, BNE, BPL, BRK, BVC, BVS, CLC,
  CLD, CLI, CLV, CMP, CPX, CPY, DEC, DEX, DEY, EOR, INC, INX, INY, JMP,
  JSR, LDA, LDX, LDY, LSR, NOP, ORA, PHA, PHP, PLA, PLP, ROL, ROR, RTI,
  RTS, SBC, SEC, SED, SEI, STA, STX, STY, TAX, TAY, TSX, TXA, TXS, TYA,
};

enum class Mode : uint8_t {
  Implied,
  Accumulator,
  Immediate,
  ZeroPage,
  ZeroPageX,
  ZeroPageY,
  Absolute,
  AbsoluteX,
  AbsoluteY,
  Indirect,   // JMP ($nnnn)
  IndirectX,  // ($nn,X)
  IndirectY,  // ($nn),Y
  Relative,
};

struct OpcodeInfo {
  Operation operation = Operation::Invalid;
  Mode mode = Mode::Implied;
  uint8_t cycles = 0;
};

const OpcodeInfo& opcode_info(uint8_t opcode);

// Bytes of an instruction in this mode, opcode included.
int instruction_length(Mode mode);

const char* operation_name(Operation operation);
