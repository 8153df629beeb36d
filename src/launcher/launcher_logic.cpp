/*
 * Works out what the launcher shows and writes the player's choices back into Settings, without
 * drawing anything itself. list_displays gathers the screens, the index functions find the saved
 * choice among them, and scale_limits feeds clamp_scales so that the saved scales fit the chosen
 * screen. row_rules derives which rows are enabled or ticked without changing the settings, so a
 * choice hidden by another one is kept. The only changing state shared here is the pair of pending
 * strings: the file dialog's callback fills them under a mutex, and the two take functions empty
 * them. Control bindings go through capture_event while a capture is active.
 */
#include "launcher/launcher_logic.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_stdinc.h>
#include <SDL3/SDL_video.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "language/language_choice.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "video/shader_folder.h"

namespace {

// The dialog's answer, or why it couldn't open, waiting for the launcher's loop; created before
// main runs.
std::mutex pending_shader_mutex;
// Empty means no file is waiting. A second choice made before the first is taken replaces it. Read
// and write it only with the mutex held.
std::string pending_shader_path;
// Empty means no failure is waiting, which is why the callback stores a stock sentence when SDL
// has no error text.
std::string pending_dialog_error;

}  // namespace

// --- Displays ---

DisplayModeInfo display_mode(int32_t w, int32_t h, float refresh_rate, float pixel_density) {
  // A density of zero or less counts as unknown and becomes 1, so sizes derived from it don't
  // collapse to nothing.
  return DisplayModeInfo{w, h, refresh_rate, pixel_density > 0.0f ? pixel_density : 1.0f};
}

// Modes count as equal when the size matches and the rates differ by less than 0.01 Hz: 59.940 and
// 59.945 merge, 59.94 and 60 both stay. Density isn't compared, so of two modes that differ only
// there, the first one added is kept.
void add_display_mode(std::vector<DisplayModeInfo>& modes, const DisplayModeInfo& mode) {
  for (const DisplayModeInfo& kept : modes) {
    if (kept.w == mode.w && kept.h == mode.h && std::fabs(kept.refresh_rate - mode.refresh_rate) < 0.01f) return;
  }
  modes.push_back(display_mode(mode.w, mode.h, mode.refresh_rate, mode.pixel_density));
}

// Returns an empty list when SDL can't list the displays, so callers must check before indexing.
// The order is SDL's, and the other functions' display indexes refer to it.
std::vector<DisplayInfo> list_displays() {
  std::vector<DisplayInfo> displays;
  int count = 0;
  SDL_DisplayID* ids = SDL_GetDisplays(&count);
  if (ids == nullptr) return displays;
  for (int i = 0; i < count; ++i) {
    DisplayInfo display;
    display.id = ids[i];
    const char* name = SDL_GetDisplayName(ids[i]);
    // A display without a name gets one from its position, counted from 1: the first becomes
    // "Display 1". The name is also what store_display_choice saves.
    display.name = name != nullptr && name[0] != '\0' ? name : "Display " + std::to_string(i + 1);
    SDL_Rect bounds{};
    // The usable area leaves out things like the taskbar; when the system can't tell it, the full
    // bounds stand in.
    if (!SDL_GetDisplayUsableBounds(ids[i], &bounds)) SDL_GetDisplayBounds(ids[i], &bounds);
    display.usable_bounds = DisplayRect{bounds.x, bounds.y, bounds.w, bounds.h};
    // This mode belongs to SDL and must not be freed, unlike the two arrays below.
    if (const SDL_DisplayMode* desktop = SDL_GetDesktopDisplayMode(ids[i])) {
      display.desktop_mode = display_mode(desktop->w, desktop->h, desktop->refresh_rate, desktop->pixel_density);
    } else {
      // Filled directly rather than through display_mode, so the density stays 0 as well and the
      // whole mode reads as unknown.
      display.desktop_mode = DisplayModeInfo{0, 0, 0.0f, 0.0f};
    }
    int mode_count = 0;
    SDL_DisplayMode** modes = SDL_GetFullscreenDisplayModes(ids[i], &mode_count);
    // The null check covers a failed query, which leaves the display with an empty mode list but
    // still listed.
    for (int m = 0; modes != nullptr && m < mode_count; ++m) {
      add_display_mode(display.modes,
                       DisplayModeInfo{modes[m]->w, modes[m]->h, modes[m]->refresh_rate, modes[m]->pixel_density});
    }
    // SDL hands out the pointers and the modes they point to as one allocation, so this single
    // call frees them all. The values were copied above, and freeing null does nothing.
    SDL_free(modes);
    displays.push_back(std::move(display));
  }
  SDL_free(ids);
  return displays;
}

// The label gives the size in pixels, not in window units. Four significant digits keep 59.94 as
// it is, print 60 without decimals and shorten 143.856 to 143.9. A rate of 0 is unknown and is
// left out.
std::string display_mode_label(int32_t w, int32_t h, float refresh_rate, float pixel_density) {
  const DisplayModeInfo mode{w, h, refresh_rate, pixel_density};
  char text[64];
  if (refresh_rate > 0.0f) {
    std::snprintf(text, sizeof text, "%d x %d  @ %.4g Hz", mode.pixel_w(), mode.pixel_h(), refresh_rate);
  } else {
    std::snprintf(text, sizeof text, "%d x %d", mode.pixel_w(), mode.pixel_h());
  }
  return text;
}

// An empty name looks for the primary display by ID, any other name for that display. The loop
// doesn't stop at a match, so of two displays with the same name the last one wins. With no match
// the result is 0, even for an empty list, so it isn't proof that an entry exists.
int display_index_for(const std::vector<DisplayInfo>& displays, const std::string& name, uint32_t primary_id) {
  int found = -1;
  for (size_t i = 0; i < displays.size(); ++i) {
    if (name.empty() ? displays[i].id == primary_id : displays[i].name == name) found = static_cast<int>(i);
  }
  return found < 0 ? 0 : found;
}

// The result counts from 1, since 0 stands for no particular mode: modes[0] gives 1.
// store_display_choice and scale_limits read the index the same way, so the three must change
// together.
int resolution_index_for(const DisplayInfo& display, const Settings& settings) {
  for (size_t i = 0; i < display.modes.size(); ++i) {
    const DisplayModeInfo& mode = display.modes[i];
    if (mode.w != settings.exclusive_width || mode.h != settings.exclusive_height) continue;
    // The saved rate may differ slightly from what the system reports now: 59.94 still finds 59.95
    // but not 60. A saved rate of 0 takes the first mode of that size.
    if (settings.exclusive_hz == 0.0f || std::fabs(mode.refresh_rate - settings.exclusive_hz) <= 0.05f) {
      return static_cast<int>(i) + 1;
    }
  }
  return 0;
}

void store_display_choice(Settings& settings, const DisplayInfo& display, int resolution_index) {
  settings.display = display.name;
  // Outside mode 2 the resolution row doesn't apply, so the saved exclusive size and rate are left
  // for when the player returns to it. The mode must therefore be set before this is called.
  if (settings.mode != 2) return;
  if (resolution_index >= 1 && static_cast<size_t>(resolution_index) <= display.modes.size()) {
    const DisplayModeInfo& mode = display.modes[static_cast<size_t>(resolution_index) - 1];
    settings.exclusive_width = mode.w;
    settings.exclusive_height = mode.h;
    settings.exclusive_hz = mode.refresh_rate;
  } else {
    // Zeros are how index 0 is saved. An index past the end, such as one left over from a display
    // with more modes, ends up here too.
    settings.exclusive_width = settings.exclusive_height = 0;
    settings.exclusive_hz = 0.0f;
  }
}

// --- The launcher's window and keys ---

namespace {

// The page's size at scale 1; launcher_window_size multiplies both sides by one scale, so the
// proportions stay.
constexpr int32_t kLauncherWidth = 1120;
constexpr int32_t kLauncherHeight = 690;
// Room for the frame the system draws around the window, in window units at scale 1: a title
// bar above, and as much below, since the window is centred on the usable area; a border at
// either side. Window units grow with the display's scale on Windows, and so do the frames.
constexpr float kTitleBarRoom = 40.0f;
constexpr float kBorderRoom = 8.0f;

}  // namespace

// Starts from the display's content scale and shrinks it until page and frame fit. At 1.5 on a
// usable area of 1920 x 1040, the width allows (1920 - 24) / 1120 = 1.69 and the height (1040 -
// 120) / 690 = 1.33, so the scale is 1.33 and the window 1493 x 920. It never grows beyond the
// content scale.
LauncherWindowSize launcher_window_size(float content_scale, const DisplayRect& usable) {
  const float wanted = content_scale > 0.0f ? content_scale : 1.0f;
  float scale = wanted;
  // Without a known usable area there is nothing to fit into, and the content scale is used as it
  // is.
  if (usable.w > 0 && usable.h > 0) {
    const float fit = std::min((static_cast<float>(usable.w) - 2.0f * kBorderRoom * wanted) / kLauncherWidth,
                               (static_cast<float>(usable.h) - 2.0f * kTitleBarRoom * wanted) / kLauncherHeight);
    // An area too small even for the frame leaves the page as it is rather than at no size.
    if (fit > 0.0f) scale = std::min(scale, fit);
  }
  // The casts drop the fraction, so rounding can't push the window past the area it was fitted to.
  return LauncherWindowSize{scale, static_cast<int32_t>(kLauncherWidth * scale),
                            static_cast<int32_t>(kLauncherHeight * scale)};
}

ShortcutAction launcher_shortcuts(const ShortcutKeys& keys) {
  ShortcutAction action;
  // An open popup handles Enter and Escape itself; acting on them here too would start the game or
  // close the launcher while the player only meant the popup.
  if (keys.popup_open) return action;
  // With an item focused, Enter belongs to that item, so it starts the game only when nothing or
  // the start button has the focus.
  action.start = keys.enter && (!keys.item_focused || keys.start_focused);
  // ImGui's own Escape in a box being typed in puts the text back and leaves the box.
  action.leave = keys.escape && !keys.text_box_active;
  return action;
}

// --- Scales ---

int32_t frame_width(int32_t n, bool widescreen, bool aspect_8_7) {
  // Pixels 8:7 wide make a 256-pixel picture 256 * 8 / 7 wide; 2048 is 256 * 8 and 2992 is 374 *
  // 8. Adding 3 before dividing by 7 rounds to the nearest whole: at n = 1, 2048 / 7 is 292.57 and
  // gives 293, while 2992 / 7 is 427.43 and gives 427. Multiplying by n first keeps the rounding
  // error from growing with the scale.
  if (aspect_8_7) return ((widescreen ? 2992 : 2048) * n + 3) / 7;
  return (widescreen ? 428 : 256) * n;
}

namespace {

// Returns at least 1, even when scale 1 doesn't fit. For widescreen on 3840 x 2160 the height
// would allow 9 (240 * 9 = 2160), but 428 * 9 = 3852 is too wide, so the answer is 8. The bound of
// 1000 ends the loop for absurd sizes.
int32_t largest_scale(int32_t width, int32_t height, const Settings& settings) {
  int32_t n = 1;
  // The widths grow with n, so the first scale that doesn't fit ends the search.
  while (n < 1000 && frame_width(n + 1, settings.widescreen, settings.aspect_8_7) <= width && 240 * (n + 1) <= height) {
    ++n;
  }
  return n;
}

}  // namespace

ScaleLimits scale_limits(const DisplayInfo& display, int resolution_index, const Settings& settings) {
  DisplayModeInfo reference = display.desktop_mode;
  // In mode 2 the picture has to fit the chosen resolution; otherwise, or with index 0 or one out
  // of range, the desktop mode counts.
  if (settings.mode == 2 && resolution_index >= 1 && static_cast<size_t>(resolution_index) <= display.modes.size()) {
    reference = display.modes[static_cast<size_t>(resolution_index) - 1];
  }
  ScaleLimits limits;
  // Holds back 40 units of height: a usable height of 1040 leaves 1000, so scale 4 (960 high) fits
  // if the width does. A negative remainder still gives 1. This limit is measured in window units,
  // the fullscreen one below in pixels.
  limits.window_max = largest_scale(display.usable_bounds.w, display.usable_bounds.h - 40, settings);
  limits.fullscreen_max = largest_scale(reference.pixel_w(), reference.pixel_h(), settings);
  return limits;
}

// The two scales treat a value that is too large differently: with both limits at 4, a window
// scale of 5 becomes 4, but a fullscreen scale of 5 becomes 0, which is a valid value of its own.
// window_max must be at least 1 for the clamp to be defined, and largest_scale ensures that.
void clamp_scales(Settings& settings, const ScaleLimits& limits) {
  settings.window_scale = std::clamp(settings.window_scale, 1, limits.window_max);
  if (settings.fullscreen_scale < 0 || limits.fullscreen_max < settings.fullscreen_scale) settings.fullscreen_scale = 0;
}

// Uses the same width formula as the limits, so the size shown is the one that was checked: scale
// 3 without widescreen or 8:7 reads "3x   (768 x 720)".
std::string scale_label(int32_t n, const Settings& settings) {
  char text[64];
  std::snprintf(text, sizeof text, "%dx   (%d x %d)", n, frame_width(n, settings.widescreen, settings.aspect_8_7),
                240 * n);
  return text;
}

// --- Rows ---

namespace {

// Any one of these turns the leaderboards row off in row_rules. A new trainer has to be added here
// to have the same effect.
bool any_trainer(const Settings& s) {
  return s.trainer_infinite_life || s.trainer_full_life || s.trainer_start_round || s.trainer_super_jump ||
         s.trainer_moon_jump || s.trainer_always_glorp || s.trainer_mark_doors;
}

}  // namespace

// Only reads the settings. A row can be shown unticked while its setting stays on, so the player's
// choice comes back once whatever blocks it is gone.
RowRules row_rules(const Settings& settings, bool prototype_available) {
  RowRules rules;
  const bool proto_on = prototype_available && settings.prototype;
  rules.prototype_enabled = prototype_available;
  rules.prototype_checked = prototype_available && settings.prototype;
  LanguageChoice choice = kLanguageDefault;
  // Text that isn't a known language shows the default choice instead of failing.
  if (!parse_language(settings.language, choice)) choice = kLanguageDefault;
  // The enum's value doubles as the position in the language list, so both must keep the same
  // order. Japanese needs the prototype; without it the first entry is shown.
  rules.language_index = choice == kLanguageJapanese && !prototype_available ? 0 : static_cast<int>(choice);
  rules.japanese_enabled = prototype_available;
  rules.leaderboards_enabled = !any_trainer(settings);
  rules.leaderboards_checked = rules.leaderboards_enabled && settings.leaderboards;
  rules.remix_seed_enabled = settings.remix;
  rules.totem_enabled = proto_on;
  rules.totem_checked = proto_on && settings.totem_pole;
  // A chain of conditions: this row needs the totem pole, which in turn needs the prototype to be
  // both available and chosen.
  rules.totem_finished_enabled = proto_on && settings.totem_pole;
  rules.totem_finished_checked = rules.totem_finished_enabled && settings.totem_finished;
  rules.companion = proto_on ? "Zubbu" : "Glorp";
  rules.resolution_enabled = settings.mode == 2;
  // In mode 0 the scale can always be picked; in the other modes only while fill is off.
  rules.scale_enabled = settings.mode == 0 || !settings.fill;
  rules.music_enabled = settings.sound;
  // Instruments matter only when MIDI music will be heard, so sound must be on, MIDI chosen and
  // music not switched off.
  rules.instruments_enabled = settings.sound && settings.music_midi && !settings.music_off;
  rules.shader_enabled = !settings.mode3d;
  return rules;
}

// Hand-edited settings can hold any number. The rounds keep to the range set_start_round uses, and
// 0 to 127 matches the 128 entries of kGmProgramNames.
void clamp_shown_numbers(Settings& settings) {
  settings.difficulty = std::clamp(settings.difficulty, 0, 2);
  settings.trainer_start_round_number = std::clamp(settings.trainer_start_round_number, 2, 8);
  settings.midi_pulse1 = std::clamp(settings.midi_pulse1, 0, 127);
  settings.midi_pulse2 = std::clamp(settings.midi_pulse2, 0, 127);
  settings.midi_triangle = std::clamp(settings.midi_triangle, 0, 127);
}

// Super jump and moon jump exclude each other: turning one on turns the other off, while turning
// one off leaves the other alone. set_moon_jump mirrors this.
void set_super_jump(Settings& settings, bool on) {
  settings.trainer_super_jump = on;
  if (on) settings.trainer_moon_jump = false;
}

void set_moon_jump(Settings& settings, bool on) {
  settings.trainer_moon_jump = on;
  if (on) settings.trainer_super_jump = false;
}

// Picking a round also switches the trainer on, which makes row_rules disable the leaderboards.
// Numbers outside 2 to 8 are moved to the nearer end, so 1 becomes 2.
void set_start_round(Settings& settings, int32_t round) {
  settings.trainer_start_round = true;
  settings.trainer_start_round_number = std::clamp(round, 2, 8);
}

// --- The seed box ---

void SeedEdit::fill_once(const Settings& settings) {
  // Copies the saved seed only the first time. Filling the box again on later calls would
  // overwrite what the player is typing.
  if (filled) return;
  set(settings.remix_seed);
  filled = true;
}

void SeedEdit::set(const std::string& text) {
  // Clearing the whole buffer first matters because copy adds no terminator: it removes the tail
  // of a longer old text, and the last byte, left out of the copy, ends the string. Text that
  // doesn't fit is cut off.
  buffer.fill('\0');
  text.copy(buffer.data(), std::min(text.size(), buffer.size() - 1));
}

std::string SeedEdit::text() const { return std::string(buffer.data()); }

// Converts one typed character at a time: 'b' becomes 'B', while digits, capitals and everything
// outside a to z pass unchanged.
uint32_t seed_box_char(uint32_t typed) { return typed >= 'a' && typed <= 'z' ? typed - 'a' + 'A' : typed; }

// Setting and box change together, so they can't disagree. Marking the box as filled keeps a later
// fill_once from filling it again.
void replay_last_seed(Settings& settings, SeedEdit& edit) {
  settings.remix_seed = settings.remix_last_seed;
  edit.set(settings.remix_seed);
  edit.filled = true;
}

// --- Palette, music and shader rows ---

std::string palette_preview(const Settings& settings, const PaletteList& palettes) {
  if (settings.palette.empty()) return "Default";
  // The file name is the fallback for a palette that isn't in the list, so a saved path is still
  // recognisable after its entry is gone.
  std::string shown = file_name_of(settings.palette);
  for (const PaletteEntry& entry : palettes) {
    if (entry.path == settings.palette) shown = entry.name;
  }
  return shown;
}

// With nothing chosen, the first SoundFont in the list stands in. The setting itself stays empty,
// so a different first entry would be picked up later.
std::string shown_soundfont(const Settings& settings, const SoundFontList& soundfonts) {
  if (settings.soundfont.empty() && !soundfonts.empty()) return soundfonts.front().path;
  return settings.soundfont;
}

// The order of the checks is the priority: no music wins over the MIDI choice, and MIDI over the
// sound chip. A SoundFont outside the list is shown by its file name.
std::string music_preview(const Settings& settings, const SoundFontList& soundfonts) {
  if (settings.music_off) return "No music";
  if (!settings.music_midi) return "NES sound chip";
  const std::string path = shown_soundfont(settings, soundfonts);
  std::string name = path.empty() ? "(no SoundFont)" : file_name_of(path);
  for (const SoundFontEntry& entry : soundfonts) {
    if (!path.empty() && entry.path == path) name = entry.name;
  }
  return "MIDI: " + name;
}

// The paths are relative to the shaders folder and use forward slashes. settings.shader is
// compared with them as plain text, so renaming one here makes a saved choice of it lose its
// label. The count must match the entries: a larger one would add empty presets at the end.
const std::array<ShaderPreset, 8> kStockShaderPresets = {{
    {"Sharp bilinear", "interpolation/sharp-bilinear-simple.glslp",
     "Crisp pixels with only the edges smoothed. Good with the 8:7 pixel shape. (public domain)"},
    {"Bicubic", "cubic/bicubic.glslp", "Smooth, soft scaling. (GPL 2+)"},
    {"NTSC (simple)", "ntsc/ntsc-simple.glslp", "Light composite-video colour bleed. (GPL 2+ and unlicensed parts)"},
    {"NTSC (adaptive)", "ntsc/ntsc-adaptive.glslp",
     "Composite video with dot crawl and fringing; adjusts to the game's width."},
    {"NTSC 256px + scanlines", "ntsc/ntsc-256px-gauss-scanline.glslp",
     "Composite video tuned for 256-pixel-wide consoles like the NES, with soft scanlines."},
    {"CRT Lottes", "crt/crt-lottes.glslp", "A light CRT look: scanlines, shadow mask, slight curvature. (public domain)"},
    {"CRT Royale, NTSC 256px composite", "crt/crt-royale-ntsc-256px-composite.glslp",
     "Very detailed CRT with composite video, tuned for 256-pixel-wide consoles like the NES.\nHeavy: 14 passes, "
     "needs a reasonable GPU. (GPL 2+)"},
    {"CRT Royale, NTSC 320px composite", "crt/crt-royale-ntsc-320px-composite.glslp",
     "As above, but the composite pass is tuned for 320-pixel-wide consoles (2-phase NTSC).\nHeavy: 14 passes. (GPL "
     "2+)"},
}};

// Offers only the presets whose file is really there, in the order of the table. Folder and path
// are joined with nothing in between, so the folder must end in a separator.
std::vector<ShaderPreset> available_shader_presets(const std::string& shaders_folder) {
  std::vector<ShaderPreset> available;
  if (shaders_folder.empty()) return available;
  for (const ShaderPreset& preset : kStockShaderPresets) {
    if (is_regular_file(shaders_folder + preset.path)) available.push_back(preset);
  }
  return available;
}

// The pointer leads into the caller's vector, so it is valid only until that vector changes or
// goes away. Null means no shader is set or the player chose a file of their own.
const ShaderPreset* chosen_shader_preset(const Settings& settings, const std::vector<ShaderPreset>& presets) {
  const ShaderPreset* chosen = nullptr;
  for (const ShaderPreset& preset : presets) {
    if (settings.shader == preset.path) chosen = &preset;
  }
  return chosen;
}

std::string shader_preview(const Settings& settings, const std::vector<ShaderPreset>& presets) {
  if (settings.shader.empty()) return "None";
  if (const ShaderPreset* chosen = chosen_shader_preset(settings, presets)) return chosen->label;
  return file_name_of(settings.shader);
}

// --- The open-file dialog's hand-off ---

void file_dialog_callback(void*, const char* const* file_list, int) {
  // SDL may call this from another thread, so it only leaves a string for the launcher's loop and
  // never touches the settings. A null list means the dialog failed.
  if (file_list == nullptr) {
    // SDL's error text belongs to the thread that failed, which is this one.
    const char* error = SDL_GetError();
    const std::lock_guard<std::mutex> lock(pending_shader_mutex);  // a failed lock throws
    pending_dialog_error = error[0] != '\0' ? error : "SDL gave no reason";
    return;
  }
  // A list without entries means the player cancelled. A choice still waiting from before stays as
  // it is.
  if (file_list[0] == nullptr) return;
  const std::lock_guard<std::mutex> lock(pending_shader_mutex);
  pending_shader_path = file_list[0];
}

std::string take_file_dialog_error() {
  std::string error;
  {
    const std::lock_guard<std::mutex> lock(pending_shader_mutex);
    // The swap takes the text and empties the shared string in one step, so each failure is
    // reported once. The lock is released before logging, so the callback needn't wait for that.
    error.swap(pending_dialog_error);
  }
  if (!error.empty()) log_line("file dialog: %s\n", error.c_str());
  return error;
}

bool take_chosen_shader(Settings& settings, const std::string& shaders_folder) {
  const std::lock_guard<std::mutex> lock(pending_shader_mutex);
  // True is returned only when the setting really changed. A waiting path is used up either way,
  // so a refused one isn't reported again on the next call.
  if (pending_shader_path.empty()) return false;
  // settings.ini has no escapes: a line break in the path would make the whole file unsavable.
  if (pending_shader_path.find_first_of("\r\n") != std::string::npos) {
    log_line("shader: \"%s\" can't be kept in the settings (it holds a line break)\n", pending_shader_path.c_str());
    pending_shader_path.clear();
    return false;
  }
  // Inside the folder only at a separator: "/x/shaders2/a.glsl" is not in "/x/shaders".
  settings.shader = shader_setting_for_file(pending_shader_path, shaders_folder);
  pending_shader_path.clear();
  return true;
}

// --- Binding capture ---

namespace {

// Takes the code away from whichever action had it before giving it to the new one, so a pad
// button serves one action at a time. In the opposite order the loop would wipe the new binding as
// well.
void bind_pad(ControlCapture& capture, Controls& controls, int32_t code, int& nav_block_frames) {
  for (int32_t& pad : controls.pads) {
    if (pad == code) pad = kPadNone;
  }
  controls.pads[static_cast<size_t>(capture.action)] = code;
  capture.end();
  // Restarts the caller's countdown of frames. Only a new pad binding sets it; keys, Delete and
  // Escape leave it alone.
  nav_block_frames = 30;
}

}  // namespace

// Returns true when the capture has used up the event, even if nothing was bound. The check
// against kActionCount keeps the index inside the controls' arrays.
bool capture_event(ControlCapture& capture, Controls& controls, const SDL_Event& event, int& nav_block_frames) {
  if (!capture.active() || capture.action >= kActionCount) return false;
  const size_t action = static_cast<size_t>(capture.action);
  switch (event.type) {
    case SDL_EVENT_KEY_DOWN: {
      // Repeats of a key held since before the capture began must not be taken as the player's
      // choice.
      if (event.key.repeat) return false;
      const SDL_Scancode s = event.key.scancode;
      if (s == SDL_SCANCODE_ESCAPE) {
        capture.end();
      } else if (s == SDL_SCANCODE_DELETE) {
        // Delete on the keyboard clears a pad binding too, so a pad can be unbound without
        // pressing anything on it. It also means that Escape and Delete can't be bound as keys
        // themselves.
        if (capture.pad) {
          controls.pads[action] = kPadNone;
        } else {
          controls.keys[action] = kKeyNone;
        }
        capture.end();
      } else if (s != SDL_SCANCODE_TAB && !capture.pad) {
        // The key is first removed from every action, the current one included, then assigned, so
        // no two actions share a key.
        for (int32_t& key : controls.keys) {
          if (key == static_cast<int32_t>(s)) key = kKeyNone;
        }
        controls.keys[action] = static_cast<int32_t>(s);
        capture.end();
      }
      // Tab, and ordinary keys while a pad button is awaited, also get here: they are used up
      // without changing anything, and the capture goes on.
      return true;
    }
    case SDL_EVENT_KEY_UP:
      return true;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
      // While a key is awaited, pad buttons are swallowed but not bound.
      if (capture.pad) bind_pad(capture, controls, event.gbutton.button, nav_block_frames);
      return true;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION: {
      int32_t code = kPadNone;
      // Only the two triggers can be bound as axes. Stick movement keeps kPadNone, so it is used
      // up without effect.
      if (event.gaxis.axis == SDL_GAMEPAD_AXIS_LEFT_TRIGGER) code = kPadLeftTrigger;
      if (event.gaxis.axis == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER) code = kPadRightTrigger;
      // A trigger counts once it is pulled past about half of its 32767 range, so resting a finger
      // on it binds nothing.
      if (event.gaxis.value > 16384 && code != kPadNone && capture.pad) bind_pad(capture, controls, code, nav_block_frames);
      return true;
    }
    default:
      return false;
  }
}

// --- Names ---

const std::array<const char*, 128> kGmProgramNames = {
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano", "Honky-tonk Piano",
    "Electric Piano 1", "Electric Piano 2", "Harpsichord", "Clavi",
    "Celesta", "Glockenspiel", "Music Box", "Vibraphone",
    "Marimba", "Xylophone", "Tubular Bells", "Dulcimer",
    "Drawbar Organ", "Percussive Organ", "Rock Organ", "Church Organ",
    "Reed Organ", "Accordion", "Harmonica", "Tango Accordion",
    "Acoustic Guitar (nylon)", "Acoustic Guitar (steel)", "Electric Guitar (jazz)", "Electric Guitar (clean)",
    "Electric Guitar (muted)", "Overdriven Guitar", "Distortion Guitar", "Guitar harmonics",
    "Acoustic Bass", "Electric Bass (finger)", "Electric Bass (pick)", "Fretless Bass",
    "Slap Bass 1", "Slap Bass 2", "Synth Bass 1", "Synth Bass 2",
    "Violin", "Viola", "Cello", "Contrabass",
    "Tremolo Strings", "Pizzicato Strings", "Orchestral Harp", "Timpani",
    "String Ensemble 1", "String Ensemble 2", "SynthStrings 1", "SynthStrings 2",
    "Choir Aahs", "Voice Oohs", "Synth Voice", "Orchestra Hit",
    "Trumpet", "Trombone", "Tuba", "Muted Trumpet",
    "French Horn", "Brass Section", "SynthBrass 1", "SynthBrass 2",
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax",
    "Oboe", "English Horn", "Bassoon", "Clarinet",
    "Piccolo", "Flute", "Recorder", "Pan Flute",
    "Blown Bottle", "Shakuhachi", "Whistle", "Ocarina",
    "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (calliope)", "Lead 4 (chiff)",
    "Lead 5 (charang)", "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (bass + lead)",
    "Pad 1 (new age)", "Pad 2 (warm)", "Pad 3 (polysynth)", "Pad 4 (choir)",
    "Pad 5 (bowed)", "Pad 6 (metallic)", "Pad 7 (halo)", "Pad 8 (sweep)",
    "FX 1 (rain)", "FX 2 (soundtrack)", "FX 3 (crystal)", "FX 4 (atmosphere)",
    "FX 5 (brightness)", "FX 6 (goblins)", "FX 7 (echoes)", "FX 8 (sci-fi)",
    "Sitar", "Banjo", "Shamisen", "Koto",
    "Kalimba", "Bag pipe", "Fiddle", "Shanai",
    "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock",
    "Taiko Drum", "Melodic Tom", "Synth Drum", "Reverse Cymbal",
    "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet",
    "Telephone Ring", "Helicopter", "Applause", "Gunshot",
};

// Numbers count from 0, as in MIDI messages: 0 gives "0  Acoustic Grand Piano". The clamp keeps
// the index inside the table, so 200 reads "127  Gunshot".
std::string program_label(int32_t program) {
  const int32_t p = std::clamp(program, 0, 127);
  char text[64];
  std::snprintf(text, sizeof text, "%d  %s", p, kGmProgramNames[static_cast<size_t>(p)]);
  return text;
}

// Linux paths; the same font file appears under several folders because distributions install it
// in different places. The count must match the list, as a larger one would leave null pointers at
// the end.
const std::array<const char*, 15> kCjkFontPaths = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/google-noto-cjk/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJKjp-Regular.otf",
    "/usr/share/fonts/noto-cjk/NotoSansCJKjp-Regular.otf",
    "/usr/share/fonts/google-noto-sans-cjk-fonts/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/noto/NotoSansJP-Regular.ttf",
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/ipa-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf",
    "/usr/share/fonts/vlgothic/VL-Gothic-Regular.ttf",
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
    "/usr/share/fonts/truetype/takao-gothic/TakaoPGothic.ttf",
    "/usr/share/fonts/wenquanyi/wqy-microhei/wqy-microhei.ttc",
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
};
