/*
 * Wraps the console bus so that each read and write is noted in one shared log on its way through,
 * and turns entries into text for test failures.
 */
#include "bus_log.h"

#include <cstdio>
#include <ostream>

#include "machine/bus.h"
#include "machine/machine.h"

// Only ever appended to here, so whoever compares two runs must empty it between them.
std::vector<BusAccess> bus_log;

uint8_t recording_read(Machine& machine, uint16_t address) {
  // Taken before the read, so cycles added by cpu_read can't shift the entry.
  const uint32_t cycles = machine.cycle_count;
  const uint8_t value = cpu_read(machine, address);
  bus_log.push_back({false, address, value, cycles});
  return value;
}

void recording_write(Machine& machine, uint16_t address, uint8_t value) {
  // Logged before forwarding, so an OAM DMA's 514 cycles are not in the entry.
  bus_log.push_back({true, address, value, machine.cycle_count});
  cpu_write(machine, address, value);
}

std::string describe_access(const BusAccess& access) {
  char text[64];
  std::snprintf(text, sizeof text, "%s $%04X %s $%02X at cycle %u", access.write ? "write" : "read", access.address,
                access.write ? "<-" : "->", access.value, static_cast<unsigned>(access.cycle_count));
  return text;
}

void PrintTo(const BusAccess& access, std::ostream* out) { *out << describe_access(access); }
