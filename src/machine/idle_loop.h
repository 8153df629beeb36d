#pragma once
// One pass of the game's wait for vertical blank, which the frame hook replays for the rest of
// each frame: the routine the wait calls shifts RAM $045F-$0466 right as one 64-bit value ($045F
// the highest byte), feeding in bit 1 of $045F XOR $0460, and leaves bit 1 of $045F in $0018.

#include <cstdint>

constexpr uint16_t kShiftRegister = 0x045F;  // eight bytes, $045F the most significant
constexpr uint16_t kShiftScratch = 0x0018;
// A pass with the wait's JSR, its LDA and its taken BEQ; one more when the feedback bit is 1.
constexpr uint32_t kIdleIterationCycles = 89;

struct IdlePass {
  uint8_t scratch = 0;   // what the routine leaves in $0018
  uint8_t feedback = 0;  // 2 when a 1 is shifted into $045F, else 0; A holds it after the routine
  uint8_t carry = 0;     // the bit shifted out of $0466
};

inline IdlePass idle_pass(uint8_t* shift_register) {
  uint8_t* bytes = shift_register;
  const IdlePass pass{static_cast<uint8_t>(bytes[0] & 2), static_cast<uint8_t>((bytes[0] ^ bytes[1]) & 2),
                      static_cast<uint8_t>(bytes[7] & 1)};
  for (int i = 7; i > 0; --i) bytes[i] = static_cast<uint8_t>(bytes[i] >> 1 | bytes[i - 1] << 7);
  bytes[0] = static_cast<uint8_t>(bytes[0] >> 1 | (pass.feedback ? 0x80 : 0));
  return pass;
}
