#pragma once
// A recording bus for tests: every access goes to the console bus as usual and is also appended
// to one global log, so two runs can be compared access by access.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

struct Machine;

struct BusAccess {
  bool write = false;
  uint16_t address = 0;
  uint8_t value = 0;         // the byte read or written
  uint32_t cycle_count = 0;  // Machine.cycle_count at the access: the instruction's own cycles are in it
  bool operator==(const BusAccess&) const = default;
};

extern std::vector<BusAccess> bus_log;

// BusRead and BusWrite functions: they log, then forward to cpu_read and cpu_write.
uint8_t recording_read(Machine& machine, uint16_t address);
void recording_write(Machine& machine, uint16_t address, uint8_t value);

// "read $2002 -> $80 at cycle 1234"
std::string describe_access(const BusAccess& access);
// GoogleTest's printer for BusAccess, found through its namespace.
void PrintTo(const BusAccess& access, std::ostream* out);
