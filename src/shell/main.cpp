// Program entry. For now the program checks a ROM named on its command line against the ROM
// table and loads it into a fresh console.

#include <cstdio>
#include <string>

#include "machine/machine.h"
#include "machine/power_on.h"
#include "machine/rom_file.h"
#include "platform/log.h"
#include "platform/platform.h"

namespace {

// A headless run uses one Machine in static storage: it is far too large for the stack.
Machine static_machine;

int usage() {
  log_line("usage: zorblax ROM-FILE [--prototype]\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  set_up_console();
  current_machine = &static_machine;

  std::string path;
  int32_t version = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--prototype") {
      version = 1;
    } else if (path.empty() && !argument.starts_with("--")) {
      path = argument;
    } else {
      return usage();
    }
  }
  if (path.empty()) return usage();

  std::string error;
  if (!load_machine_rom(static_machine, path, version, error)) {
    log_line("%s\n", error.c_str());
    return 1;
  }
  machine_power_on(static_machine);
  std::printf("%s: %s\n", path.c_str(), rom_info(static_machine.version).title);
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  destroy_static_machine(static_machine);
  return written ? 0 : 1;
}
