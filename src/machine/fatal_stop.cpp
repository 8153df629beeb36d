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
