#include "launcher/launcher.h"

#include "platform/log.h"

namespace {

LauncherHandler launcher_handler = nullptr;

}  // namespace

// The launcher window isn't built yet: a pass that would show it ends the program, so a game
// is started with --no-launcher (or show_launcher=0 in settings.ini) for now.
bool run_launcher(Settings& settings, bool prototype_usable, const std::string& why_not) {
  if (launcher_handler) return launcher_handler(settings, prototype_usable, why_not);
  log_line("launcher: not available yet; start with --no-launcher\n");
  return false;
}

void set_launcher_handler(LauncherHandler handler) { launcher_handler = handler; }
