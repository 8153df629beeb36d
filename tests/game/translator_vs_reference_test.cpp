// The translated blocks against the plain interpreter: generated programs over every documented
// opcode, and hand-written edge cases, run step by step on two identical Machines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bus_log.h"
#include "game/prototype/prototype_program.h"
#include "game/translator.h"
#include "game/us/us_program.h"
#include "machine/bus.h"
#include "machine/machine.h"
#include "machine/mmc1.h"
#include "machine/power_on.h"
#include "machine/rom_file.h"
#include "reference_cpu.h"

namespace {

constexpr uint16_t kBase = 0xC000;  // the fixed window: bank 7, never switched out
constexpr size_t kWindowSize = 0x4000;
// 7 * $4000 = $1C000: where the image goes in PRG ROM, so that a bus read of $E0FF finds image
// byte $20FF, the same byte the interpreter fetches at that PC.
constexpr size_t kFixedBankOffset = 7 * kWindowSize;

// --- The documented instruction set, for the generator and the disassembler. ---

enum class Mode : uint8_t {
  Implied,
  // Kept apart from Implied only for the disassembler, which prints an "A"; both are one byte
  // long.
  Accumulator,
  Immediate,
  ZeroPage,
  ZeroPageX,
  ZeroPageY,
  Absolute,
  AbsoluteX,
  AbsoluteY,
  IndirectX,
  IndirectY,
  Indirect,
  // The mode alone marks the conditional branches: is_control and the generator's branch list go
  // by it and not by opcode.
  Relative,
};

struct Opcode {
  uint8_t code = 0;
  const char* name = "";
  Mode mode = Mode::Implied;
};

using enum Mode;
// The one list of documented instructions: the generator draws from it, the disassembler names
// from it, and chunk_starts measures with it. Two ReferenceCpu tests hold it against the
// interpreter from both sides, so a missing or a wrong code shows up there first.
constexpr Opcode kOpcodes[] = {
    {0x69, "ADC", Immediate}, {0x65, "ADC", ZeroPage}, {0x75, "ADC", ZeroPageX}, {0x6D, "ADC", Absolute},
    {0x7D, "ADC", AbsoluteX}, {0x79, "ADC", AbsoluteY}, {0x61, "ADC", IndirectX}, {0x71, "ADC", IndirectY},
    {0x29, "AND", Immediate}, {0x25, "AND", ZeroPage}, {0x35, "AND", ZeroPageX}, {0x2D, "AND", Absolute},
    {0x3D, "AND", AbsoluteX}, {0x39, "AND", AbsoluteY}, {0x21, "AND", IndirectX}, {0x31, "AND", IndirectY},
    {0x0A, "ASL", Accumulator}, {0x06, "ASL", ZeroPage}, {0x16, "ASL", ZeroPageX}, {0x0E, "ASL", Absolute},
    {0x1E, "ASL", AbsoluteX}, {0x90, "BCC", Relative}, {0xB0, "BCS", Relative}, {0xF0, "BEQ", Relative},
    {0x30, "BMI", Relative}, {0xD0, "BNE", Relative}, {0x10, "BPL", Relative}, {0x50, "BVC", Relative},
    {0x70, "BVS", Relative}, {0x24, "BIT", ZeroPage}, {0x2C, "BIT", Absolute}, {0x00, "BRK", Implied},
    {0x18, "CLC", Implied}, {0xD8, "CLD", Implied}, {0x58, "CLI", Implied}, {0xB8, "CLV", Implied},
    {0xC9, "CMP", Immediate}, {0xC5, "CMP", ZeroPage}, {0xD5, "CMP", ZeroPageX}, {0xCD, "CMP", Absolute},
    {0xDD, "CMP", AbsoluteX}, {0xD9, "CMP", AbsoluteY}, {0xC1, "CMP", IndirectX}, {0xD1, "CMP", IndirectY},
    {0xE0, "CPX", Immediate}, {0xE4, "CPX", ZeroPage}, {0xEC, "CPX", Absolute}, {0xC0, "CPY", Immediate},
    {0xC4, "CPY", ZeroPage}, {0xCC, "CPY", Absolute}, {0xC6, "DEC", ZeroPage}, {0xD6, "DEC", ZeroPageX},
    {0xCE, "DEC", Absolute}, {0xDE, "DEC", AbsoluteX}, {0xCA, "DEX", Implied}, {0x88, "DEY", Implied},
    {0x49, "EOR", Immediate}, {0x45, "EOR", ZeroPage}, {0x55, "EOR", ZeroPageX}, {0x4D, "EOR", Absolute},
    {0x5D, "EOR", AbsoluteX}, {0x59, "EOR", AbsoluteY}, {0x41, "EOR", IndirectX}, {0x51, "EOR", IndirectY},
    {0xE6, "INC", ZeroPage}, {0xF6, "INC", ZeroPageX}, {0xEE, "INC", Absolute}, {0xFE, "INC", AbsoluteX},
    {0xE8, "INX", Implied}, {0xC8, "INY", Implied}, {0x4C, "JMP", Absolute}, {0x6C, "JMP", Indirect},
    {0x20, "JSR", Absolute}, {0xA9, "LDA", Immediate}, {0xA5, "LDA", ZeroPage}, {0xB5, "LDA", ZeroPageX},
    {0xAD, "LDA", Absolute}, {0xBD, "LDA", AbsoluteX}, {0xB9, "LDA", AbsoluteY}, {0xA1, "LDA", IndirectX},
    {0xB1, "LDA", IndirectY}, {0xA2, "LDX", Immediate}, {0xA6, "LDX", ZeroPage}, {0xB6, "LDX", ZeroPageY},
    {0xAE, "LDX", Absolute}, {0xBE, "LDX", AbsoluteY}, {0xA0, "LDY", Immediate}, {0xA4, "LDY", ZeroPage},
    {0xB4, "LDY", ZeroPageX}, {0xAC, "LDY", Absolute}, {0xBC, "LDY", AbsoluteX}, {0x4A, "LSR", Accumulator},
    {0x46, "LSR", ZeroPage}, {0x56, "LSR", ZeroPageX}, {0x4E, "LSR", Absolute}, {0x5E, "LSR", AbsoluteX},
    {0xEA, "NOP", Implied}, {0x09, "ORA", Immediate}, {0x05, "ORA", ZeroPage}, {0x15, "ORA", ZeroPageX},
    {0x0D, "ORA", Absolute}, {0x1D, "ORA", AbsoluteX}, {0x19, "ORA", AbsoluteY}, {0x01, "ORA", IndirectX},
    {0x11, "ORA", IndirectY}, {0x48, "PHA", Implied}, {0x08, "PHP", Implied}, {0x68, "PLA", Implied},
    {0x28, "PLP", Implied}, {0x2A, "ROL", Accumulator}, {0x26, "ROL", ZeroPage}, {0x36, "ROL", ZeroPageX},
    {0x2E, "ROL", Absolute}, {0x3E, "ROL", AbsoluteX}, {0x6A, "ROR", Accumulator}, {0x66, "ROR", ZeroPage},
    {0x76, "ROR", ZeroPageX}, {0x6E, "ROR", Absolute}, {0x7E, "ROR", AbsoluteX}, {0x40, "RTI", Implied},
    {0x60, "RTS", Implied}, {0xE9, "SBC", Immediate}, {0xE5, "SBC", ZeroPage}, {0xF5, "SBC", ZeroPageX},
    {0xED, "SBC", Absolute}, {0xFD, "SBC", AbsoluteX}, {0xF9, "SBC", AbsoluteY}, {0xE1, "SBC", IndirectX},
    {0xF1, "SBC", IndirectY}, {0x38, "SEC", Implied}, {0xF8, "SED", Implied}, {0x78, "SEI", Implied},
    {0x85, "STA", ZeroPage}, {0x95, "STA", ZeroPageX}, {0x8D, "STA", Absolute}, {0x9D, "STA", AbsoluteX},
    {0x99, "STA", AbsoluteY}, {0x81, "STA", IndirectX}, {0x91, "STA", IndirectY}, {0x86, "STX", ZeroPage},
    {0x96, "STX", ZeroPageY}, {0x8E, "STX", Absolute}, {0x84, "STY", ZeroPage}, {0x94, "STY", ZeroPageX},
    {0x8C, "STY", Absolute}, {0xAA, "TAX", Implied}, {0xA8, "TAY", Implied}, {0xBA, "TSX", Implied},
    {0x8A, "TXA", Implied}, {0x9A, "TXS", Implied}, {0x98, "TYA", Implied},
};

// Null means the byte is no documented opcode. Callers must expect that, since data bytes and
// random filler get here too.
const Opcode* find_opcode(uint8_t code) {
  for (const Opcode& op : kOpcodes) {
    if (op.code == code) return &op;
  }
  return nullptr;
}

// BRK counts its signature byte: the return address it pushes skips it.
int instruction_length(const Opcode& op) {
  // Has to come before the switch: the table lists BRK as Implied, which would give it a length of
  // 1.
  if (op.code == 0x00) return 2;
  switch (op.mode) {
    case Implied:
    case Accumulator: return 1;
    case Absolute:
    case AbsoluteX:
    case AbsoluteY:
    case Indirect: return 3;
    default: return 2;
  }
}

// Instructions that can set the PC to something other than the next address. JMP and JSR share the
// Absolute mode with loads and stores, so they are told by code: $4C and $6C JMP, $20 JSR, $60
// RTS, $40 RTI, $00 BRK.
bool is_control(const Opcode& op) {
  return op.mode == Relative || op.code == 0x4C || op.code == 0x6C || op.code == 0x20 || op.code == 0x60 ||
         op.code == 0x40 || op.code == 0x00;
}

// PHA, PHP, PLA, PLP and TXS: the plain instructions that move S. TSX only reads S, so it is not
// among them and may stand in a subroutine.
bool is_stack(const Opcode& op) {
  return op.code == 0x48 || op.code == 0x08 || op.code == 0x68 || op.code == 0x28 || op.code == 0x9A;
}

// --- Disassembly, for failure messages. ---

std::string disassemble(const std::vector<uint8_t>& image, uint16_t pc, uint16_t base = kBase) {
  // pc must lie inside the image. The base is a parameter because the game's switchable banks are
  // printed with their own window base.
  const size_t at = pc - base;
  const uint8_t code = image[at];
  const Opcode* op = find_opcode(code);
  char text[64];
  if (!op) {
    std::snprintf(text, sizeof text, "$%04X  %02X        ???", pc, code);
    return text;
  }
  const int length = instruction_length(*op);
  // Operand bytes are read only when the instruction has them, so a one-byte instruction at the
  // image's last address reads nothing past the end.
  const uint8_t b1 = length > 1 ? image[at + 1] : 0;
  const uint8_t b2 = length > 2 ? image[at + 2] : 0;
  const unsigned word = static_cast<unsigned>(b1 | b2 << 8);
  char operand[24] = "";
  switch (op->mode) {
    case Implied: break;
    case Accumulator: std::snprintf(operand, sizeof operand, "A"); break;
    case Immediate: std::snprintf(operand, sizeof operand, "#$%02X", b1); break;
    case ZeroPage: std::snprintf(operand, sizeof operand, "$%02X", b1); break;
    case ZeroPageX: std::snprintf(operand, sizeof operand, "$%02X,X", b1); break;
    case ZeroPageY: std::snprintf(operand, sizeof operand, "$%02X,Y", b1); break;
    case Absolute: std::snprintf(operand, sizeof operand, "$%04X", word); break;
    case AbsoluteX: std::snprintf(operand, sizeof operand, "$%04X,X", word); break;
    case AbsoluteY: std::snprintf(operand, sizeof operand, "$%04X,Y", word); break;
    case IndirectX: std::snprintf(operand, sizeof operand, "($%02X,X)", b1); break;
    case IndirectY: std::snprintf(operand, sizeof operand, "($%02X),Y", b1); break;
    case Indirect: std::snprintf(operand, sizeof operand, "($%04X)", word); break;
    case Relative:
      // The offset is signed and counts from the address after the branch: 30 EE at $C010 is $C012
      // - $12 = $C000.
      std::snprintf(operand, sizeof operand, "$%04X", static_cast<uint16_t>(pc + 2 + static_cast<int8_t>(b1)));
      break;
  }
  char bytes[12] = "";
  if (length == 1) std::snprintf(bytes, sizeof bytes, "%02X", code);
  if (length == 2) std::snprintf(bytes, sizeof bytes, "%02X %02X", code, b1);
  if (length == 3) std::snprintf(bytes, sizeof bytes, "%02X %02X %02X", code, b1, b2);
  // Nine columns hold the longest byte text, "6C FF 02", and a space, so the names line up.
  std::snprintf(text, sizeof text, "$%04X  %-9s %s %s", pc, bytes, op->name, operand);
  return text;
}

// One line per instruction start, with an arrow at marked. Callers with nothing to mark pass 0,
// which matches no start because programs begin at $C000.
std::string disassemble_all(const std::vector<uint8_t>& image, const std::vector<uint16_t>& starts,
                            uint16_t marked) {
  std::string text;
  for (uint16_t pc : starts) text += (pc == marked ? " -> " : "    ") + disassemble(image, pc) + "\n";
  return text;
}

// --- Machines. ---

// A powered-on console whose fixed bank is the image; the other banks and CHR hold a pattern.
MachinePtr make_machine(const std::vector<uint8_t>& image) {
  MachinePtr machine = machine_new();
  machine->prg_rom.resize(kPrgRomSize);
  for (size_t i = 0; i < kPrgRomSize; ++i) {
    // The bank number in the high four bits and the address's low four bits below, so a wrong bank
    // or address usually shows in the value: byte 5 of bank 6 is $65. The hand case that reads
    // $8263 expects $03 from this.
    machine->prg_rom[i] = static_cast<uint8_t>((i / kWindowSize) << 4 | (i & 15));
  }
  // After the pattern, which would otherwise overwrite bank 7. The image must be no larger than
  // one window.
  std::copy(image.begin(), image.end(), machine->prg_rom.begin() + kFixedBankOffset);
  machine->chr_rom.resize(kChrRomSize);
  for (size_t i = 0; i < kChrRomSize; ++i) machine->chr_rom[i] = static_cast<uint8_t>(i * 7);
  machine_power_on(*machine);
  return machine;
}

struct Translation {
  bool ok = false;
  std::string error;
  std::vector<TranslatedRoutine> routines;
};

// Translates the image as the only window, bank 7 and fixed, with the recording bus. The
// interpreter gets the same two bus functions, so the logs of both sides can be compared entry by
// entry.
Translation translate_window(const std::vector<uint8_t>& image, const std::vector<uint16_t>& seeds) {
  const RoutineSpec fixed_window{image, kBase, 7, true, seeds, {}, {}, recording_read, recording_write, {}};
  Translation translation;
  translation.ok = translate_program({&fixed_window, 1}, translation.routines, translation.error);
  return translation;
}

// The window holds a span of the image, not a copy: the vector must outlive it, and a later change
// to a byte is seen by the next step.
ReferenceWindow reference_window(const std::vector<uint8_t>& image) {
  return {image, kBase, recording_read, recording_write};
}

// What one side did: the PC it goes on at and its bus accesses in order. For a whole run the same
// struct holds the exit PC and the accesses of all steps together.
struct StepResult {
  uint16_t pc = 0;
  std::vector<BusAccess> log;
};

// bus_log is one global that both sides write to. It is cleared before the step and swapped out
// after it, so that the accesses of one side can't turn up in the other's result.
StepResult translated_step(const TranslatedRoutine& routine, Machine& machine, uint16_t pc) {
  bus_log.clear();
  StepResult result;
  result.pc = step_routine(routine, machine, pc);
  result.log.swap(bus_log);
  return result;
}

// The interpreter's twin of translated_step. It is not used where the log has to grow over several
// steps, because it clears bus_log each time.
StepResult interpreted_step(const ReferenceWindow& window, Machine& machine, uint16_t pc) {
  bus_log.clear();
  StepResult result;
  result.pc = reference_step(machine, pc, window);
  result.log.swap(bus_log);
  return result;
}

struct ByteField {
  const char* name;
  uint8_t Machine::*field;
};
// Registers and flags in the order they are compared and reported. cycle_count and RAM are not
// bytes of this kind, so first_difference checks them itself.
constexpr ByteField kCpuFields[] = {
    {"A", &Machine::a},           {"X", &Machine::x},           {"Y", &Machine::y},
    {"S", &Machine::s},           {"N", &Machine::flag_n},      {"V", &Machine::flag_v},
    {"D", &Machine::flag_d},      {"I", &Machine::flag_i},      {"Z", &Machine::flag_z},
    {"C", &Machine::flag_c},
};

std::string describe_log(const std::vector<BusAccess>& log) {
  if (log.empty()) return "      (no bus access)\n";
  std::string text;
  for (const BusAccess& access : log) text += "      " + describe_access(access) + "\n";
  return text;
}

// The first way the translated side differs from the reference, or "" when they agree.
std::string first_difference(const Machine& translated, const StepResult& translated_result,
                             const Machine& reference, const StepResult& reference_result) {
  // The order sets which fault is named when a step differs in several ways: PC, registers and
  // flags, cycles, RAM, then the bus log. Machine fields outside these are not compared; a
  // difference there shows only once it reaches one of them.
  char text[128];
  if (translated_result.pc != reference_result.pc) {
    std::snprintf(text, sizeof text, "next PC: translator $%04X, reference $%04X", translated_result.pc,
                  reference_result.pc);
    return text;
  }
  for (const ByteField& field : kCpuFields) {
    if (translated.*field.field != reference.*field.field) {
      std::snprintf(text, sizeof text, "%s: translator $%02X, reference $%02X", field.name,
                    translated.*field.field, reference.*field.field);
      return text;
    }
  }
  if (translated.cycle_count != reference.cycle_count) {
    std::snprintf(text, sizeof text, "cycle_count: translator %u, reference %u",
                  static_cast<unsigned>(translated.cycle_count), static_cast<unsigned>(reference.cycle_count));
    return text;
  }
  for (size_t i = 0; i < translated.ram.size(); ++i) {
    if (translated.ram[i] != reference.ram[i]) {
      std::snprintf(text, sizeof text, "RAM[$%04zX]: translator $%02X, reference $%02X", i, translated.ram[i],
                    reference.ram[i]);
      return text;
    }
  }
  // The log comes last because its text is long. It catches what the state can't show, such as an
  // extra read, a changed order of accesses, or a bus access where the other side went inline.
  if (translated_result.log != reference_result.log) {
    return "bus log:\n    translator\n" + describe_log(translated_result.log) + "    reference\n" +
           describe_log(reference_result.log);
  }
  return "";
}

// --- Generated programs. ---

// splitmix64: the same numbers on every platform, so a seed names one program for good.
struct Rng {
  uint64_t state = 0;
  uint64_t next() {
    // Each call moves the state on by one step, so programs depend on the number and order of
    // draws. One draw added or dropped in the generator gives every later choice of that program a
    // different number, and a seed from an old failure message then names another program.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // From 0 to bound - 1; bound must not be 0, as it is a divisor.
  unsigned below(unsigned bound) { return static_cast<unsigned>(next() % bound); }
  // True for draws 0 to percent - 1, so chance(30) holds for 30 of 100 values.
  bool chance(unsigned percent) { return below(100) < percent; }
  uint8_t byte() { return static_cast<uint8_t>(next()); }
  // A value listed twice is picked twice as often, which some of the arrays below use as a weight.
  template <typename T, size_t N>
  T pick(const T (&values)[N]) {
    return values[below(N)];
  }
};

struct Program {
  // A whole window from $C000 to $FFFF, so the program's own BRK vector at $FFFE is part of it.
  std::vector<uint8_t> image = std::vector<uint8_t>(kWindowSize);
  std::vector<uint16_t> starts;  // every instruction start; all are seeds
};

// A control transfer whose target is chosen once the body is laid out.
struct Fixup {
  // Branch gets a one-byte offset and the other three a two-byte address. For IndirectTarget the
  // two bytes are not the jump's operand but wherever its pointer's value comes from.
  enum Kind : uint8_t { Branch, Jump, Call, IndirectTarget } kind = Branch;
  size_t instruction = 0;  // index in Program.starts of the instruction that owns the fixup
  uint16_t low_at = 0;     // where the target's low byte goes (branch: its offset byte)
  // Unused for a branch, which leaves it 0. For an indirect jump it need not be next to low_at.
  uint16_t high_at = 0;
  unsigned subroutine = 0;  // Call: which one; kNoSubroutine calls out of the window
};
// Any number outside 0 to 2, the indices of the three subroutines; resolve turns it into the
// address $8123, below the window.
constexpr unsigned kNoSubroutine = 99;

// Operands picked to reach the interesting routes: page-0 wrap, pointers at $FF, indexed bases on
// both sides of $0700/$0800, RAM mirrors, I/O registers with read effects, both PRG windows.
constexpr uint8_t kEdgeBytes[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, 0x40};
constexpr uint8_t kEdgeZeroPage[] = {0x00, 0xFF, 0xFE, 0x10, 0x12, 0x80, 0xF0};
// $2002, $2007 and $4016 stand twice and so come up twice as often, in 2 of 27 picks each.
constexpr uint16_t kIoAddresses[] = {0x2000, 0x2001, 0x2002, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007,
                                     0x2007, 0x200A, 0x3FFA, 0x3FFF, 0x4000, 0x4003, 0x4008, 0x400C, 0x4011,
                                     0x4014, 0x4015, 0x4016, 0x4016, 0x4017, 0x4018, 0x5000, 0x6000, 0x7FFF};
// $0700 is the last base from which any index stays in RAM, $0700 + $FF = $07FF. From $0701 the
// largest index gives $0800, so the route has to change between these two. Bases near $FFFF wrap
// to page 0.
constexpr uint16_t kIndexedBases[] = {0x0000, 0x00A9, 0x00F0, 0x0100, 0x0200, 0x0300, 0x06F0, 0x0700,
                                      0x0701, 0x0780, 0x07F0, 0x07FF, 0x0800, 0x0FF0, 0x1FF8, 0x1FFF,
                                      0x2000, 0x3FF8, 0x4000, 0x4010, 0x5FF0, 0x6000, 0x7FF0, 0x8000,
                                      0xBFF0, 0xC000, 0xE000, 0xFFC0, 0xFFF0, 0xFFFF};

// Builds one random program from one seed. The emit functions lay out instructions with empty
// targets and note a Fixup for each, and resolve fills the targets in once all the addresses are
// known. A Generator is good for one call of generate(), which moves the program out.
struct Generator {
  Rng rng;
  Program program;
  // The next free address. emit moves it on, so whatever is emitted next follows directly.
  uint16_t pc = kBase;
  std::vector<Fixup> fixups;
  std::vector<uint16_t> subroutines;
  std::vector<const Opcode*> plain;        // no control transfer
  std::vector<const Opcode*> plain_quiet;  // nor the stack: subroutines and the handler keep their return
  std::vector<const Opcode*> branches;
  // Counts the ROM pointers handed out, so that each gets a page of its own and their bytes don't
  // overwrite each other.
  unsigned rom_pointer_pages = 0;

  explicit Generator(uint64_t seed) : rng{seed} {
    for (const Opcode& op : kOpcodes) {
      // Before the control check, which is true for branches too and would skip them.
      if (op.mode == Relative) branches.push_back(&op);
      if (is_control(op)) continue;
      plain.push_back(&op);
      if (!is_stack(op)) plain_quiet.push_back(&op);
    }
  }

  const Opcode& pick_opcode(const std::vector<const Opcode*>& from) {
    return *from[rng.below(static_cast<unsigned>(from.size()))];
  }
  uint8_t pick_byte() { return rng.chance(30) ? rng.pick(kEdgeBytes) : rng.byte(); }
  uint8_t pick_zero_page() { return rng.chance(35) ? rng.pick(kEdgeZeroPage) : rng.byte(); }
  // The shares are page 0 15%, the stack page 7%, $07C0-$07FF 8%, RAM at large 10%, the mirrors
  // 10%, the I/O list 20%, the switchable window 10% and the fixed window 20%. A draw of 25, for
  // example, falls in the third share and gives an address near the end of RAM.
  uint16_t pick_absolute() {
    const unsigned kind = rng.below(100);
    if (kind < 15) return static_cast<uint16_t>(rng.below(0x100));
    if (kind < 22) return static_cast<uint16_t>(0x100 + rng.below(0x100));
    if (kind < 30) return static_cast<uint16_t>(0x7C0 + rng.below(0x40));
    if (kind < 40) return static_cast<uint16_t>(rng.below(0x800));
    if (kind < 50) return static_cast<uint16_t>(0x800 + rng.below(0x1800));
    if (kind < 70) return rng.pick(kIoAddresses);
    if (kind < 80) return static_cast<uint16_t>(0x8000 + rng.below(0x4000));
    return static_cast<uint16_t>(kBase + rng.below(0x4000));
  }
  // A quarter are bases up to $0700, whose accesses stay inline. Of the rest 15% are $0701-$07FF,
  // where the base is RAM but an index can lead out of it, and the others come from the list.
  uint16_t pick_indexed_base() {
    if (rng.chance(25)) return static_cast<uint16_t>(rng.below(0x701));
    if (rng.chance(15)) return static_cast<uint16_t>(0x701 + rng.below(0xFF));
    return rng.pick(kIndexedBases);
  }

  // at is a CPU address from $C000 on. Code, ROM pointers and the BRK vector are all written
  // through here, so an address below the window would index outside the image.
  void put(uint16_t at, uint8_t value) { program.image[at - kBase] = value; }
  // Writes one instruction and records its start. The result is its index in program.starts, not
  // its address, which is what Fixup.instruction holds. One call must be one instruction, because
  // each recorded start becomes a seed and a possible jump target.
  size_t emit(std::initializer_list<uint8_t> bytes) {
    program.starts.push_back(pc);
    for (uint8_t value : bytes) put(pc++, value);
    return program.starts.size() - 1;
  }
  // The low byte goes first, as the 6502 reads it. A one-byte instruction drops the operand, and a
  // two-byte one keeps only the low half.
  size_t emit_operand(const Opcode& op, uint16_t operand) {
    switch (instruction_length(op)) {
      case 1: return emit({op.code});
      case 2: return emit({op.code, static_cast<uint8_t>(operand)});
      default: return emit({op.code, static_cast<uint8_t>(operand), static_cast<uint8_t>(operand >> 8)});
    }
  }

  void emit_plain(const Opcode& op) {
    switch (op.mode) {
      case Immediate: emit_operand(op, pick_byte()); break;
      case ZeroPage:
      case ZeroPageX:
      case ZeroPageY:
      case IndirectX:
      case IndirectY: emit_operand(op, pick_zero_page()); break;
      case Absolute: emit_operand(op, pick_absolute()); break;
      case AbsoluteX:
      case AbsoluteY: emit_operand(op, pick_indexed_base()); break;
      // Implied and Accumulator. Indirect and Relative belong to control instructions, which are
      // in neither of the plain lists and so don't get here.
      default: emit_operand(op, 0); break;
    }
  }

  // JMP (pointer), with the pointer's two bytes stored just before it: RAM pointers on either
  // side of a page end, a mirror, a ROM pointer at $xxFF, and now and then an I/O "pointer".
  void emit_indirect_jump() {
    const unsigned kind = rng.below(100);
    if (kind < 5) {
      // The pointer is read from $2002 and $2003, so nothing can be stored there beforehand. No
      // fixup is noted, and the jump goes wherever the registers' values lead.
      emit({0x6C, 0x02, 0x20});
      return;
    }
    if (kind < 30) {
      // The low byte stays at the page's last address and the high byte goes to the start of the
      // same page: $E0FF and $E000, then $E1FF and $E100. After 16 pointers the pages repeat, and
      // the later fixup's target then counts for both jumps; it lies after both or outside the
      // window.
      const uint16_t pointer = static_cast<uint16_t>(0xE0FF + 0x100 * (rom_pointer_pages++ % 16));
      const size_t jump = emit({0x6C, static_cast<uint8_t>(pointer), static_cast<uint8_t>(pointer >> 8)});
      fixups.push_back({Fixup::IndirectTarget, jump, pointer, static_cast<uint16_t>(pointer & 0xFF00), 0});
      return;
    }
    constexpr uint16_t kRamPointers[] = {0x0010, 0x0012, 0x00FF, 0x01FF, 0x02FF, 0x0345, 0x07FF, 0x0AFF, 0x1234};
    const uint16_t pointer = rng.pick(kRamPointers);
    // The 6502 doesn't carry into the pointer's high byte: for $02FF the second byte comes from
    // $0200, for $0345 from $0346.
    const uint16_t high = static_cast<uint16_t>((pointer & 0xFF00) | ((pointer + 1) & 0xFF));
    // Five instructions: load and store the low byte, load and store the high byte, jump. Each is
    // a start of its own, so a branch may land between them; the jump then uses what RAM holds,
    // and the comparison ends if that is no start.
    const size_t low_load = emit({0xA9, 0});
    emit({0x8D, static_cast<uint8_t>(pointer), static_cast<uint8_t>(pointer >> 8)});
    const size_t high_load = emit({0xA9, 0});
    emit({0x8D, static_cast<uint8_t>(high), static_cast<uint8_t>(high >> 8)});
    const size_t jump = emit({0x6C, static_cast<uint8_t>(pointer), static_cast<uint8_t>(pointer >> 8)});
    // The fixup patches the operands of the two loads, one byte behind each opcode, and not the
    // jump, whose operand is the pointer's address.
    fixups.push_back({Fixup::IndirectTarget, jump, static_cast<uint16_t>(program.starts[low_load] + 1),
                      static_cast<uint16_t>(program.starts[high_load] + 1), 0});
  }

  // One item is mostly one instruction. The shares are 74% plain, 11% branches, 5% calls, 2% JMP,
  // 3% indirect jumps, 3% BRK and 2% returns; only plain items can't turn the path.
  void emit_body_item() {
    const unsigned kind = rng.below(100);
    if (kind < 74) {
      emit_plain(pick_opcode(plain));
    } else if (kind < 85) {
      // 8 is the number of Relative rows in the table, and each is equally likely.
      const size_t at = emit({branches[rng.below(8)]->code, 0});
      fixups.push_back({Fixup::Branch, at, static_cast<uint16_t>(program.starts[at] + 1), 0, 0});
    } else if (kind < 90) {
      const size_t at = emit({0x20, 0, 0});
      fixups.push_back({Fixup::Call, at, static_cast<uint16_t>(program.starts[at] + 1),
                        static_cast<uint16_t>(program.starts[at] + 2), rng.chance(8) ? kNoSubroutine : rng.below(3)});
    } else if (kind < 92) {
      const size_t at = emit({0x4C, 0, 0});
      fixups.push_back({Fixup::Jump, at, static_cast<uint16_t>(program.starts[at] + 1),
                        static_cast<uint16_t>(program.starts[at] + 2), 0});
    } else if (kind < 95) {
      emit_indirect_jump();
    } else if (kind < 98) {
      // The second byte is the signature, emitted together with the opcode so that it gets no
      // start. The handler's RTI returns behind it, at the next item.
      emit({0x00, rng.byte()});
    } else {
      // A return without a call pulls whatever the stack page holds. Often that is no start of the
      // program, and the comparison ends there.
      emit({rng.chance(50) ? uint8_t{0x60} : uint8_t{0x40}});
    }
  }

  // A target after the instruction, or now and then one outside the window, which ends the run.
  uint16_t forward_target(size_t instruction, size_t body_end) {
    // All three are below $C000 and so outside the window, which is how a run can leave before the
    // exit at the end of the body.
    constexpr uint16_t kOutside[] = {0x8000, 0x0300, 0xA123};
    if (rng.chance(10) || instruction + 1 >= body_end) return rng.pick(kOutside);
    // Any start from the next one to the last of the body. Jumps therefore only go forward, and of
    // the targets set here only branches can make a loop.
    return program.starts[instruction + 1 + rng.below(static_cast<unsigned>(body_end - instruction - 1))];
  }

  void resolve_branch(const Fixup& fixup, size_t body_end) {
    // Offsets count from the instruction after the branch.
    const uint16_t from = static_cast<uint16_t>(program.starts[fixup.instruction] + 2);
    std::vector<uint16_t> forward;
    std::vector<uint16_t> backward;
    for (size_t i = 0; i < body_end; ++i) {
      const int offset = program.starts[i] - from;
      // The range of a signed byte. Neither list ends up empty: the branch itself is at -2, and
      // the instruction behind it is at 0, since the body ends with a jump that is no branch. So
      // the pick below has something to choose from.
      if (offset < -128 || offset > 127) continue;
      (offset >= 0 ? forward : backward).push_back(program.starts[i]);
    }
    // A quarter go backward, which can loop, even onto the branch itself; compare_sequence's step
    // limit ends such a run.
    const bool go_back = backward.size() && (forward.empty() || rng.chance(25));
    const std::vector<uint16_t>& targets = go_back ? backward : forward;
    const uint16_t target = targets[rng.below(static_cast<unsigned>(targets.size()))];
    // The low eight bits are the signed offset: a branch to itself, -2, is stored as $FE.
    put(fixup.low_at, static_cast<uint8_t>(target - from));
  }

  // Runs last, since calls need the subroutines' addresses and the other kinds need the starts of
  // the whole body. body_end keeps jumps and branches out of the subroutines and the handler,
  // which are reached by JSR and BRK.
  void resolve(size_t body_end) {
    for (const Fixup& fixup : fixups) {
      uint16_t target = 0;
      switch (fixup.kind) {
        // A branch has one byte to fill and writes it itself; going on to the two puts below would
        // overwrite it and the image's byte for address 0.
        case Fixup::Branch: resolve_branch(fixup, body_end); continue;
        case Fixup::Call:
          target = fixup.subroutine == kNoSubroutine ? uint16_t{0x8123} : subroutines[fixup.subroutine];
          break;
        case Fixup::Jump:
        case Fixup::IndirectTarget: target = forward_target(fixup.instruction, body_end); break;
      }
      put(fixup.low_at, static_cast<uint8_t>(target));
      put(fixup.high_at, static_cast<uint8_t>(target >> 8));
    }
  }

  Program generate() {
    // First, because the code is written over it. The bytes that stay give reads from the fixed
    // window varied values.
    for (uint8_t& value : program.image) value = rng.byte();
    // 30 to 49 items of at most 13 bytes, the length of an indirect jump with its loads. With the
    // exit, subroutines and handler that stays under $300 bytes, far below the ROM pointers from
    // $E000 on.
    const int body_items = 30 + static_cast<int>(rng.below(20));
    for (int i = 0; i < body_items; ++i) emit_body_item();
    constexpr uint16_t kExits[] = {0x8000, 0x9ABC, 0x0300};
    const uint16_t exit = rng.pick(kExits);
    // A path that comes to the end of the body leaves the window here instead of running into the
    // first subroutine.
    emit({0x4C, static_cast<uint8_t>(exit), static_cast<uint8_t>(exit >> 8)});
    const size_t body_end = program.starts.size();

    // One to five instructions that leave S alone, then RTS, so a call normally comes back. A
    // store into the stack page can still change the return address.
    for (int routine = 0; routine < 3; ++routine) {
      subroutines.push_back(pc);
      const unsigned length = 1 + rng.below(5);
      for (unsigned i = 0; i < length; ++i) emit_plain(pick_opcode(plain_quiet));
      emit({0x60});
    }
    // BRK's handler, of up to three instructions and RTI. Its address goes into the vector at the
    // window's last two bytes, so a BRK lands on a start.
    const uint16_t handler = pc;
    const unsigned length = rng.below(4);
    for (unsigned i = 0; i < length; ++i) emit_plain(pick_opcode(plain_quiet));
    emit({0x40});
    put(0xFFFE, static_cast<uint8_t>(handler));
    put(0xFFFF, static_cast<uint8_t>(handler >> 8));
    resolve(body_end);
    return std::move(program);
  }
};

// The same start state for both Machines: random RAM (pointer high bytes often into RAM),
// registers, flags, stack pointer (now and then at the page's wrap) and cycle count.
void randomise(Machine& machine, uint64_t seed) {
  // The seed is changed so that RAM and registers don't repeat the numbers the generator drew from
  // the same seed. Two calls with one seed give equal Machines, which the comparisons rely on.
  Rng rng{seed ^ 0x5A5A5A5A5A5A5A5Aull};
  for (size_t i = 0; i < machine.ram.size(); ++i) {
    // An odd page-0 byte is the high byte of a pointer at an even address. About a third get a
    // value from 0 to 7, so that (zp),Y often lands in RAM below $0800.
    machine.ram[i] = (i < 0x100 && (i & 1) && rng.chance(35)) ? static_cast<uint8_t>(rng.below(8)) : rng.byte();
  }
  machine.a = rng.byte();
  machine.x = rng.byte();
  machine.y = rng.byte();
  // $FD fills three of the seven places. $00 and $01 make pushes wrap within page 1, and $FF makes
  // pulls wrap.
  constexpr uint8_t kStackPointers[] = {0xFD, 0xFD, 0xFD, 0x00, 0x01, 0xFF, 0x80};
  machine.s = rng.chance(70) ? rng.pick(kStackPointers) : rng.byte();
  for (uint8_t* flag : {&machine.flag_n, &machine.flag_v, &machine.flag_d, &machine.flag_i, &machine.flag_z,
                        &machine.flag_c}) {
    *flag = static_cast<uint8_t>(rng.below(2));
  }
  machine.cycle_count = rng.below(30000);
}

// The translated step under way. Should the translator compute an in-window PC that is no
// entry where the reference does not, it ends the process with its fatal exit; this says which
// step it was.
struct StepInFlight {
  // Null when no translated step is running. It points to the caller's vector, so it has to be set
  // back to null before that vector goes away.
  const std::vector<uint8_t>* image = nullptr;
  std::string label;
  uint16_t pc = 0;
  uint16_t reference_pc = 0;
};
// Global because an exit handler takes no arguments.
StepInFlight step_in_flight;

// Runs at each exit of the process and stays silent when no step is under way, as after a normal
// test run. For a whole run, pc is where the run began and not where it stopped.
void report_step_in_flight() {
  if (!step_in_flight.image) return;
  std::fprintf(stderr, "the translated side ended the process at %s: %s (the reference goes on at $%04X)\n",
               step_in_flight.label.c_str(), disassemble(*step_in_flight.image, step_in_flight.pc).c_str(),
               step_in_flight.reference_pc);
}

// Registered during static initialisation, after step_in_flight is constructed, so the handler
// runs before its label is destroyed.
const bool step_report_registered = std::atexit(report_step_in_flight) == 0;

struct SequenceReport {
  std::string failure;       // empty when every step agreed
  // The opcode of the step that differed. A failed translation has no such step and leaves it 0.
  uint8_t failed_opcode = 0;
  int steps = 0;
};

// Generates, translates and steps one seed's program on two equal Machines until they differ, the
// path leaves the known starts, or the step limit is reached. executed adds up over the seeds, so
// the caller can tell whether each opcode was really tried.
SequenceReport compare_sequence(uint64_t seed, std::array<int, 256>& executed) {
  SequenceReport report;
  const Program program = Generator(seed).generate();
  const Translation translation = translate_window(program.image, program.starts);
  // One window went in, so one routine must come out; the code below uses routines[0].
  if (!translation.ok || translation.routines.size() != 1) {
    report.failure = "translation failed: " + translation.error + "\n" +
                     disassemble_all(program.image, program.starts, 0);
    return report;
  }
  const TranslatedRoutine& routine = translation.routines[0];
  const ReferenceWindow window = reference_window(program.image);
  MachinePtr translated = make_machine(program.image);
  MachinePtr reference = make_machine(program.image);
  randomise(*translated, seed);
  randomise(*reference, seed);

  const std::set<uint16_t> starts(program.starts.begin(), program.starts.end());
  std::vector<uint16_t> path;
  uint16_t pc = kBase;
  // Ends programs that loop through a backward branch.
  constexpr int kStepLimit = 400;
  // A PC that is no instruction start of the program (a return address pulled from random
  // RAM, an exit) ends the comparison: neither side has code there. The reference goes first:
  // a computed target inside the window that is no entry is the translated program's fatal
  // exit, which would end the test process, so the comparison stops short of it.
  while (report.steps < kStepLimit && starts.count(pc)) {
    const uint8_t opcode = program.image[pc - kBase];
    const StepResult reference_result = interpreted_step(window, *reference, pc);
    // The reference has already taken this step, but neither Machine is looked at again, and the
    // step is not counted as run or compared.
    if (reference_result.pc >= kBase && !starts.count(reference_result.pc)) break;
    // Set right before the translated step and cleared right after it, so a report at exit names
    // exactly this step. steps counts the finished ones, hence + 1.
    step_in_flight = {&program.image, "seed " + std::to_string(seed) + ", step " + std::to_string(report.steps + 1),
                      pc, reference_result.pc};
    const StepResult translated_result = translated_step(routine, *translated, pc);
    step_in_flight.image = nullptr;
    path.push_back(pc);
    ++report.steps;
    ++executed[opcode];
    const std::string difference = first_difference(*translated, translated_result, *reference, reference_result);
    if (!difference.empty()) {
      std::string trail;
      // The last 12 PCs, or fewer when the path is shorter; the step that failed is the last.
      for (size_t i = path.size() > 12 ? path.size() - 12 : 0; i < path.size(); ++i) {
        char text[8];
        std::snprintf(text, sizeof text, " $%04X", path[i]);
        trail += text;
      }
      report.failed_opcode = opcode;
      report.failure = "seed " + std::to_string(seed) + ", step " + std::to_string(report.steps) + ": " +
                       disassemble(program.image, pc) + "\n  " + difference + "\n  path:" + trail +
                       "\n  program:\n" + disassemble_all(program.image, program.starts, pc);
      return report;
    }
    // Either side's PC would do, as first_difference has just found them equal.
    pc = translated_result.pc;
  }
  return report;
}

// A whole run through the direct links between blocks, for the programs whose reference run
// leaves the window: at the exit every register, flag and RAM byte must be the reference's (a
// store left out inside the run must not show), and so must the whole bus log.
std::string compare_whole_run(uint64_t seed, bool& compared) {
  // Stays false when the run can't be compared, and the result is then "" as well. The caller
  // needs both to tell agreement from a run that was left out.
  compared = false;
  const Program program = Generator(seed).generate();
  const Translation translation = translate_window(program.image, program.starts);
  if (!translation.ok) return "translation failed: " + translation.error;
  const std::set<uint16_t> starts(program.starts.begin(), program.starts.end());
  MachinePtr reference = make_machine(program.image);
  randomise(*reference, seed);
  const ReferenceWindow window = reference_window(program.image);
  StepResult reference_result{kBase, {}};
  bus_log.clear();
  // Calls reference_step directly, because interpreted_step would clear the log at each step and
  // the whole run's accesses are needed.
  for (int step = 0; step < 400 && starts.count(reference_result.pc); ++step) {
    reference_result.pc = reference_step(*reference, reference_result.pc, window);
  }
  reference_result.log.swap(bus_log);
  // Still inside the window: the run hit the step limit or came to a PC that is no start. The
  // translated run has no step limit and would go on or end the process, so it isn't started.
  if (reference_result.pc >= kBase) return "";

  compared = true;
  MachinePtr translated = make_machine(program.image);
  randomise(*translated, seed);
  bus_log.clear();
  // One call covers the whole run, so a report can give only its entry and the PC where the
  // reference left.
  step_in_flight = {&program.image, "seed " + std::to_string(seed) + ", whole run", kBase, reference_result.pc};
  StepResult translated_result{run_routine(translation.routines[0], *translated, kBase), {}};
  step_in_flight.image = nullptr;
  translated_result.log.swap(bus_log);
  const std::string difference = first_difference(*translated, translated_result, *reference, reference_result);
  if (difference.empty()) return "";
  return "seed " + std::to_string(seed) + ", whole run: " + difference + "\n  program:\n" +
         disassemble_all(program.image, program.starts, 0);
}

// --- Hand-written cases. ---

struct Chunk {
  uint16_t address = 0;
  std::vector<uint8_t> bytes;
};

// What a check sees. It holds a reference to the Machine, so it must not outlive it. The same
// check gets one Outcome from each side.
struct Outcome {
  const Machine& machine;
  uint16_t pc = 0;
  uint32_t cycles = 0;          // added by the steps
  std::vector<BusAccess> log;   // cycle counts relative to the count before the first step
};

struct HandCase {
  const char* name;
  std::vector<Chunk> code;  // instruction starts are seeds; the run begins at the first chunk
  // Bytes placed like code but not given as seeds: vectors, ROM pointers and operands in ROM.
  std::vector<Chunk> data = {};
  // A plain function pointer, so the rows' lambdas can't capture anything. By default the Machine
  // stays as it was after power-on.
  void (*setup)(Machine&) = [](Machine&) {};
  int steps = 1;
  void (*check)(const Outcome&) = [](const Outcome&) {};
  // The translated side runs through its blocks' own links in one call until it leaves the
  // window; the reference steps there, at most `steps` times.
  bool whole_run = false;
};

using Log = std::vector<BusAccess>;

// Ten calls, each from the routine the one before called: INX, JSR to the next, INY, RTS.
std::vector<Chunk> nested_calls() {
  // A level is 6 bytes, so level 0 stands at $C010 and calls $C016, and level 9 calls $C04C, where
  // the single RTS added after the loop stands.
  std::vector<uint8_t> levels;
  for (int level = 0; level < 10; ++level) {
    const uint16_t next = static_cast<uint16_t>(kBase + 0x10 + 6 * (level + 1));
    levels.insert(levels.end(), {0xE8, 0x20, static_cast<uint8_t>(next), static_cast<uint8_t>(next >> 8), 0xC8, 0x60});
  }
  levels.push_back(0x60);  // the innermost routine only returns
  return {{kBase, {0x20, 0x10, 0xC0, 0x4C, 0x00, 0x80}}, {kBase + 0x10, levels}};
}

// Each row runs on both sides and its check holds numbers worked out by hand. A log entry reads:
// write or not, address, value, cycle count. The count already includes the whole cost of the
// instruction making the access.
const HandCase kHandCases[] = {
    {.name = "abs,Y on a zero-page base reaches page 1, inline",
     .code = {{kBase, {0xB9, 0xA9, 0x00}}},
     .setup = [](Machine& m) { m.y = 0x80; m.ram[0x129] = 0x5A; m.ram[0x29] = 0x11; },
     .check = [](const Outcome& o) {
       // $00A9 + $80 = $0129. An address that wrapped in page 0 would read $0029 and give $11. The
       // base is below $0701, so the log stays empty.
       EXPECT_EQ(o.machine.a, 0x5A);
       EXPECT_EQ(o.log, Log{});
       EXPECT_EQ(o.cycles, 4u);
       EXPECT_EQ(o.pc, 0xC003);
     }},
    {.name = "zp,Y wraps within page 0",
     .code = {{kBase, {0xB6, 0xA9}}},
     .setup = [](Machine& m) { m.y = 0x80; m.ram[0x129] = 0x5A; m.ram[0x29] = 0x11; },
     .check = [](const Outcome& o) {
       // The same operand and Y as the case before, but $A9 + $80 is cut to $29 here.
       EXPECT_EQ(o.machine.x, 0x11);
       EXPECT_EQ(o.log, Log{});
       EXPECT_EQ(o.cycles, 4u);
     }},
    {.name = "zp,X store wraps within page 0",
     .code = {{kBase, {0x95, 0xF0}}},
     .setup = [](Machine& m) { m.x = 0x20; m.a = 0x3C; },
     .check = [](const Outcome& o) {
       // $F0 + $20 = $110, cut to $10. $0110 is checked as well, because an uncut address would
       // have written there.
       EXPECT_EQ(o.machine.ram[0x10], 0x3C);
       EXPECT_EQ(o.machine.ram[0x110], 0);
       EXPECT_EQ(o.cycles, 4u);
     }},
    {.name = "(zp),Y reads RAM through the bus",
     .code = {{kBase, {0xB1, 0x12}}},
     .setup = [](Machine& m) { m.ram[0x12] = 0x00; m.ram[0x13] = 0x03; m.y = 5; m.ram[0x305] = 0x77; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.machine.a, 0x77);
       // The pointer at $12 gives $0300, and Y = 5 gives $0305. Though that is RAM, the access is
       // logged: an address through a pointer is known only at run time.
       EXPECT_EQ(o.log, (Log{{false, 0x0305, 0x77, 5}}));
       EXPECT_EQ(o.cycles, 5u);
     }},
    {.name = "(zp),Y with the pointer at $FF takes its high byte from $00",
     .code = {{kBase, {0xB1, 0xFF}}},
     .setup = [](Machine& m) {
       m.ram[0xFF] = 0x40;
       m.ram[0x00] = 0x02;
       // The byte a pointer without the wrap would use: it would read from $0550 instead of $0240
       // + $10 = $0250.
       m.ram[0x100] = 0x05;
       m.y = 0x10;
       m.ram[0x250] = 0x99;
     },
     .check = [](const Outcome& o) { EXPECT_EQ(o.log, (Log{{false, 0x0250, 0x99, 5}})); }},
    {.name = "(zp),Y carries into the next page and wraps at $FFFF",
     .code = {{kBase, {0x11, 0x20}}},
     .setup = [](Machine& m) { m.ram[0x20] = 0xF0; m.ram[0x21] = 0xFF; m.y = 0x20; m.ram[0x10] = 0x81; m.a = 0x02; },
     .check = [](const Outcome& o) {
       // $FFF0 + $20 = $10010, cut to 16 bits: $0010. There $81 ORed with $02 gives $83, whose bit
       // 7 sets N.
       EXPECT_EQ(o.log, (Log{{false, 0x0010, 0x81, 5}}));
       EXPECT_EQ(o.machine.a, 0x83);
       EXPECT_EQ(o.machine.flag_n, 1);
     }},
    {.name = "STA (zp),Y writes RAM through the bus",
     .code = {{kBase, {0x91, 0x12}}},
     .setup = [](Machine& m) { m.ram[0x12] = 0x00; m.ram[0x13] = 0x03; m.y = 5; m.a = 0x42; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.machine.ram[0x305], 0x42);
       // A store through (zp),Y costs 6, one more than the load above.
       EXPECT_EQ(o.log, (Log{{true, 0x0305, 0x42, 6}}));
       EXPECT_EQ(o.cycles, 6u);
     }},
    {.name = "(zp,X) wraps the pointer within page 0 and reads through the bus",
     .code = {{kBase, {0xA1, 0xFE}}},
     .setup = [](Machine& m) { m.x = 1; m.ram[0xFF] = 0x34; m.ram[0x00] = 0x12; m.ram[0x234] = 0x66; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.machine.a, 0x66);
       // $FE + 1 = $FF holds the low byte $34, and the high byte $12 comes from $00. The log has
       // the address as computed, $1234, and the value from the RAM byte it mirrors, $0234.
       EXPECT_EQ(o.log, (Log{{false, 0x1234, 0x66, 6}}));
       EXPECT_EQ(o.cycles, 6u);
     }},
    {.name = "STA (zp,X) costs 6",
     .code = {{kBase, {0x81, 0x40}}},
     .setup = [](Machine& m) { m.x = 2; m.ram[0x42] = 0x00; m.ram[0x43] = 0x07; m.a = 0xAB; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.log, (Log{{true, 0x0700, 0xAB, 6}}));
       EXPECT_EQ(o.cycles, 6u);
     }},
    {.name = "a taken branch costs 3, whatever the page",
     .code = {{0xC0FD, {0xD0, 0x43}}},
     .setup = [](Machine& m) { m.flag_z = 0; },
     .check = [](const Outcome& o) {
       // $C0FD + 2 + $43 = $C142, on another page than the $C0FF it counts from, and still no
       // extra cycle.
       EXPECT_EQ(o.pc, 0xC142);
       EXPECT_EQ(o.cycles, 3u);
     }},
    {.name = "a branch not taken costs 2",
     .code = {{0xC0FD, {0xD0, 0x43}}},
     .setup = [](Machine& m) { m.flag_z = 1; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.pc, 0xC0FF);
       EXPECT_EQ(o.cycles, 2u);
     }},
    {.name = "a taken backward branch",
     .code = {{0xC010, {0x30, 0xEE}}},
     .setup = [](Machine& m) { m.flag_n = 1; },
     .check = [](const Outcome& o) {
       // $EE is -18, and $C012 - 18 = $C000.
       EXPECT_EQ(o.pc, 0xC000);
       EXPECT_EQ(o.cycles, 3u);
     }},
    {.name = "LDA $8164,Y with Y = $FF reads $8263 through the bus for 4 cycles",
     .code = {{kBase, {0xB9, 0x64, 0x81}}},
     .setup = [](Machine& m) { m.y = 0xFF; },
     .check = [](const Outcome& o) {
       // $8164 + $FF crosses a page without an extra cycle. The value $03 is bank 0 and the low
       // address digit 3, from make_machine's pattern.
       EXPECT_EQ(o.log, (Log{{false, 0x8263, 0x03, 4}})) << "bank 0 holds its pattern";
       EXPECT_EQ(o.machine.a, 0x03);
       EXPECT_EQ(o.cycles, 4u);
     }},
    {.name = "abs,X from base $0700 stays inline up to $07FF",
     .code = {{kBase, {0xBD, 0x00, 0x07}}},
     .setup = [](Machine& m) { m.x = 0xFF; m.ram[0x7FF] = 0x21; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.machine.a, 0x21);
       EXPECT_EQ(o.log, Log{});
     }},
    {.name = "abs,X from base $0701 goes through the bus, even inside RAM",
     .code = {{kBase, {0xBD, 0x01, 0x07}}},
     .setup = [](Machine& m) { m.x = 0; m.ram[0x701] = 0x22; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.machine.a, 0x22);
       // The base decides the route, not the address reached: X could have been $FF, which gives
       // $0800. So even X = 0 leaves a log entry.
       EXPECT_EQ(o.log, (Log{{false, 0x0701, 0x22, 4}}));
     }},
    {.name = "abs,X wraps past $FFFF onto page 0, through the bus",
     .code = {{kBase, {0xBD, 0xF0, 0xFF}}},
     .setup = [](Machine& m) { m.x = 0x20; m.ram[0x10] = 0x33; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.machine.a, 0x33);
       EXPECT_EQ(o.log, (Log{{false, 0x0010, 0x33, 4}}));
     }},
    {.name = "STA abs,X costs 5 and runs from the last mirror into the PPU",
     .code = {{kBase, {0x9D, 0xFF, 0x1F}}},
     .setup = [](Machine& m) { m.x = 1; m.a = 0x80; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.log, (Log{{true, 0x2000, 0x80, 5}}));
       EXPECT_EQ(o.cycles, 5u);
     }},
    {.name = "abs $07FF is inline, abs $0800 reads the mirror through the bus",
     .code = {{kBase, {0xAD, 0xFF, 0x07, 0xAE, 0x00, 0x08}}},
     .setup = [](Machine& m) { m.ram[0x7FF] = 0x44; m.ram[0] = 0x55; },
     .steps = 2,
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.machine.a, 0x44);
       EXPECT_EQ(o.machine.x, 0x55);
       // The count is 8 because the inline load before it took 4 cycles and this one 4 more.
       EXPECT_EQ(o.log, (Log{{false, 0x0800, 0x55, 8}}));
       EXPECT_EQ(o.cycles, 8u);
     }},
    {.name = "a single step over a BIT that hides the next instruction goes on behind both",
     .code = {{kBase, {0xA9, 0x01, 0x2C}}, {kBase + 3, {0xA9, 0x02, 0x85, 0x10, 0x4C, 0x00, 0x80}}},
     .steps = 2,
     .check = [](const Outcome& o) {
       // The $2C at $C002 takes the two bytes of LDA #$02 as its operand, BIT $02A9, so the next
       // instruction is the STA at $C005. Both readings of these bytes are seeds. The cycles are 2
       // + 4.
       EXPECT_EQ(o.pc, 0xC005);
       EXPECT_EQ(o.machine.a, 0x01);
       EXPECT_EQ(o.cycles, 6u);
     }},
    {.name = "a whole run over a BIT that hides the next instruction skips it",
     .code = {{kBase, {0xA9, 0x01, 0x2C}}, {kBase + 3, {0xA9, 0x02, 0x85, 0x10, 0x4C, 0x00, 0x80}}},
     .steps = 10,
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.pc, 0x8000);
       EXPECT_EQ(o.machine.ram[0x10], 0x01);
       EXPECT_EQ(o.log, Log{});
       // LDA 2, BIT 4, STA 3 and JMP 3. $10 would hold 2 if the hidden LDA had run.
       EXPECT_EQ(o.cycles, 12u);
     },
     .whole_run = true},
    {.name = "a routine that replaces its return address returns to the new one, and later calls still return",
     .code = {{kBase, {0x20, 0x10, 0xC0, 0xA2, 0x01, 0x4C, 0x00, 0x80}},
              {kBase + 0x10, {0x68, 0x68, 0xA9, 0xC0, 0x48, 0xA9, 0x1F, 0x48, 0x60}},
              {kBase + 0x20, {0xA0, 0x02, 0x20, 0x30, 0xC0, 0xC8, 0x4C, 0x00, 0x80}},
              {kBase + 0x30, {0x60}}},
     .setup = [](Machine& m) { m.s = 0xF0; },
     .steps = 30,
     .check = [](const Outcome& o) {
       // The routine drops its return address and pushes $C01F; RTS adds 1 and goes on at $C020.
       // From there a normal call to $C030 must still come back, which Y = 3 shows: LDY #$02, then
       // INY behind the call.
       EXPECT_EQ(o.pc, 0x8000);
       EXPECT_EQ(o.machine.x, 0);  // the original return address's code never ran
       EXPECT_EQ(o.machine.y, 3);
       EXPECT_EQ(o.machine.s, 0xF0);
       EXPECT_EQ(o.cycles, 49u);
     },
     .whole_run = true},
    {.name = "calls nested ten deep return in order",
     .code = nested_calls(),
     .setup = [](Machine& m) { m.s = 0xF0; },
     .steps = 60,
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.pc, 0x8000);
       EXPECT_EQ(o.machine.x, 10);
       EXPECT_EQ(o.machine.y, 10);
       EXPECT_EQ(o.machine.s, 0xF0);
       // JSR 6, ten levels of 2 + 6 + 2 + 6 = 16, the innermost RTS 6 and JMP 3.
       EXPECT_EQ(o.cycles, 175u);
     },
     .whole_run = true},
    {.name = "an unused read of $2002 still flips the vertical-blank bit",
     .code = {{kBase, {0x2C, 0x02, 0x20, 0xAD, 0x02, 0x20}}},
     .steps = 2,
     .check = [](const Outcome& o) {
       // An ASSERT, since the next line indexes both entries. If the BIT's read were left out
       // because nothing uses its value, only one entry would remain and the second read would
       // give another answer.
       ASSERT_EQ(o.log.size(), 2u);
       EXPECT_NE(o.log[0].value & 0x80, o.log[1].value & 0x80);
     }},
    {.name = "CMP #$04 with A = 3: C = 0, N = 1, Z = 0",
     .code = {{kBase, {0xC9, 0x04}}},
     .setup = [](Machine& m) { m.a = 3; m.flag_c = 1; m.flag_z = 1; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.machine.flag_c, 0);
       // 3 - 4 = $FF, so N is set, and the borrow clears C.
       EXPECT_EQ(o.machine.flag_n, 1);
       EXPECT_EQ(o.machine.flag_z, 0);
       EXPECT_EQ(o.machine.a, 3);
     }},
    {.name = "CMP #$04 with A = 4: C = 1, N = 0, Z = 1",
     .code = {{kBase, {0xC9, 0x04}}},
     .setup = [](Machine& m) { m.a = 4; m.flag_n = 1; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.machine.flag_c, 1);
       EXPECT_EQ(o.machine.flag_n, 0);
       EXPECT_EQ(o.machine.flag_z, 1);
     }},
    {.name = "CPX #$10 with X = $20: C = 1, Z = 0, N = 0",
     .code = {{kBase, {0xE0, 0x10}}},
     .setup = [](Machine& m) { m.x = 0x20; m.flag_n = 1; m.flag_z = 1; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.machine.flag_c, 1);
       EXPECT_EQ(o.machine.flag_z, 0);
       EXPECT_EQ(o.machine.flag_n, 0);
     }},
    {.name = "CPY #$FF with Y = 0: C = 0, result 1",
     .code = {{kBase, {0xC0, 0xFF}}},
     .setup = [](Machine& m) { m.y = 0; m.flag_c = 1; m.flag_n = 1; m.flag_z = 1; },
     .check = [](const Outcome& o) {
       // 0 - $FF is 1 in eight bits: C shows the borrow while N stays 0, so N alone doesn't tell
       // which operand is smaller.
       EXPECT_EQ(o.machine.flag_c, 0);
       EXPECT_EQ(o.machine.flag_z, 0);
       EXPECT_EQ(o.machine.flag_n, 0);
     }},
    {.name = "BIT of $C0 with A = $3F: N = 1, V = 1, Z = 1",
     .code = {{kBase, {0x24, 0x10}}},
     .setup = [](Machine& m) { m.ram[0x10] = 0xC0; m.a = 0x3F; },
     .check = [](const Outcome& o) {
       // N and V are bits 7 and 6 of the memory byte, whatever A holds; Z comes from $3F & $C0 =
       // 0.
       EXPECT_EQ(o.machine.flag_n, 1);
       EXPECT_EQ(o.machine.flag_v, 1);
       EXPECT_EQ(o.machine.flag_z, 1);
       EXPECT_EQ(o.cycles, 3u);
     }},
    {.name = "ADC #$50 to $50 with D = 1 ignores decimal mode",
     .code = {{kBase, {0x69, 0x50}}},
     .setup = [](Machine& m) { m.a = 0x50; m.flag_c = 0; m.flag_d = 1; m.flag_z = 1; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.machine.a, 0xA0);
       // Two positive numbers gave a result with bit 7 set. Decimal mode would have made 50 + 50
       // into $00 with a carry.
       EXPECT_EQ(o.machine.flag_v, 1);
       EXPECT_EQ(o.machine.flag_c, 0);
       EXPECT_EQ(o.machine.flag_n, 1);
       EXPECT_EQ(o.machine.flag_z, 0);
     }},
    {.name = "ADC #$01 to $FF carries out: A = 0, C = 1, Z = 1, V = 0",
     .code = {{kBase, {0x69, 0x01}}},
     .setup = [](Machine& m) { m.a = 0xFF; m.flag_v = 1; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.machine.a, 0);
       EXPECT_EQ(o.machine.flag_c, 1);
       EXPECT_EQ(o.machine.flag_z, 1);
       // As signed numbers this is -1 + 1 = 0, which fits, so V is cleared though it was set
       // before.
       EXPECT_EQ(o.machine.flag_v, 0);
     }},
    {.name = "SBC #$01 from 0 with C = 1: A = $FF, C = 0, N = 1, V = 0",
     .code = {{kBase, {0xE9, 0x01}}},
     .setup = [](Machine& m) { m.a = 0; m.flag_c = 1; m.flag_v = 1; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.machine.a, 0xFF);
       // C = 0 means a borrow was needed, the reverse of an addition's carry.
       EXPECT_EQ(o.machine.flag_c, 0);
       EXPECT_EQ(o.machine.flag_n, 1);
       EXPECT_EQ(o.machine.flag_v, 0);
     }},
    {.name = "SBC #$01 from $80 overflows: A = $7F, V = 1, C = 1",
     .code = {{kBase, {0xE9, 0x01}}},
     .setup = [](Machine& m) { m.a = 0x80; m.flag_c = 1; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.machine.a, 0x7F);
       // -128 - 1 doesn't fit in a signed byte, so V is set, but as an unsigned subtraction no
       // borrow is needed and C stays 1.
       EXPECT_EQ(o.machine.flag_v, 1);
       EXPECT_EQ(o.machine.flag_c, 1);
       EXPECT_EQ(o.machine.flag_n, 0);
     }},
    {.name = "LSR A: C from bit 0, N = 0",
     .code = {{kBase, {0x4A}}},
     .setup = [](Machine& m) { m.a = 0x01; m.flag_n = 1; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.machine.a, 0);
       EXPECT_EQ(o.machine.flag_c, 1);
       EXPECT_EQ(o.machine.flag_z, 1);
       EXPECT_EQ(o.machine.flag_n, 0);
       EXPECT_EQ(o.cycles, 2u);
     }},
    {.name = "ROL A and ROR A move the carry through",
     .code = {{kBase, {0x2A, 0x6A, 0x6A}}},
     .setup = [](Machine& m) { m.a = 0x80; m.flag_c = 1; },
     .steps = 3,
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.machine.a, 0xC0) << "ROL: $01 C=1; ROR: $80 C=1; ROR: $C0 C=0";
       EXPECT_EQ(o.machine.flag_c, 0);
       EXPECT_EQ(o.cycles, 6u);
     }},
    {.name = "PHP with all flags 0 pushes $30",
     .code = {{kBase, {0x08}}},
     .setup = [](Machine& m) { m.flag_n = m.flag_v = m.flag_d = m.flag_i = m.flag_z = m.flag_c = 0; m.s = 0xFD; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.machine.ram[0x1FD], 0x30);
       EXPECT_EQ(o.machine.s, 0xFC);
       EXPECT_EQ(o.cycles, 3u);
     }},
    {.name = "PLP of $FF sets all six flags; a following PHP pushes $FF",
     .code = {{kBase, {0x28, 0x08, 0x08}}},
     .setup = [](Machine& m) {
       m.flag_n = m.flag_v = m.flag_d = m.flag_i = m.flag_z = m.flag_c = 0;
       m.s = 0xFC;
       m.ram[0x1FD] = 0xFF;
       m.ram[0x1FC] = 0x00;
     },
     .steps = 3,
     .check = [](const Outcome& o) {
       const Machine& m = o.machine;
       EXPECT_EQ(m.flag_n + m.flag_v + m.flag_d + m.flag_i + m.flag_z + m.flag_c, 6);
       // PLP reads $01FD and leaves S = $FD, so the first PHP writes $01FD again and the second
       // $01FC, which setup cleared to prove that push.
       EXPECT_EQ(m.ram[0x1FC], 0xFF);
       EXPECT_EQ(m.s, 0xFB);
       EXPECT_EQ(o.cycles, 10u);
     }},
    {.name = "PLA wraps S from $FF to $00",
     .code = {{kBase, {0x68}}},
     .setup = [](Machine& m) { m.s = 0xFF; m.ram[0x100] = 0x80; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.machine.a, 0x80);
       // S goes up before the read, so the byte comes from $0100.
       EXPECT_EQ(o.machine.s, 0x00);
       EXPECT_EQ(o.machine.flag_n, 1);
       EXPECT_EQ(o.cycles, 4u);
     }},
    {.name = "INC $FFFF: one bus read and one write of the new value, after 6 cycles",
     .code = {{kBase, {0xEE, 0xFF, 0xFF}}},
     .data = {{0xFFFF, {0x41}}},
     .check = [](const Outcome& o) {
       // Read and write both carry the count 6, because the whole cost is added before either.
       // There is no write of the old value $41.
       EXPECT_EQ(o.log, (Log{{false, 0xFFFF, 0x41, 6}, {true, 0xFFFF, 0x42, 6}}));
       EXPECT_EQ(o.cycles, 6u);
     }},
    {.name = "INC abs below $0800 stays inline",
     .code = {{kBase, {0xEE, 0x00, 0x07}}},
     .setup = [](Machine& m) { m.ram[0x700] = 0xFF; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.machine.ram[0x700], 0);
       EXPECT_EQ(o.machine.flag_z, 1);
       EXPECT_EQ(o.log, Log{});
       EXPECT_EQ(o.cycles, 6u);
     }},
    {.name = "ROR abs,X on the bus: one read, one write, 7 cycles",
     .code = {{kBase, {0x7E, 0x00, 0x08}}},
     .setup = [](Machine& m) { m.x = 5; m.ram[5] = 0x03; m.flag_c = 0; },
     .check = [](const Outcome& o) {
       // $0805 mirrors $0005. $03 shifted right with C = 0 gives $01, and the bit shifted out sets
       // C.
       EXPECT_EQ(o.log, (Log{{false, 0x0805, 0x03, 7}, {true, 0x0805, 0x01, 7}}));
       EXPECT_EQ(o.machine.flag_c, 1);
       EXPECT_EQ(o.cycles, 7u);
     }},
    {.name = "DEC zp,X costs 6",
     .code = {{kBase, {0xD6, 0xFF}}},
     .setup = [](Machine& m) { m.x = 2; m.ram[0x01] = 0x00; },
     .check = [](const Outcome& o) {
       // $FF + 2 is cut to $01, and 0 - 1 wraps to $FF.
       EXPECT_EQ(o.machine.ram[0x01], 0xFF);
       EXPECT_EQ(o.machine.flag_n, 1);
       EXPECT_EQ(o.cycles, 6u);
     }},
    {.name = "JSR, LDA abs,X and RTS take 16 cycles",
     .code = {{kBase, {0x20, 0x10, 0xC0}}, {0xC010, {0xBD, 0x00, 0x03, 0x60}}},
     .setup = [](Machine& m) { m.x = 0xFF; m.s = 0xFD; },
     .steps = 3,
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.pc, 0xC003);
       // JSR 6, LDA 4 and RTS 6. The pushed address is $C002, the JSR's last byte, to which RTS
       // adds 1.
       EXPECT_EQ(o.cycles, 16u);
       EXPECT_EQ(o.machine.s, 0xFD);
       EXPECT_EQ(o.machine.ram[0x1FD], 0xC0) << "JSR pushes the high byte of PC + 2 first";
       EXPECT_EQ(o.machine.ram[0x1FC], 0x02);
     }},
    {.name = "JSR at S = 0 wraps the stack within page 1",
     .code = {{kBase, {0x20, 0x00, 0x80}}},
     .setup = [](Machine& m) { m.s = 0x00; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.pc, 0x8000);
       // The high byte goes to $0100, S wraps from $00 to $FF, and the low byte goes to $01FF.
       EXPECT_EQ(o.machine.ram[0x100], 0xC0);
       EXPECT_EQ(o.machine.ram[0x1FF], 0x02);
       EXPECT_EQ(o.machine.s, 0xFE);
       EXPECT_EQ(o.cycles, 6u);
     }},
    {.name = "RTS of $FFFF returns $0000",
     .code = {{kBase, {0x60}}},
     .setup = [](Machine& m) { m.s = 0xFD; m.ram[0x1FE] = 0xFF; m.ram[0x1FF] = 0xFF; },
     .check = [](const Outcome& o) {
       // RTS adds 1 to the pulled address in 16 bits, so $FFFF becomes $0000.
       EXPECT_EQ(o.pc, 0x0000);
       EXPECT_EQ(o.machine.s, 0xFF);
       EXPECT_EQ(o.cycles, 6u);
     }},
    {.name = "RTI restores the six flags and the PC, without + 1",
     .code = {{kBase, {0x40}}},
     .setup = [](Machine& m) { m.s = 0xFA; m.ram[0x1FB] = 0xC3; m.ram[0x1FC] = 0x34; m.ram[0x1FD] = 0x12; },
     .check = [](const Outcome& o) {
       const Machine& m = o.machine;
       EXPECT_EQ(o.pc, 0x1234);
       EXPECT_EQ(m.s, 0xFD);
       // $C3 is 1100 0011: N, V, Z and C are set. Bits 5 and 4 belong to no flag.
       EXPECT_EQ((std::array{m.flag_n, m.flag_v, m.flag_d, m.flag_i, m.flag_z, m.flag_c}),
                 (std::array<uint8_t, 6>{1, 1, 0, 0, 1, 1}));
       EXPECT_EQ(o.cycles, 6u);
     }},
    {.name = "JMP ($02FF) takes its high byte from $0200, inline",
     .code = {{kBase, {0x6C, 0xFF, 0x02}}},
     .setup = [](Machine& m) { m.ram[0x2FF] = 0x34; m.ram[0x200] = 0x80; m.ram[0x300] = 0x99; },
     .check = [](const Outcome& o) {
       // A pointer that carried into the next page would take $99 from $0300 and go to $9934.
       EXPECT_EQ(o.pc, 0x8034);
       EXPECT_EQ(o.log, Log{});
       EXPECT_EQ(o.cycles, 5u);
     }},
    {.name = "JMP through a ROM pointer at $E0FF reads $E0FF and $E000 on the bus",
     .code = {{kBase, {0x6C, 0xFF, 0xE0}}, {0xC140, {0xEA}}},
     .data = {{0xE0FF, {0x40}}, {0xE000, {0xC1}}, {0xE100, {0x77}}},
     .check = [](const Outcome& o) {
       // $E100 holds $77, so a carry into the next page would give $7740. The NOP at $C140 makes
       // the target a seed, which a computed PC inside the window has to be.
       EXPECT_EQ(o.pc, 0xC140);
       EXPECT_EQ(o.log, (Log{{false, 0xE0FF, 0x40, 5}, {false, 0xE000, 0xC1, 5}}));
     }},
    {.name = "JMP through a mirror pointer reads RAM on the bus",
     .code = {{kBase, {0x6C, 0x10, 0x08}}},
     .setup = [](Machine& m) { m.ram[0x10] = 0x00; m.ram[0x11] = 0x90; },
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.pc, 0x9000);
       EXPECT_EQ(o.log, (Log{{false, 0x0810, 0x00, 5}, {false, 0x0811, 0x90, 5}}));
     }},
    {.name = "BRK pushes PC + 2 and the status with bits 5 and 4, sets I, jumps through $FFFE",
     .code = {{kBase, {0x00, 0xEA}}, {0xD000, {0x40}}},
     .data = {{0xFFFE, {0x00, 0xD0}}},
     .setup = [](Machine& m) {
       m.flag_n = m.flag_v = m.flag_d = m.flag_i = m.flag_z = 0;
       m.flag_c = 1;
       m.s = 0xFD;
     },
     .check = [](const Outcome& o) {
       const Machine& m = o.machine;
       EXPECT_EQ(o.pc, 0xD000);
       EXPECT_EQ(m.ram[0x1FD], 0xC0);
       EXPECT_EQ(m.ram[0x1FC], 0x02);
       EXPECT_EQ(m.ram[0x1FB], 0x31);
       EXPECT_EQ(m.s, 0xFA);
       EXPECT_EQ(m.flag_i, 1);
       EXPECT_EQ(o.log, (Log{{false, 0xFFFE, 0x00, 7}, {false, 0xFFFF, 0xD0, 7}}));
       EXPECT_EQ(o.cycles, 7u);
     }},
    {.name = "CLV, CLI, SED and NOP take 2 cycles each",
     .code = {{kBase, {0xB8, 0x58, 0xF8, 0xEA}}},
     .setup = [](Machine& m) { m.flag_v = 1; m.flag_i = 1; m.flag_d = 0; },
     .steps = 4,
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.machine.flag_v, 0);
       EXPECT_EQ(o.machine.flag_i, 0);
       EXPECT_EQ(o.machine.flag_d, 1);
       EXPECT_EQ(o.pc, 0xC004);
       EXPECT_EQ(o.cycles, 8u);
     }},
    {.name = "TSX sets N and Z from S; TXS sets no flag",
     .code = {{kBase, {0xBA, 0xA2, 0x00, 0x9A}}},
     .setup = [](Machine& m) { m.s = 0x80; },
     .steps = 3,
     .check = [](const Outcome& o) {
       EXPECT_EQ(o.machine.s, 0x00);
       EXPECT_EQ(o.machine.x, 0x00);
       EXPECT_EQ(o.machine.flag_z, 1) << "from LDX #0; TXS leaves it";
       EXPECT_EQ(o.cycles, 6u);
     }},
};

MachinePtr make_case_machine(const HandCase& row, const std::vector<uint8_t>& image) {
  MachinePtr machine = make_machine(image);
  row.setup(*machine);
  return machine;
}

// Takes the log by value and makes its cycle counts relative to start, so the rows can give costs
// from 0 on, whatever the count was after power-on.
Outcome finish(const Machine& machine, uint16_t pc, uint32_t start, std::vector<BusAccess> log) {
  for (BusAccess& access : log) access.cycle_count -= start;
  return {machine, pc, machine.cycle_count - start, std::move(log)};
}

// The chunk must lie wholly between $C000 and $FFFF; two bytes at $FFFE just fit.
void place(const Chunk& chunk, std::vector<uint8_t>& image) {
  std::copy(chunk.bytes.begin(), chunk.bytes.end(), image.begin() + (chunk.address - kBase));
}

// Instruction starts of a chunk, in order.
std::vector<uint16_t> chunk_starts(const Chunk& chunk) {
  std::vector<uint16_t> starts;
  for (size_t at = 0; at < chunk.bytes.size();) {
    starts.push_back(static_cast<uint16_t>(chunk.address + at));
    const Opcode* op = find_opcode(chunk.bytes[at]);
    // A byte that is no opcode counts as one, which keeps the loop moving.
    at += op ? static_cast<size_t>(instruction_length(*op)) : 1;
  }
  return starts;
}

// --- Tests. ---

TEST(ReferenceCpu, RefusesEveryUndocumentedOpcodeAndChangesNothing) {
  std::vector<uint8_t> image(kWindowSize, 0xEA);
  MachinePtr machine = make_machine(image);
  // A known count that isn't 0, so that both added cycles and a reset would show.
  machine->cycle_count = 100;
  int refused = 0;
  for (int code = 0; code < 256; ++code) {
    image[0] = static_cast<uint8_t>(code);
    const ReferenceWindow window = reference_window(image);
    if (find_opcode(static_cast<uint8_t>(code))) continue;
    bus_log.clear();
    EXPECT_THROW(reference_step(*machine, kBase, window), std::invalid_argument) << "opcode " << code;
    EXPECT_EQ(machine->cycle_count, 100u) << "opcode " << code;
    EXPECT_TRUE(bus_log.empty()) << "opcode " << code;
    ++refused;
  }
  // 105 codes. If the table lost a row, its code would be tried here too and the count would be
  // 106.
  EXPECT_EQ(refused, 256 - 151);
}

TEST(ReferenceCpu, RunsEveryDocumentedOpcode) {
  std::vector<uint8_t> image(kWindowSize, 0x00);
  MachinePtr machine = make_machine(image);
  for (const Opcode& op : kOpcodes) {
    // Each opcode runs alone at $C000 and the PC it returns is ignored, so jumps and returns may
    // lead anywhere. The zero bytes behind it serve as operands.
    image[0] = op.code;
    EXPECT_NO_THROW(reference_step(*machine, kBase, reference_window(image))) << op.name;
  }
  EXPECT_EQ(std::size(kOpcodes), 151u);
}

TEST(ReferenceCpu, AnInstructionRunningPastTheImageIsRefused) {
  std::vector<uint8_t> image(kWindowSize, 0xEA);
  // LDA absolute at $FFFF needs two more bytes than the image has.
  image.back() = 0xAD;
  MachinePtr machine = make_machine(image);
  EXPECT_THROW(reference_step(*machine, 0xFFFF, reference_window(image)), std::out_of_range);
  // One address below the window, where pc - base would be negative.
  EXPECT_THROW(reference_step(*machine, 0xBFFF, reference_window(image)), std::out_of_range);
}

TEST(TranslatorVsReference, HandWrittenCases) {
  for (const HandCase& row : kHandCases) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> image(kWindowSize, 0x00);  // BRK: a filler byte that is an instruction
    std::vector<uint16_t> seeds;
    for (const Chunk& chunk : row.code) {
      place(chunk, image);
      for (uint16_t pc : chunk_starts(chunk)) seeds.push_back(pc);
    }
    // After the code, and without seeds: these bytes are read as data, not run.
    for (const Chunk& chunk : row.data) place(chunk, image);
    const Translation translation = translate_window(image, seeds);
    ASSERT_TRUE(translation.ok) << translation.error;
    const ReferenceWindow window = reference_window(image);
    MachinePtr translated = make_case_machine(row, image);
    MachinePtr reference = make_case_machine(row, image);
    const uint32_t start = translated->cycle_count;

    uint16_t translated_pc = row.code[0].address;
    uint16_t reference_pc = translated_pc;
    std::vector<BusAccess> translated_log;
    std::vector<BusAccess> reference_log;
    if (row.whole_run) {
      // The reference goes first, so that its exit PC is known for the report should the
      // translated run end the process. With too few steps in a row it would still be inside the
      // window, and the PCs compared below would differ.
      for (int step = 0; step < row.steps && reference_pc >= kBase; ++step) {
        const StepResult r = interpreted_step(window, *reference, reference_pc);
        reference_log.insert(reference_log.end(), r.log.begin(), r.log.end());
        reference_pc = r.pc;
      }
      bus_log.clear();
      step_in_flight = {&image, row.name, translated_pc, reference_pc};
      translated_pc = run_routine(translation.routines[0], *translated, translated_pc);
      step_in_flight.image = nullptr;
      translated_log.swap(bus_log);
      EXPECT_EQ(first_difference(*translated, {translated_pc, translated_log}, *reference,
                                 {reference_pc, reference_log}),
                "");
    }
    // No turns for a whole run, which has already been compared above.
    for (int step = 0; step < (row.whole_run ? 0 : row.steps); ++step) {
      const StepResult r = interpreted_step(window, *reference, reference_pc);
      step_in_flight = {&image, row.name, translated_pc, r.pc};
      const StepResult t = translated_step(translation.routines[0], *translated, translated_pc);
      step_in_flight.image = nullptr;
      // Compared after each step, so the message names the first step that went wrong and not only
      // a wrong end.
      EXPECT_EQ(first_difference(*translated, t, *reference, r), "") << "step " << step + 1;
      translated_log.insert(translated_log.end(), t.log.begin(), t.log.end());
      reference_log.insert(reference_log.end(), r.log.begin(), r.log.end());
      translated_pc = t.pc;
      reference_pc = r.pc;
    }
    {
      SCOPED_TRACE("reference");
      // The reference has to meet the hand-worked numbers too. Comparing the sides with each other
      // would not find a mistake that both make.
      row.check(finish(*reference, reference_pc, start, reference_log));
    }
    {
      SCOPED_TRACE("translator");
      row.check(finish(*translated, translated_pc, start, translated_log));
    }
  }
}

TEST(TranslatorVsReference, GeneratedSequencesAgreeAfterEveryBlock) {
  constexpr uint64_t kSequences = 600;
  std::array<int, 256> executed{};
  // emplace keeps the first failure of an opcode and ignores later ones, so a fault that breaks
  // hundreds of sequences prints one message.
  std::map<uint8_t, std::string> first_failure_by_opcode;
  int failed = 0;
  long steps = 0;
  for (uint64_t seed = 1; seed <= kSequences; ++seed) {
    const SequenceReport report = compare_sequence(seed, executed);
    steps += report.steps;
    if (report.failure.empty()) continue;
    ++failed;
    first_failure_by_opcode.emplace(report.failed_opcode, report.failure);
  }
  for (const auto& [opcode, failure] : first_failure_by_opcode) ADD_FAILURE() << failure;
  EXPECT_EQ(failed, 0) << "of " << kSequences << " sequences";

  // The comparison proves little unless every opcode really ran, many times.
  for (const Opcode& op : kOpcodes) {
    EXPECT_GE(executed[op.code], 20) << op.name << " $" << std::hex << int{op.code} << " ran too rarely";
  }
  // More than 33 steps per sequence on average, which would fail if most programs ended early.
  EXPECT_GT(steps, 20000);
}

TEST(TranslatorVsReference, WholeRunsLeaveWithTheReferenceState) {
  int compared_runs = 0;
  int reported = 0;
  for (uint64_t seed = 1; seed <= 300; ++seed) {
    bool compared = false;
    const std::string failure = compare_whole_run(seed, compared);
    // Adds 1 for a run that left the window and was compared.
    compared_runs += compared;
    // reported counts each failure, but only the first five are printed.
    if (!failure.empty() && ++reported <= 5) ADD_FAILURE() << failure;
  }
  EXPECT_EQ(reported, 0);
  EXPECT_GT(compared_runs, 100) << "too few generated programs leave the window";
}

// A flag-setting instruction and the conditional branch right behind it run as one block in a
// whole run: every such pair, and pairs that don't qualify, from states that take the branch and
// states that don't, must end as the reference ends, running the two one by one.
TEST(TranslatorVsReference, PairsRunAsOneBlockAgreeTakenAndNot) {
  struct Instruction {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The rows marked "no pair" set flags as well, but don't join with the branch. They go through
  // the same checks, since the result must be the same either way.
  const Instruction firsts[] = {
      {"INX", {0xE8}},          {"INY", {0xC8}},          {"DEX", {0xCA}},          {"DEY", {0x88}},
      {"CMP #$40", {0xC9, 0x40}}, {"CMP $10", {0xC5, 0x10}}, {"CPX #$40", {0xE0, 0x40}}, {"CPX $10", {0xE4, 0x10}},
      {"CPY #$40", {0xC0, 0x40}}, {"CPY $10", {0xC4, 0x10}}, {"AND #$C1", {0x29, 0xC1}}, {"AND $10", {0x25, 0x10}},
      {"CMP $0010 (no pair)", {0xCD, 0x10, 0x00}},         {"LDA $10 (no pair)", {0xA5, 0x10}},
  };
  const Instruction branches[] = {{"BNE", {0xD0}}, {"BEQ", {0xF0}}, {"BCC", {0x90}}, {"BCS", {0xB0}},
                                  {"BPL", {0x10}}, {"BMI", {0x30}}, {"BVC (no pair)", {0x50}}};
  // Both sides of the operand $40, the sign change at $7F and $80, and the ends 0 and $FF, where
  // INX and DEX wrap. INX from $FF gives 0, and DEX from 1 does.
  constexpr uint8_t kValues[] = {0x00, 0x01, 0x3F, 0x40, 0x41, 0x7F, 0x80, 0xC1, 0xFF};
  for (const Instruction& first : firsts) {
    for (const Instruction& branch : branches) {
      const std::string name = std::string(first.name) + ", " + branch.name;
      SCOPED_TRACE(name);
      // Not taken: LDA #1 and leave; taken: five bytes on, LDA #2 and leave.
      std::vector<uint8_t> code = first.bytes;
      // The offset 5 skips LDA #$01 and JMP $8000, 2 + 3 bytes, and lands on LDA #$02. A at the
      // exit therefore tells which way the branch went.
      code.insert(code.end(), {branch.bytes[0], 0x05, 0xA9, 0x01, 0x4C, 0x00, 0x80, 0xA9, 0x02, 0x4C, 0x00, 0x80});
      std::vector<uint8_t> image(kWindowSize, 0x00);
      std::copy(code.begin(), code.end(), image.begin());
      // Only the first instruction is a seed here, unlike in the generated programs, where each
      // start is one.
      const Translation translation = translate_window(image, {kBase});
      ASSERT_TRUE(translation.ok) << translation.error;
      const ReferenceWindow window = reference_window(image);
      int taken = 0;
      int not_taken = 0;
      for (const uint8_t value : kValues) {
        // The operand at $10 is once equal to the register and once $40, so the compares with
        // memory see both equal and unequal values.
        for (const uint8_t memory : {value, uint8_t{0x40}}) {
          auto set_up = [&](Machine& machine) {
            // The seed depends only on the two values, so both Machines get the same state. The
            // registers and $10 are set afterwards, as randomise fills them too.
            randomise(machine, value * 31u + memory);
            machine.a = machine.x = machine.y = value;
            machine.ram[0x10] = memory;
          };
          MachinePtr reference = make_machine(image);
          set_up(*reference);
          StepResult reference_result{kBase, {}};
          // Four steps are enough: the first instruction, the branch, a load and the jump out.
          for (int step = 0; step < 4 && reference_result.pc >= kBase; ++step) {
            const StepResult r = interpreted_step(window, *reference, reference_result.pc);
            reference_result.log.insert(reference_result.log.end(), r.log.begin(), r.log.end());
            reference_result.pc = r.pc;
          }
          MachinePtr translated = make_machine(image);
          set_up(*translated);
          bus_log.clear();
          step_in_flight = {&image, name, kBase, reference_result.pc};
          StepResult translated_result{run_routine(translation.routines[0], *translated, kBase), {}};
          step_in_flight.image = nullptr;
          translated_result.log.swap(bus_log);
          EXPECT_EQ(first_difference(*translated, translated_result, *reference, reference_result), "")
              << "A, X, Y $" << std::hex << int{value} << ", $10 holds $" << int{memory};
          (reference->a == 2 ? taken : not_taken) += 1;
        }
      }
      // Both ways must have come up among the states, or the pair was only half tested. For BVC
      // the random V decides, since none of the first instructions changes it.
      EXPECT_GT(taken, 0);
      EXPECT_GT(not_taken, 0);
    }
  }
}

// The test cartridges' own windows: every entry the game's seeds give, stepped from many random
// states on both sides. The windows are translated without their hook sites, which the reference
// knows nothing of, and with the bus that records.
struct GameWindows {
  const char* name;
  const char* cartridge;
  int32_t version;
  // The two versions' translate functions take different hook site types, so the small wrappers
  // below give them one signature.
  bool (*translate)(const std::vector<uint8_t>& prg, std::vector<TranslatedRoutine>& routines, std::string& error);
};

bool translate_us(const std::vector<uint8_t>& prg, std::vector<TranslatedRoutine>& routines, std::string& error) {
  return translate_us_program(prg, us_hook_sites(), routines, error);
}
bool translate_prototype(const std::vector<uint8_t>& prg, std::vector<TranslatedRoutine>& routines,
                         std::string& error) {
  return translate_prototype_program(prg, prototype_hook_sites(), routines, error);
}

// Unlike the version with a seed, this one draws from the caller's generator, so each call gives a
// new state. The two sides agree only if their generators stand at the same point.
void randomise(Machine& machine, Rng& rng, uint8_t bank) {
  machine.a = rng.byte();
  machine.x = rng.byte();
  machine.y = rng.byte();
  machine.s = rng.byte();
  for (uint8_t Machine::*flag : {&Machine::flag_n, &Machine::flag_v, &Machine::flag_d, &Machine::flag_i,
                                 &Machine::flag_z, &Machine::flag_c}) {
    machine.*flag = rng.byte() & 1;
  }
  for (uint8_t& byte : machine.ram) byte = rng.byte();
  machine.cycle_count = static_cast<uint32_t>(rng.below(20000));
  // The register alone doesn't change the mapping; update_prg_bank makes the $8000 window follow
  // it.
  machine.mmc1_prg_register = bank;
  update_prg_bank(machine);
}

// A PC known only at run time must be an entry of the window or lie outside it, or the translated
// side stops the program as the game would: RTS, RTI and JMP (ptr) are aimed at an entry.
void aim_run_time_pc(Machine& machine, const std::vector<uint8_t>& image, uint16_t base, uint16_t pc,
                     uint16_t target) {
  const size_t at = pc - base;
  const uint8_t opcode = image[at];
  // The byte offset places above S, wrapped within page 1 as pulls do: with S = $FF, stack(1) is
  // $0100.
  const auto stack = [&](int offset) -> uint8_t& { return machine.ram[0x100 + ((machine.s + offset) & 0xFF)]; };
  if (opcode == 0x60) {
    // RTS adds 1 to what it pulls, so one less is stored: for $C000 the bytes are $FF and $BF.
    stack(1) = static_cast<uint8_t>(target - 1);
    stack(2) = static_cast<uint8_t>((target - 1) >> 8);
  } else if (opcode == 0x40) {
    // RTI pulls the status first, so stack(1) keeps its random value and the PC starts at
    // stack(2). Nothing is subtracted, as RTI adds nothing.
    stack(2) = static_cast<uint8_t>(target);
    stack(3) = static_cast<uint8_t>(target >> 8);
  } else if (opcode == 0x6C) {
    const uint16_t pointer = static_cast<uint16_t>(image[at + 1] | image[at + 2] << 8);
    // Only when both bytes, pointer and pointer + 1, lie in the 2 KB of RAM; elsewhere there is no
    // RAM byte to set directly.
    if (pointer < 0x07FF) {
      machine.ram[pointer] = static_cast<uint8_t>(target);
      machine.ram[pointer + 1] = static_cast<uint8_t>(target >> 8);
    }
  }
}

// Translates each game once to learn its windows and entries, then translates each window again by
// itself and steps it from each entry against the interpreter.
TEST(TranslatorVsReference, GameWindowsAgreeAtEveryEntry) {
  const GameWindows games[] = {
      {"US", ZB_CARTRIDGE_DIR "/us.nes", 0, translate_us},
      {"prototype", ZB_CARTRIDGE_DIR "/prototype.nes", 1, translate_prototype},
  };
  constexpr int kStatesPerEntry = 8;
  for (const GameWindows& game : games) {
    std::vector<uint8_t> prg;
    std::vector<uint8_t> chr;
    std::string error;
    ASSERT_TRUE(read_rom_file(game.cartridge, game.version, prg, chr, error)) << error;
    std::vector<TranslatedRoutine> routines;
    ASSERT_TRUE(game.translate(prg, routines, error)) << game.name << ": " << error;
    long steps = 0;
    for (const TranslatedRoutine& routine : routines) {
      const size_t offset = static_cast<size_t>(routine.bank) * kWindowSize;
      const std::vector<uint8_t> image(prg.begin() + static_cast<long>(offset),
                                       prg.begin() + static_cast<long>(offset + kWindowSize));
      std::vector<uint16_t> entries;
      for (size_t i = 0; i < routine.jump_table.size(); ++i) {
        // The table has a place for each address of the window, so the index plus the base is the
        // PC.
        if (routine.jump_table[i] != kNoEntry) entries.push_back(static_cast<uint16_t>(routine.window_base + i));
      }
      // The entries found above are the seeds now, so each of them can be stepped from directly.
      // The empty lists leave out what the game adds to a window.
      const RoutineSpec spec{image, routine.window_base, routine.bank, routine.fixed, entries, {}, {},
                             recording_read, recording_write, {}};
      std::vector<TranslatedRoutine> alone;
      ASSERT_TRUE(translate_program({&spec, 1}, alone, error)) << error;
      const ReferenceWindow window{image, routine.window_base, recording_read, recording_write};
      // The fixed window can run with any bank at $8000, and bank 4 is used for it. A switchable
      // window must have its own bank there, or bus reads would see other bytes than the image.
      const uint8_t bank = static_cast<uint8_t>(routine.fixed ? 4 : routine.bank);
      // Seeded by bank and version, 5001 for bank 5 of the prototype, so a window's states don't
      // depend on the windows tested before it.
      Rng rng{static_cast<uint64_t>(routine.bank) * 1000 + static_cast<uint64_t>(game.version)};
      MachinePtr translated = machine_new();
      MachinePtr reference = machine_new();
      for (Machine* machine : {translated.get(), reference.get()}) {
        machine->prg_rom = prg;
        machine->chr_rom = chr;
        machine->version = game.version;
        machine_power_on(*machine);
      }
      int reported = 0;
      for (uint16_t pc : entries) {
        for (int state = 0; state < kStatesPerEntry; ++state) {
          // Copied before rng is used, so that the reference draws the same numbers as the
          // translated side. Only rng moves on, and the next state is a new one.
          Rng twin = rng;
          randomise(*translated, rng, bank);
          randomise(*reference, twin, bank);
          // Drawn once and used for both, as two draws would aim the sides at different entries.
          const uint16_t target = entries[rng.below(static_cast<unsigned>(entries.size()))];
          aim_run_time_pc(*translated, image, routine.window_base, pc, target);
          aim_run_time_pc(*reference, image, routine.window_base, pc, target);
          const StepResult translated_result = translated_step(alone[0], *translated, pc);
          const StepResult reference_result = interpreted_step(window, *reference, pc);
          ++steps;
          const std::string difference =
              first_difference(*translated, translated_result, *reference, reference_result);
          // Three messages per window are enough to go by; the count goes on for the check below.
          if (!difference.empty() && ++reported <= 3) {
            ADD_FAILURE() << game.name << " bank " << routine.bank << ": "
                          << disassemble(image, pc, routine.window_base) << ": " << difference;
          }
        }
      }
      EXPECT_EQ(reported, 0) << game.name << " bank " << routine.bank;
    }
    // More than 500 entries in each game. Fewer would mean that the translation found little of
    // the code, and the agreement above would then prove little.
    EXPECT_GT(steps, 500 * kStatesPerEntry) << game.name;
  }
}

}  // namespace
