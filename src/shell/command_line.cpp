#include "shell/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/whole_number.h"

namespace {

// --- Numbers ---
// Every number is read in full: no sign where none belongs, no wrap-around past its range, and
// no trailing characters.

// Hexadecimal with an optional 0x prefix, at most max.
bool parse_hex(std::string_view text, uint32_t max, uint32_t& value) {
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  uint32_t read = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read, 16);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || read > max) {
    return false;
  }
  value = read;
  return true;
}

bool parse_finite_float(std::string_view text, float& value) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return false;
  float read = 0.0f;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(read)) return false;
  value = read;
  return true;
}

// The leading decimal number the way the C library's atoi reads it (blanks, a sign, digits up to
// the first other character, none giving 0), but held at a bound instead of overflowing.
int32_t leading_number(std::string_view text) {
  constexpr int32_t kBound = 1000000;
  size_t at = text.find_first_not_of(" \t\n\v\f\r");
  if (at == std::string_view::npos) return 0;
  bool negative = false;
  if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
  int32_t number = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    number = std::min(kBound, number * 10 + (text[at] - '0'));
  }
  return negative ? -number : number;
}

// --- Options that check their value or set more than one field ---

bool set_headless(const char* value, ProgramState& state) {
  if (!parse_whole_decimal(value, state.script.frame_limit)) return false;
  state.options.headless = true;
  return true;
}

bool add_reset(const char* value, ProgramState& state) {
  uint64_t frame = 0;
  if (!parse_whole_decimal(value, frame)) return false;
  state.script.reset_frames.push_back(frame);
  return true;
}

bool set_wav(const char* value, ProgramState& state) {
  state.options.wav_argument = value;
  state.script.capture_wav = true;
  return true;
}

// FRAME[:BUTTONS]: one letter per controller button, any other character adds nothing.
bool add_press(const char* value, ProgramState& state) {
  const std::string_view text = value;
  const size_t colon = text.find(':');
  PressEntry press;
  if (!parse_whole_decimal(text.substr(0, colon), press.frame)) return false;
  if (colon != std::string_view::npos) {
    for (char letter : text.substr(colon + 1)) {
      switch (letter) {
        case 'A': press.buttons |= 0x01; break;
        case 'B': press.buttons |= 0x02; break;
        case 's': press.buttons |= 0x04; break;
        case 'S': press.buttons |= 0x08; break;
        case 'u': press.buttons |= 0x10; break;
        case 'd': press.buttons |= 0x20; break;
        case 'l': press.buttons |= 0x40; break;
        case 'r': press.buttons |= 0x80; break;
        default: break;
      }
    }
  }
  state.script.presses.push_back(press);
  return true;
}

// FRAME:ADDR=VALUE, the frame in decimal, the address and value in hexadecimal.
bool add_poke(const char* value, ProgramState& state) {
  const std::string_view text = value;
  const size_t colon = text.find(':');
  const size_t equals = text.find('=', colon == std::string_view::npos ? 0 : colon);
  if (colon == std::string_view::npos || equals == std::string_view::npos) return false;
  PokeEntry poke;
  uint32_t address = 0;
  uint32_t byte = 0;
  if (!parse_whole_decimal(text.substr(0, colon), poke.frame) ||
      !parse_hex(text.substr(colon + 1, equals - colon - 1), 0xFFFF, address) ||
      !parse_hex(text.substr(equals + 1), 0xFF, byte)) {
    return false;
  }
  poke.address = static_cast<uint16_t>(address);
  poke.value = static_cast<uint8_t>(byte);
  state.script.pokes.push_back(poke);
  return true;
}

// YAW,PITCH[,ZOOM]; the zoom stays as it was when only two numbers are given. A number past the
// camera's range is held at its end, as the mouse and the wheel hold it, so the view always
// shows the game.
bool set_camera(const char* value, ProgramState& state) {
  std::array<float, 3> numbers = {state.camera.yaw, state.camera.pitch, state.camera.zoom};
  std::string_view rest = value;
  size_t count = 0;
  while (true) {
    if (count == numbers.size()) return false;
    const size_t comma = rest.find(',');
    if (!parse_finite_float(rest.substr(0, comma), numbers[count++])) return false;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (count < 2) return false;
  state.camera = camera_in_range({numbers[0], numbers[1], numbers[2]});
  return true;
}

bool set_boss_door(const char* value, ProgramState& state) {
  const std::string_view text = value;
  if (text == "-1") {
    state.one_shot.boss_door = -1;
    return true;
  }
  uint32_t boss = 0;
  if (!parse_hex(text, 0xFF, boss)) return false;
  state.one_shot.boss_door = static_cast<int32_t>(boss);
  return true;
}

bool set_trainer(std::string_view word, TrainerOptions& trainers) {
  if (word.starts_with("round=")) {
    const int32_t round = leading_number(word.substr(6));
    if (round < 2 || round > 8) return false;
    trainers.start_round = round;
    return true;
  }
  uint8_t* flag = word == "life"    ? &trainers.infinite_life
                  : word == "full"  ? &trainers.full_life
                  : word == "super" ? &trainers.super_jump
                  : word == "moon"  ? &trainers.moon_jump
                  : word == "glorp" ? &trainers.always_glorp
                  : word == "doors" ? &trainers.mark_doors
                                    : nullptr;
  if (!flag) return false;
  *flag = 1;
  return true;
}

// Each list adds its trainers to those already given; a bad word leaves them all as they were.
bool add_trainers(const char* value, ProgramState& state) {
  TrainerOptions trainers = state.options.trainers;
  std::string_view rest = value;
  while (true) {
    const size_t comma = rest.find(',');
    const std::string_view word = rest.substr(0, comma);
    if (!word.empty() && !set_trainer(word, trainers)) return false;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  state.options.trainers = trainers;
  state.options.trainers_given = true;
  return true;
}

bool set_difficulty(const char* value, ProgramState& state) {
  const std::string_view word = value;
  const int32_t difficulty = word == "casual" ? 0 : word == "normal" ? 1 : word == "nasty" ? 2 : -1;
  if (difficulty < 0) return false;
  state.options.difficulty = difficulty;
  return true;
}

// The input that walks the first round's hero through the boss door: Start through the title
// and intro screens, Right along the corridor (held from frame 1000 through 1343, a press
// lasting 8 frames), the door's two RAM bytes set on two frames in a row, Up into the door, then
// A through the boss's speech.
bool add_boss_door_script(const char*, ProgramState& state) {
  HeadlessScript& script = state.script;
  for (uint64_t frame : {200, 500, 800}) script.presses.push_back({frame, 0x08});
  for (uint64_t frame = 1000; frame <= 1336; frame += 8) script.presses.push_back({frame, 0x80});
  for (uint64_t frame : {1351, 1352}) {
    script.pokes.push_back({frame, 0x03CB, 0x90});
    script.pokes.push_back({frame, 0x03D6, 0x8A});
  }
  script.presses.push_back({1352, 0x10});
  for (uint64_t frame = 1380; frame <= 1700; frame += 20) script.presses.push_back({frame, 0x01});
  return true;
}

// --- The option table ---

using ApplyOption = bool (*)(const char* value, ProgramState& state);

struct OptionRow {
  std::string_view name;
  bool takes_value = false;
  ApplyOption apply = nullptr;  // false: the value is refused
  const char* usage = "";
};

// The options that only raise a flag or keep their text, named by the part of the state and
// the field they set.
template <auto part, auto field>
bool raise(const char*, ProgramState& state) {
  (state.*part).*field = true;
  return true;
}

template <auto part, auto field>
bool store(const char* value, ProgramState& state) {
  (state.*part).*field = value;
  return true;
}

const OptionRow option_table[] = {
    {"--headless", true, set_headless, "--headless: a frame count (0 or more)\n"},
    {"--dump", false, raise<&ProgramState::options, &CommandLineOptions::dump>},
    {"--dump-vram", true, store<&ProgramState::script, &HeadlessScript::dump_vram_path>},
    {"--screenshot", true, store<&ProgramState::options, &CommandLineOptions::screenshot_argument>},
    {"--wav", true, set_wav},
    {"--midi", true, store<&ProgramState::options, &CommandLineOptions::midi_argument>},
    {"--reset", true, add_reset, "--reset: a frame number\n"},
    {"--poke", true, add_poke, "--poke FRAME:ADDR=VALUE (hex)\n"},
    {"--press", true, add_press, "--press FRAME[:BUTTONS]\n"},
    {"--enter-boss-door", false, add_boss_door_script},
    {"--prototype", false, raise<&ProgramState::options, &CommandLineOptions::prototype>},
    {"--language", true, store<&ProgramState::options, &CommandLineOptions::language_argument>},
    {"--lang-report", false, raise<&ProgramState::options, &CommandLineOptions::lang_report>},
    {"--soundfont", true, store<&ProgramState::options, &CommandLineOptions::soundfont_argument>},
    {"--difficulty", true, set_difficulty, "--difficulty: casual, normal or nasty\n"},
    {"--no-launcher", false, raise<&ProgramState::options, &CommandLineOptions::no_launcher>},
    {"--leaderboards", true, store<&ProgramState::options, &CommandLineOptions::leaderboards_argument>},
    {"--no-leaderboards", false, raise<&ProgramState::options, &CommandLineOptions::no_leaderboards>},
    {"--widescreen", false, raise<&ProgramState::options, &CommandLineOptions::widescreen>},
    {"--3d", false, raise<&ProgramState::options, &CommandLineOptions::mode3d>},
    {"--camera", true, set_camera, "--camera YAW,PITCH[,ZOOM]\n"},
    {"--remix", true, store<&ProgramState::one_shot, &OneShotOptions::remix_seed>},
    {"--totem-pole", false, raise<&ProgramState::one_shot, &OneShotOptions::totem_pole>},
    {"--fix-round7", false, raise<&ProgramState::one_shot, &OneShotOptions::fix_round7>},
    {"--no-totem-attack", false, raise<&ProgramState::one_shot, &OneShotOptions::no_totem_attack>},
    {"--ending", false, raise<&ProgramState::one_shot, &OneShotOptions::start_at_ending>},
    {"--boss-door", true, set_boss_door, "--boss-door: -1 or 00-FF\n"},
    {"--trainers", true, add_trainers,
     "--trainers: life, full, round=N (2-8), super, moon, glorp, doors\n"},
    {"--palette", true, store<&ProgramState::options, &CommandLineOptions::palette_argument>},
};

const OptionRow* find_option(std::string_view argument) {
  for (const OptionRow& row : option_table) {
    if (row.name == argument) return &row;
  }
  return nullptr;
}

}  // namespace

bool parse_command_line(int argc, char** argv, ProgramState& state, std::string& usage) {
  int next = 1;
  if (argc > 1 && argv[1][0] != '-') {
    state.options.rom_path_argument = argv[1];
    next = 2;
  }
  for (; next < argc; ++next) {
    const OptionRow* row = find_option(argv[next]);
    if (!row) continue;
    const char* value = nullptr;
    if (row->takes_value) {
      // An option standing last without its value is refused rather than dropped: dropping
      // it would change what the run does, or leave out an output and still end in success.
      if (next + 1 >= argc) {
        usage = *row->usage ? std::string(row->usage)
                            : std::string(row->name) + " needs its value\n";
        return false;
      }
      value = argv[++next];
    }
    if (!row->apply(value, state)) {
      usage = row->usage;
      return false;
    }
  }
  return true;
}
