#pragma once
// The launcher's drawing, shared by its files: one frame's inputs and the parts of the page.
// Only the launcher's own sources include this.

#include <SDL3/SDL.h>

#include <string>
#include <vector>

#include "audio/soundfont_folders.h"
#include "launcher/launcher_logic.h"
#include "shell/settings.h"
#include "video/palette_folders.h"
#include "video/palette_file.h"

// Everything one run_launcher call keeps.
struct LauncherState {
  SDL_Window* window = nullptr;
  bool prototype_available = false;
  std::string prototype_problem;
  std::vector<DisplayInfo> displays;
  int display_index = 0;
  int resolution_index = 0;
  ScaleLimits limits;
  PaletteList palettes;
  SoundFontList soundfonts;
  std::string shaders_folder;
  std::vector<ShaderPreset> shader_presets;
  std::string preview_palette_name = "\x01";  // no setting equals it, so the first frame loads
  std::string preview_error;
  NesPalette preview_colours{};
  std::string file_dialog_error;  // why "Other file..." opened no dialog, shown under the shader row
  ControlCapture capture;
  bool controls_open = false;  // the modal "Controls" was open in the last frame
  bool text_box_active = false;  // the seed or round box is being typed in, this frame
  int nav_block_frames = 0;
  float ui_scale = 1.0f;
  float label_x = 0.0f;
};

// Whether the Japanese label can be drawn; set by each call's font set-up.
extern bool cjk_font_loaded;

// The right-hand column, with the Leaderboards dialog.
void draw_game_column(Settings& settings, LauncherState& state);
// The left-hand column, with the MIDI instruments dialog.
void draw_video_column(Settings& settings, LauncherState& state);

void show_leaderboards_dialog(const Settings& settings, float ui_scale);
void show_midi_instruments_dialog(Settings& settings, float ui_scale);
void show_controls_dialog(Settings& settings, ControlCapture& capture, float ui_scale);

// A label at the left, the next widget at label_x on the same line.
void labelled_row(const char* label, float label_x);

// Remembers where the last item was drawn, under a name, for the tests that click it.
void note_item(const std::string& name);
