/*
 * Checks which fields parse_command_line sets for an accepted line and which usage text it gives
 * for a refused one. In the accepted table each line is parsed into a fresh ProgramState, the
 * expected changes are made to a second one, and both are turned into text and compared. The
 * refused table compares the returned flag and the usage text, and a separate test looks at what a
 * refused line leaves in the state. Parsed text options point into the arguments, so their holder
 * has to live while the state is read. The last tests cover the language names.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "language/language_choice.h"

namespace {

// Every field the parser may touch, as text, so that a row also catches a field it changed
// by mistake and a failure shows the difference line by line.
std::string text_or_null(const char* text) {
  // Quotes keep an empty text apart from a missing one, a difference the parser makes: an empty
  // first argument counts as a ROM path.
  return text ? "\"" + std::string(text) + "\"" : "null";
}

// Only what is written here is compared, so a field added to ProgramState goes unnoticed by the
// accepted cases until it gets a place in this text. Of the WAV samples just the number is
// written.
std::string describe(const ProgramState& state) {
  const CommandLineOptions& options = state.options;
  const TrainerOptions& trainers = options.trainers;
  const OneShotOptions& one_shot = state.one_shot;
  const HeadlessScript& script = state.script;
  std::ostringstream out;
  out << "rom_path_argument " << text_or_null(options.rom_path_argument) << "\n"
      << "headless " << options.headless << " dump " << options.dump << "\n"
      << "lang_report " << options.lang_report << " prototype " << options.prototype << "\n"
      << "language " << text_or_null(options.language_argument) << " "
      << int(options.language_choice) << "\n"
      << "soundfont " << text_or_null(options.soundfont_argument) << "\n"
      << "midi " << text_or_null(options.midi_argument) << "\n"
      << "difficulty " << options.difficulty << " no_launcher " << options.no_launcher << "\n"
      << "leaderboards " << text_or_null(options.leaderboards_argument) << " off "
      << options.no_leaderboards << "\n"
      << "widescreen " << options.widescreen << " mode3d " << options.mode3d << "\n"
      << "palette " << text_or_null(options.palette_argument) << "\n"
      << "wav " << text_or_null(options.wav_argument) << "\n"
      << "screenshot " << text_or_null(options.screenshot_argument) << "\n"
      << "trainers_given " << options.trainers_given << " life " << int(trainers.infinite_life)
      << " full " << int(trainers.full_life) << " round " << trainers.start_round << " super "
      << int(trainers.super_jump) << " moon " << int(trainers.moon_jump) << " glorp "
      << int(trainers.always_glorp) << " doors " << int(trainers.mark_doors) << "\n"
      << "first_pass " << options.first_pass << "\n"
      << "ending " << one_shot.start_at_ending << " no_totem_attack " << one_shot.no_totem_attack
      << " fix_round7 " << one_shot.fix_round7 << " totem_pole " << one_shot.totem_pole << "\n"
      << "remix " << text_or_null(one_shot.remix_seed) << " boss_door " << one_shot.boss_door
      << "\n"
      << "frame_limit " << script.frame_limit << " capture_wav " << script.capture_wav
      << " samples " << script.wav_samples.size() << "\n"
      << "dump_vram " << text_or_null(script.dump_vram_path) << "\n"
      << "resets";
  for (uint64_t frame : script.reset_frames) out << " " << frame;
  out << "\npokes";
  // Frames are written in decimal, address and value in hexadecimal, so std::dec has to come back
  // before the next frame: {100, 0x03CB, 0x90} becomes 100:3cb=90. The int() cast makes the value
  // print as a number even if its type is a character type.
  for (const PokeEntry& poke : script.pokes) {
    out << " " << poke.frame << ":" << std::hex << poke.address << "=" << int(poke.value)
        << std::dec;
  }
  out << "\npresses";
  for (const PressEntry& press : script.presses) {
    out << " " << press.frame << ":" << std::hex << int(press.buttons) << std::dec;
  }
  out << "\ncamera " << state.camera.yaw << "," << state.camera.pitch << "," << state.camera.zoom
      << "\n";
  return out.str();
}

// "zorblax" followed by the arguments, held the way main holds argv: the parsed text options
// point into these texts, so a line must outlive every state it has parsed into.
class ArgumentLine {
 public:
  explicit ArgumentLine(const std::vector<std::string>& arguments) : texts_{"zorblax"} {
    texts_.insert(texts_.end(), arguments.begin(), arguments.end());
    // Pointers are taken only after the last text is in place: a growing vector moves its strings,
    // and short ones usually keep their characters inside the object, so earlier pointers would
    // dangle.
    for (std::string& text : texts_) argv_.push_back(text.data());
    // The list ends with a null pointer as in main; parse() passes the number of texts, which
    // leaves it out.
    argv_.push_back(nullptr);
  }
  // A copy's argv_ would still point into the texts of the original.
  ArgumentLine(const ArgumentLine&) = delete;
  ArgumentLine& operator=(const ArgumentLine&) = delete;

  bool parse(ProgramState& state, std::string& usage) {
    return parse_command_line(static_cast<int>(texts_.size()), argv_.data(), state, usage);
  }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> argv_;
};

// --- Accepted command lines ---

struct AcceptedCase {
  const char* name;
  std::vector<std::string> arguments;
  std::function<void(ProgramState&)> expect;  // the changes from a fresh state
};

TEST(CommandLine, AcceptedLinesSetExactlyTheirFields) {
  // An unknown word is skipped alone, without taking the next one with it: --frobnicate leaves
  // --dump to be read as a flag. When an option with a single value is repeated, the last one
  // wins, while --reset, --poke and --press append to their lists.
  const AcceptedCase cases[] = {
      {"no arguments", {}, [](ProgramState&) {}},
      {"a file first, then --prototype: the file is the US ROM",
       {"game.nes", "--prototype"},
       [](ProgramState& state) {
         // Only the first argument can be the ROM path; in the next row the same name comes second
         // and is skipped like other stray words.
         state.options.rom_path_argument = "game.nes";
         state.options.prototype = true;
       }},
      {"--prototype first: the file name is skipped",
       {"--prototype", "game.nes"},
       [](ProgramState& state) { state.options.prototype = true; }},
      {"an empty first argument counts as the ROM path",
       {""},
       [](ProgramState& state) { state.options.rom_path_argument = ""; }},
      {"--headless 0",
       {"--headless", "0"},
       [](ProgramState& state) { state.options.headless = true; }},
      {"--headless with the largest frame count",
       {"--headless", "18446744073709551615"},
       [](ProgramState& state) {
         state.options.headless = true;
         state.script.frame_limit = UINT64_MAX;
       }},
      {"--headless repeated keeps the last count",
       {"--headless", "5", "--headless", "9"},
       [](ProgramState& state) {
         state.options.headless = true;
         state.script.frame_limit = 9;
       }},
      {"every flag",
       {"--dump", "--prototype", "--lang-report", "--no-launcher", "--no-leaderboards",
        "--widescreen", "--3d", "--totem-pole", "--fix-round7", "--no-totem-attack", "--ending"},
       [](ProgramState& state) {
         state.options.dump = state.options.prototype = state.options.lang_report = true;
         state.options.no_launcher = state.options.no_leaderboards = true;
         state.options.widescreen = state.options.mode3d = true;
         state.one_shot.totem_pole = state.one_shot.fix_round7 = true;
         state.one_shot.no_totem_attack = state.one_shot.start_at_ending = true;
       }},
      {"a repeated flag stays set",
       {"--dump", "--dump"},
       [](ProgramState& state) { state.options.dump = true; }},
      {"every text option",
       {"--dump-vram", "v.bin", "--screenshot", "state.bmp", "--midi", "m.mid", "--language", "ja",
        "--soundfont", "f.sf2", "--leaderboards", "l.ini", "--palette", "p.pal", "--remix",
        "1A2B-3C4D"},
       [](ProgramState& state) {
         // These literals lie at other addresses than the parsed texts. The row still matches
         // because describe() writes the characters; TextOptionsPointIntoTheArgumentVector checks
         // addresses.
         state.script.dump_vram_path = "v.bin";
         state.options.screenshot_argument = "state.bmp";
         state.options.midi_argument = "m.mid";
         state.options.language_argument = "ja";
         state.options.soundfont_argument = "f.sf2";
         state.options.leaderboards_argument = "l.ini";
         state.options.palette_argument = "p.pal";
         state.one_shot.remix_seed = "1A2B-3C4D";
       }},
      {"--wav also turns on the capture",
       {"--wav", "out.wav"},
       [](ProgramState& state) {
         state.options.wav_argument = "out.wav";
         state.script.capture_wav = true;
       }},
      {"a value is the next argument whatever it looks like",
       {"--wav", "--dump"},
       [](ProgramState& state) {
         // --wav takes --dump as its file name without looking at it, so options.dump stays off.
         state.options.wav_argument = "--dump";
         state.script.capture_wav = true;
       }},
      {"a repeated path keeps the last",
       {"--palette", "a.pal", "--palette", "b.pal"},
       [](ProgramState& state) { state.options.palette_argument = "b.pal"; }},
      {"unknown words and options are skipped, each on its own",
       {"--frobnicate", "--dump", "stray", "-x", "--DUMP", "--dump=1"},
       [](ProgramState& state) { state.options.dump = true; }},
      {"--language is kept unchecked",
       {"--language", "Klingon"},
       [](ProgramState& state) { state.options.language_argument = "Klingon"; }},
      {"--difficulty casual",
       {"--difficulty", "casual"},
       [](ProgramState& state) { state.options.difficulty = 0; }},
      {"--difficulty repeated keeps the last",
       {"--difficulty", "normal", "--difficulty", "nasty"},
       [](ProgramState& state) { state.options.difficulty = 2; }},
      {"--reset appends in order",
       {"--reset", "300", "--reset", "0", "--reset", "300"},
       [](ProgramState& state) { state.script.reset_frames = {300, 0, 300}; }},
      {"--poke reads the frame in decimal, address and value in hexadecimal",
       {"--poke", "100:3CB=90", "--poke", "5:0x7ff=0XaB", "--poke", "18446744073709551615:FFFF=FF"},
       [](ProgramState& state) {
         // Frame 100 is decimal, while 90 is hexadecimal and means 144. A 0x or 0X prefix is
         // allowed, and the last entry holds the largest value of each part.
         state.script.pokes = {{100, 0x03CB, 0x90}, {5, 0x07FF, 0xAB}, {UINT64_MAX, 0xFFFF, 0xFF}};
       }},
      {"--press without buttons, or with nothing after the colon, presses nothing",
       {"--press", "100", "--press", "7:"},
       [](ProgramState& state) { state.script.presses = {{100, 0}, {7, 0}}; }},
      {"--press letters add their buttons; other characters add nothing",
       {"--press", "100:Sr", "--press", "1:ABsSudlr", "--press", "2:xAzA:"},
       [](ProgramState& state) { state.script.presses = {{100, 0x88}, {1, 0xFF}, {2, 0x01}}; }},
      {"--camera with two numbers keeps the zoom",
       {"--camera", "30,10"},
       [](ProgramState& state) { state.camera = {30.0f, 10.0f, 1.0f}; }},
      {"--camera with three numbers",
       {"--camera", "-5.5,+0.25,2e0"},
       [](ProgramState& state) { state.camera = {-5.5f, 0.25f, 2.0f}; }},
      {"--camera with two numbers keeps a zoom given before",
       {"--camera", "1,2,0.5", "--camera", "3,4"},
       [](ProgramState& state) { state.camera = {3.0f, 4.0f, 0.5f}; }},
      {"--camera at the ends of its ranges",
       {"--camera", "75,-60,0.3"},
       [](ProgramState& state) { state.camera = {75.0f, -60.0f, 0.3f}; }},
      {"--camera looking straight down is held at the pitch limit",
       {"--camera", "0,90"},
       [](ProgramState& state) { state.camera = {0.0f, 60.0f, 1.0f}; }},
      {"--camera at zoom 0 is held at the nearest zoom",
       {"--camera", "0,0,0"},
       [](ProgramState& state) { state.camera = {0.0f, 0.0f, 0.3f}; }},
      {"--camera past every range is held at their ends",
       {"--camera", "-200,-90.5,1e30"},
       [](ProgramState& state) { state.camera = {-75.0f, -60.0f, 3.0f}; }},
      {"--camera with a negative zoom",
       {"--camera", "76,61,-1"},
       [](ProgramState& state) { state.camera = {75.0f, 60.0f, 0.3f}; }},
      {"--boss-door reads hexadecimal",
       {"--boss-door", "1B"},
       [](ProgramState& state) { state.one_shot.boss_door = 0x1B; }},
      {"--boss-door takes a 0x prefix and its whole range",
       {"--boss-door", "0xff", "--boss-door", "00"},
       [](ProgramState& state) { state.one_shot.boss_door = 0; }},
      {"--boss-door -1 is the same as not giving it",
       {"--boss-door", "1B", "--boss-door", "-1"},
       [](ProgramState&) {}},
      {"--trainers skips empty entries",
       {"--trainers", "life,,moon,"},
       [](ProgramState& state) {
         // Kept apart from the trainers themselves, so that a list without any word, such as a
         // single comma, can still be told from no --trainers at all.
         state.options.trainers_given = true;
         state.options.trainers.infinite_life = 1;
         state.options.trainers.moon_jump = 1;
       }},
      {"--trainers lists add up and the last round wins",
       {"--trainers", "round=2,super", "--trainers", "round=5"},
       [](ProgramState& state) {
         state.options.trainers_given = true;
         // The second list adds to the first: super stays on and round=5 replaces round=2.
         state.options.trainers.start_round = 5;
         state.options.trainers.super_jump = 1;
       }},
      {"--trainers every word",
       {"--trainers", "life,full,super,moon,glorp,doors,round=8"},
       [](ProgramState& state) {
         state.options.trainers_given = true;
         // Filled by position, so it depends on the field order of TrainerOptions: the 8 is
         // start_round in third place, and each 1 turns on a switch.
         state.options.trainers = {1, 1, 8, 1, 1, 1, 1};
       }},
      {"--trainers round= reads a leading number as atoi does",
       {"--trainers", "round= +3rd"},
       [](ProgramState& state) {
         state.options.trainers_given = true;
         // Like atoi, the parser skips the space, takes the plus sign and the 3, and stops at rd.
         // The result 3 lies within 2 to 8.
         state.options.trainers.start_round = 3;
       }},
      {"--trainers with an empty list still counts as given",
       {"--trainers", ","},
       [](ProgramState& state) { state.options.trainers_given = true; }},
  };
  for (const AcceptedCase& row : cases) {
    SCOPED_TRACE(row.name);
    // Declared before the state, so it is destroyed after it and the pointers still hold while
    // describe() reads them.
    ArgumentLine line(row.arguments);
    ProgramState parsed;
    std::string usage;
    EXPECT_TRUE(line.parse(parsed, usage));
    EXPECT_EQ(usage, "");
    ProgramState expected;
    // Starts from the defaults and gets just the row's changes; an empty function, as for
    // --boss-door -1, means the line must leave everything at its default.
    row.expect(expected);
    EXPECT_EQ(describe(parsed), describe(expected));
  }
}

TEST(CommandLine, TextOptionsPointIntoTheArgumentVector) {
  std::string rom = "game.nes";
  std::string option = "--palette";
  std::string palette = "p.pal";
  // The null program name shows that the parser gets by without argv[0]. The count of 4 covers it
  // and the three arguments, but not the closing null.
  char* argv[] = {nullptr, rom.data(), option.data(), palette.data(), nullptr};
  ProgramState state;
  std::string usage;
  ASSERT_TRUE(parse_command_line(4, argv, state, usage));
  // Both sides are char pointers, so EXPECT_EQ compares addresses, not characters.
  EXPECT_EQ(state.options.rom_path_argument, rom.data());
  EXPECT_EQ(state.options.palette_argument, palette.data());
}

TEST(CommandLine, EnterBossDoorAppendsItsScriptAfterEarlierEntries) {
  ArgumentLine line({"--press", "5:A", "--enter-boss-door", "--poke", "9:0=1"});
  ProgramState state;
  std::string usage;
  ASSERT_TRUE(line.parse(state, usage));
  const std::vector<PressEntry>& presses = state.script.presses;
  const std::vector<PokeEntry>& pokes = state.script.pokes;
  // The press given by hand is at index 0, then come 3 of 0x08 at 1-3, 43 of 0x80 at 4-46, one of
  // 0x10 at 47 and 17 of 0x01 at 48-64, 65 in all.
  ASSERT_EQ(presses.size(), 1u + 3 + 43 + 1 + 17);
  EXPECT_EQ(presses[0].frame, 5u);

  const uint64_t start_frames[] = {200, 500, 800};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(presses[1 + i].frame, start_frames[i]);
    EXPECT_EQ(presses[1 + i].buttons, 0x08);
  }
  for (size_t i = 0; i < 43; ++i) {
    // The presses start 8 frames apart, as long as each is held, so the button stays down without
    // a gap from frame 1000; the last one starts at 1000 + 8 * 42 = 1336.
    EXPECT_EQ(presses[4 + i].frame, 1000 + 8 * i);
    EXPECT_EQ(presses[4 + i].buttons, 0x80);
  }
  // Held 8 frames each, the last Right press ends with frame 1343.
  EXPECT_EQ(presses[46].frame + 7, 1343u);
  EXPECT_EQ(presses[47].frame, 1352u);
  EXPECT_EQ(presses[47].buttons, 0x10);
  for (size_t i = 0; i < 17; ++i) {
    EXPECT_EQ(presses[48 + i].frame, 1380 + 20 * i);
    EXPECT_EQ(presses[48 + i].buttons, 0x01);
  }

  // Four pokes come from the script, then the one given after it. The order follows the command
  // line, not the frame: frame 9 stays last, behind 1351 and 1352.
  ASSERT_EQ(pokes.size(), 5u);
  const PokeEntry door_pokes[] = {
      {1351, 0x03CB, 0x90}, {1351, 0x03D6, 0x8A}, {1352, 0x03CB, 0x90}, {1352, 0x03D6, 0x8A}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pokes[i].frame, door_pokes[i].frame);
    EXPECT_EQ(pokes[i].address, door_pokes[i].address);
    EXPECT_EQ(pokes[i].value, door_pokes[i].value);
  }
  EXPECT_EQ(pokes[4].frame, 9u);

  ArgumentLine twice_line({"--enter-boss-door", "--enter-boss-door"});
  ProgramState twice;
  ASSERT_TRUE(twice_line.parse(twice, usage));
  // A repeated option isn't folded into one: 3 + 43 + 1 + 17 = 64 presses and 4 pokes are added
  // each time.
  EXPECT_EQ(twice.script.presses.size(), 2u * 64);
  EXPECT_EQ(twice.script.pokes.size(), 2u * 4);
}

// --- Refused values ---

struct RefusedCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* usage;
};

// The count takes digits only, up to the end of the text: -1, +5 and 5x are refused.
// 18446744073709551615 is 2^64 - 1 and still fits; one more is refused.
constexpr const char* kHeadlessUsage = "--headless: a frame count (0 or more)\n";
constexpr const char* kResetUsage = "--reset: a frame number\n";
// Address and value end at FFFF and FF, and no part may be empty. 100:3CB=100 fails because the
// value is hexadecimal and means 256.
constexpr const char* kPokeUsage = "--poke FRAME:ADDR=VALUE (hex)\n";
// A bad or missing frame is refused, while unknown button letters just add nothing. Letters are
// combined bit by bit: 100:Sr gives 0x08 | 0x80 = 0x88, and 2:xAzA: gives 0x01 although A comes
// twice.
constexpr const char* kPressUsage = "--press FRAME[:BUTTONS]\n";
// A finite number outside its range is held at the nearest end, not refused: yaw -75 to 75, pitch
// -60 to 60, zoom 0.3 to 3, so -200,-90.5,1e30 becomes -75,-60,3. Refused are nan, infinity, a
// number too large for a float such as 1e99, and a count of numbers other than two or three.
constexpr const char* kCameraUsage = "--camera YAW,PITCH[,ZOOM]\n";
// The value is hexadecimal, so 100 means 256 and is out of range. -1 is the default and also
// undoes an earlier --boss-door; a bare 0x has no digits and is refused.
constexpr const char* kBossDoorUsage = "--boss-door: -1 or 00-FF\n";
constexpr const char* kDifficultyUsage = "--difficulty: casual, normal or nasty\n";
// One unknown word refuses the whole list. For the round, the ends 2 and 8 are allowed, while 1, 9
// and a missing number are not.
constexpr const char* kTrainersUsage =
    "--trainers: life, full, round=N (2-8), super, moon, glorp, doors\n";

TEST(CommandLine, BadValuesGiveTheirUsageLine) {
  // An option at the end of the line lacks its value: --headless and --press then give the same
  // text as for a bad value, while --wav and --screenshot give a plain one that names the option.
  // In the last row both values are bad and only the --reset line comes back, so the first bad
  // value decides.
  const RefusedCase cases[] = {
      {"--headless negative", {"--headless", "-1"}, kHeadlessUsage},
      {"--headless without digits", {"--headless", "abc"}, kHeadlessUsage},
      {"--headless empty", {"--headless", ""}, kHeadlessUsage},
      {"--headless with trailing letters", {"--headless", "5x"}, kHeadlessUsage},
      {"--headless with a sign", {"--headless", "+5"}, kHeadlessUsage},
      {"--headless last on the line, without its count", {"--dump", "--headless"}, kHeadlessUsage},
      {"--headless without its count after an earlier one", {"--headless", "5", "--headless"},
       kHeadlessUsage},
      {"an output option last on the line, without its file", {"--dump", "--wav"},
       "--wav needs its value\n"},
      {"--screenshot last on the line", {"--headless", "5", "--screenshot"},
       "--screenshot needs its value\n"},
      {"--press last on the line keeps its own usage", {"--press"}, kPressUsage},
      {"--headless past 64 bits", {"--headless", "18446744073709551616"}, kHeadlessUsage},
      {"--reset negative", {"--reset", "-3"}, kResetUsage},
      {"--reset without digits", {"--reset", "soon"}, kResetUsage},
      {"--reset past 64 bits", {"--reset", "99999999999999999999"}, kResetUsage},
      {"--poke without a value", {"--poke", "100:3CB"}, kPokeUsage},
      {"--poke with a frame only", {"--poke", "100"}, kPokeUsage},
      {"--poke with an empty address", {"--poke", "100:=5"}, kPokeUsage},
      {"--poke with an empty value", {"--poke", "100:3CB="}, kPokeUsage},
      {"--poke with a frame that is no number", {"--poke", "x:3CB=90"}, kPokeUsage},
      {"--poke with a negative frame", {"--poke", "-1:3CB=90"}, kPokeUsage},
      {"--poke with an address above FFFF", {"--poke", "100:10000=1"}, kPokeUsage},
      {"--poke with a value above FF", {"--poke", "100:3CB=100"}, kPokeUsage},
      {"--poke with a negative address", {"--poke", "100:-1=5"}, kPokeUsage},
      {"--poke with trailing characters", {"--poke", "100:3CB=90x"}, kPokeUsage},
      {"--poke with a huge address", {"--poke", "1:FFFFFFFFFFFFFFFFFFFF=1"}, kPokeUsage},
      {"--press without a frame", {"--press", ":S"}, kPressUsage},
      {"--press empty", {"--press", ""}, kPressUsage},
      {"--press with a negative frame", {"--press", "-1:S"}, kPressUsage},
      {"--press with letters in the frame", {"--press", "10x:S"}, kPressUsage},
      {"--press past 64 bits", {"--press", "99999999999999999999:S"}, kPressUsage},
      {"--camera with one number", {"--camera", "30"}, kCameraUsage},
      {"--camera with an empty pitch", {"--camera", "30,"}, kCameraUsage},
      {"--camera with four numbers", {"--camera", "1,2,3,4"}, kCameraUsage},
      {"--camera with words", {"--camera", "left,up"}, kCameraUsage},
      {"--camera with nan", {"--camera", "30,nan"}, kCameraUsage},
      {"--camera with infinity", {"--camera", "inf,0"}, kCameraUsage},
      {"--camera with a zoom that overflows", {"--camera", "0,0,1e99"}, kCameraUsage},
      {"--boss-door above FF", {"--boss-door", "100"}, kBossDoorUsage},
      {"--boss-door below -1", {"--boss-door", "-2"}, kBossDoorUsage},
      {"--boss-door not hexadecimal", {"--boss-door", "G1"}, kBossDoorUsage},
      {"--boss-door empty", {"--boss-door", ""}, kBossDoorUsage},
      {"--boss-door with a bare prefix", {"--boss-door", "0x"}, kBossDoorUsage},
      {"--difficulty in capitals", {"--difficulty", "Nasty"}, kDifficultyUsage},
      {"--difficulty empty", {"--difficulty", ""}, kDifficultyUsage},
      {"--trainers round=9", {"--trainers", "round=9"}, kTrainersUsage},
      {"--trainers round=1", {"--trainers", "round=1"}, kTrainersUsage},
      {"--trainers round= without a number", {"--trainers", "round="}, kTrainersUsage},
      {"--trainers round too large for an int", {"--trainers", "round=99999999999"},
       kTrainersUsage},
      {"--trainers in other letter case", {"--trainers", "Life"}, kTrainersUsage},
      {"--trainers with one unknown word", {"--trainers", "life,fly"}, kTrainersUsage},
      {"the first bad value is reported", {"--reset", "x", "--difficulty", "x"}, kResetUsage},
  };
  for (const RefusedCase& row : cases) {
    SCOPED_TRACE(row.name);
    ArgumentLine line(row.arguments);
    ProgramState state;
    std::string usage;
    EXPECT_FALSE(line.parse(state, usage));
    EXPECT_EQ(usage, row.usage);
  }
}

TEST(CommandLine, RefusedValuesAddNothing) {
  // life is applied before the bad list is met, and it stays. moon is dropped together with fly
  // although it stands first, so a list takes effect as a whole or not at all. The --poke after it
  // adds nothing.
  ArgumentLine trainers_line({"--trainers", "life", "--trainers", "moon,fly", "--poke", "1:2=3"});
  ProgramState state;
  std::string usage;
  EXPECT_FALSE(trainers_line.parse(state, usage));
  EXPECT_EQ(state.options.trainers.infinite_life, 1);
  EXPECT_EQ(state.options.trainers.moon_jump, 0);
  EXPECT_TRUE(state.script.pokes.empty());

  // 5 and 6 are good numbers, but the nan after them refuses the value before yaw or pitch is
  // stored.
  ArgumentLine camera_line({"--camera", "5,6,nan"});
  ProgramState camera;
  EXPECT_FALSE(camera_line.parse(camera, usage));
  EXPECT_EQ(describe(camera), describe(ProgramState()));

  // The 7 at the start of 7x isn't stored, so the limit keeps the earlier 5.
  ArgumentLine frames_line({"--headless", "5", "--headless", "7x"});
  ProgramState frames;
  EXPECT_FALSE(frames_line.parse(frames, usage));
  EXPECT_EQ(frames.script.frame_limit, 5u);
}

// --- Language choice ---

struct LanguageCase {
  const char* text;
  bool accepted;
  // What the variable holds after the call; in a refused row this is the value it started with.
  LanguageChoice choice;
};

TEST(LanguageChoice, ParsesTheNamesAndKeepsTheChoiceOnARefusal) {
  // Spelling has to match exactly: capitals, as in EN, and a trailing space are refused. An empty
  // text is accepted and means the default.
  const LanguageCase cases[] = {
      {"", true, kLanguageDefault},          {"default", true, kLanguageDefault},
      {"en", true, kLanguageEnglish},        {"english", true, kLanguageEnglish},
      {"ja", true, kLanguageJapanese},       {"japanese", true, kLanguageJapanese},
      {"EN", false, kLanguageJapanese},      {"English", false, kLanguageJapanese},
      {"fr", false, kLanguageJapanese},      {"en ", false, kLanguageJapanese},
  };
  for (const LanguageCase& row : cases) {
    SCOPED_TRACE(row.text);
    // Starts as Japanese rather than the default, so that a refusal which reset the choice would
    // show in rows such as EN and fr.
    LanguageChoice choice = kLanguageJapanese;
    EXPECT_EQ(parse_language(row.text, choice), row.accepted);
    EXPECT_EQ(choice, row.choice);
  }
}

TEST(LanguageChoice, NamesEachChoice) {
  EXPECT_STREQ(language_name(kLanguageDefault), "default");
  EXPECT_STREQ(language_name(kLanguageEnglish), "en");
  EXPECT_STREQ(language_name(kLanguageJapanese), "ja");
  // 7 is none of the choices above and falls back to the default's name. The names returned in
  // this test are all spellings that parse_language accepts.
  EXPECT_STREQ(language_name(static_cast<LanguageChoice>(7)), "default");
}

}  // namespace
