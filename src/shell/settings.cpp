/*
 * Turns a Settings record into key=value text and back, and moves that text to and from disk.
 * Writing goes through settings_file_text, which strings together the put_ helpers group by group.
 * Reading splits the text into lines and offers each key to the tables, then to the keys with
 * words of their own, then to the control bindings, stopping once one of the first two knows it.
 * The two directions share no table, so a new key has to be added on both sides to survive a save
 * and a load.
 */
#include "shell/settings.h"

#include <SDL3/SDL_filesystem.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/file_lock.h"
#include "platform/file_replacement.h"
#include "platform/log.h"
#include "platform/platform.h"

namespace {

// --- Writing ---

void put_text(std::string& out, std::string_view key, std::string_view value) {
  // Nothing is escaped: the first '=' ends the key and the end of the line ends the value, so a
  // value may hold '=' but not a line break.
  out += key;
  out += '=';
  out += value;
  out += '\n';
}

void put_number(std::string& out, std::string_view key, int32_t value) { put_text(out, key, std::to_string(value)); }

void put_flag(std::string& out, std::string_view key, bool value) { put_text(out, key, value ? "1" : "0"); }

void put_hz(std::string& out, std::string_view key, float value) {
  char text[64];
  // Two decimals are kept, so 59.951 goes out as 59.95. The largest float has 39 digits before the
  // point, well inside the 64 bytes.
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  put_text(out, key, text);
}

// Any number but 1 and 2 comes out as windowed, the same fallback apply_word_key uses for a word
// it doesn't know.
const char* mode_word(int32_t mode) { return mode == 1 ? "fullscreen" : mode == 2 ? "exclusive" : "windowed"; }

const char* difficulty_word(int32_t difficulty) {
  return difficulty == 0 ? "casual" : difficulty == 2 ? "nasty" : "normal";
}

const char* music_word(const Settings& settings) {
  // Off wins when both flags are set: the file then says off, and reading it back leaves
  // music_midi false.
  return settings.music_off ? "off" : settings.music_midi ? "midi" : "nes";
}

void put_display_lines(std::string& out, const Settings& s) {
  put_text(out, "mode", mode_word(s.mode));
  put_text(out, "display", s.display);
  put_number(out, "window_scale", s.window_scale);
  put_number(out, "fullscreen_scale", s.fullscreen_scale);
  put_number(out, "exclusive_width", s.exclusive_width);
  put_number(out, "exclusive_height", s.exclusive_height);
  put_hz(out, "exclusive_hz", s.exclusive_hz);
  put_text(out, "aspect", s.aspect_8_7 ? "8:7" : "1:1");
  put_flag(out, "widescreen", s.widescreen);
  put_flag(out, "mode3d", s.mode3d);
  put_flag(out, "fill", s.fill);
  put_text(out, "palette", s.palette);
  put_text(out, "shader", s.shader);
}

void put_game_lines(std::string& out, const Settings& s) {
  put_flag(out, "show_launcher", s.show_launcher);
  put_flag(out, "prototype", s.prototype);
  out += "# language: default (each game's own text), en (English) or ja (Japanese; needs the prototype's ROM)\n";
  put_text(out, "language", s.language);
  put_flag(out, "leaderboards", s.leaderboards);
  put_flag(out, "remix", s.remix);
  out += "# empty = a new random remix each time\n";
  put_text(out, "remix_seed", s.remix_seed);
  put_text(out, "remix_last_seed", s.remix_last_seed);
  out += "# Bosses: totem_pole (prototype) = the unused Totem Pole boss; fix_round7_key = round 7 needs all 3 bosses\n";
  put_flag(out, "totem_pole", s.totem_pole);
  put_flag(out, "totem_finished", s.totem_finished);
  put_flag(out, "fix_round7_key", s.fix_round7_key);
}

void put_trainer_lines(std::string& out, const Settings& s) {
  out += "# Trainers (cheats): 1 = on. trainer.start_round: 0 = off, else the round (2-8)\n";
  put_flag(out, "trainer.infinite_life", s.trainer_infinite_life);
  put_flag(out, "trainer.full_life", s.trainer_full_life);
  // The switch and the number are kept apart. With the trainer off and round 5 chosen, this line
  // says 0 and the next says 5, so the choice is still there when the trainer is turned on again.
  put_number(out, "trainer.start_round", s.trainer_start_round ? s.trainer_start_round_number : 0);
  put_number(out, "trainer.start_round_number", s.trainer_start_round_number);
  put_flag(out, "trainer.super_jump", s.trainer_super_jump);
  put_flag(out, "trainer.moon_jump", s.trainer_moon_jump);
  put_flag(out, "trainer.always_glorp", s.trainer_always_glorp);
  put_flag(out, "trainer.mark_doors", s.trainer_mark_doors);
}

void put_sound_lines(std::string& out, const Settings& s) {
  put_flag(out, "sound", s.sound);
  put_text(out, "music", music_word(s));
  put_text(out, "soundfont", s.soundfont);
  out += "# General MIDI program numbers (0-127) for the MIDI music's channels\n";
  put_number(out, "midi.pulse1", s.midi_pulse1);
  put_number(out, "midi.pulse2", s.midi_pulse2);
  put_number(out, "midi.triangle", s.midi_triangle);
  put_text(out, "difficulty", difficulty_word(s.difficulty));
}

void put_control_lines(std::string& out, const Controls& controls) {
  out += "# controls: SDL key names (key) and SDL gamepad button names (pad); empty = none\n";
  out += "# gamepad buttons by position: a = bottom, b = right, x = left, y = top\n";
  for (int action = 0; action < kActionCount; ++action) {
    const std::string name = action_file_name(action);
    put_text(out, "key." + name, key_file_name(controls.keys[action]));
    put_text(out, "pad." + name, pad_file_name(controls.pads[action]));
  }
  put_flag(out, "pad.left_stick", controls.left_stick);
}

bool has_line_break(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

bool any_text_has_line_break(const Settings& s) {
  // These are all the std::string fields declared in Settings itself. A new one must join the
  // list, or a line break in it would reach the file and start a line of its own.
  for (const std::string* text : {&s.display, &s.palette, &s.shader, &s.soundfont, &s.language, &s.remix_seed,
                                  &s.remix_last_seed}) {
    if (has_line_break(*text)) return true;
  }
  return false;
}

// The folder part of the path, made before writing so that a new settings home works.
void make_folder_of(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  // A bare file name has no folder to make, and a slash at position 0 means the root, which is
  // there already. A failed creation isn't reported here; it shows when the save itself fails.
  if (slash == std::string::npos || slash == 0) return;
  SDL_CreateDirectory(path.substr(0, slash).c_str());
}

// --- Reading ---

// As atoi reads it (leading blanks and a sign, digits up to the first other character, 0 for
// none), but a value outside the int range is refused instead of undefined.
std::optional<int32_t> read_number(const std::string& value) {
  errno = 0;
  const long number = std::strtol(value.c_str(), nullptr, 10);
  // ERANGE catches overflow where long has 32 bits, and the comparisons catch it where long is
  // wider: 3000000000 fits a 64-bit long but is refused here.
  if (errno == ERANGE || number < INT32_MIN || number > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(number);
}

struct FlagKey {
  const char* key;
  bool Settings::* field;
};

struct NumberKey {
  const char* key;
  int32_t Settings::* field;
  int32_t lowest;
  int32_t highest;
};

struct TextKey {
  const char* key;
  std::string Settings::* field;
};

// remix_totem_pole and totem_attack are older names, still read, never written.
constexpr FlagKey kFlagKeys[] = {
    {"widescreen", &Settings::widescreen},
    {"mode3d", &Settings::mode3d},
    {"fill", &Settings::fill},
    {"show_launcher", &Settings::show_launcher},
    {"prototype", &Settings::prototype},
    {"leaderboards", &Settings::leaderboards},
    {"remix", &Settings::remix},
    {"totem_pole", &Settings::totem_pole},
    {"remix_totem_pole", &Settings::totem_pole},
    {"totem_finished", &Settings::totem_finished},
    {"totem_attack", &Settings::totem_finished},
    {"fix_round7_key", &Settings::fix_round7_key},
    {"trainer.infinite_life", &Settings::trainer_infinite_life},
    {"trainer.full_life", &Settings::trainer_full_life},
    {"trainer.super_jump", &Settings::trainer_super_jump},
    {"trainer.moon_jump", &Settings::trainer_moon_jump},
    {"trainer.always_glorp", &Settings::trainer_always_glorp},
    {"trainer.mark_doors", &Settings::trainer_mark_doors},
    {"sound", &Settings::sound},
};

// Both ends of a range are allowed. A number outside it is skipped, not clamped: window_scale=20
// leaves the scale as it was.
constexpr NumberKey kNumberKeys[] = {
    {"window_scale", &Settings::window_scale, 1, 16},
    {"fullscreen_scale", &Settings::fullscreen_scale, 0, 16},
    {"exclusive_width", &Settings::exclusive_width, 0, INT32_MAX},
    {"exclusive_height", &Settings::exclusive_height, 0, INT32_MAX},
    {"trainer.start_round_number", &Settings::trainer_start_round_number, 2, 8},
    {"midi.pulse1", &Settings::midi_pulse1, 0, 127},
    {"midi.pulse2", &Settings::midi_pulse2, 0, 127},
    {"midi.triangle", &Settings::midi_triangle, 0, 127},
};

// Values are taken verbatim, blanks and quotes included, and an empty one clears the field. The
// language key is absent because apply_word_key limits it to three values.
constexpr TextKey kTextKeys[] = {
    {"display", &Settings::display},
    {"palette", &Settings::palette},
    {"shader", &Settings::shader},
    {"remix_seed", &Settings::remix_seed},
    {"remix_last_seed", &Settings::remix_last_seed},
    {"soundfont", &Settings::soundfont},
};

// True means the key is known, even when its value was refused; that keeps apply_line from
// offering the line to the other readers.
bool apply_table_key(Settings& settings, const std::string& key, const std::string& value) {
  for (const FlagKey& row : kFlagKeys) {
    if (key != row.key) continue;
    // Any non-zero number is true, and text without digits counts as 0, so fill=yes turns the flag
    // off. Only a number beyond 32 bits leaves the field alone.
    if (const std::optional<int32_t> number = read_number(value)) settings.*row.field = *number != 0;
    return true;
  }
  for (const NumberKey& row : kNumberKeys) {
    if (key != row.key) continue;
    const std::optional<int32_t> number = read_number(value);
    if (number && *number >= row.lowest && *number <= row.highest) settings.*row.field = *number;
    return true;
  }
  for (const TextKey& row : kTextKeys) {
    if (key != row.key) continue;
    settings.*row.field = value;
    return true;
  }
  return false;
}

void apply_exclusive_hz(Settings& settings, const std::string& value) {
  // strtof reads as atof does, "0 when no digits" included; inf, nan and overflow come out
  // non-finite and are refused with the negatives.
  const float hz = std::strtof(value.c_str(), nullptr);
  if (std::isfinite(hz) && hz >= 0.0f) settings.exclusive_hz = hz;
}

void apply_start_round(Settings& settings, const std::string& value) {
  const std::optional<int32_t> number = read_number(value);
  if (!number) return;
  // Only 0 switches the trainer off. A value such as 1 switches it on but keeps the round already
  // stored, since only 2-8 may become the number.
  settings.trainer_start_round = *number != 0;
  if (*number >= 2 && *number <= 8) settings.trainer_start_round_number = *number;
}

void apply_music(Settings& settings, const std::string& value) {
  // Both flags are set on each call, so at most one is true afterwards, and any word but midi and
  // off means the sound chip.
  settings.music_midi = value == "midi";
  settings.music_off = value == "off";
}

// Unlike the number table, an unknown word here picks a fixed fallback instead of keeping the old
// value: difficulty=hard gives 1, normal. The keys exclusive_hz and trainer.start_round follow the
// rules of their own functions.
bool apply_word_key(Settings& settings, const std::string& key, const std::string& value) {
  if (key == "mode") {
    settings.mode = value == "fullscreen" ? 1 : value == "exclusive" ? 2 : 0;
  } else if (key == "exclusive_hz") {
    apply_exclusive_hz(settings, value);
  } else if (key == "aspect") {
    settings.aspect_8_7 = value == "8:7";
  } else if (key == "language") {
    settings.language = value == "en" || value == "ja" ? value : "default";
  } else if (key == "trainer.start_round") {
    apply_start_round(settings, value);
  } else if (key == "music") {
    apply_music(settings, value);
  } else if (key == "difficulty") {
    settings.difficulty = value == "casual" ? 0 : value == "nasty" ? 2 : 1;
  } else if (key == "pad.left_stick") {
    // This key has the shape of a binding, so it is caught here before apply_control_key would
    // look for an action called left_stick.
    settings.controls.left_stick = value == "1";
  } else {
    return false;
  }
  return true;
}

void apply_control_key(Controls& controls, const std::string& key, const std::string& value) {
  const size_t dot = key.find('.');
  if (dot == std::string::npos) return;
  const std::string kind = key.substr(0, dot);
  const int action = action_from_file_name(key.substr(dot + 1));
  // A name that isn't an action changes nothing, and neither does a prefix other than key and pad.
  if (action < 0) return;
  if (kind == "key") controls.keys[action] = key_from_file_name(value);
  if (kind == "pad") controls.pads[action] = pad_from_file_name(value);
}

void apply_line(Settings& settings, std::string_view line) {
  // The caller has already cut at LF; this drops the CR of a CRLF file, which would otherwise end
  // up in the value and keep "8:7" from matching.
  line = line.substr(0, line.find_first_of("\r\n"));
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  // There is a first character to look at because an '=' was found above. The test is for comment
  // lines that hold an '=', like the one about an empty remix seed.
  if (line[0] == '#' || line[0] == ';') return;
  // Nothing is trimmed: "mode = x" has the key "mode " and is not a key of the file.
  const std::string key(line.substr(0, equals));
  const std::string value(line.substr(equals + 1));
  if (apply_table_key(settings, key, value)) return;
  if (apply_word_key(settings, key, value)) return;
  apply_control_key(settings.controls, key, value);
}

}  // namespace

bool settings_writable(const Settings& settings) {
  return !any_text_has_line_break(settings) && settings_file_text(settings).size() <= kSettingsFileLimit;
}

std::string settings_file_text(const Settings& settings) {
  std::string out = "# Zorblax port settings (written by the launcher)\n";
  put_display_lines(out, settings);
  put_game_lines(out, settings);
  put_trainer_lines(out, settings);
  put_sound_lines(out, settings);
  put_control_lines(out, settings.controls);
  return out;
}

// Lines are applied in order, so the last accepted value of a repeated key stands. That holds
// across old and new names too: remix_totem_pole after totem_pole overrides it.
void read_settings_text(Settings& settings, std::string_view text) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Every line is taken whole, however long: the writer writes values of any length, and a
    // reader that took a line in pieces could find a second key inside one value.
    apply_line(settings, line);
  }
}

bool load_settings_from(Settings& settings, const std::string& path) {
  std::vector<uint8_t> bytes;
  FileFailure failure = FileFailure::kNone;
  errno = 0;
  // The error number is cleared beforehand because the ENOENT test below must see the result of
  // this read and not one left over from an earlier call.
  if (!read_file(path, bytes, kSettingsFileLimit + 1, &failure)) {
    // A missing file is a first start; one that is there but can't be a settings file is told.
    if (const char* refused = refusal_words(failure)) {
      log_line("settings: %s %s\n", path.c_str(), refused);
      return true;
    }
    if (errno == ENOENT) return true;
    // The player's file is there but won't read (permissions, a disk error, another program
    // holding it): the defaults must not be saved over it.
    log_line("settings: can't read %s: %s, so settings won't be saved\n", path.c_str(), std::strerror(errno));
    return false;
  }
  std::string_view text = without_byte_order_mark({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  if (text.size() > kSettingsFileLimit) {
    // The line the limit cuts through is dropped too, so no value is read half-way.
    text = text.substr(0, kSettingsFileLimit);
    // Suppose the kept part is a=1, an LF and then b=2: only a=1 is applied, since b=2 may be the
    // start of a longer value. Without any LF nothing is applied.
    const size_t last_end = text.rfind('\n');
    text = last_end == std::string_view::npos ? std::string_view{} : text.substr(0, last_end + 1);
  }
  read_settings_text(settings, text);
  return true;
}

bool save_settings_to(const Settings& settings, const std::string& path) {
  if (any_text_has_line_break(settings)) return false;
  const std::string text = settings_file_text(settings);
  // The reader takes no more than this, so a longer file would not read back as written.
  if (text.size() > kSettingsFileLimit) return false;
  make_folder_of(path);
  // Two windows saving at once take turns. Written aside and moved over the old file only when
  // complete: a full disk or a crash mid-write never costs the player the settings they had.
  FileLock lock;
  std::string reason;
  // Any outcome but kHeld gives up before the settings file is touched. The lock object stays in
  // scope to the end, so the clean-up and the replacement both happen under it.
  if (lock.acquire(path, kSharedFileLockWait, reason) != FileLock::Outcome::kHeld) return false;
  remove_stale_temporaries(path);
  return replace_file_contents(path, text_file_bytes(text), reason);
}

bool load_settings(Settings& settings) { return load_settings_from(settings, settings_path()); }

bool save_settings(const Settings& settings) { return save_settings_to(settings, settings_path()); }
