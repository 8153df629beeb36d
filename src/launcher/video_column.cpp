// The launcher's left-hand column: monitor, display mode, resolution, scale, fit, pixel shape,
// widescreen and 3D; then the palette with its preview, sound, music and the shader preset.

#include <imgui.h>

#include <cstdio>
#include <string>

#include "launcher/launcher_ui.h"
#include "platform/platform.h"
#include "video/ntsc_palette.h"
#include "video/palette_file.h"
#include "video/shader_folder.h"

namespace {

// A problem with the row above, in light red under its widget.
void error_text(const std::string& text, float label_x) {
  // Starts the text at the same x as the row's widget, so it lines up under the widget and not
  // under the label.
  ImGui::SetCursorPosX(label_x);
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.45f, 0.45f, 1.0f));
  // The text goes through "%s" because it can hold file names or system messages, and a percent
  // sign in those would otherwise be read as a format.
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopStyleColor();
}

// Lets the player pick the monitor that the rows below describe. The displays list must not be
// empty and display_index must lie inside it, since the entry is fetched without a check. The
// choice stays in the state here; the settings are only read, to find the matching resolution.
void monitor_row(Settings& settings, LauncherState& state) {
  labelled_row("Monitor", state.label_x);
  ImGui::SetNextItemWidth(-FLT_MIN);
  const DisplayInfo& chosen = state.displays[static_cast<size_t>(state.display_index)];
  if (ImGui::BeginCombo("##monitor", chosen.name.c_str())) {
    for (size_t k = 0; k < state.displays.size(); ++k) {
      const DisplayInfo& display = state.displays[k];
      // A long monitor name is cut by snprintf to what fits in 160 bytes with the ending zero.
      char label[160];
      std::snprintf(label, sizeof label, "%s  (%d x %d)", display.name.c_str(), display.desktop_mode.pixel_w(),
                    display.desktop_mode.pixel_h());
      // Two identical monitors can give the same label, and ImGui tells items apart by their text,
      // so the list position is added to the ID. The PopID below must run for each pushed ID.
      ImGui::PushID(static_cast<int>(k));
      const bool selected = static_cast<int>(k) == state.display_index;
      if (ImGui::Selectable(label, selected)) {
        state.display_index = static_cast<int>(k);
        // resolution_index counts within one display's mode list, so the old value means nothing
        // on another monitor and could lie past the end of its list. Looking it up again keeps the
        // Resolution row's direct indexing in range.
        state.resolution_index = resolution_index_for(display, settings);
      }
      if (selected) ImGui::SetItemDefaultFocus();
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  // After EndCombo the last item is the combo box again, so this records the box itself and not a
  // row of its open list.
  note_item("##monitor");
}

// Draws everything that shapes the picture, writing straight into the settings as the widgets are
// used. The rules were worked out before this call, so a click on the radio buttons reaches the
// enabled state of Resolution in the next frame, while the Scale row reads the new mode at once.
void display_rows(Settings& settings, LauncherState& state, const RowRules& rules) {
  labelled_row("Display", state.label_x);
  // The radio buttons store their last argument in settings.mode: 0 windowed, 1 fullscreen, 2
  // exclusive. The Scale row below tests the same numbers.
  ImGui::RadioButton("Windowed", &settings.mode, 0);
  note_item("Windowed");
  ImGui::SameLine();
  ImGui::RadioButton("Fullscreen", &settings.mode, 1);
  note_item("Fullscreen");
  ImGui::SameLine();
  ImGui::RadioButton("Exclusive", &settings.mode, 2);
  note_item("Exclusive");
  ImGui::SetItemTooltip(
      "Fullscreen that switches the monitor to the resolution chosen below.\n\"Fullscreen\" keeps your desktop "
      "resolution and is usually smoother to switch.");

  const DisplayInfo& display = state.displays[static_cast<size_t>(state.display_index)];
  labelled_row("Resolution", state.label_x);
  ImGui::BeginDisabled(!rules.resolution_enabled);
  const DisplayModeInfo& desktop = display.desktop_mode;
  const std::string desktop_label =
      "Desktop  (" + display_mode_label(desktop.w, desktop.h, desktop.refresh_rate, desktop.pixel_density) + ")";
  // Takes a position in display.modes counted from 0, which is one less than the matching
  // resolution_index.
  auto mode_label = [&](size_t j) {
    const DisplayModeInfo& m = display.modes[j];
    return display_mode_label(m.w, m.h, m.refresh_rate, m.pixel_density);
  };
  // Index 0 is the desktop entry and index n is modes[n - 1]: with resolution_index 3 the box
  // shows modes[2]. An index above modes.size() would read past the list.
  const std::string preview = state.resolution_index == 0 ? desktop_label
                                                            : mode_label(static_cast<size_t>(state.resolution_index) - 1);
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ImGui::BeginCombo("##resolution", preview.c_str())) {
    if (ImGui::Selectable(desktop_label.c_str(), state.resolution_index == 0)) state.resolution_index = 0;
    for (size_t j = 0; j < display.modes.size(); ++j) {
      // Kept modes may differ in rate by as little as 0.01 Hz, so the position serves as the ID in
      // case two labels read the same.
      ImGui::PushID(static_cast<int>(j));
      if (ImGui::Selectable(mode_label(j).c_str(), state.resolution_index == static_cast<int>(j) + 1)) {
        state.resolution_index = static_cast<int>(j) + 1;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();

  labelled_row("Scale", state.label_x);
  ImGui::SetNextItemWidth(-FLT_MIN);
  // Windowed and fullscreen scales are separate settings, so switching the mode brings back the
  // scale last chosen for it. Both lists stop at the limits held in the state, which keeps sizes
  // that don't fit from being offered.
  if (settings.mode == 0) {
    if (ImGui::BeginCombo("##scale", scale_label(settings.window_scale, settings).c_str())) {
      for (int32_t n = 1; n <= state.limits.window_max; ++n) {
        if (ImGui::Selectable(scale_label(n, settings).c_str(), n == settings.window_scale)) settings.window_scale = n;
        note_item(scale_label(n, settings));
      }
      ImGui::EndCombo();
    }
  } else {
    ImGui::BeginDisabled(!rules.scale_enabled);
    // A stored fullscreen scale of 0 means the largest that fits, not a size of its own. The label
    // shows what it amounts to now: with fullscreen_max 4 it reads "Largest that fits   (4x)", and
    // the setting stays 0, so it follows a change of monitor or resolution.
    const std::string largest = "Largest that fits   (" + std::to_string(state.limits.fullscreen_max) + "x)";
    const std::string shown = settings.fullscreen_scale == 0 ? largest : scale_label(settings.fullscreen_scale, settings);
    if (ImGui::BeginCombo("##scale", shown.c_str())) {
      if (ImGui::Selectable(largest.c_str(), settings.fullscreen_scale == 0)) settings.fullscreen_scale = 0;
      for (int32_t n = 1; n <= state.limits.fullscreen_max; ++n) {
        if (ImGui::Selectable(scale_label(n, settings).c_str(), n == settings.fullscreen_scale)) {
          settings.fullscreen_scale = n;
        }
      }
      ImGui::EndCombo();
    }
    ImGui::EndDisabled();
  }
  note_item("##scale");

  labelled_row("Fit", state.label_x);
  ImGui::Checkbox("Fill the screen height", &settings.fill);
  ImGui::SetItemTooltip(
      "Scales the picture as large as the window or screen allows, keeping its shape,\ninstead of the largest "
      "whole-number scale. Fewer black borders, but the pixels\nare no longer all the same size: they're scaled up "
      "sharp, then smoothed down,\nso edges between them can look slightly soft.");

  labelled_row("Pixel shape", state.label_x);
  // RadioButton works on an int and the setting is a bool, so a local copy is drawn and the
  // setting is written when a button is clicked.
  int shape = settings.aspect_8_7 ? 1 : 0;
  if (ImGui::RadioButton("Square (1:1)", &shape, 0)) settings.aspect_8_7 = false;
  ImGui::SameLine();
  if (ImGui::RadioButton("NES TV (8:7)", &shape, 1)) settings.aspect_8_7 = true;
  ImGui::SetItemTooltip(
      "Pixels a little wider than tall, as on a CRT TV.\nThe height stays a whole-number scale; the width is rounded, "
      "so some columns are 1 pixel wider.");

  labelled_row("Widescreen", state.label_x);
  ImGui::Checkbox("16:9 (experimental)", &settings.widescreen);
  note_item("16:9 (experimental)");
  // Wider pixels need fewer columns to fill 16:9. On the NES's 256 columns, 256 + 2 x 59 = 374
  // columns at 8:7 are about 427 square pixels wide, close to the 256 + 2 x 86 = 428 of the square
  // shape.
  ImGui::SetItemTooltip(
      "Shows about %d more pixels of the room on each side.\nRooms are drawn from the game's map data; other screens "
      "have their edges extended.\nGameplay is unchanged, so enemies still appear and disappear where the\noriginal "
      "screen's edges were, so while playing (outside boss rooms) the extra\nroom either side is a little darker.",
      settings.aspect_8_7 ? 59 : 86);

  labelled_row("3D", state.label_x);
  ImGui::Checkbox("3D mode (experimental)", &settings.mode3d);
  ImGui::SetItemTooltip(
      "Draws the game in 3D with OpenGL: floors, walls and platforms become blocks, the\nroom's background is a wall "
      "further back that scrolls slower, and the sprites stay\nflat in front. The game itself plays exactly the "
      "same.\nShows the 16:9 view if Widescreen is on, else just the original screen.\nIn game: move the mouse to turn "
      "the camera, the wheel zooms, right click puts\nit back. Esc lets go of the mouse; click in the window to take it "
      "again.\nA gamepad's right stick turns the camera too, and clicking it puts it back.\nShaders are off in 3D "
      "mode.");
}

// Tells whether the player has a palette file of their own in the given list; an empty list gives
// false. The folder entry below uses it to decide whether to write a starter file.
bool any_user_palette(const PaletteList& palettes) {
  for (const PaletteEntry& entry : palettes) {
    if (entry.user) return true;
  }
  return false;
}

// Draws the palette list, then a swatch of the chosen colours. The swatch comes from colours
// cached in the state, which are loaded again when the setting differs from the name they were
// loaded for, so a choice made in the list shows in the same frame.
void palette_row(Settings& settings, LauncherState& state) {
  labelled_row("Palette", state.label_x);
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ImGui::BeginCombo("##palette", palette_preview(settings, state.palettes).c_str())) {
    // The folders are read once as the list opens, not in each frame it stays open, and files
    // added since the last time show up. It has to come before the loop, which holds references
    // into this vector.
    if (ImGui::IsWindowAppearing()) state.palettes = list_palettes();
    if (ImGui::Selectable("Default", settings.palette.empty())) settings.palette.clear();
    ImGui::SetItemTooltip("The built-in colours, generated from the NES's NTSC signal.");
    bool heading = false;
    for (size_t i = 0; i < state.palettes.size(); ++i) {
      const PaletteEntry& entry = state.palettes[i];
      // The heading is drawn once, before the first user entry. This relies on user entries coming
      // after the others; one that isn't the user's placed later would appear under "Yours".
      if (entry.user && !heading) {
        ImGui::SeparatorText("Yours");
        heading = true;
      }
      ImGui::PushID(static_cast<int>(i));
      // Entries are matched and stored by path, as two files may share a name.
      if (ImGui::Selectable(entry.name.c_str(), entry.path == settings.palette)) settings.palette = entry.path;
      note_item("palette:" + entry.name);
      ImGui::SetItemTooltip("%s", resolve_palette_path(entry.path).c_str());
      ImGui::PopID();
    }
    ImGui::Separator();
    if (ImGui::Selectable("Open my palettes folder...", false)) {
      const std::string folder = my_palettes_dir();
      // The folder may not exist yet, and both the starter file and the shell window need it.
      SDL_CreateDirectory(folder.c_str());
      if (!any_user_palette(state.palettes)) {
        NesPalette colours{};
        generate_ntsc_palette(colours);
        std::string error;
        // The file name is joined on without a separator, so the folder string must already end in
        // one. A failed save is reported through preview_error, which stays under the swatch until
        // another palette is chosen.
        if (!save_palette_jasc(folder + "My palette.pal", colours, error)) state.preview_error = error;
      }
      open_in_shell(folder);
      // Reads the folders again so that a starter file just written is listed without reopening
      // the combo.
      state.palettes = list_palettes();
    }
    note_item("Open my palettes folder...");
    ImGui::SetItemTooltip(
        "%s\nPut .pal palette files here (JASC-PAL or binary). If it's empty, a copy\nof the default palette (My "
        "palette.pal) is made for you to edit.",
        my_palettes_dir().c_str());
    ImGui::EndCombo();
  }
  note_item("##palette");

  if (settings.palette != state.preview_palette_name) {
    // The name is stored before loading, so a file that fails to load is tried once and not again
    // in each frame.
    state.preview_palette_name = settings.palette;
    state.preview_error.clear();
    // The built-in colours go in first, which is all an empty setting needs.
    generate_ntsc_palette(state.preview_colours);
    if (!settings.palette.empty() &&
        !load_palette_file(resolve_palette_path(settings.palette), state.preview_colours, nullptr, state.preview_error)) {
      // Brings back the built-in colours whatever the failed load left in the array; the error
      // text then explains why the swatch isn't the chosen palette.
      generate_ntsc_palette(state.preview_colours);
    }
  }

  ImGui::SetCursorPosX(state.label_x);
  // One sixteenth of the free width, since the 64 colours are drawn as 4 rows of 16.
  const float cell_w = ImGui::GetContentRegionAvail().x * 0.0625f;
  const float cell_h = 7.0f * state.ui_scale;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  for (int i = 0; i < 64; ++i) {
    const uint32_t argb = state.preview_colours[static_cast<size_t>(i)];
    // Column is i % 16 and row is i / 16: colour 33 lands in column 1 of row 2, both counted from
    // 0.
    const ImVec2 min(origin.x + cell_w * static_cast<float>(i % 16), origin.y + cell_h * static_cast<float>(i / 16));
    // The palette holds red in bits 16-23, green in 8-15 and blue in 0-7. The top byte is ignored
    // and the cell is drawn opaque.
    draw->AddRectFilled(min, ImVec2(min.x + cell_w, min.y + cell_h),
                        IM_COL32((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, 255));
  }
  // Drawing into the draw list doesn't move ImGui's cursor, so an empty item of the same size
  // reserves the space; without it the next row would be drawn over the swatch.
  ImGui::Dummy(ImVec2(cell_w * 16.0f, cell_h * 4.0f));
  if (!state.preview_error.empty()) error_text(state.preview_error, state.label_x);
}

// Draws the sound switch and the music choice. One combo stands for three settings: music_off wins
// over music_midi, and the SoundFont path counts when MIDI is on.
void sound_rows(Settings& settings, LauncherState& state, const RowRules& rules) {
  labelled_row("Sound", state.label_x);
  ImGui::Checkbox("##sound", &settings.sound);
  note_item("##sound");
  ImGui::SetItemTooltip("Off: the game makes no sound at all (music or effects).");

  ImGui::BeginDisabled(!rules.music_enabled);
  labelled_row("Music", state.label_x);
  const ImGuiStyle& style = ImGui::GetStyle();
  // Leaves room for the button on the same line: its text, the padding on both sides and one gap.
  // With 400 free, text of 100, padding 8 and spacing 8, the combo gets 400 - 116 - 8 = 276.
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x -
                          (ImGui::CalcTextSize("Instruments...").x + 2.0f * style.FramePadding.x) - style.ItemSpacing.x);
  const std::string shown = shown_soundfont(settings, state.soundfonts);
  if (ImGui::BeginCombo("##music", music_preview(settings, state.soundfonts).c_str())) {
    if (ImGui::IsWindowAppearing()) state.soundfonts = list_soundfonts();
    // music_midi and the SoundFont are left as they were, which is why the other rows test
    // music_off as well before showing themselves as selected.
    if (ImGui::Selectable("No music", settings.music_off)) settings.music_off = true;
    note_item("No music");
    ImGui::SetItemTooltip("No music at all. Sound effects still play as usual.");
    if (ImGui::Selectable("NES sound chip", !settings.music_off && !settings.music_midi)) {
      settings.music_off = settings.music_midi = false;
    }
    note_item("NES sound chip");
    ImGui::SetItemTooltip("The game's music as the NES played it.");
    bool heading = false;
    for (size_t i = 0; i < state.soundfonts.size(); ++i) {
      const SoundFontEntry& entry = state.soundfonts[i];
      if (entry.user && !heading) {
        ImGui::SeparatorText("Yours");
        heading = true;
      }
      ImGui::PushID(static_cast<int>(i));
      const std::string label = "MIDI: " + entry.name;
      // Compared with the SoundFont in effect and not the raw setting, so with an empty setting
      // the first listed one is marked. Clicking a row stores its path, which makes that choice
      // explicit.
      if (ImGui::Selectable(label.c_str(), !settings.music_off && settings.music_midi && entry.path == shown)) {
        settings.music_off = false;
        settings.music_midi = true;
        settings.soundfont = entry.path;
      }
      note_item(label);
      ImGui::SetItemTooltip(
          "The music converted to MIDI as it plays, through this SoundFont.\nSound effects still use the NES sound "
          "chip.\n%s",
          resolve_soundfont_path(entry.path).c_str());
      ImGui::PopID();
    }
    ImGui::Separator();
    if (ImGui::Selectable("Open my SoundFonts folder...", false)) {
      const std::string folder = my_soundfonts_dir();
      SDL_CreateDirectory(folder.c_str());
      open_in_shell(folder);
      state.soundfonts = list_soundfonts();
    }
    ImGui::SetItemTooltip("%s\nPut .sf2 SoundFont files here; they show up in this list.", my_soundfonts_dir().c_str());
    ImGui::EndCombo();
  }
  note_item("##music");
  ImGui::SameLine();
  // Nested in the Music row's disabled block, so the button is greyed when either rule is false.
  ImGui::BeginDisabled(!rules.instruments_enabled);
  if (ImGui::Button("Instruments...")) ImGui::OpenPopup("MIDI instruments");
  note_item("Instruments...");
  ImGui::EndDisabled();
  ImGui::SetItemTooltip("Choose the MIDI instrument for each music channel.");
  // OpenPopup merely marks the popup as open; the dialog has to be submitted in every frame to
  // stay on screen, so this call isn't tied to the click. It sits at the same ID level as the
  // button, where the popup was opened.
  show_midi_instruments_dialog(settings, state.ui_scale);
  ImGui::EndDisabled();
}

void shader_row(Settings& settings, LauncherState& state, const RowRules& rules) {
  labelled_row("Shader", state.label_x);
  ImGui::BeginDisabled(!rules.shader_enabled);
  // Points into state.shader_presets, so that vector must not change while this row is drawn. Null
  // means no shader is set or it isn't one of the presets.
  const ShaderPreset* chosen = chosen_shader_preset(settings, state.shader_presets);
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ImGui::BeginCombo("##shader", shader_preview(settings, state.shader_presets).c_str())) {
    if (ImGui::Selectable("None", settings.shader.empty())) settings.shader.clear();
    ImGui::SetItemTooltip("Plain sharp pixels, drawn with SDL's renderer (no OpenGL needed).");
    for (const ShaderPreset& preset : state.shader_presets) {
      // Compares addresses, not paths, so at most one row is marked even if several presets match
      // the setting.
      if (ImGui::Selectable(preset.label, &preset == chosen)) settings.shader = preset.path;
      ImGui::SetItemTooltip("%s", preset.description);
    }
    // A shader picked from elsewhere isn't among the presets, so it gets a marked row of its own.
    // Clicking that row changes nothing, as it is already the choice.
    if (!settings.shader.empty() && chosen == nullptr) {
      ImGui::Selectable(file_name_of(settings.shader).c_str(), true);
      ImGui::SetItemTooltip("%s", resolve_shader_path(settings.shader).c_str());
    }
    ImGui::Separator();
    if (ImGui::Selectable("Other file...", false)) {
      // Static because SDL doesn't copy the filters and may read them after this function has
      // returned, until the callback has run.
      static const SDL_DialogFileFilter kFilter = {"RetroArch GLSL shaders", "glslp;glsl"};
      state.file_dialog_error.clear();
      // Returns without waiting for a choice. The result reaches file_dialog_callback later, maybe
      // on another thread, and the settings change when the launcher's loop collects the kept
      // path. With no shaders folder, null leaves the starting place to the system.
      SDL_ShowOpenFileDialog(file_dialog_callback, nullptr, state.window, &kFilter, 1,
                             state.shaders_folder.empty() ? nullptr : state.shaders_folder.c_str(), false);
    }
    note_item("Other file...");
    ImGui::SetItemTooltip("Any RetroArch .glslp preset or .glsl shader, e.g. from libretro/glsl-shaders.");
    ImGui::EndCombo();
  }
  note_item("##shader");
  if (chosen != nullptr) {
    ImGui::SetItemTooltip("%s", chosen->description);
  } else if (state.shader_presets.empty() && settings.shader.empty()) {
    ImGui::SetItemTooltip("No shader folder found next to the game or in the build; use \"Other file...\".");
  }
  ImGui::EndDisabled();
  // A later tooltip replaces an earlier one for the same item in a frame, so in 3D mode this
  // reason is shown in place of the preset's description.
  if (settings.mode3d) ImGui::SetItemTooltip("Shaders are off in 3D mode.");
  // Where the system has no file dialog, SDL answers at once with an error and nothing opens.
  // Its reason is long, so one line says what happened and the tooltip and the log say why.
  if (!state.file_dialog_error.empty()) {
    // Drawn after EndDisabled, so the message isn't greyed along with the row.
    error_text("The system's file dialog didn't open.", state.label_x);
    note_item("file dialog error");
    ImGui::SetItemTooltip("%s", state.file_dialog_error.c_str());
  }
}

}  // namespace

// Draws the column from top to bottom, with each row editing the settings directly. The monitor
// comes first because the resolution rows index into the chosen display's modes.
void draw_video_column(Settings& settings, LauncherState& state) {
  ImGui::SeparatorText("Video and sound");
  monitor_row(settings, state);
  const RowRules rules = row_rules(settings, state.prototype_available);
  display_rows(settings, state, rules);
  palette_row(settings, state);
  // The display rows may just have changed the mode or the 3D switch, so the rules are worked out
  // again and the rows below match the settings within the same frame.
  const RowRules after = row_rules(settings, state.prototype_available);
  sound_rows(settings, state, after);
  shader_row(settings, state, after);
}
