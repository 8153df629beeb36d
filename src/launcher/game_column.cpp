// The launcher's right-hand column: the game version, language, difficulty, leaderboards, the
// Remix and its seed, the boss options and the trainers.

#include <imgui.h>

#include <cstdio>

#include "language/language_choice.h"
#include "launcher/launcher_ui.h"

namespace {

struct Named {
  const char* name;
  const char* description;
};

// The index is the value kept in settings.difficulty, so a new order would change what an existing
// setting means.
constexpr Named kDifficulties[3] = {
    {"Casual (easy)",
     "Enemies and bosses go down in about half the hits.\nDefeated enemies drop health and Glorp capsules more often."},
    {"Normal", "The game as it was released."},
    {"Nasty (hard)",
     "Enemies do double damage, bosses 1 more than normal,\nand both take about 1.5x the hits.\nFewer health and Glorp "
     "capsule drops, and a knocked-back shot only\nkills an enemy outright half the time (otherwise it does 3 "
     "damage)."},
};

// In the order of LanguageChoice: language_row casts its loop index to that type. The last text
// also opens the tooltip shown while Japanese is disabled.
constexpr const char* kLanguageDescriptions[3] = {
    "Each game in its own language: the US release in English,\nthe Japanese prototype in Japanese.",
    "Both games in English: the Japanese prototype's text is translated\n(story, speech bubbles, password and game "
    "over screens).\nThe title screen stays as it is.",
    "Both games in Japanese: the US release's text is translated\n(story, speech bubbles, password and game over "
    "screens),\nin the prototype's own font. The title screen stays as it is.",
};

// Any index besides 0 and 1 gives the Japanese label. It is in Japanese script only if
// set_up_fonts merged a CJK font, since ImGui's own font lacks those characters. The list entry is
// noted under this label, so its noted name depends on the font as well.
const char* language_label(int index) {
  if (index == 0) return "Game Default";
  if (index == 1) return "English";
  return cjk_font_loaded ? "日本語" : "Japanese";
}

// The seed box's text lives for the whole run, across launcher calls.
SeedEdit seed_edit;

// ImGui calls this for each character entered, before it reaches the buffer. The character left in
// EventChar is the one inserted, and a 0 there drops it; returning 0 accepts the result.
int upper_case_seed(ImGuiInputTextCallbackData* data) {
  data->EventChar = static_cast<ImWchar>(seed_box_char(data->EventChar));
  return 0;
}

// A checkbox that shows `shown` and stores a click in `target`.
bool checkbox_into(const char* label, bool shown, bool& target) {
  // What is shown and what is stored may differ, as when a rule shows a box unticked while its
  // setting is still on. The target is written only on a click, so the user's own choice outlives
  // the time the rule overrides it.
  bool value = shown;
  if (!ImGui::Checkbox(label, &value)) return false;
  target = value;
  return true;
}

// The tick comes from the rules, not straight from the setting. The tooltip stays readable while
// the row is disabled because apply_style lets tooltips appear on disabled items.
void version_row(Settings& settings, const LauncherState& state, const RowRules& rules) {
  labelled_row("Game", state.label_x);
  ImGui::BeginDisabled(!rules.prototype_enabled);
  checkbox_into("Play the Japanese prototype", rules.prototype_checked, settings.prototype);
  ImGui::EndDisabled();
  if (state.prototype_available) {
    ImGui::SetItemTooltip(
        "Skitmoria - Zorblax, the unreleased Japanese version:\nJapanese text, several different bosses and enemies.");
  } else {
    ImGui::SetItemTooltip(
        "Put \"Skitmoria - Zorblax (Japan) (Proto).nes\" in the roms folder to enable this.\n\n%s",
        state.prototype_problem.c_str());
  }
}

// The index in the rules drives both the closed box and the highlighted entry, while the setting
// stores a name, which language_name makes from the index.
void language_row(Settings& settings, const LauncherState& state, const RowRules& rules) {
  labelled_row("Language", state.label_x);
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ImGui::BeginCombo("##language", language_label(rules.language_index))) {
    for (int i = 0; i < 3; ++i) {
      // Only the Japanese entry can be disabled. It stays in the list so that its tooltip can tell
      // the user what it needs.
      const bool disabled = i == 2 && !rules.japanese_enabled;
      ImGui::BeginDisabled(disabled);
      if (ImGui::Selectable(language_label(i), i == rules.language_index)) {
        settings.language = language_name(static_cast<LanguageChoice>(i));
      }
      note_item(language_label(i));
      ImGui::EndDisabled();
      if (disabled) {
        ImGui::SetItemTooltip(
            "%s\n\nNeeds the Japanese prototype's ROM for its font: put\n\"Skitmoria - Zorblax (Japan) (Proto).nes\" in "
            "the roms folder.",
            kLanguageDescriptions[2]);
      } else {
        ImGui::SetItemTooltip("%s", kLanguageDescriptions[i]);
      }
    }
    ImGui::EndCombo();
  }
  note_item("##language");
  // The rules were worked out before the rows were drawn, so a language picked in this frame shows
  // here from the next one. The difficulty tooltip below reads the setting itself and changes at
  // once.
  ImGui::SetItemTooltip("%s", kLanguageDescriptions[rules.language_index]);
}

void difficulty_row(Settings& settings, const LauncherState& state) {
  labelled_row("Difficulty", state.label_x);
  // Must be 0 to 2, as it indexes kDifficulties directly; draw_game_column calls
  // clamp_shown_numbers before any row is drawn. The copy also keeps the highlight steady through
  // the loop: if 0 is clicked while 1 is current, 1 stays highlighted until the next frame.
  const int current = settings.difficulty;
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ImGui::BeginCombo("##difficulty", kDifficulties[current].name)) {
    for (int i = 0; i < 3; ++i) {
      if (ImGui::Selectable(kDifficulties[i].name, i == current)) settings.difficulty = i;
      note_item(kDifficulties[i].name);
      ImGui::SetItemTooltip("%s", kDifficulties[i].description);
    }
    ImGui::EndCombo();
  }
  note_item("##difficulty");
  ImGui::SetItemTooltip("%s", kDifficulties[settings.difficulty].description);
}

void scores_row(Settings& settings, const LauncherState& state, const RowRules& rules) {
  labelled_row("Scores", state.label_x);
  ImGui::BeginDisabled(!rules.leaderboards_enabled);
  checkbox_into("Leaderboards", rules.leaderboards_checked, settings.leaderboards);
  ImGui::EndDisabled();
  note_item("Leaderboards");
  if (!rules.leaderboards_enabled) {
    // IsItemHovered is false for a disabled item unless this flag is passed. Asking without the
    // tooltip flags also shows the reason at once, not after the usual tooltip delay.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      ImGui::SetTooltip("Not available while a trainer is on: games with trainers aren't logged.");
    }
  } else {
    ImGui::SetItemTooltip(
        "Log the time and score of a finished game (new game, no cheats), and\nlet the credits go on to a result "
        "screen with your place.");
  }
  ImGui::SameLine();
  // Only marks the popup as open; the call below draws it, on this frame and later ones. Both must
  // use the same name in the same window, because a popup's ID depends on the ID stack.
  if (ImGui::Button("View...")) ImGui::OpenPopup("Leaderboards");
  note_item("View...");
  ImGui::SetItemTooltip("The fastest times and highest scores for each game version, difficulty and Remix setting.");
  show_leaderboards_dialog(settings, state.ui_scale);
}

void remix_row(Settings& settings, LauncherState& state, const RowRules& rules) {
  labelled_row("Remix", state.label_x);
  ImGui::Checkbox("##remix", &settings.remix);
  note_item("##remix");
  ImGui::SetItemTooltip(
      "Remix Mode: each game, the bosses and the empty boss rooms are shuffled between\nthe rounds (each round keeps "
      "its number of bosses), and each round gets a new\nset of enemy types from the other rounds (the same number, of "
      "the same kinds).\nRound 6's doors are shuffled too (it can always be beaten).\nThe remix stays the same until "
      "you quit.");
  ImGui::SameLine();
  // Covers the seed box and the Replay button, up to the EndDisabled at the end. The rules are
  // older than the checkbox above, so a click there can affect this line only from the next frame.
  ImGui::BeginDisabled(!rules.remix_seed_enabled);
  seed_edit.fill_once(settings);
  const ImGuiStyle& style = ImGui::GetStyle();
  const bool replay = !settings.remix_last_seed.empty();
  float width = -FLT_MIN;
  if (replay) {
    // A negative width leaves that much room at the right, here for the Replay button and the gap
    // before it. If the sample label is 110 wide, with padding 8 and spacing 8, the result is
    // -(110 + 16 + 8) = -134.
    width = -(ImGui::CalcTextSize("Replay 0000-0000").x + 2.0f * style.FramePadding.x + style.ItemSpacing.x);
  }
  ImGui::SetNextItemWidth(width);
  // ImGui edits the buffer in place and returns true only when the text has changed, so the
  // setting is written on edits and not on every frame.
  if (ImGui::InputTextWithHint("##remix_seed", "Seed (empty = random)", seed_edit.buffer.data(), seed_edit.buffer.size(),
                               ImGuiInputTextFlags_CallbackCharFilter, upper_case_seed)) {
    settings.remix_seed = seed_edit.text();
  }
  // Added with |= because the round box reports to the same flag. draw_frame clears it first and
  // reads it after the columns, to keep Enter and Escape from acting as shortcuts during typing.
  state.text_box_active |= ImGui::IsItemActive();
  note_item("##remix_seed");
  ImGui::SetItemTooltip(
      "Leave empty for a new random remix each time, or type a seed\n(8 hex digits, e.g. 1A2B-3C4D) to play that "
      "remix again.\nThe seed is shown in the game window's title.");
  if (replay) {
    ImGui::SameLine();
    const std::string label = "Replay " + settings.remix_last_seed;
    if (ImGui::Button(label.c_str())) replay_last_seed(settings, seed_edit);
    // Noted under a fixed name, since the visible label changes with the seed.
    note_item("Replay");
    ImGui::SetItemTooltip("Put the last game's seed in the box, to play that remix again.");
  }
  ImGui::EndDisabled();
}

// Takes the rules worked out again after the upper rows, so a click on the prototype box shows
// here in the same frame.
void boss_rows(Settings& settings, const RowRules& rules) {
  ImGui::Spacing();
  ImGui::SeparatorText("Bosses");
  ImGui::BeginDisabled(!rules.totem_enabled);
  checkbox_into("Include the unused Totem Pole boss", rules.totem_checked, settings.totem_pole);
  ImGui::EndDisabled();
  ImGui::SetItemTooltip("Japanese prototype only");
  ImGui::BeginDisabled(!rules.totem_finished_enabled);
  checkbox_into("'Finished' Totem Pole boss", rules.totem_finished_checked, settings.totem_finished);
  ImGui::EndDisabled();
  ImGui::SetItemTooltip("Adds some things to the unfinished boss to make it fit in better");
  ImGui::Checkbox("Fix Round 7 Key Steal bug", &settings.fix_round7_key);
  ImGui::SetItemTooltip("Fixes the bug in Round 7 that softlocks you if you beat more than 2 bosses");
}

void trainer_rows(Settings& settings, LauncherState& state, const RowRules& rules) {
  ImGui::Spacing();
  ImGui::SeparatorText("Trainers");
  // Half the free width is where the right-hand trainers start: with 400 free, SameLine puts them
  // at 200.
  const float second = ImGui::GetContentRegionAvail().x / 2.0f;
  // The first letter of the companion's name picks between the two sets of texts. Only the wording
  // changes: both versions of the "Always play as" box store in the same setting.
  const bool zubbu = rules.companion[0] == 'Z';
  char text[256];

  ImGui::Checkbox("Infinite Life", &settings.trainer_infinite_life);
  note_item("Infinite Life");
  ImGui::SetItemTooltip("Enemies and bosses can still knock you back, but you never lose health.");
  ImGui::SameLine(second);
  ImGui::Checkbox("Start with Full Life", &settings.trainer_full_life);
  ImGui::SetItemTooltip(
      "A new game, and a continue after Game Over, start with all the health\nyou can have instead of the usual 3 "
      "bars.");

  bool super = settings.trainer_super_jump;
  // The box works on a copy, and the click goes through set_super_jump instead of straight into
  // the field.
  if (ImGui::Checkbox("Super Jump", &super)) set_super_jump(settings, super);
  note_item("Super Jump");
  ImGui::SetItemTooltip(zubbu ? "Tobin (and Zubbu) jump twice as high." : "Tobin (and Glorp) jump twice as high.");
  ImGui::SameLine(second);
  // Read after the Super Jump click has been handled, so any change that click made to this
  // setting shows in the same frame.
  bool moon = settings.trainer_moon_jump;
  if (ImGui::Checkbox("Moon Jump", &moon)) set_moon_jump(settings, moon);
  note_item("Moon Jump");
  // Formatted first because the name sits inside the text. snprintf cuts the result to fit the
  // buffer and always ends it with a null.
  std::snprintf(text, sizeof text,
                "Tobin jumps ridiculously high (about four times as high, as %s too),\nand floats back down with less "
                "gravity.",
                rules.companion);
  ImGui::SetItemTooltip("%s", text);

  ImGui::Checkbox(zubbu ? "Always play as Zubbu" : "Always play as Glorp", &settings.trainer_always_glorp);
  ImGui::SetItemTooltip(zubbu ? "Start the game as Zubbu, and his time never runs out."
                              : "Start the game as Glorp, and his time never runs out.");
  ImGui::SameLine(second);
  ImGui::Checkbox("Mark Round 6 Doors", &settings.trainer_mark_doors);
  ImGui::SetItemTooltip(
      "In Round 6's door maze, every door you've gone through is drawn in another\ncolour, until you start a new game "
      "from the title (continues keep them).");

  ImGui::Checkbox("Start on Round", &settings.trainer_start_round);
  ImGui::SetItemTooltip("Start a new game (START on the title screen) on this round.");
  ImGui::SameLine();
  const ImGuiStyle& style = ImGui::GetStyle();
  // Room for two digits, the box's padding, the square - and + buttons with their gaps, and a
  // little slack. With padding 8, digits 14 wide, frame height 26, inner spacing 4 and scale 1,
  // that is 16 + 14 + 60 + 8 = 98.
  ImGui::SetNextItemWidth(2.0f * style.FramePadding.x + ImGui::CalcTextSize("88").x +
                          2.0f * (ImGui::GetFrameHeight() + style.ItemInnerSpacing.x) + 8.0f * state.ui_scale);
  // A copy, because the user may type any number; it reaches the settings only through
  // set_start_round.
  int round = settings.trainer_start_round_number;
  if (ImGui::InputInt("##start_round", &round, 1, 1)) set_start_round(settings, round);
  // The item here is the whole group: the box, and its - and + buttons while they are held.
  state.text_box_active |= ImGui::IsItemActive();
  note_item("##start_round");
  ImGui::SetItemTooltip("Round 2 to 8.");
}

}  // namespace

// The order matters: the numbers are clamped before the rules and rows read them, and each
// RowRules is a snapshot that later clicks don't update.
void draw_game_column(Settings& settings, LauncherState& state) {
  clamp_shown_numbers(settings);
  const RowRules rules = row_rules(settings, state.prototype_available);
  ImGui::SeparatorText("Game");
  version_row(settings, state, rules);
  language_row(settings, state, rules);
  difficulty_row(settings, state);
  scores_row(settings, state, rules);
  remix_row(settings, state, rules);
  // The rows above may have changed what the ones below show.
  const RowRules after = row_rules(settings, state.prototype_available);
  boss_rows(settings, after);
  trainer_rows(settings, state, after);
}
