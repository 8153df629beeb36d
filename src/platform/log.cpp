/*
 * Formats log lines onto standard error and writes plain text to standard output, logging a
 * failure there.
 */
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

bool print_text(const std::string& text) {
  // fwrite may only fill the buffer; the flush brings out errors such as a full disk.
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (!written) log_line("cannot write standard output\n");
  return written;
}
