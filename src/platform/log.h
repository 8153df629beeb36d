#pragma once
// The one function every subsystem logs through. It writes to standard error; set_up_console
// decides where that leads. Reports and dumps go to standard output instead.

#include <string>

#if defined(__GNUC__) || defined(__clang__)
#define ZB_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(printf, format_index, first_argument)))
#else
#define ZB_PRINTF_FORMAT(format_index, first_argument)
#endif

// printf-style; false when the write failed.
bool log_line(const char* format, ...) ZB_PRINTF_FORMAT(1, 2);

// Writes text to standard output; a failed write is logged ("cannot write standard output") and
// gives false.
bool print_text(const std::string& text);
