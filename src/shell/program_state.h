#pragma once
// What main knows for the whole run: the parsed command line, the one-shot choices that apply
// to the first game only, the headless script, the 3D camera and the ROM lookup's results.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// The trainers of the command line, field for field as the Machine holds them.
struct TrainerOptions {
  uint8_t infinite_life = 0;
  uint8_t full_life = 0;
  int32_t start_round = 0;  // 0 off, else the round 2-8 to start on
  uint8_t super_jump = 0;
  uint8_t moon_jump = 0;
  uint8_t always_glorp = 0;
  uint8_t mark_doors = 0;
};

struct CommandLineOptions {
  const char* rom_path_argument = nullptr;  // the texts point into argv
  bool headless = false;
  bool dump = false;
  bool lang_report = false;
  bool prototype = false;
  const char* language_argument = nullptr;
  uint8_t language_choice = 0;  // 0 default, 1 en, 2 ja; parsed after the ROM lookup
  const char* soundfont_argument = nullptr;
  const char* midi_argument = nullptr;
  int32_t difficulty = -1;  // not given; else 0 casual, 1 normal, 2 nasty
  bool no_launcher = false;
  const char* leaderboards_argument = nullptr;
  bool no_leaderboards = false;
  bool widescreen = false;
  bool mode3d = false;
  const char* palette_argument = nullptr;
  const char* wav_argument = nullptr;
  const char* screenshot_argument = nullptr;
  bool trainers_given = false;
  TrainerOptions trainers;
  bool first_pass = true;
};

struct OneShotOptions {
  bool start_at_ending = false;
  bool no_totem_attack = false;
  bool fix_round7 = false;
  bool totem_pole = false;
  const char* remix_seed = nullptr;  // null: no seed given
  int32_t boss_door = -1;            // -1 off, else the boss 0x00-0xFF
};

struct PokeEntry {
  uint64_t frame = 0;
  uint16_t address = 0;
  uint8_t value = 0;
};

struct PressEntry {
  uint64_t frame = 0;
  uint8_t buttons = 0;  // the controller bits of Machine.pad1_buttons
};

// Entries keep the order in which they were given; nothing sorts them.
struct HeadlessScript {
  uint64_t frame_limit = 0;
  bool capture_wav = false;
  std::vector<int16_t> wav_samples;
  std::vector<uint64_t> reset_frames;
  std::vector<PokeEntry> pokes;
  std::vector<PressEntry> presses;
  const char* dump_vram_path = nullptr;
};

struct Camera {
  float yaw = 0.0f;    // degrees
  float pitch = 0.0f;  // degrees
  float zoom = 1.0f;   // factor on the eye's distance
};

// The ranges every way of steering the camera keeps. Past them the view has no picture: at
// pitch 90 the eye looks straight down its own up direction, at zoom 0 it sits on the point it
// looks at.
constexpr float kCameraYawLimit = 75.0f;
constexpr float kCameraPitchLimit = 60.0f;
constexpr float kCameraZoomMin = 0.3f;
constexpr float kCameraZoomMax = 3.0f;

inline Camera camera_in_range(const Camera& camera) {
  return {std::clamp(camera.yaw, -kCameraYawLimit, kCameraYawLimit),
          std::clamp(camera.pitch, -kCameraPitchLimit, kCameraPitchLimit),
          std::clamp(camera.zoom, kCameraZoomMin, kCameraZoomMax)};
}

struct RomLookupResult {
  std::string us_rom_path;
  std::string prototype_rom_path;
  bool prototype_rom_found = false;
  std::string prototype_error;
  std::string load_error;
};

struct ProgramState {
  CommandLineOptions options;
  OneShotOptions one_shot;
  HeadlessScript script;
  Camera camera;
  RomLookupResult roms;
  // settings.ini was there but couldn't be read: it is never replaced in this run.
  bool settings_unreadable = false;
};
