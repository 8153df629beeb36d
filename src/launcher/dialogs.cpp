// The launcher's three modal dialogs: the leaderboards, the MIDI instruments and the controls.

#include <imgui.h>

#include <algorithm>
#include <string>

#include "features/leaderboards.h"
#include "launcher/launcher_ui.h"
#include "platform/platform.h"

namespace {

// The dialogs set their own position and size before BeginPopupModal, so moving and resizing are
// off and ImGui saves no placement for them.
constexpr ImGuiWindowFlags kDialogFlags =
    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;

// A height of 0 makes ImGui fit the height to the content, and the 0.5 pivot puts the dialog's
// middle, not its corner, on the viewport's centre. Call it right before BeginPopupModal: the two
// settings apply to the next window begun, and a popup that isn't open uses them up too. The width
// must already be scaled.
void centre_next_window_on_appearing(float width) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(width, 0.0f));
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
}

// "Done" at the right edge of the dialog, on the current line.
bool done_button(float ui_scale) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // The style's padding was scaled in apply_style, the button width is scaled here. In a dialog
  // 620 wide at scale 1, with padding 18, the button starts at 620 - 18 - 100 = 502 and ends at
  // the padding.
  ImGui::SetCursorPosX(ImGui::GetWindowWidth() - style.WindowPadding.x - 100.0f * ui_scale);
  const bool clicked = ImGui::Button("Done", ImVec2(100.0f * ui_scale, 1.4f * ImGui::GetFrameHeight()));
  note_item("Done");
  return clicked;
}

// Kept for the whole run: the board shown and what was read for it.
Leaderboards leaderboard_store;
// Set from the settings at each opening. The combos then change only this filter, so browsing
// other boards never alters the game's own settings.
LeaderboardKey leaderboard_filter;

// The index is the stored value: 0 to 2 for the difficulty, and 0 or 1 for the version below.
// Reordering the names would label the wrong board.
constexpr const char* kFilterDifficulties[3] = {"Casual", "Normal", "Nasty"};
constexpr const char* kVersions[2] = {"US release", "JP prototype"};

}  // namespace

// Called on each frame by scores_row. Until OpenPopup has been called with this same name,
// BeginPopupModal returns false and nothing is drawn. EndPopup belongs only to the frames where it
// returned true.
void show_leaderboards_dialog(const Settings& settings, float ui_scale) {
  centre_next_window_on_appearing(620.0f * ui_scale);
  if (!ImGui::BeginPopupModal("Leaderboards", nullptr, kDialogFlags)) return;
  // True only on the first frame of an opening, so the file is read once per opening and not once
  // per frame, and games logged since the last opening show up. Starting from an empty store
  // leaves nothing over from the earlier read.
  if (ImGui::IsWindowAppearing()) {
    leaderboard_filter.prototype = settings.prototype ? 1 : 0;
    leaderboard_filter.difficulty = std::clamp(settings.difficulty, 0, 2);
    leaderboard_filter.remix = settings.remix ? 1 : 0;
    leaderboard_store = Leaderboards{};
    load_leaderboards(leaderboard_store, leaderboards_path());
  }
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Show");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(150.0f * ui_scale);
  if (ImGui::BeginCombo("##lbrom", kVersions[leaderboard_filter.prototype ? 1 : 0])) {
    for (uint8_t i = 0; i < 2; ++i) {
      if (ImGui::Selectable(kVersions[i], leaderboard_filter.prototype == i)) leaderboard_filter.prototype = i;
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(110.0f * ui_scale);
  // Only the local copy is clamped, to keep the array index in range; the filter itself changes on
  // a click.
  const int difficulty = std::clamp(leaderboard_filter.difficulty, 0, 2);
  if (ImGui::BeginCombo("##lbdiff", kFilterDifficulties[difficulty])) {
    for (int i = 0; i < 3; ++i) {
      if (ImGui::Selectable(kFilterDifficulties[i], difficulty == i)) leaderboard_filter.difficulty = i;
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  bool remix = leaderboard_filter.remix != 0;
  if (ImGui::Checkbox("Remix", &remix)) leaderboard_filter.remix = remix ? 1 : 0;

  ImGui::Spacing();
  // Looked up after the three filter widgets, so a change made in them shows in this same frame.
  ImGui::SeparatorText(board_title(leaderboard_filter).c_str());
  const Board& board = find_board(leaderboard_store, leaderboard_filter);
  // Times and scores are two separate lists that share rows: row 1 pairs the first time with the
  // first score, which needn't come from the same game.
  if (ImGui::BeginTable("##lbtable", 5, ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg)) {
    ImGui::TableSetupColumn("#", ImGuiTableColumnFlags_WidthFixed, 30.0f * ui_scale);
    ImGui::TableSetupColumn("Fastest time");
    ImGui::TableSetupColumn("Date");
    ImGui::TableSetupColumn("Highest score");
    ImGui::TableSetupColumn("Date");
    ImGui::TableHeadersRow();
    // Ten rows are drawn however short the lists are, so the dialog keeps its height. With 3 times
    // and 1 score, the time shows "-" from row 4 and the score from row 2.
    for (size_t r = 0; r < 10; ++r) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::Text("%d", static_cast<int>(r + 1));
      ImGui::TableNextColumn();
      if (r < board.times.size()) {
        ImGui::TextUnformatted(format_run_time_precise(board.times[r].frames).c_str());
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(format_run_date(board.times[r].unix_time).c_str());
      } else {
        ImGui::TextUnformatted("-");
        // Steps over the empty Date cell. Without it the score would land in the Date column.
        ImGui::TableNextColumn();
      }
      ImGui::TableNextColumn();
      if (r < board.scores.size()) {
        ImGui::TextUnformatted(format_score(board.scores[r].score).c_str());
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(format_run_date(board.scores[r].unix_time).c_str());
      } else {
        ImGui::TextUnformatted("-");
        ImGui::TableNextColumn();
      }
    }
    ImGui::EndTable();
  }
  ImGui::Spacing();
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextWrapped(
      "A game counts if it's a new game from the title screen with no password, trainer or debug option, and the "
      "final boss is beaten. The time runs from the start of Round 1 (after ROUND 1 START), in game time. Remix games "
      "with a typed seed aren't logged. After the credits, press A or Start to see the result screen.");
  ImGui::PopStyleColor();
  ImGui::Spacing();
  if (done_button(ui_scale)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Choices go straight into the settings as they are made, so there is nothing to apply or cancel
// when the dialog closes.
void show_midi_instruments_dialog(Settings& settings, float ui_scale) {
  centre_next_window_on_appearing(470.0f * ui_scale);
  if (!ImGui::BeginPopupModal("MIDI instruments", nullptr, kDialogFlags)) return;
  ImGui::TextWrapped(
      "The General MIDI instrument for each of the music's channels. The NES's noise channel always plays as drums.");
  ImGui::Spacing();
  struct Channel {
    const char* label;
    int32_t* program;
  };
  const Channel channels[3] = {{"Pulse 1 (lead)", &settings.midi_pulse1},
                               {"Pulse 2", &settings.midi_pulse2},
                               {"Triangle (bass)", &settings.midi_triangle}};
  // Gives the three combos one left edge. SameLine measures from the window's edge, so at scale 1
  // the 24 covers the window padding of 18 and a gap of 6.
  const float combo_x = 24.0f * ui_scale + ImGui::CalcTextSize("Triangle (bass)").x;
  for (int i = 0; i < 3; ++i) {
    // A reference, so the clamp corrects the setting itself: a stored 200 becomes 127 as soon as
    // the dialog is drawn.
    int32_t& program = *channels[i].program;
    program = std::clamp(program, 0, 127);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(channels[i].label);
    ImGui::SameLine(combo_x);
    // The three combos share the label "##prog"; the pushed index keeps their ImGui IDs apart.
    ImGui::PushID(i);
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::BeginCombo("##prog", program_label(program).c_str(), ImGuiComboFlags_HeightLarge)) {
      for (int32_t j = 0; j < 128; ++j) {
        const bool selected = j == program;
        if (ImGui::Selectable(program_label(j).c_str(), selected)) program = j;
        // Opens the list with the current instrument in the middle. Doing this on later frames
        // would pull the list back while the user scrolls.
        if (selected && ImGui::IsWindowAppearing()) ImGui::SetScrollHereY(0.5f);
      }
      ImGui::EndCombo();
    }
    // EndCombo makes the closed box the last item again, so its rectangle is the one noted. The
    // noted names ignore the ID stack, so the index is added to the name.
    note_item(std::string("##prog") + std::to_string(i));
    ImGui::PopID();
  }
  ImGui::Spacing();
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextWrapped(
      "Takes effect when the game starts, and is saved with the other settings. The sound depends on the SoundFont: "
      "try a few.");
  ImGui::PopStyleColor();
  ImGui::Spacing();
  const float button_h = 1.4f * ImGui::GetFrameHeight();
  if (ImGui::Button("Reset to defaults", ImVec2(180.0f * ui_scale, button_h))) {
    // A default-made Settings supplies the defaults; only the three MIDI fields are copied, and
    // the other settings stay.
    const Settings fresh;
    settings.midi_pulse1 = fresh.midi_pulse1;
    settings.midi_pulse2 = fresh.midi_pulse2;
    settings.midi_triangle = fresh.midi_triangle;
  }
  note_item("Reset to defaults");
  ImGui::SameLine();
  if (done_button(ui_scale)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

namespace {

// One binding box: while its capture runs it reads "Press ..." in the START colour; a click
// starts or ends the capture.
void binding_box(const std::string& label, const char* capturing_text, bool capturing, ControlCapture& capture,
                 int action, bool pad, int id) {
  // Several boxes can show the same text, so the label alone wouldn't give each one its own ID.
  ImGui::PushID(id);
  if (capturing) {
    // Red even under the pointer that just clicked it, so the waiting box stands out.
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.18f, 0.26f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.72f, 0.18f, 0.26f, 1.0f));
    if (ImGui::Button(capturing_text, ImVec2(-FLT_MIN, 0.0f))) capture.end();
    ImGui::PopStyleColor(2);
  } else {
    if (ImGui::Button(label.c_str(), ImVec2(-FLT_MIN, 0.0f))) capture.start(action, pad);
    ImGui::SetItemTooltip("%s", label.c_str());
  }
  note_item(std::string(pad ? "pad:" : "key:") + action_name(action));
  ImGui::PopID();
}

}  // namespace

// Fills the launcher's window except for 12 scaled units on each side, set again each frame: a
// 1000 x 700 viewport at scale 1 gives 976 x 676. The boxes only start, end and show a capture;
// poll_events feeds it the input.
void show_controls_dialog(Settings& settings, ControlCapture& capture, float ui_scale) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(viewport->Size.x - 24.0f * ui_scale, viewport->Size.y - 24.0f * ui_scale));
  if (!ImGui::BeginPopupModal("Controls", nullptr, kDialogFlags)) return;

  int pad_count = 0;
  // Asked again each frame, so the line follows a gamepad being plugged in or out. The list
  // belongs to the caller, and SDL_free accepts the null of a failed call.
  SDL_JoystickID* pads = SDL_GetGamepads(&pad_count);
  if (pads != nullptr && pad_count > 0) {
    const char* name = SDL_GetGamepadNameForID(pads[0]);
    ImGui::TextDisabled("Gamepad: %s", name != nullptr ? name : "connected");
  } else {
    ImGui::TextDisabled("No gamepad connected");
  }
  SDL_free(pads);
  ImGui::TextWrapped("Click a box, then press the key or gamepad button for it. Esc cancels, Delete clears the box.");
  ImGui::Spacing();

  Controls& controls = settings.controls;
  if (ImGui::BeginTable("##controls", 3,
                        ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV)) {
    ImGui::TableSetupColumn("NES", ImGuiTableColumnFlags_WidthFixed, ImGui::CalcTextSize("Turbo B").x + 8.0f * ui_scale);
    ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn("Gamepad", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableHeadersRow();
    // One number serves as the row, the action, the index into both binding arrays and the value
    // compared with capture.action. The box IDs come from it too: action 3 gets 24 for the key and
    // 25 for the button.
    for (int i = 0; i < kActionCount; ++i) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(action_name(i));
      if (i == kActionTurboB) ImGui::SetItemTooltip("Hold to keep pressing B (swings the bat as fast as the game allows).");
      ImGui::TableNextColumn();
      binding_box(key_label(controls.keys[static_cast<size_t>(i)]), "Press a key...",
                  capture.action == i && !capture.pad, capture, i, false, 8 * i);
      ImGui::TableNextColumn();
      binding_box(pad_button_label(controls.pads[static_cast<size_t>(i)]), "Press a button...",
                  capture.action == i && capture.pad, capture, i, true, 8 * i + 1);
    }
    ImGui::EndTable();
  }
  ImGui::Spacing();
  ImGui::Checkbox("Left stick also works as the d-pad", &controls.left_stick);
  ImGui::Spacing();
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextWrapped("Right stick: moves the camera in 3D mode (click it to put the camera back).");
  ImGui::TextWrapped("F10: Reset, F11: Fullscreen, F12: Quit, Esc: Leaves fullscreen or quits.");
  ImGui::PopStyleColor();

  const ImGuiStyle& style = ImGui::GetStyle();
  const float button_h = 1.4f * ImGui::GetFrameHeight();
  // The dialog's height is fixed, so the buttons are pinned to its bottom edge instead of
  // following the table.
  ImGui::SetCursorPos(ImVec2(style.WindowPadding.x, ImGui::GetWindowHeight() - style.WindowPadding.y - button_h));
  if (ImGui::Button("Reset to defaults", ImVec2(180.0f * ui_scale, button_h))) {
    controls = default_controls();
    // A capture still waiting would otherwise write its next press over the fresh defaults.
    capture.end();
  }
  note_item("Reset to defaults");
  ImGui::SameLine();
  if (done_button(ui_scale)) {
    capture.end();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}
