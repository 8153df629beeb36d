/*
 * Runs the launcher as a window of its own: run_launcher sets up SDL and ImGui, loops until the
 * user starts the game or quits, and takes everything down again. Each turn of the loop waits if
 * idle, handles events, draws a frame and paces it. One Loop object carries the state between
 * these steps, while the widgets edit the caller's Settings in place, so changes stand even after
 * Quit. The columns and dialogs are drawn by functions in other files, which report their widgets
 * through note_item, so that a test can find them by name. A handler set beforehand replaces the
 * whole launcher.
 */
#include "launcher/launcher.h"

#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "launcher/launcher_ui.h"
#include "platform/platform.h"
#include "video/ntsc_palette.h"
#include "video/shader_folder.h"

// Outside the unnamed namespace because language_label in the game column reads it too.
bool cjk_font_loaded = false;

namespace {

LauncherHandler launcher_handler = nullptr;
LauncherTestHooks test_hooks;
// The rectangles of the latest frame by name, in ImGui's coordinates. draw_frame empties the map
// first, so a widget that is no longer drawn can't be found.
std::map<std::string, SDL_FRect> noted_items;

ImVec4 rgb(float r, float g, float b) { return ImVec4(r, g, b, 1.0f); }

// Needs a current ImGui context. The dark theme sets every colour, so it comes before the
// launcher's own.
void apply_style(float ui_scale) {
  ImGui::StyleColorsDark();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowBorderSize = 0.0f;
  style.FrameRounding = style.GrabRounding = style.PopupRounding = 4.0f;
  style.WindowPadding = ImVec2(18.0f, 16.0f);
  style.FramePadding = ImVec2(8.0f, 5.0f);
  style.ItemSpacing = ImVec2(8.0f, 8.0f);
  ImVec4* c = style.Colors;
  c[ImGuiCol_WindowBg] = rgb(0.10f, 0.09f, 0.12f);
  c[ImGuiCol_PopupBg] = rgb(0.14f, 0.13f, 0.17f);
  c[ImGuiCol_FrameBg] = rgb(0.19f, 0.17f, 0.22f);
  c[ImGuiCol_FrameBgHovered] = rgb(0.26f, 0.23f, 0.30f);
  c[ImGuiCol_FrameBgActive] = rgb(0.30f, 0.26f, 0.35f);
  c[ImGuiCol_CheckMark] = rgb(0.90f, 0.32f, 0.40f);
  c[ImGuiCol_Button] = rgb(0.22f, 0.20f, 0.26f);
  c[ImGuiCol_ButtonHovered] = rgb(0.30f, 0.27f, 0.35f);
  c[ImGuiCol_ButtonActive] = rgb(0.36f, 0.32f, 0.42f);
  c[ImGuiCol_Header] = rgb(0.62f, 0.15f, 0.22f);
  c[ImGuiCol_HeaderHovered] = rgb(0.80f, 0.22f, 0.30f);
  c[ImGuiCol_HeaderActive] = rgb(0.90f, 0.32f, 0.40f);
  c[ImGuiCol_Separator] = rgb(0.28f, 0.25f, 0.32f);
  c[ImGuiCol_NavCursor] = rgb(0.90f, 0.32f, 0.40f);
  // Tooltips also explain why a row is disabled.
  style.HoverFlagsForTooltipMouse |= ImGuiHoveredFlags_AllowWhenDisabled;
  // Multiplies the sizes set so far, so it must follow them and run once: at scale 1.5 a window
  // padding of 18 becomes 27. Font sizes aren't included, hence the separate scale below, which
  // turns 16 into 24.
  style.ScaleAllSizes(ui_scale);
  style.FontSizeBase = 16.0f;
  style.FontScaleDpi = ui_scale;
}

// ImGui's own font, with the first CJK font that loads merged into it for the Japanese label.
void set_up_fonts() {
  // Reset because each launcher run builds a new context and font atlas. If no path works, the
  // atlas is left empty and ImGui adds its default font itself.
  cjk_font_loaded = false;
  ImGuiIO& io = ImGui::GetIO();
  for (const char* path : kCjkFontPaths) {
    if (!is_regular_file(path)) continue;
    io.Fonts->Clear();
    io.Fonts->AddFontDefault();
    ImFontConfig merge;
    // Merging adds the glyphs to the font added last, so the default font has to be in the atlas
    // first.
    merge.MergeMode = true;
    if (io.Fonts->AddFontFromFileTTF(path, 0.0f, &merge) != nullptr) {
      cjk_font_loaded = true;
      return;
    }
  }
  // Cleared again so that a failed merge leaves no extra copy of the default font.
  io.Fonts->Clear();
}

// The state of one run_launcher call. The settings are held by reference and must outlive it.
struct Loop {
  explicit Loop(Settings& chosen) : settings(chosen) {}

  Settings& settings;
  LauncherState state;
  // Every entry is an opened handle, closed when the launcher ends. SDL sends button events only
  // for opened gamepads.
  std::vector<SDL_Gamepad*> gamepads;
  // This flag and the next hold the previous frame's values, which draw_frame needs for its
  // shortcuts.
  bool popup_was_open = false;
  bool text_box_was_active = false;
  bool start_focused = false;
  uint64_t last_event_ns = 0;
  // Ends the loop; start tells how. Both set means play, done alone means quit.
  bool done = false;
  bool start = false;
  // Counts drawn frames only, so time spent minimised adds nothing. Frame 0 gives START the focus
  // and skips the idle wait.
  int frame = 0;
};

void open_gamepad(Loop& loop, SDL_JoystickID id) {
  // A gamepad that fails to open isn't stored. SDL counts the openings, so one found at start-up
  // and announced again by an event is listed twice and closed twice, which balances.
  if (SDL_Gamepad* pad = SDL_OpenGamepad(id)) loop.gamepads.push_back(pad);
}

void poll_events(Loop& loop) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    loop.last_event_ns = SDL_GetTicksNS();
    // Comes before the capture check, so a gamepad plugged in while a box waits is opened as well.
    if (event.type == SDL_EVENT_GAMEPAD_ADDED) open_gamepad(loop, event.gdevice.which);
    // The capture sees each event first. One that it claims goes no further, so a key being bound
    // neither moves the focus nor closes the dialog.
    if (loop.state.capture.active() &&
        capture_event(loop.state.capture, loop.settings.controls, event, loop.state.nav_block_frames)) {
      continue;
    }
    ImGui_ImplSDL3_ProcessEvent(&event);
    if (event.type == SDL_EVENT_QUIT || event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) loop.done = true;
    // START on a gamepad begins the game from anywhere except the Controls dialog, where it must
    // be free to be bound.
    if (event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN && event.gbutton.button == SDL_GAMEPAD_BUTTON_START &&
        !loop.state.controls_open) {
      loop.start = loop.done = true;
    }
  }
  // A gamepad press that became a binding must not also act on the dialog.
  ImGuiIO& io = ImGui::GetIO();
  int& block = loop.state.nav_block_frames;
  bool nav = false;
  // Gamepad navigation returns only when no capture runs and the count has reached 0. From 2 it
  // stays off for two passes, counting down to 1 and 0, and comes back on the third.
  if (!loop.state.capture.active()) {
    nav = block < 1;
    if (!nav) --block;
  } else if (block > 0) {
    --block;
  }
  if (nav) {
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
  } else {
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
  }
  take_chosen_shader(loop.settings, loop.state.shaders_folder);
  // A dialog's answer arrives some time after the click that opened it, so it is collected on each
  // pass. An empty text means no new error and leaves the message already shown.
  if (std::string error = take_file_dialog_error(); !error.empty()) loop.state.file_dialog_error = std::move(error);
}

void draw_bottom_bar(Loop& loop) {
  LauncherState& state = loop.state;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float frame_h = ImGui::GetFrameHeight();
  // The buttons are placed from the right edge. In a window 1000 wide at scale 1, with padding 18
  // and spacing 8, Controls starts at 606, Quit at 734 and START at 862, ending at 982.
  const float bw = 120.0f * state.ui_scale;
  const float bh = 1.5f * frame_h;
  const float win_w = ImGui::GetWindowWidth();
  const float yb = ImGui::GetWindowHeight() - style.WindowPadding.y - bh;

  const ImVec2 origin = ImGui::GetWindowPos();
  // The draw list takes screen coordinates while the cursor calls are relative to the window, so
  // the window's origin is added.
  ImGui::GetWindowDrawList()->AddLine(ImVec2(origin.x, origin.y + yb - style.ItemSpacing.y),
                                      ImVec2(origin.x + win_w, origin.y + yb - style.ItemSpacing.y),
                                      ImGui::GetColorU32(ImGuiCol_Separator));
  ImGui::SetCursorPos(ImVec2(style.WindowPadding.x, yb + (bh - frame_h) / 2.0f));
  ImGui::AlignTextToFramePadding();
  ImGui::TextDisabled("In game: F11 or Alt+Enter toggles fullscreen.");
  ImGui::SameLine(0.0f, 24.0f * state.ui_scale);

  ImGui::SetCursorPos(ImVec2(win_w - style.WindowPadding.x - 3.0f * bw - 2.0f * style.ItemSpacing.x, yb));
  if (ImGui::Button("Controls...", ImVec2(bw, bh))) {
    state.capture.end();
    ImGui::OpenPopup("Controls");
  }
  note_item("Controls...");
  ImGui::SetItemTooltip("Change the keys and gamepad buttons.");
  show_controls_dialog(loop.settings, state.capture, state.ui_scale);
  // Asked after the dialog was drawn, so a close in this frame counts at once. However it was
  // closed, a capture mustn't outlive it: poll_events would go on feeding it and keep gamepad
  // navigation off.
  state.controls_open = ImGui::IsPopupOpen("Controls");
  if (!state.controls_open) state.capture.end();

  ImGui::SetCursorPos(ImVec2(win_w - style.WindowPadding.x - 2.0f * bw - style.ItemSpacing.x, yb));
  if (ImGui::Button("Quit", ImVec2(bw, bh))) loop.done = true;
  note_item("Quit");
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_Button, rgb(0.72f, 0.18f, 0.26f));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, rgb(0.84f, 0.26f, 0.34f));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, rgb(0.92f, 0.34f, 0.42f));
  // Gives the next widget the keyboard focus, so it must stay directly before START. Doing it on
  // later frames would take the focus away from whatever the user moved to.
  if (loop.frame == 0) ImGui::SetKeyboardFocusHere();
  if (ImGui::Button("START", ImVec2(bw, bh))) loop.start = loop.done = true;
  loop.start_focused = ImGui::IsItemFocused();
  note_item("START");
  ImGui::PopStyleColor(3);
}

void draw_frame(Loop& loop) {
  LauncherState& state = loop.state;
  // The backends' NewFrame calls come before ImGui's own, which uses the display size and input
  // they supply.
  ImGui_ImplSDLRenderer3_NewFrame();
  ImGui_ImplSDL3_NewFrame();
  ImGui::NewFrame();
  noted_items.clear();
  state.text_box_active = false;

  // Worked out anew each frame, because the display or resolution may have changed in the last
  // one. The clamp comes before the columns, so they show values within the limits.
  state.limits = scale_limits(state.displays[static_cast<size_t>(state.display_index)], state.resolution_index, loop.settings);
  clamp_scales(loop.settings, state.limits);

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
  ImGui::SetNextWindowSize(viewport->Size);
  ImGui::Begin("##launcher", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  const ImGuiStyle& style = ImGui::GetStyle();
  // A null font keeps the current one and changes only its size: 16 x 1.6 = 25.6, before the
  // display scale.
  ImGui::PushFont(nullptr, style.FontSizeBase * 1.6f);
  ImGui::TextUnformatted("Zorblax");
  ImGui::PopFont();
  ImGui::TextDisabled("Kavorta v%s", "1.0.0");
  ImGui::Spacing();
  ImGui::Separator();
  ImGui::Spacing();
  const float y0 = ImGui::GetCursorPosY();
  const float gap = 28.0f * state.ui_scale;
  const float col_w = (ImGui::GetContentRegionAvail().x - gap) / 2.0f;
  // Leaves room for draw_bottom_bar: the padding, a button 1.5 frames high, and spacing around the
  // line. A change to the bar's height must be made here too.
  const float col_h = ImGui::GetWindowHeight() - y0 -
                      (style.WindowPadding.y + 1.5f * ImGui::GetFrameHeight() + 2.0f * style.ItemSpacing.y);
  state.label_x = ImGui::CalcTextSize("Pixel shape").x + style.WindowPadding.x + 16.0f * state.ui_scale;

  ImGui::SetCursorPos(ImVec2(style.WindowPadding.x + col_w + gap, y0));
  // Drawn first although it is on the right, so a setting changed here reaches the video column in
  // the same frame. The flattened flag lets keyboard and gamepad navigation cross between the
  // columns and the bar.
  ImGui::BeginChild("##game_column", ImVec2(col_w, col_h), ImGuiChildFlags_NavFlattened);
  draw_game_column(loop.settings, state);
  ImGui::EndChild();
  ImGui::SetCursorPos(ImVec2(style.WindowPadding.x, y0));
  ImGui::BeginChild("##video_column", ImVec2(col_w, col_h), ImGuiChildFlags_NavFlattened);
  draw_video_column(loop.settings, state);
  ImGui::EndChild();

  draw_bottom_bar(loop);

  // The shortcuts wait a frame after any popup or box closes, so the Escape that closed a list,
  // a dialog or a box being typed in doesn't also leave the launcher: ImGui has already acted
  // on that key and let the popup or box go by the time the shortcuts look.
  const bool popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup);
  ShortcutKeys keys;
  // The false turns off key repeat, so a held key counts once.
  keys.enter = ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
  keys.escape = ImGui::IsKeyPressed(ImGuiKey_Escape, false);
  // If Escape closes a list in this frame, popup_open is already false but popup_was_open is still
  // true, so the key is ignored. By the next frame it no longer counts as newly pressed.
  keys.popup_open = popup_open || loop.popup_was_open;
  keys.item_focused = ImGui::IsAnyItemFocused();
  keys.start_focused = loop.start_focused;
  keys.text_box_active = state.text_box_active || loop.text_box_was_active;
  const ShortcutAction action = launcher_shortcuts(keys);
  if (action.start) loop.start = true;
  if (action.start || action.leave) loop.done = true;
  ImGui::End();
  ImGui::Render();

  SDL_Renderer* renderer = SDL_GetRenderer(state.window);
  const ImGuiIO& io = ImGui::GetIO();
  // ImGui lays out in window units and the renderer draws in pixels; on a high-density display the
  // two differ.
  SDL_SetRenderScale(renderer, io.DisplayFramebufferScale.x, io.DisplayFramebufferScale.y);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer);
  // Before the present, while the finished frame can still be read back from the renderer.
  if (test_hooks.drawn) test_hooks.drawn(renderer, loop.frame);
  SDL_RenderPresent(renderer);
  loop.popup_was_open = popup_open;
  loop.text_box_was_active = state.text_box_active;
  ++loop.frame;
}

// After a second without input the page stands still and needs no redrawing at the display's
// rate: the loop waits for the next event, at most half a second (the text cursor and a file
// dialog's answer still come through), so an idle launcher costs little even where drawing is
// done on the CPU. Tooltips appear while the pointer has moved within the second, at full rate.
void wait_while_idle(const Loop& loop) {
  constexpr uint64_t kIdleAfterNs = 1'000'000'000;
  // The null leaves the event in the queue, where poll_events finds it.
  if (loop.frame > 0 && SDL_GetTicksNS() - loop.last_event_ns > kIdleAfterNs) SDL_WaitEventTimeout(nullptr, 500);
}

// Where vsync doesn't hold the loop to the display (a virtual display, a driver that ignores
// it), a frame still waits for its turn instead of spinning.
void pace_frame(uint64_t& last_ns, float refresh_rate) {
  // A rate of 1 or less counts as unknown and becomes 60, about 16.7 ms a frame. If 5 ms have
  // passed since the last mark, the wait is about 11.7 ms.
  const uint64_t period = static_cast<uint64_t>(1e9 / (refresh_rate > 1.0f ? refresh_rate : 60.0f));
  const uint64_t now = SDL_GetTicksNS();
  if (last_ns != 0 && now - last_ns < period) SDL_DelayNS(period - (now - last_ns));
  // Read again after the wait, so the next period starts from here.
  last_ns = SDL_GetTicksNS();
}

}  // namespace

// Returns true to start the game and false to quit. With no display, window or renderer it returns
// true, so the game can still start with the settings as they are.
bool run_launcher(Settings& settings, bool prototype_usable, const std::string& why_not) {
  if (launcher_handler) return launcher_handler(settings, prototype_usable, why_not);

  Loop loop(settings);
  LauncherState& state = loop.state;
  state.prototype_available = prototype_usable;
  state.prototype_problem = why_not;
  state.displays = list_displays();
  if (state.displays.empty()) return true;
  state.display_index = display_index_for(state.displays, settings.display, SDL_GetPrimaryDisplay());
  const DisplayInfo& display = state.displays[static_cast<size_t>(state.display_index)];

  const LauncherWindowSize size = launcher_window_size(SDL_GetDisplayContentScale(display.id), display.usable_bounds);
  state.ui_scale = size.ui_scale;

  // Created hidden and shown once it is centred, so it doesn't appear in one place and jump to
  // another.
  SDL_Window* window =
      SDL_CreateWindow("Zorblax: Kavorta", size.width, size.height, SDL_WINDOW_HIDDEN | SDL_WINDOW_HIGH_PIXEL_DENSITY);
  if (window == nullptr) {
    std::fprintf(stderr, "launcher window: %s\n", SDL_GetError());
    return true;
  }
  SDL_Renderer* renderer = SDL_CreateRenderer(window, nullptr);
  if (renderer == nullptr) {
    std::fprintf(stderr, "launcher renderer: %s\n", SDL_GetError());
    SDL_DestroyWindow(window);
    return true;
  }
  state.window = window;
  SDL_SetRenderVSync(renderer, 1);
  SDL_SetWindowPosition(window, static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display.id)),
                        static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display.id)));
  SDL_ShowWindow(window);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
  // Keeps ImGui from writing its own settings file.
  io.IniFilename = nullptr;
  apply_style(state.ui_scale);
  set_up_fonts();
  ImGui_ImplSDL3_InitForSDLRenderer(window, renderer);
  ImGui_ImplSDLRenderer3_Init(renderer);

  state.resolution_index = resolution_index_for(display, settings);
  state.palettes = list_palettes();
  state.soundfonts = list_soundfonts();
  state.shaders_folder = shaders_folder();
  state.shader_presets = available_shader_presets(state.shaders_folder);
  generate_ntsc_palette(state.preview_colours);

  int pad_count = 0;
  if (SDL_JoystickID* pads = SDL_GetGamepads(&pad_count)) {
    for (int i = 0; i < pad_count; ++i) open_gamepad(loop, pads[i]);
    SDL_free(pads);
  }

  uint64_t last_frame_ns = 0;
  // The idle second counts from the opening, not from zero.
  loop.last_event_ns = SDL_GetTicksNS();
  while (!loop.done) {
    if (test_hooks.before_events) test_hooks.before_events(window, loop.frame);
    wait_while_idle(loop);
    poll_events(loop);
    // Nothing is drawn while minimised, but events are still handled, so the window can be
    // restored or closed. The short sleep keeps this from spinning.
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) {
      SDL_Delay(10);
      continue;
    }
    draw_frame(loop);
    pace_frame(last_frame_ns, state.displays[static_cast<size_t>(state.display_index)].desktop_mode.refresh_rate);
  }

  // While the launcher runs, the display and resolution are only indices in the state; they reach
  // the settings here, after START and Quit alike.
  store_display_choice(settings, state.displays[static_cast<size_t>(state.display_index)], state.resolution_index);
  for (SDL_Gamepad* pad : loop.gamepads) SDL_CloseGamepad(pad);
  // The reverse of the set-up: the backends need the ImGui context, and the renderer needs its
  // window.
  ImGui_ImplSDLRenderer3_Shutdown();
  ImGui_ImplSDL3_Shutdown();
  ImGui::DestroyContext();
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  noted_items.clear();
  return loop.start;
}

void set_launcher_handler(LauncherHandler handler) { launcher_handler = handler; }

void set_launcher_test_hooks(const LauncherTestHooks& hooks) { test_hooks = hooks; }

// When the name isn't noted, rect is left as it was.
bool launcher_item_rect(const std::string& name, SDL_FRect& rect) {
  const auto found = noted_items.find(name);
  if (found == noted_items.end()) return false;
  rect = found->second;
  return true;
}

bool launcher_cjk_font_loaded() { return cjk_font_loaded; }

// Reads the last item's rectangle, so call it right after the widget. Corners (10, 20) and (110,
// 46) are stored as x 10, y 20, width 100, height 26. A name noted twice in a frame keeps the
// later rectangle.
void note_item(const std::string& name) {
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  noted_items[name] = SDL_FRect{min.x, min.y, max.x - min.x, max.y - min.y};
}

// Leaves the cursor on the same line at label_x, so the caller's next widget sits beside the
// label, aligned with the other rows.
void labelled_row(const char* label, float label_x) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  ImGui::SameLine(label_x);
}
