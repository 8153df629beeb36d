// Standard streams for a start without a terminal. A program started from a terminal or with
// its output redirected has both descriptors open and is left alone. A descriptor that is
// closed has nowhere to lead (there is no parent console to join here, unlike a windowed
// program on a system with consoles), so its stream goes to the log file in the settings home.

#include <fcntl.h>
#include <unistd.h>

#include <SDL3/SDL_filesystem.h>

#include <cstdio>

#include "platform/platform.h"

namespace {

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Points a closed standard descriptor at the log and makes its stream unbuffered, so each
// line is in the file as soon as it is written.
void lead_to_log(int log, int fd, FILE* stream) {
  if (log != fd && dup2(log, fd) != fd) return;
  std::setvbuf(stream, nullptr, _IONBF, 0);
  std::clearerr(stream);
}

}  // namespace

void set_up_console() {
  const bool output_open = is_open(STDOUT_FILENO);
  const bool error_open = is_open(STDERR_FILENO);
  if (output_open && error_open) return;

  const std::string home = config_home();
  if (home.empty()) return;
  SDL_CreateDirectory(home.c_str());
  const std::string log_path = home + "zorblax.log";

  // One open for both streams: they share one file offset, so standard output's and standard
  // error's lines follow each other in the order written instead of overwriting each other.
  // With descriptors closed the open may itself land on 1 or 2, the lowest free ones; no
  // close-on-exec, since it may become a standard descriptor that child programs inherit.
  const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (log < 0) return;
  if (!output_open) lead_to_log(log, STDOUT_FILENO, stdout);
  if (!error_open) lead_to_log(log, STDERR_FILENO, stderr);
  if (log != STDOUT_FILENO && log != STDERR_FILENO) close(log);
}
