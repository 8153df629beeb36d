#pragma once
// What the launcher decides, apart from drawing it: the display list and its labels, the scale
// limits, which rows are enabled, the seed box, the binding capture and the file dialog's
// hand-off. Plain functions over plain data, so each rule can be checked without a window.

#include <SDL3/SDL_events.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/soundfont_folders.h"
#include "shell/settings.h"
#include "video/palette_folders.h"

// --- Displays ---

struct DisplayModeInfo {
  int32_t w = 0;
  int32_t h = 0;
  float refresh_rate = 0.0f;  // Hz; 0 when unknown
  float pixel_density = 1.0f;

  int32_t pixel_w() const { return static_cast<int32_t>(static_cast<float>(w) * pixel_density); }
  int32_t pixel_h() const { return static_cast<int32_t>(static_cast<float>(h) * pixel_density); }
};

struct DisplayRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
};

struct DisplayInfo {
  uint32_t id = 0;
  std::string name;
  DisplayRect usable_bounds;
  DisplayModeInfo desktop_mode;
  std::vector<DisplayModeInfo> modes;  // fullscreen modes in SDL's order, without repeats
};

// A density of 0 or less is taken as 1.
DisplayModeInfo display_mode(int32_t w, int32_t h, float refresh_rate, float pixel_density);

// Appends the mode unless a kept one has its size and a rate less than 0.01 Hz away.
void add_display_mode(std::vector<DisplayModeInfo>& modes, const DisplayModeInfo& mode);

// SDL's displays now.
std::vector<DisplayInfo> list_displays();

// "W x H  @ R Hz" in pixels, or "W x H" when the rate is unknown.
std::string display_mode_label(int32_t w, int32_t h, float refresh_rate, float pixel_density);

// The display named by the setting (the last of that name); with no name, the primary one;
// else the first.
int display_index_for(const std::vector<DisplayInfo>& displays, const std::string& name, uint32_t primary_id);

// 1 + the first mode of the stored exclusive size and rate (any rate when 0 is stored); 0 = the
// desktop mode.
int resolution_index_for(const DisplayInfo& display, const Settings& settings);

// What leaving the launcher writes back: the display's name, and in the exclusive mode the
// chosen resolution (0 x 0 at 0 Hz for the desktop's).
void store_display_choice(Settings& settings, const DisplayInfo& display, int resolution_index);

// --- The launcher's window and keys ---

struct LauncherWindowSize {
  float ui_scale = 1.0f;  // the page's scale: sizes, spacing and fonts
  int32_t width = 0;
  int32_t height = 0;
};

// The page at the display's content scale (1 when that is 0 or less), scaled down where that
// wouldn't fit the usable area together with the window's frame, so that its bottom bar (START
// and Quit) and title bar are on screen. An area without size caps nothing.
LauncherWindowSize launcher_window_size(float content_scale, const DisplayRect& usable);

// One frame's keys and what they act on, for the Enter and Escape shortcuts.
struct ShortcutKeys {
  bool enter = false;  // Enter or keypad Enter went down
  bool escape = false;
  bool popup_open = false;  // any popup, in this frame or the last
  bool item_focused = false;  // an item has keyboard focus, which ImGui hands Enter to
  bool start_focused = false;
  bool text_box_active = false;  // a text or number box, in this frame or the last
};

struct ShortcutAction {
  bool start = false;
  bool leave = false;
};

// Enter starts the game unless it goes to another focused item (Quit, a checkbox...); Escape
// leaves unless it only closes a list, a dialog or a box being typed in.
ShortcutAction launcher_shortcuts(const ShortcutKeys& keys);

// --- Scales ---

// The game picture's width at scale n for the widescreen and pixel-shape choice.
int32_t frame_width(int32_t n, bool widescreen, bool aspect_8_7);

struct ScaleLimits {
  int32_t window_max = 1;
  int32_t fullscreen_max = 1;
};

// The largest scales that fit the usable area (less 40 pixels for the title bar) and the
// reference mode: the chosen exclusive mode, else the desktop. Never below 1.
ScaleLimits scale_limits(const DisplayInfo& display, int resolution_index, const Settings& settings);

// Pulls the window scale into 1..window_max; a fullscreen scale outside 0..fullscreen_max becomes 0.
void clamp_scales(Settings& settings, const ScaleLimits& limits);

// "Nx   (W x H)".
std::string scale_label(int32_t n, const Settings& settings);

// --- Which rows are enabled, and what they show ---

struct RowRules {
  bool prototype_enabled = false;  // "Play the Japanese prototype"
  bool prototype_checked = false;
  int language_index = 0;  // the entry the Language combo shows
  bool japanese_enabled = false;
  bool leaderboards_enabled = false;  // no trainer is on
  bool leaderboards_checked = false;
  bool remix_seed_enabled = false;
  bool totem_enabled = false;
  bool totem_checked = false;
  bool totem_finished_enabled = false;
  bool totem_finished_checked = false;
  const char* companion = "Glorp";
  bool resolution_enabled = false;
  bool scale_enabled = false;
  bool music_enabled = false;  // the Music row and its Instruments... button
  bool instruments_enabled = false;
  bool shader_enabled = false;
};

RowRules row_rules(const Settings& settings, bool prototype_available);

// Clamps difficulty to 0..2, the start round to 2..8 and the MIDI programs to 0..127, storing
// them, as the rows that show them do before drawing.
void clamp_shown_numbers(Settings& settings);

// Super Jump and Moon Jump exclude each other: turning one on turns the other off.
void set_super_jump(Settings& settings, bool on);
void set_moon_jump(Settings& settings, bool on);

// A new start round typed in the box: it ticks "Start on Round" and is kept to 2..8.
void set_start_round(Settings& settings, int32_t round);

// --- The Remix seed box ---

// The box's own text, kept for the whole run; filled from the setting the first time it's drawn.
struct SeedEdit {
  std::array<char, 16> buffer{};
  bool filled = false;

  void fill_once(const Settings& settings);
  void set(const std::string& text);  // cut to 15 characters
  std::string text() const;
};

// Letters become capitals as they are typed.
uint32_t seed_box_char(uint32_t typed);

// "Replay": the last game's seed goes into the setting and the box.
void replay_last_seed(Settings& settings, SeedEdit& edit);

// --- Palette, music and shader rows ---

// "Default", the listed name of the setting's path (the last match), else its file name.
std::string palette_preview(const Settings& settings, const PaletteList& palettes);

// The SoundFont the Music row shows: the setting, or the first listed one when it is empty.
std::string shown_soundfont(const Settings& settings, const SoundFontList& soundfonts);

// "No music", "NES sound chip", or "MIDI: " with the SoundFont's name, file name or "(no SoundFont)".
std::string music_preview(const Settings& settings, const SoundFontList& soundfonts);

struct ShaderPreset {
  const char* label;
  const char* path;  // relative to the shaders folder
  const char* description;
};
extern const std::array<ShaderPreset, 8> kStockShaderPresets;

// The stock presets whose file is in the folder; none without a folder.
std::vector<ShaderPreset> available_shader_presets(const std::string& shaders_folder);

// The available preset the setting names (the last match), or null.
const ShaderPreset* chosen_shader_preset(const Settings& settings, const std::vector<ShaderPreset>& presets);

// "None", the chosen preset's label, else the setting's file name.
std::string shader_preview(const Settings& settings, const std::vector<ShaderPreset>& presets);

// --- The open-file dialog's hand-off ---

// The system dialog's callback; it may run on another thread. The first chosen path is kept for
// the launcher; a cancel (empty list) changes nothing; an error (null) keeps SDL's error text.
void file_dialog_callback(void* user_data, const char* const* file_list, int filter);

// Once per loop: why the dialog couldn't open, logged as it is taken; "" when nothing failed
// since the last call.
std::string take_file_dialog_error();

// Once per loop: a kept path becomes the shader setting, relative to the shaders folder when it
// lies inside it. False when nothing was waiting.
bool take_chosen_shader(Settings& settings, const std::string& shaders_folder);

// --- Binding capture ---

struct ControlCapture {
  int action = -1;  // the action being bound; -1 when none
  bool pad = false;  // a gamepad button, else a key

  bool active() const { return action >= 0; }
  void start(int for_action, bool for_pad) { action = for_action, pad = for_pad; }
  void end() { action = -1, pad = false; }
};

// An event while a capture is active: true when the capture took it, and the event goes no
// further. A gamepad binding blocks gamepad navigation for 30 frames through nav_block_frames.
bool capture_event(ControlCapture& capture, Controls& controls, const SDL_Event& event, int& nav_block_frames);

// --- Names ---

extern const std::array<const char*, 128> kGmProgramNames;

// "N  Name".
std::string program_label(int32_t program);

// The CJK fonts tried for the Japanese labels, in order.
extern const std::array<const char*, 15> kCjkFontPaths;
