#include "platform/log.h"

#include <cstdarg>
#include <cstdio>

bool log_line(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  return written >= 0;
}
