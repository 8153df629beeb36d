#include "shell/headless_runner.h"

#include <cstdio>
#include <string>

#include "machine/machine.h"
#include "machine/power_on.h"
#include "machine/run_loop.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "shell/game_setup.h"
#include "shell/headless_outputs.h"
#include "shell/program_state.h"
#include "video/palette_file.h"

namespace {

// The frame callback is a plain function pointer, so the run's script is reached through here.
HeadlessScript* running_script = nullptr;

constexpr uint64_t kPressHeldFrames = 8;
constexpr uint16_t kRamAddressMask = 0x07FF;  // the 2 KB RAM repeats through $1FFF
constexpr int32_t kWidescreenMargin = 86;

bool refuse(const char* line) {
  log_line("%s\n", line);
  return false;
}

bool choose_and_load_game(Machine& machine, ProgramState& state) {
  RomLookupResult& roms = state.roms;
  if (state.options.prototype && !roms.prototype_rom_found) {
    log_line("prototype: %s\n", roms.prototype_error.c_str());
    return false;
  }
  return load_game_rom(machine, roms, state.options.prototype ? 1 : 0);
}

// The options that patch the PRG copy. Their builders do not exist yet, so asking for one ends
// the run rather than silently playing the unpatched game. The Totem Pole activation that
// follows the boss options needs --totem-pole or --boss-door, so it cannot be reached either.
bool refuse_unbuilt_patches(const Machine& machine, const ProgramState& state) {
  const OneShotOptions& one_shot = state.one_shot;
  if (one_shot.totem_pole) return refuse("--totem-pole: the Totem Pole isn't available yet");
  if (one_shot.fix_round7) return refuse("--fix-round7: the round 7 fix isn't available yet");
  if (one_shot.remix_seed) return refuse("--remix: the Remix isn't available yet");
  if (one_shot.boss_door >= 0) return refuse("--boss-door: placing a boss behind the doors isn't available yet");
  // Finished runs would be recorded into the file, and its store isn't there to write them.
  if (state.options.leaderboards_argument && !state.options.no_leaderboards) {
    return refuse("--leaderboards: the leaderboards file isn't available yet");
  }
  if (language_needs_patch(state.options.language_choice, machine.version)) {
    return refuse(machine.version == 0 ? "--language: the Japanese language build isn't available yet"
                                       : "--language: the English language build isn't available yet");
  }
  return true;
}

// The fields power-on reads (it counts trainers and debug options as cheating) or keeps.
void set_game_options(Machine& machine, const ProgramState& state) {
  const CommandLineOptions& options = state.options;
  const OneShotOptions& one_shot = state.one_shot;
  set_debug_starts(machine, state);
  set_trainers(machine, options.trainers);

  if (options.leaderboards_argument) {
    machine.leaderboards_path = options.leaderboards_argument;
    machine.leaderboards_on = !options.no_leaderboards && !one_shot.remix_seed;
  } else {
    machine.leaderboards_on = 0;
    machine.leaderboards_path.clear();
  }
  machine.board_key = {};
  machine.board_key.prototype = machine.version == 1;
  machine.board_key.difficulty = options.difficulty == -1 ? 1 : options.difficulty;
  machine.board_key.remix = 0;
}

bool power_on_console(Machine& machine, const ProgramState& state) {
  const CommandLineOptions& options = state.options;
  machine_power_on(machine);
  machine.difficulty = difficulty_level(options.difficulty);
  if (options.soundfont_argument) return refuse("--soundfont: SoundFont music isn't available yet");
  if (options.midi_argument) return refuse("--midi: MIDI recording isn't available yet");
  if (options.widescreen) set_widescreen_margin(machine, kWidescreenMargin);
  machine.widescreen_on = options.widescreen;
  if (options.mode3d) return refuse("--3d: the 3D mode isn't available yet");
  if (options.palette_argument) {
    std::string error;
    if (!load_palette_file(options.palette_argument, machine.colours, nullptr, error)) {
      log_line("%s\n", error.c_str());
      return false;
    }
  }
  return true;
}

bool set_up_run(Machine& machine, ProgramState& state) {
  if (!choose_and_load_game(machine, state)) return false;
  if (!refuse_unbuilt_patches(machine, state)) return false;
  // Every step that patches the PRG copy (boss options, Remix, boss door, language build) goes
  // above this line: the translated blocks embody the bytes as they stand now.
  if (!translate_loaded_game(machine)) return false;
  set_game_options(machine, state);
  return power_on_console(machine, state);
}

// --- Outputs ---

bool print_text(const std::string& text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (!written) log_line("cannot write standard output\n");
  return written;
}

// Opens path, lets write fill it and closes it; any failure, the close included, is reported.
template <typename Write>
bool write_output_file(const char* path, Write write) {
  FILE* file = open_file_utf8(path, "wb");
  bool written = file != nullptr && write(file);
  if (file && std::fclose(file) != 0) written = false;
  if (!written) log_line("cannot write %s\n", path);
  return written;
}

bool write_screenshot(const Machine& machine, const char* path) {
  // The frame buffer holds at most kMaxFrameWidth words per row.
  if (machine.frame_width < 1 || machine.frame_width > kMaxFrameWidth) {
    log_line("cannot write %s\n", path);
    return false;
  }
  return write_output_file(path, [&machine](FILE* file) {
    return write_bmp(file, machine.frame_buffer.data(), machine.frame_width, kFrameHeight);
  });
}

bool write_recording(const std::vector<int16_t>& samples, const char* path) {
  char line[96];
  std::snprintf(line, sizeof line, "wav: %zu samples, rms %.0f\n", samples.size(), samples_rms(samples));
  if (!print_text(line)) return false;
  // Refused before the file is opened, so no empty file is left behind.
  uint32_t data_size = 0;
  if (!wav_data_size(samples.size(), data_size)) {
    log_line("%s: the recording is too long for a WAV file\n", path);
    return false;
  }
  return write_output_file(path, [&samples](FILE* file) {
    std::string error;
    return write_wav(file, samples, error);
  });
}

// In this order; the first failure stops the rest. --midi and the 3D screenshot are refused
// before the run, so only the 2D screenshot is written here.
bool write_outputs(const Machine& machine, const ProgramState& state) {
  const CommandLineOptions& options = state.options;
  const HeadlessScript& script = state.script;
  if (options.dump && !print_text(state_dump(machine))) return false;
  if (script.dump_vram_path &&
      !write_output_file(script.dump_vram_path, [&machine](FILE* file) { return write_vram_dump(file, machine); })) {
    return false;
  }
  if (options.screenshot_argument && !write_screenshot(machine, options.screenshot_argument)) return false;
  if (options.wav_argument && !write_recording(script.wav_samples, options.wav_argument)) return false;
  return true;
}

}  // namespace

bool run_script_frame(HeadlessScript& script, Machine& machine) {
  if (script.capture_wav && machine.frame_samples) {
    script.wav_samples.insert(script.wav_samples.end(), machine.frame_samples->begin(), machine.frame_samples->end());
  }
  machine.pad1_buttons = 0;
  const uint64_t frame = machine.frame_count;
  for (uint64_t reset_frame : script.reset_frames) {
    if (reset_frame == frame) machine.reset_requested = 1;
  }
  for (const PokeEntry& poke : script.pokes) {
    if (poke.frame == frame) machine.ram[poke.address & kRamAddressMask] = poke.value;
  }
  for (const PressEntry& press : script.presses) {
    // Written as a difference so a press near the largest frame number cannot wrap.
    if (frame >= press.frame && frame - press.frame < kPressHeldFrames) machine.pad1_buttons |= press.buttons;
  }
  return frame < script.frame_limit;
}

bool headless_frame_callback(Machine& machine) {
  // Without a script there is nothing to run: end at once.
  return running_script && run_script_frame(*running_script, machine);
}

int run_headless(Machine& machine, ProgramState& state) {
  if (!set_up_run(machine, state)) return 1;
  running_script = &state.script;
  machine.frame_callback = headless_frame_callback;
  run_machine(machine);
  running_script = nullptr;
  return write_outputs(machine, state) ? 0 : 1;
}
