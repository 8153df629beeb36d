#include "machine/fatal_stop.h"

#include <cstdio>
#include <cstdlib>

#include "game/frame_watch.h"
#include "platform/log.h"

void fatal_stop(const char* line) {
  // Exiting frees the Machine's routines, which the watch's thread must not touch by then.
  stop_frame_watch();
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

void fatal_frame_never_ends(uint16_t pc, uint32_t cycles, int bank, int prg_bank) {
  char line[128];
  std::snprintf(line, sizeof line,
                "fatal: the frame hasn't ended after %u cycles, at $%04X (bank %d, PRG bank at $8000 = %d)\n",
                static_cast<unsigned>(cycles), pc, bank, prg_bank);
  fatal_stop(line);
}
