// The sound chip runs every CPU cycle, four times over in fast forward: what one frame costs.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "machine/apu.h"

namespace {

// All four channels sounding: the state of a busy moment of music.
void start_music(Apu& apu) {
  apu_reset(apu);
  apu_write(apu, 0x4015, 0x0F);
  apu_write(apu, 0x4000, 0xBF);
  apu_write(apu, 0x4001, 0x00);
  apu_write(apu, 0x4002, 0xFD);
  apu_write(apu, 0x4003, 0x08);
  apu_write(apu, 0x4004, 0x7A);
  apu_write(apu, 0x4005, 0x9A);
  apu_write(apu, 0x4006, 0x7E);
  apu_write(apu, 0x4007, 0x09);
  apu_write(apu, 0x4008, 0xFF);
  apu_write(apu, 0x400A, 0xA9);
  apu_write(apu, 0x400B, 0x08);
  apu_write(apu, 0x400C, 0x34);
  apu_write(apu, 0x400E, 0x03);
  apu_write(apu, 0x400F, 0x08);
  apu_end_frame(apu);
}

struct Write {
  uint16_t address;
  uint8_t value;
};

// Ten notes' worth of writes, four to a channel, as a music driver makes them in a frame.
constexpr std::array<Write, 40> kFrameWrites = {{
    {0x4000, 0xBF}, {0x4001, 0x00}, {0x4002, 0xFD}, {0x4003, 0x08}, {0x4004, 0x7A},
    {0x4005, 0x9A}, {0x4006, 0x7E}, {0x4007, 0x09}, {0x4008, 0xFF}, {0x400A, 0xA9},
    {0x400B, 0x08}, {0x400C, 0x34}, {0x400E, 0x03}, {0x400F, 0x08}, {0x4011, 0x20},
    {0x4015, 0x0F}, {0x4000, 0xB8}, {0x4002, 0xE0}, {0x4004, 0x76}, {0x4006, 0x70},
    {0x400A, 0x90}, {0x400C, 0x36}, {0x400E, 0x05}, {0x4000, 0xB4}, {0x4002, 0xC9},
    {0x4003, 0x08}, {0x4004, 0x72}, {0x4006, 0x64}, {0x4007, 0x09}, {0x4008, 0x40},
    {0x400A, 0x7E}, {0x400B, 0x08}, {0x400C, 0x32}, {0x400E, 0x08}, {0x400F, 0x10},
    {0x4000, 0xB2}, {0x4004, 0x71}, {0x400A, 0xA9}, {0x4011, 0x00}, {0x4017, 0x00},
}};

void BM_ApuFrameWithWrites(benchmark::State& state) {
  Apu apu{};
  start_music(apu);
  for (auto _ : state) {
    for (const Write& write : kFrameWrites) apu_write(apu, write.address, write.value);
    benchmark::DoNotOptimize(apu_end_frame(apu).data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("items = frames");
}
BENCHMARK(BM_ApuFrameWithWrites);

void BM_ApuRunWholeFrame(benchmark::State& state) {
  Apu apu{};
  start_music(apu);
  int64_t cycles = 0;
  for (auto _ : state) {
    const int32_t frame_cycles = kApuFrameCycles + apu.frame_parity;
    apu_run(apu, frame_cycles);
    benchmark::DoNotOptimize(apu.samples.data());
    apu_end_frame(apu);
    cycles += frame_cycles;
  }
  state.SetItemsProcessed(cycles);
  state.counters["cycles_per_second"] = benchmark::Counter(static_cast<double>(cycles),
                                                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ApuRunWholeFrame);

// A frame in which the level holds, as between notes: the mixer's long runs of one level.
void BM_ApuQuietFrame(benchmark::State& state) {
  Apu apu{};
  apu_reset(apu);
  apu_end_frame(apu);
  for (auto _ : state) benchmark::DoNotOptimize(apu_end_frame(apu).data());
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("items = frames");
}
BENCHMARK(BM_ApuQuietFrame);

}  // namespace
