#include "shell/headless_runner.h"

#include <SDL3/SDL_init.h>
#include <SDL3/SDL_video.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/midi_file.h"
#include "features/boss_options.h"
#include "features/remix_seed.h"
#include "machine/machine.h"
#include "machine/power_on.h"
#include "machine/run_loop.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "shell/game_setup.h"
#include "shell/headless_outputs.h"
#include "shell/program_state.h"
#include "machine/frame3d.h"
#include "video/game_window.h"
#include "video/gl_functions.h"
#include "video/palette_file.h"
#include "video/renderer_3d.h"

namespace {

// The frame callback is a plain function pointer, so the run's script is reached through here.
HeadlessScript* running_script = nullptr;

constexpr uint64_t kPressHeldFrames = 8;
constexpr uint16_t kRamAddressMask = 0x07FF;  // the 2 KB RAM repeats through $1FFF
constexpr int32_t kWidescreenMargin = 86;
constexpr int32_t kShotWidth = 1280;
constexpr int32_t kShotHeight = 720;

// The 3D frame record of a --3d run; it lives until the program ends.
std::unique_ptr<Frame3D> headless_frame3d;
// The 3D screenshot's hidden window; left open, the process ends right after.
GameWindow shot_window;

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

// The boss options, the Remix and the boss door patch the PRG copy, in this order, before the
// translation; their lines go to the standard output. A seed that doesn't parse ends the run
// before anything is patched.
bool patch_prg(Machine& machine, const ProgramState& state) {
  const OneShotOptions& one_shot = state.one_shot;
  uint32_t seed = 0;
  if (one_shot.remix_seed && !parse_remix_seed(one_shot.remix_seed, seed)) {
    return refuse("--remix: 8 hex digits, e.g. 1A2B-3C4D");
  }
  std::string lines = apply_boss_options(machine.prg_rom, machine.version, one_shot.totem_pole, one_shot.fix_round7);
  std::string seed_text;
  if (one_shot.remix_seed) lines += remix_game(machine, seed, seed_text);
  if (one_shot.boss_door >= 0) {
    lines += place_boss_behind_first_doors(machine.prg_rom, machine.version, static_cast<uint8_t>(one_shot.boss_door),
                                           machine.remix);
  }
  enable_totem_attack(machine, one_shot.totem_pole, one_shot.boss_door, !one_shot.no_totem_attack);
  return lines.empty() || print_text(lines);
}

// The other game's ROM lends its font; a failed build ends the run.
bool build_chosen_language(Machine& machine, const ProgramState& state) {
  std::string error;
  const auto choice = static_cast<LanguageChoice>(state.options.language_choice);
  if (build_game_language(machine, choice, state.roms, error)) return true;
  log_line("%s\n", error.c_str());
  return false;
}

// Normal unless --difficulty was given.
int32_t given_difficulty(const CommandLineOptions& options) { return options.difficulty < 0 ? 1 : options.difficulty; }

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
  machine.board_key.difficulty = difficulty_level(given_difficulty(options));
  machine.board_key.remix = one_shot.remix_seed != nullptr;
}

bool power_on_console(Machine& machine, const ProgramState& state) {
  const CommandLineOptions& options = state.options;
  machine_power_on(machine);
  machine.difficulty = difficulty_level(given_difficulty(options));
  if (options.soundfont_argument) {
    std::string error;
    if (!open_soundfont(machine.midi_music, options.soundfont_argument, error)) {
      log_line("soundfont: %s\n", error.c_str());
      return false;
    }
  }
  // Set before the first frame, so that the recording starts with the program changes.
  machine.midi_music.recording = options.midi_argument ? 1 : 0;
  if (options.widescreen) set_widescreen_margin(machine, kWidescreenMargin);
  machine.widescreen_on = options.widescreen;
  if (options.mode3d) attach_frame3d(machine, headless_frame3d, options.widescreen);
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
  if (!patch_prg(machine, state) || !build_chosen_language(machine, state)) return false;
  // Every step that patches the PRG copy (boss options, Remix, boss door, language build) goes
  // above this line: the translated blocks embody the bytes as they stand now.
  if (!translate_loaded_game(machine)) return false;
  set_game_options(machine, state);
  return power_on_console(machine, state);
}

// --- Outputs ---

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

// A colour and a depth texture of the screenshot's size, bound as the drawing target. A hidden
// window's own back buffer may have no pixels behind it, so it is never read.
bool bind_offscreen_target(std::string& error) {
  GLuint textures[2] = {0, 0};
  gl.glGenTextures(2, textures);
  gl.glBindTexture(GL_TEXTURE_2D, textures[0]);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kShotWidth, kShotHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  gl.glBindTexture(GL_TEXTURE_2D, textures[1]);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShotWidth, kShotHeight, 0, GL_DEPTH_COMPONENT,
                  GL_UNSIGNED_INT, nullptr);
  for (GLuint texture : textures) {
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  gl.glBindTexture(GL_TEXTURE_2D, 0);
  GLuint framebuffer = 0;
  gl.glGenFramebuffers(1, &framebuffer);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0);
  gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, textures[1], 0);
  if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
  error = "the offscreen framebuffer is incomplete";
  return false;
}

// In this order; the first failure stops the rest.
bool write_outputs(const Machine& machine, const ProgramState& state) {
  const CommandLineOptions& options = state.options;
  const HeadlessScript& script = state.script;
  if (options.dump && !print_text(state_dump(machine))) return false;
  if (script.dump_vram_path &&
      !write_output_file(script.dump_vram_path, [&machine](FILE* file) { return write_vram_dump(file, machine); })) {
    return false;
  }
  if (options.screenshot_argument && options.mode3d) {
    std::string error;
    if (!write_3d_screenshot(machine, options.screenshot_argument, state.camera, error)) {
      log_line("3D screenshot: %s\n", error.c_str());
      return false;
    }
  } else if (options.screenshot_argument && !write_screenshot(machine, options.screenshot_argument)) {
    return false;
  }
  if (options.wav_argument && !write_recording(script.wav_samples, options.wav_argument)) return false;
  if (options.midi_argument) {
    std::string error;
    if (!write_midi_file(machine.midi_music, options.midi_argument, error)) {
      log_line("midi: %s\n", error.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

bool write_3d_screenshot(const Machine& machine, const char* path, const Camera& camera, std::string& error) {
  if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
    error = SDL_GetError();
    return false;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  shot_window.window = SDL_CreateWindow("3D", kShotWidth, kShotHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (shot_window.window == nullptr) {
    error = SDL_GetError();
    return false;
  }
  if (!start_gl_3d(shot_window, error)) return false;
  if (!bind_offscreen_target(error)) return false;
  if (machine.frame3d == nullptr) {
    error = "no 3D frame was drawn";
    return false;
  }
  const Draw3DTarget target{.screen_pixels = machine.frame_buffer.data(), .width = kShotWidth,
                            .height = kShotHeight, .pixel_aspect = 1.0f,
                            .camera = {camera.yaw, camera.pitch, camera.zoom}};
  draw_3d_frame(renderer_3d, *machine.frame3d, target);

  std::vector<uint32_t> pixels(static_cast<size_t>(kShotWidth) * kShotHeight, 0);
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.glReadPixels(0, 0, kShotWidth, kShotHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  // GL gives the bottom row first; the BMP writer takes the top row first.
  std::vector<uint32_t> top_first(pixels.size());
  for (int32_t row = 0; row < kShotHeight; ++row) {
    std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(row) * kShotWidth, kShotWidth,
                top_first.begin() + static_cast<ptrdiff_t>(kShotHeight - 1 - row) * kShotWidth);
  }
  FILE* file = open_file_utf8(path, "wb");
  if (file == nullptr) {
    error = std::string("cannot write ") + path;
    return false;
  }
  const bool written = write_bmp(file, top_first.data(), kShotWidth, kShotHeight);
  if (std::fclose(file) != 0 || !written) {
    error = std::string("cannot write ") + path;
    return false;
  }
  return true;
}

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
