#include "machine/fatal_stop.h"

#include <cstdio>
#include <cstdlib>

#include "platform/log.h"

void fatal_stop(const char* line) {
  // The line is text, not a format: a '%' in it must come out as it is.
  log_line("%s", line);
  std::fflush(stderr);
  std::exit(2);
}

void fatal_no_translated_code(uint16_t pc, int bank, int prg_bank) {
  char line[96];
  std::snprintf(line, sizeof line, "fatal: no translated code for $%04X (bank %d, PRG bank at $8000 = %d)\n", pc,
                bank, prg_bank);
  fatal_stop(line);
}
