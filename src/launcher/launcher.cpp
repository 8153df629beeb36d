#include "launcher/launcher.h"

#include "platform/log.h"

// The launcher window isn't built yet: a pass that would show it ends the program, so a game
// is started with --no-launcher (or show_launcher=0 in settings.ini) for now.
bool run_launcher(Settings&, bool, const std::string&) {
  log_line("launcher: not available yet; start with --no-launcher\n");
  return false;
}
