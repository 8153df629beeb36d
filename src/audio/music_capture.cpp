#include "audio/music_capture.h"

#include <cstdint>

#include "machine/bus.h"
#include "machine/fatal_stop.h"
#include "machine/machine.h"

namespace {

constexpr uint16_t kRoutine = 0x0191;
constexpr uint8_t kStaAbsolute = 0x8D;
constexpr uint8_t kRts = 0x60;
constexpr uint16_t kChannelValue = 0x001E;
constexpr uint16_t kTriangleControl = 0x4008;

// $4000, $4004, $4008 and $400C: the first register of each music channel.
bool first_channel_register(uint16_t address) {
  return address >= 0x4000 && address <= 0x400C && (address & 3) == 0;
}

// Duty and length halt stay, so lengths and sweeps run on as the engine expects; constant
// volume 0 is silent even where the engine asked for the envelope. The triangle has no volume:
// its control flag with a linear reload of 0 stops it.
uint8_t silenced(uint16_t address, uint8_t value) {
  if (address == kTriangleControl) return 0x80;
  return static_cast<uint8_t>((value & 0xE0) | 0x10);
}

MidiChannelShadow* listened_channel(Machine& machine) {
  if (machine.x >= kMusicChannels || !machine.midi_music.capturing()) return nullptr;
  return &machine.midi_music.channels[machine.x];
}

}  // namespace

void ram_routine_0191(Machine& machine) {
  // The operand is the game's to change; the opcodes never are.
  if (machine.ram[kRoutine] != kStaAbsolute || machine.ram[kRoutine + 3] != kRts) {
    fatal_stop("fatal: unexpected code at $0191\n");
  }
  const auto address = static_cast<uint16_t>(machine.ram[kRoutine + 1] | machine.ram[kRoutine + 2] << 8);
  uint8_t value = machine.a;
  const bool muting = machine.midi_music.synth != nullptr || machine.music_off;
  if (muting && machine.x < kMusicChannels && first_channel_register(address)) value = silenced(address, value);
  cpu_write(machine, address, value);
}

void midi_note_on_hook(Machine& machine) {
  if (MidiChannelShadow* channel = listened_channel(machine)) channel->retrigger = 1;
}

void midi_channel_value_hook(Machine& machine) {
  if (MidiChannelShadow* channel = listened_channel(machine)) channel->reg0 = machine.ram[kChannelValue];
}

void midi_channel_period_hook(Machine& machine) {
  if (MidiChannelShadow* channel = listened_channel(machine)) {
    channel->timer_low = machine.a;
    channel->timer_high = machine.y;
  }
}
