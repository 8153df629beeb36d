// Program entry: reads the command line, finds the ROMs and runs one mode: the language report,
// the headless run, or the windowed game.

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_init.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "language/language_choice.h"
#include "language/language_report.h"
#include "machine/machine.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/x11_errors.h"
#include "shell/command_line.h"
#include "shell/game_setup.h"
#include "shell/headless_runner.h"
#include "shell/play_pass.h"
#include "shell/program_state.h"
#include "shell/rom_lookup.h"
#include "shell/settings.h"

#ifdef _WIN32
// A GUI program's entry is WinMain; SDL's runner turns the process command line into UTF-8 and
// hands it to the real main function.
#define SDL_MAIN_HANDLED
#include <SDL3/SDL_main.h>
#include <windows.h>
#endif

namespace {

// The headless run plays on this Machine: it is far too large for the stack.
Machine static_machine;

// main's state for the whole run; the headless run and the play passes read it.
ProgramState program_state;

void release_static_machine() { destroy_static_machine(static_machine); }

// One pass after another, each on a Machine of its own, until the player quits. Only the first
// pass may skip the launcher; with --no-launcher the program ends after that game.
int run_play_loop(ProgramState& state) {
  if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
    log_line("SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  log_x11_errors_instead_of_ending();
  // Apart from video, so that a machine without a sound device still plays, silently.
  if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) log_line("no sound: %s\n", SDL_GetError());

  Settings settings;
  state.options.first_pass = true;
  PassOutcome outcome = PassOutcome::kPlayed;
  for (;;) {
    MachinePtr machine = machine_new();
    current_machine = machine.get();
    outcome = play_pass(state, settings, *machine);
    machine_delete(machine);
    current_machine = nullptr;
    if (outcome != PassOutcome::kPlayed || state.options.no_launcher) break;
    end_first_pass(state);
  }
  SDL_Quit();
  return outcome == PassOutcome::kFailed ? 1 : 0;
}

// Both games' reports, the US release's first. A report that can't be made says why in its
// place and makes the result 1; a ROM that no longer loads ends the report there.
int run_language_report(const ProgramState& state) {
  const RomLookupResult& roms = state.roms;
  int result = 0;
  for (const int32_t version : {0, 1}) {
    if (version == 1 && !roms.prototype_rom_found) {
      if (!print_text("(the prototype's ROM isn't there: " + roms.prototype_error + ")\n")) return 1;
      result = 1;
      continue;
    }
    const std::string& own_rom = version == 1 ? roms.prototype_rom_path : roms.us_rom_path;
    const GameLanguageReport report = game_language_report(version, own_rom, font_rom_path(roms, version));
    if (!report.loaded) {
      report_missing_rom(report.text, state.options.headless);
      return 1;
    }
    if (!print_text(report.text + "\n")) return 1;
    if (!report.built) result = 1;
  }
  return result;
}

int run_program(int argc, char** argv) {
  set_up_console();
#ifdef SIGXFSZ
  // Under a file-size limit a write past it would end the program by this signal, halfway
  // through a file; ignored, the write fails with EFBIG, and the writer keeps the old file.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  std::atexit(release_static_machine);
  current_machine = &static_machine;

  ProgramState& state = program_state;
  std::string usage;
  if (!parse_command_line(argc, argv, state, usage)) {
    log_line("%s", usage.c_str());
    return 1;
  }

  std::string message;
  if (!look_up_roms(state.options.rom_path_argument, program_folder(), state.roms, message)) {
    report_missing_rom(message, state.options.headless);
    return 1;
  }

  // Checked only now, so that a missing ROM is what a player hears about first.
  if (state.options.language_argument) {
    LanguageChoice choice = kLanguageDefault;
    if (!parse_language(state.options.language_argument, choice)) {
      log_line("--language: default, en or ja\n");
      return 1;
    }
    state.options.language_choice = choice;
  }

  if (state.options.lang_report) return run_language_report(state);
  if (state.options.headless) return run_headless(static_machine, state);

  return run_play_loop(state);
}

}  // namespace

#ifdef _WIN32
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return SDL_RunApp(0, nullptr, run_program, nullptr);
}
#else
int main(int argc, char** argv) { return run_program(argc, argv); }
#endif
