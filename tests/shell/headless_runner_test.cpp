#include "shell/headless_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <list>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "features/remix_build.h"
#include "features/remix_tables.h"
#include "game/game_program.h"
#include "machine/crc32.h"
#include "language/language_setup.h"
#include "machine/machine.h"
#include "machine/power_on.h"
#include "machine/rom_file.h"
#include "machine/run_loop.h"
#include "shell/headless_outputs.h"
#include "shell/program_state.h"
#include "support/cartridge_entry_sets.h"
#include "support/test_files.h"
#include "support/test_system.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------------------------
// The script, one frame at a time

struct ScriptCase {
  const char* name;
  HeadlessScript script;
  uint64_t frame;
  uint8_t buttons;
  bool goes_on;
  uint8_t reset_requested;
};

class ScriptFrames : public testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptFrames, SetTheControllerResetAndEndOfTheRun) {
  ScriptCase row = GetParam();
  MachinePtr machine = machine_new();
  machine->frame_count = row.frame;
  machine->pad1_buttons = 0xFF;  // what an earlier frame's callback left
  EXPECT_EQ(run_script_frame(row.script, *machine), row.goes_on);
  EXPECT_EQ(machine->pad1_buttons, row.buttons);
  EXPECT_EQ(machine->reset_requested, row.reset_requested);
}

HeadlessScript presses(std::vector<PressEntry> entries) {
  HeadlessScript script;
  script.frame_limit = 1000;
  script.presses = std::move(entries);
  return script;
}

HeadlessScript resets(std::vector<uint64_t> frames) {
  HeadlessScript script;
  script.frame_limit = 1000;
  script.reset_frames = std::move(frames);
  return script;
}

HeadlessScript limit(uint64_t frames) {
  HeadlessScript script;
  script.frame_limit = frames;
  return script;
}

constexpr uint64_t kLastFrame = UINT64_MAX;

INSTANTIATE_TEST_SUITE_P(
    Rules, ScriptFrames,
    testing::Values(
        ScriptCase{"limit_0_ends_after_the_first_frame", limit(0), 1, 0, false, 0},
        ScriptCase{"frame_before_the_limit_goes_on", limit(10), 9, 0, true, 0},
        ScriptCase{"frame_at_the_limit_ends", limit(10), 10, 0, false, 0},
        ScriptCase{"no_press_clears_the_controller", limit(10), 3, 0, true, 0},
        ScriptCase{"press_not_yet_due", presses({{100, kPadStart}}), 99, 0, true, 0},
        ScriptCase{"press_shows_from_its_frame", presses({{100, kPadStart}}), 100, kPadStart, true, 0},
        ScriptCase{"press_held_through_its_eighth_frame", presses({{100, kPadStart}}), 107, kPadStart, true, 0},
        ScriptCase{"press_released_on_the_ninth_frame", presses({{100, kPadStart}}), 108, 0, true, 0},
        ScriptCase{"presses_at_one_frame_combine", presses({{100, kPadA}, {100, kPadB}}), 100, kPadA | kPadB, true,
                   0},
        ScriptCase{"overlapping_presses_combine", presses({{95, kPadRight}, {100, kPadUp}}), 102,
                   kPadRight | kPadUp, true, 0},
        ScriptCase{"overlap_ends_with_the_first_press", presses({{95, kPadRight}, {100, kPadUp}}), 103, kPadUp, true,
                   0},
        ScriptCase{"press_without_buttons_presses_nothing", presses({{100, 0}}), 100, 0, true, 0},
        ScriptCase{"press_near_the_largest_frame_does_not_wrap", presses({{kLastFrame - 2, kPadA}}), 3, 0, true, 0},
        ScriptCase{"press_at_the_largest_frame_shows", presses({{kLastFrame - 2, kPadA}}), kLastFrame, kPadA,
                   false, 0},
        ScriptCase{"reset_at_its_frame", resets({300}), 300, 0, true, 1},
        ScriptCase{"reset_not_at_other_frames", resets({300}), 301, 0, true, 0},
        ScriptCase{"reset_frame_0_never_matches", resets({0}), 1, 0, true, 0}),
    [](const testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

TEST(ScriptPokes, WriteRamAtTheirFrameThroughTheMirrorsInListOrder) {
  MachinePtr machine = machine_new();
  HeadlessScript script;
  script.frame_limit = 100;
  script.pokes = {{5, 0x0800, 0x11}, {5, 0x07FF, 0x22}, {5, 0x1801, 0x33}, {5, 0x0040, 0x44},
                  {5, 0x0840, 0x55}, {6, 0x0002, 0x66}};
  machine->frame_count = 5;
  run_script_frame(script, *machine);
  EXPECT_EQ(machine->ram[0x000], 0x11);
  EXPECT_EQ(machine->ram[0x7FF], 0x22);
  EXPECT_EQ(machine->ram[0x001], 0x33);
  EXPECT_EQ(machine->ram[0x040], 0x55);  // the later entry wins
  EXPECT_EQ(machine->ram[0x002], 0x00);  // not its frame
  machine->frame_count = 6;
  run_script_frame(script, *machine);
  EXPECT_EQ(machine->ram[0x002], 0x66);
}

TEST(ScriptSamples, CollectsEachFrameOnlyWhenRecording) {
  MachinePtr machine = machine_new();
  std::vector<int16_t> frame_samples = {1, -2, 3};
  HeadlessScript script;
  script.frame_limit = 100;
  script.capture_wav = true;
  machine->frame_count = 1;
  run_script_frame(script, *machine);  // no samples yet: nothing to take
  machine->frame_samples = &frame_samples;
  run_script_frame(script, *machine);
  run_script_frame(script, *machine);
  EXPECT_EQ(script.wav_samples, (std::vector<int16_t>{1, -2, 3, 1, -2, 3}));

  script.capture_wav = false;
  run_script_frame(script, *machine);
  EXPECT_EQ(script.wav_samples.size(), 6u);
}

TEST(HeadlessFrameCallback, EndsAtOnceOutsideARun) {
  MachinePtr machine = machine_new();
  machine->frame_count = 1;
  EXPECT_FALSE(headless_frame_callback(*machine));
}

// ---------------------------------------------------------------------------------------------
// Whole runs on the US test cartridge

// Points a standard stream's descriptor at a temporary file while it lives.
class StreamCapture {
 public:
  explicit StreamCapture(FILE* stream) : stream_(stream), descriptor_(fileno(stream)) {
    std::fflush(stream_);
    // A named file in the temporary folder: tmpfile on Windows would make one in the drive's
    // root folder, which a user may not write to.
    path_ = fs::temp_directory_path() /
            ("zb_capture_" + std::to_string(process_id()) + "_" + std::to_string(descriptor_));
    file_ = std::fopen(path_.string().c_str(), "w+b");
    saved_ = dup(descriptor_);
    if (file_ && saved_ >= 0) dup2(fileno(file_), descriptor_);
  }
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;
  ~StreamCapture() { finish(); }

  std::string finish() {
    if (saved_ < 0) return text_;
    std::fflush(stream_);
    dup2(saved_, descriptor_);
    close(saved_);
    saved_ = -1;
    if (!file_) return text_;
    std::rewind(file_);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text_.append(buffer, n);
    std::fclose(file_);
    file_ = nullptr;
    fs::remove(path_);
    return text_;
  }

 private:
  FILE* stream_;
  int descriptor_;
  int saved_ = -1;
  fs::path path_;
  FILE* file_ = nullptr;
  std::string text_;
};

Bytes file_bytes(const fs::path& path) {
  Bytes bytes;
  FILE* file = std::fopen(path.string().c_str(), "rb");
  if (!file) return bytes;
  uint8_t buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(file);
  return bytes;
}

uint32_t read_le32(const Bytes& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// The samples the frames of a plain run of the cartridge make, counted by a callback of its own.
uint64_t counted_samples = 0;
uint64_t counted_frames_limit = 0;
bool count_samples(Machine& machine) {
  if (machine.frame_samples) counted_samples += machine.frame_samples->size();
  return machine.frame_count < counted_frames_limit;
}
size_t samples_made_in(uint64_t frames) {
  MachinePtr machine = machine_new();
  std::string error;
  EXPECT_TRUE(load_machine_rom(*machine, ZB_CARTRIDGE_DIR "/us.nes", 0, error)) << error;
  EXPECT_TRUE(translate_game(*machine, error)) << error;
  machine_power_on(*machine);
  counted_samples = 0;
  counted_frames_limit = frames;
  machine->frame_callback = count_samples;
  run_machine(*machine);
  return counted_samples;
}

// Standard output sent to a full disk while it lives.
class OutputToFullDisk {
 public:
  OutputToFullDisk() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int full = open("/dev/full", O_WRONLY);
    if (full >= 0) {
      dup2(full, STDOUT_FILENO);
      close(full);
    }
  }
  ~OutputToFullDisk() {
    std::fflush(stdout);
    std::clearerr(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  OutputToFullDisk(const OutputToFullDisk&) = delete;
  OutputToFullDisk& operator=(const OutputToFullDisk&) = delete;

 private:
  int saved_ = -1;
};

class HeadlessRun : public testing::Test {
 protected:
  void SetUp() override {
    folder = fresh_test_folder("zb_headless");
    state.roms.us_rom_path = ZB_CARTRIDGE_DIR "/us.nes";
    state.roms.prototype_rom_path = ZB_CARTRIDGE_DIR "/prototype.nes";
    state.roms.prototype_error = "no prototype here";
  }
  void TearDown() override { fs::remove_all(folder); }

  // The option texts point into storage that lives as long as the test, as argv would.
  const char* path_in_folder(const char* name) {
    paths.push_back((folder / name).string());
    return paths.back().c_str();
  }

  int run(Machine& target) {
    StreamCapture output(stdout);
    StreamCapture errors(stderr);
    const int code = run_headless(target, state);
    out = output.finish();
    err = errors.finish();
    return code;
  }
  int run() { return run(*machine); }

  fs::path folder;
  std::list<std::string> paths;
  ProgramState state;
  MachinePtr machine = machine_new();
  std::string out;
  std::string err;
};

TEST_F(HeadlessRun, LimitZeroRunsOneFrameAndDumpsTheState) {
  state.script.frame_limit = 0;
  state.options.dump = true;
  ASSERT_EQ(run(), 0) << err;
  EXPECT_EQ(err, cartridge_entry_set_line());
  EXPECT_EQ(machine->frame_count, 1u);
  EXPECT_TRUE(out.starts_with("[US] normal frames=1 GameState=")) << out;
  EXPECT_EQ(out, state_dump(*machine));
}

TEST_F(HeadlessRun, DumpShowsTheGamePlayedForTheFramesAskedFor) {
  state.script.frame_limit = 120;
  state.options.dump = true;
  state.options.difficulty = 0;
  ASSERT_EQ(run(), 0) << err;
  EXPECT_EQ(machine->frame_count, 120u);
  EXPECT_EQ(machine->ram[0x0300], 'U');  // the cartridge's bank 4 has run
  EXPECT_GT(machine->ram[0x0302], 100);  // and its own frame counter went along
  EXPECT_TRUE(out.starts_with("[US] casual frames=120 ")) << out;
  char hash_line[32];
  std::snprintf(hash_line, sizeof hash_line, "\nram hash %08X\n", fnv1a_hash(machine->ram.data(), kRamSize));
  EXPECT_NE(out.find(hash_line), std::string::npos) << out;
  EXPECT_NE(out.find("is_cheating=0\n"), std::string::npos);
}

TEST_F(HeadlessRun, ScreenshotIsABmpOfTheFrameWidth) {
  const struct {
    bool widescreen;
    uint32_t width;
    size_t file_size;
  } rows[] = {{false, 256, 184374}, {true, 428, 308214}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.width);
    MachinePtr target = machine_new();
    state.script.frame_limit = 10;
    state.options.widescreen = row.widescreen;
    state.options.screenshot_argument = path_in_folder(row.widescreen ? "wide.bmp" : "plain.bmp");
    ASSERT_EQ(run(*target), 0) << err;
    const Bytes bytes = file_bytes(state.options.screenshot_argument);
    ASSERT_EQ(bytes.size(), row.file_size);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(read_le32(bytes, 2), row.file_size);
    EXPECT_EQ(read_le32(bytes, 18), row.width);
    EXPECT_EQ(read_le32(bytes, 22), 240u);
    // The top-left pixel is stored in the last row.
    const uint32_t top_left = target->frame_buffer[0];
    const size_t last_row = 54 + 239 * bmp_row_size(static_cast<int>(row.width));
    EXPECT_EQ(bytes[last_row], static_cast<uint8_t>(top_left));
    EXPECT_EQ(bytes[last_row + 2], static_cast<uint8_t>(top_left >> 16));
  }
}

// With a display the 3D view is drawn offscreen and read back; without one the run says why.
TEST_F(HeadlessRun, ThreeDScreenshotIsTheViewAt1280By720) {
  state.script.frame_limit = 30;
  state.options.mode3d = true;
  state.options.screenshot_argument = path_in_folder("view.bmp");
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') {
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(err.starts_with("3D screenshot: ")) << err;
    EXPECT_EQ(machine->widescreen_margin, 16);
    return;
  }
  ASSERT_EQ(run(), 0) << err;
  EXPECT_NE(machine->frame3d, nullptr);
  EXPECT_EQ(machine->widescreen_margin, 16) << "the 3D frame keeps a border of the level";
  const Bytes bytes = file_bytes(state.options.screenshot_argument);
  ASSERT_EQ(bytes.size(), 2764854u);
  EXPECT_EQ(read_le32(bytes, 18), 1280u);
  EXPECT_EQ(read_le32(bytes, 22), 720u);
  EXPECT_EQ(read_le32(bytes, 34), 2764800u);
  size_t lit = 0;
  for (size_t i = 54; i < bytes.size(); ++i) lit += bytes[i] != 0;
  EXPECT_GT(lit, bytes.size() / 20) << "the view shows the game, not a blank target";
}

TEST_F(HeadlessRun, ThreeDScreenshotThatCannotBeWrittenFailsWithTheReason) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "the 3D view needs a display";
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  // A folder can't be opened; /dev/full opens and fails at the writes.
  const char* targets[] = {path_in_folder(""), "/dev/full"};
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    state = ProgramState{};
    state.roms.us_rom_path = ZB_CARTRIDGE_DIR "/us.nes";
    state.script.frame_limit = 5;
    state.options.mode3d = true;
    state.options.screenshot_argument = target;
    MachinePtr fresh = machine_new();
    EXPECT_EQ(run(*fresh), 1);
    EXPECT_EQ(err, cartridge_entry_set_line() + "3D screenshot: cannot write " + target + "\n");
  }
}

TEST_F(HeadlessRun, WavHoldsEveryFramesSamples) {
  constexpr uint64_t kFrames = 30;
  state.script.frame_limit = kFrames;
  state.script.capture_wav = true;
  state.options.wav_argument = path_in_folder("sound.wav");
  ASSERT_EQ(run(), 0) << err;

  const std::vector<int16_t>& samples = state.script.wav_samples;
  EXPECT_EQ(samples.size(), samples_made_in(kFrames));
  // 44,100 samples a second at 60.1 frames a second: 733 or 734 a frame.
  EXPECT_GE(samples.size(), 733 * kFrames);
  EXPECT_LE(samples.size(), 734 * kFrames);
  char line[80];
  std::snprintf(line, sizeof line, "wav: %zu samples, rms %.0f\n", samples.size(), samples_rms(samples));
  EXPECT_EQ(out, line);

  const Bytes bytes = file_bytes(state.options.wav_argument);
  ASSERT_EQ(bytes.size(), 44 + 2 * samples.size());
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(read_le32(bytes, 4), 36 + 2 * samples.size());
  EXPECT_EQ(read_le32(bytes, 40), 2 * samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    ASSERT_EQ(static_cast<int16_t>(bytes[44 + 2 * i] | bytes[45 + 2 * i] << 8), samples[i]) << i;
  }
}

TEST_F(HeadlessRun, WavWithoutSamplesIsTheHeaderAlone) {
  state.script.frame_limit = 5;
  state.script.capture_wav = false;  // a file asked for, nothing recorded
  state.options.wav_argument = path_in_folder("silence.wav");
  ASSERT_EQ(run(), 0) << err;
  EXPECT_EQ(out, "wav: 0 samples, rms 0\n");
  EXPECT_EQ(file_bytes(state.options.wav_argument).size(), 44u);
}

TEST_F(HeadlessRun, VramDumpIsWrittenAfterTheRun) {
  state.script.frame_limit = 20;
  state.script.dump_vram_path = path_in_folder("vram.bin");
  ASSERT_EQ(run(), 0) << err;
  const Bytes bytes = file_bytes(state.script.dump_vram_path);
  ASSERT_EQ(bytes.size(), kVramDumpSize);
  EXPECT_TRUE(std::equal(machine->nametable_ram.begin(), machine->nametable_ram.end(), bytes.begin()));
  EXPECT_EQ(bytes[2082], machine->ppuctrl);
}

TEST_F(HeadlessRun, OutputsComeInOrderAndTheFirstFailureStopsTheRest) {
  state.script.frame_limit = 3;
  state.script.capture_wav = true;
  state.options.dump = true;
  state.script.dump_vram_path = path_in_folder("vram.bin");
  state.options.screenshot_argument = path_in_folder("missing/shot.bmp");
  state.options.wav_argument = path_in_folder("sound.wav");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(err, cartridge_entry_set_line() + "cannot write " + state.options.screenshot_argument + "\n");
  EXPECT_EQ(out, state_dump(*machine));  // written before; the WAV's line never came
  EXPECT_EQ(file_bytes(state.script.dump_vram_path).size(), kVramDumpSize);
  EXPECT_FALSE(fs::exists(state.options.wav_argument));
}

TEST_F(HeadlessRun, UnwritableOutputsFail) {
  const struct {
    const char* name;
    std::function<void(ProgramState&, const char*)> ask;
  } rows[] = {
      {"vram dump", [](ProgramState& s, const char* path) { s.script.dump_vram_path = path; }},
      {"screenshot", [](ProgramState& s, const char* path) { s.options.screenshot_argument = path; }},
      {"wav", [](ProgramState& s, const char* path) { s.options.wav_argument = path; }},
  };
  // A folder cannot be opened as a file; /dev/full opens and fails at the writes or the close.
  // Windows has no device like /dev/full.
#ifdef _WIN32
  const char* targets[] = {path_in_folder("")};
#else
  const char* targets[] = {path_in_folder(""), "/dev/full"};
#endif
  for (const auto& row : rows) {
    for (const char* target : targets) {
      SCOPED_TRACE(std::string(row.name) + " to " + target);
      state = ProgramState{};
      state.roms.us_rom_path = ZB_CARTRIDGE_DIR "/us.nes";
      row.ask(state, target);
      MachinePtr fresh = machine_new();
      EXPECT_EQ(run(*fresh), 1);
      EXPECT_EQ(err, cartridge_entry_set_line() + "cannot write " + target + "\n");
    }
  }
}

TEST_F(HeadlessRun, ADumpThatCannotBePrintedFails) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  state.options.dump = true;
  state.options.screenshot_argument = path_in_folder("shot.bmp");
  int code = 0;
  {
    StreamCapture errors(stderr);
    {
      OutputToFullDisk full;
      code = run_headless(*machine, state);
    }
    err = errors.finish();
  }
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err, cartridge_entry_set_line() + "cannot write standard output\n");
  EXPECT_FALSE(fs::exists(state.options.screenshot_argument));
}

TEST_F(HeadlessRun, PokesResetsAndOptionsReachTheGame) {
  // A poke at the last frame stays in RAM; one at a frame never reached does nothing.
  state.script.frame_limit = 12;
  state.script.pokes = {{12, 0x0FF0, 0xA5}, {13, 0x07F1, 0x5A}};
  state.script.reset_frames = {6};
  state.options.trainers.infinite_life = 1;
  state.options.difficulty = 2;
  ASSERT_EQ(run(), 0) << err;
  EXPECT_EQ(machine->ram[0x07F0], 0xA5);
  EXPECT_EQ(machine->ram[0x07F1], 0x00);
  // The console reset after frame 6: the cartridge's counter started again, the host's did not.
  EXPECT_EQ(machine->frame_count, 12u);
  EXPECT_LE(machine->ram[0x0302], 6);
  EXPECT_EQ(machine->debug_options, 1);  // pokes make a debug start
  EXPECT_EQ(machine->is_cheating, 1);
  EXPECT_EQ(machine->trainer_infinite_life, 1);
  EXPECT_EQ(machine->difficulty, 2);
  EXPECT_EQ(machine->board_key.difficulty, 2);
  EXPECT_EQ(machine->board_key.prototype, 0);
  EXPECT_EQ(machine->leaderboards_on, 0);
}

// ---------------------------------------------------------------------------------------------
// A whole game on either cartridge: Start at the title's demo, nine rounds, the final boss, the
// credits, and Start once they have ended. The clock runs from round 1's start to the boss's
// defeat: nine rounds of 60 frames of play with eight start screens of 30 between them, 780
// frames; the score is 10 points a frame of play, 5400.

constexpr uint64_t kStartAtTheTitle = 60;
constexpr uint64_t kStartAfterTheCredits = 1160;
constexpr uint64_t kWholeGameFrames = 1260;
constexpr uint32_t kGameFrames = 780;
constexpr uint32_t kGameScore = 5400;

const std::string kBoardsHeader =
    "# Zorblax port leaderboards (written by the game)\n"
    "# time|score  ROM.difficulty.remix  frames  score(points)  unix-time\n";

struct GameVersionCase {
  const char* name;
  bool prototype;
  const char* rom;            // the board key's first word
  const std::string& (*entry_set_line)();
  std::vector<const char*> result_rows;  // of the dump, over the cartridge's end screen
  uint8_t result_a;           // A at the continue/end screen's call, as the result screen sets it
};

const GameVersionCase kGameVersions[] = {
    {"us",
     false,
     "us",
     cartridge_entry_set_line,
     {"NT0 row  4 |............THE.END.............|\n", "NT0 row 10 |....... CONGRATULATIONS  .......|\n",
      "NT0 row 13 |......    US . NORMAL     ......|\n", "NT0 row 17 |....... TIME 00.00.12 .1 .......|\n",
      "NT0 row 19 |....... SCORE 0005400 .1 .......|\n"},
     0x04},
    {"prototype",
     true,
     "jp",
     prototype_cartridge_entry_set_line,
     {"NT0 row 10 |....... CONGRATULATIONS  .......|\n", "NT0 row 13 |......    JP . NORMAL     ......|\n",
      "NT0 row 17 |....... TIME 00.00.12 .1 .......|\n", "NT0 row 19 |....... SCORE 0005400 .1 .......|\n"},
     0x34},
};

void PrintTo(const GameVersionCase& version, std::ostream* out) { *out << version.name; }

void choose_version(ProgramState& state, const GameVersionCase& version) {
  state.options.prototype = version.prototype;
  state.roms.prototype_rom_found = version.prototype;
}

void script_whole_game(ProgramState& state) {
  state.script.frame_limit = kWholeGameFrames;
  state.script.presses = {{kStartAtTheTitle, kPadStart}, {kStartAfterTheCredits, kPadStart}};
}

std::string record_lines(const std::string& key, int64_t when) {
  const std::string numbers = key + " " + std::to_string(kGameFrames) + " " + std::to_string(kGameScore) + " " +
                              std::to_string(when) + "\n";
  return "time " + numbers + "score " + numbers;
}

class WholeGame : public HeadlessRun, public testing::WithParamInterface<GameVersionCase> {
 protected:
  void SetUp() override {
    HeadlessRun::SetUp();
    choose_version(state, GetParam());
  }
  std::string board(const char* difficulty = "normal") const {
    return std::string(GetParam().rom) + "." + difficulty + ".0";
  }
};

TEST_P(WholeGame, AGameFromTheTitleIsTimedRecordedAndItsResultShown) {
  script_whole_game(state);
  state.options.leaderboards_argument = path_in_folder("boards.ini");
  state.options.dump = true;
  const int64_t before = std::time(nullptr);
  ASSERT_EQ(run(), 0) << err;
  const int64_t after = std::time(nullptr);
  EXPECT_EQ(err, GetParam().entry_set_line());
  EXPECT_EQ(machine->version, GetParam().prototype ? 1 : 0);

  const LeaderboardRecord& result = machine->last_result;
  EXPECT_EQ(result.frames, kGameFrames);
  EXPECT_EQ(result.score, kGameScore);
  EXPECT_GE(result.unix_time, before);
  EXPECT_LE(result.unix_time, after);
  EXPECT_EQ(machine->last_result_ranks, (std::array<uint32_t, 2>{1, 1}));
  EXPECT_EQ(machine->result_not_saved, 0);
  EXPECT_EQ(read_whole(state.options.leaderboards_argument),
            as_text_file(kBoardsHeader + record_lines(board(), result.unix_time)));

  // The result screen is up over the cartridge's end screen, its sprites hidden, and the
  // continue/end screen called with the result screen's A (the cartridges keep it at $0490 + Y).
  EXPECT_EQ(machine->result_screen_active, 1);
  EXPECT_EQ(machine->ram[0x032F], 6);
  EXPECT_EQ(machine->chr_patched, 1);
  EXPECT_EQ(machine->ram[0x0494], GetParam().result_a);
  for (int sprite = 0; sprite < 64; ++sprite) ASSERT_EQ(machine->oam[4 * sprite], 0xF0) << sprite;
  for (const char* row : GetParam().result_rows) EXPECT_NE(out.find(row), std::string::npos) << row << out;
}

TEST_P(WholeGame, AnEqualSecondGameComesSecondOnBothBoards) {
  script_whole_game(state);
  state.options.leaderboards_argument = path_in_folder("boards.ini");
  ASSERT_EQ(run(), 0) << err;
  const int64_t first = machine->last_result.unix_time;
  MachinePtr second = machine_new();
  ASSERT_EQ(run(*second), 0) << err;
  EXPECT_EQ(second->last_result_ranks, (std::array<uint32_t, 2>{2, 2}));
  const std::string text = read_whole(state.options.leaderboards_argument);
  const std::string numbers = " " + std::to_string(kGameFrames) + " " + std::to_string(kGameScore) + " ";
  const int64_t then = second->last_result.unix_time;
  const std::string key = board();
  EXPECT_EQ(text, as_text_file(kBoardsHeader + "time " + key + numbers + std::to_string(first) + "\n" + "time " + key +
                                numbers + std::to_string(then) + "\n" + "score " + key + numbers +
                                std::to_string(first) + "\n" + "score " + key + numbers + std::to_string(then) + "\n"));
}

TEST_P(WholeGame, TheBoardIsTheGamesDifficulty) {
  for (const auto& [difficulty, word] : {std::pair<int32_t, const char*>{0, "casual"}, {2, "nasty"}}) {
    const std::string key = board(word);
    SCOPED_TRACE(key);
    script_whole_game(state);
    state.options.difficulty = difficulty;
    state.options.leaderboards_argument = path_in_folder(key.c_str());
    MachinePtr fresh = machine_new();
    ASSERT_EQ(run(*fresh), 0) << err;
    EXPECT_EQ(fresh->difficulty, difficulty);
    EXPECT_EQ(read_whole(state.options.leaderboards_argument),
              as_text_file(kBoardsHeader + record_lines(key, fresh->last_result.unix_time)));
  }
}

TEST_P(WholeGame, WithoutStartAfterTheCreditsTheRunIsRecordedButNoResultShown) {
  script_whole_game(state);
  state.script.presses.pop_back();
  state.options.leaderboards_argument = path_in_folder("boards.ini");
  ASSERT_EQ(run(), 0) << err;
  EXPECT_EQ(machine->run_finished, 1);
  EXPECT_EQ(machine->result_screen_active, 0);
  EXPECT_EQ(machine->chr_patched, 0);
  EXPECT_GT(machine->finish_counter, 60) << "the end of the credits was waited through";
  EXPECT_EQ(read_whole(state.options.leaderboards_argument),
            as_text_file(kBoardsHeader + record_lines(board(), machine->last_result.unix_time)));
}

TEST_P(WholeGame, AResetTakesTheResultScreenDownAndPutsTheFontBack) {
  script_whole_game(state);
  state.script.frame_limit = kWholeGameFrames + 10;
  state.script.reset_frames = {kWholeGameFrames};
  state.options.leaderboards_argument = path_in_folder("boards.ini");
  ASSERT_EQ(run(), 0) << err;
  std::vector<uint8_t> chr;
  std::string error;
  const std::string& rom = GetParam().prototype ? state.roms.prototype_rom_path : state.roms.us_rom_path;
  ASSERT_TRUE(load_rom_file(rom, GetParam().prototype ? 1 : 0, nullptr, &chr, error)) << error;
  EXPECT_EQ(machine->chr_rom, chr);
  EXPECT_EQ(machine->chr_patched, 0);
  EXPECT_EQ(machine->result_screen_active, 0);
  EXPECT_EQ(machine->run_finished, 0);
  EXPECT_NE(machine->ram[0x032F], 6) << "the title's demo again";
  EXPECT_TRUE(fs::exists(state.options.leaderboards_argument)) << "what was recorded stays";
}

INSTANTIATE_TEST_SUITE_P(BothVersions, WholeGame, testing::ValuesIn(kGameVersions),
                         [](const testing::TestParamInfo<GameVersionCase>& info) { return std::string(info.param.name); });

struct UnrecordedGameCase {
  const char* name;
  std::function<void(ProgramState&)> ask;
  bool plays_to_the_end = true;
};

void PrintTo(const UnrecordedGameCase& row, std::ostream* out) { *out << row.name; }

class UnrecordedGames : public HeadlessRun,
                        public testing::WithParamInterface<std::tuple<GameVersionCase, UnrecordedGameCase>> {};

TEST_P(UnrecordedGames, WriteNothingAndShowNoResult) {
  const auto& [version, row] = GetParam();
  choose_version(state, version);
  script_whole_game(state);
  state.options.leaderboards_argument = path_in_folder("boards.ini");
  row.ask(state);
  ASSERT_EQ(run(), 0) << err;
  EXPECT_EQ(err, version.entry_set_line());
  EXPECT_EQ(machine->run_finished, 0);
  EXPECT_EQ(machine->result_screen_active, 0);
  EXPECT_NE(machine->ram[0x032F], 6);
  EXPECT_FALSE(fs::exists(state.options.leaderboards_argument));
  EXPECT_EQ((machine->ram[0x05C2] & 0x40) != 0, row.plays_to_the_end) << "the end of the credits";
}

INSTANTIATE_TEST_SUITE_P(
    Options, UnrecordedGames,
    testing::Combine(
        testing::ValuesIn(kGameVersions),
        testing::Values(
            UnrecordedGameCase{"a_trainer", [](ProgramState& s) { s.options.trainers.infinite_life = 1; }},
            UnrecordedGameCase{"the_start_round_trainer", [](ProgramState& s) { s.options.trainers.start_round = 8; }},
            UnrecordedGameCase{"leaderboards_off", [](ProgramState& s) { s.options.no_leaderboards = true; }},
            UnrecordedGameCase{"the_start_at_the_ending", [](ProgramState& s) { s.one_shot.start_at_ending = true; }},
            UnrecordedGameCase{"a_poke", [](ProgramState& s) { s.script.pokes = {{5, 0x0700, 1}}; }},
            // The title's demo: the prototype's passes every site of the run tracking each frame.
            UnrecordedGameCase{"no_game_started", [](ProgramState& s) { s.script.presses.clear(); }, false})),
    [](const testing::TestParamInfo<std::tuple<GameVersionCase, UnrecordedGameCase>>& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

TEST_F(HeadlessRun, LeaderboardsStayOffWhenRefused) {
  state.options.leaderboards_argument = path_in_folder("boards.ini");
  state.options.no_leaderboards = true;
  ASSERT_EQ(run(), 0) << err;
  EXPECT_EQ(machine->leaderboards_on, 0);
  EXPECT_EQ(machine->board_key.difficulty, 1);
}

TEST_F(HeadlessRun, TheGamesOwnLanguageNeedsNoBuild) {
  for (uint8_t choice : {0, 1}) {  // default, en
    SCOPED_TRACE(int(choice));
    MachinePtr fresh = machine_new();
    state.options.language_choice = choice;
    EXPECT_EQ(run(*fresh), 0) << err;
  }
}

// --- The boss options and the Remix ---

uint32_t prg_hash(const Machine& machine) { return crc32(machine.prg_rom); }

TEST_F(HeadlessRun, ARemixSeedGivesOneShuffleEveryTimeAndAnotherSeedAnother) {
  state.script.frame_limit = 2;
  state.options.dump = true;
  state.one_shot.remix_seed = "1a2b 3c4d";
  ASSERT_EQ(run(), 0) << err;
  // The patched copy no longer has the dump's CRC, so the translation logs no entry sets: it
  // ran over the patched bytes.
  EXPECT_EQ(err, "");
  EXPECT_TRUE(out.starts_with("Remix 1A2B-3C4D\nRound 6: doors shuffled\n[US] normal frames=2 ")) << out;
  EXPECT_EQ(machine->remix.active, 1);
  EXPECT_EQ(machine->board_key.remix, 1);
  const uint32_t first = prg_hash(*machine);
  const std::string first_out = out;

  MachinePtr again = machine_new();
  ASSERT_EQ(run(*again), 0) << err;
  EXPECT_EQ(prg_hash(*again), first);
  EXPECT_EQ(out, first_out);

  MachinePtr other = machine_new();
  state.one_shot.remix_seed = "1A2B-3C4E";
  ASSERT_EQ(run(*other), 0) << err;
  EXPECT_NE(prg_hash(*other), first);
  EXPECT_TRUE(out.starts_with("Remix 1A2B-3C4E\n")) << out;
  // The build matches one made apart from the run.
  MachinePtr apart = machine_new();
  std::string error;
  ASSERT_TRUE(load_machine_rom(*apart, ZB_CARTRIDGE_DIR "/us.nes", 0, error)) << error;
  ASSERT_TRUE(build_remix(apart->prg_rom, 0, 0x1A2B3C4E, apart->remix).built);
  EXPECT_EQ(apart->prg_rom, other->prg_rom);
}

TEST_F(HeadlessRun, BossOptionsAndTheBossDoorPatchInTheirOrder) {
  state.script.frame_limit = 1;
  state.one_shot.totem_pole = true;  // the US release has no Totem Pole: nothing to say
  state.one_shot.fix_round7 = true;
  state.one_shot.remix_seed = "0000-0007";
  state.one_shot.boss_door = 0x05;
  ASSERT_EQ(run(), 0) << err;
  std::string expected = "Remix 0000-0007\nRound 6: doors shuffled\n";
  for (int round = 1; round <= 8; ++round) {
    expected += "round " + std::to_string(round) + ": first boss door -> boss $05 (round 2's slot 1)\n";
  }
  EXPECT_EQ(out, expected);
  EXPECT_EQ(machine->totem_pole_active, 0);
  EXPECT_EQ(machine->debug_options, 1);
  EXPECT_EQ(machine->leaderboards_on, 0);
}

TEST_F(HeadlessRun, ABossDoorPastRound8IsLoggedAndTheGameRuns) {
  state.script.frame_limit = 1;
  state.one_shot.boss_door = 0x20;
  ASSERT_EQ(run(), 0) << err;
  EXPECT_EQ(out, "boss door: only bosses $00-$1F (rounds 1-8) are behind doors\n");
  EXPECT_EQ(err, cartridge_entry_set_line());  // nothing was patched
  EXPECT_EQ(machine->remix.active, 0);
}

// The first boss door the Remix of the seed leads from round `round` to another round's boss
// room, boss room 8 + `shown`; the PRG the seed builds.
struct MovedBoss {
  int round = -1;
  int shown = -1;
  std::vector<uint8_t> prg;
};

MovedBoss first_moved_boss(uint32_t seed) {
  MovedBoss moved;
  std::string error;
  if (!load_rom_file(ZB_CARTRIDGE_DIR "/us.nes", 0, &moved.prg, nullptr, error)) return moved;
  RemixState remix;
  if (!build_remix(moved.prg, 0, seed, remix).built) return moved;
  for (int r = 0; r < kRounds; ++r) {
    for (const RoundDoorEntry& door : read_round_doors(moved.prg, 0, r)) {
      if ((moved.prg[door.kind_offset] & 0x80) && moved.prg[door.link_offset] - 8 != r) {
        moved.round = r;
        moved.shown = moved.prg[door.link_offset] - 8;
        return moved;
      }
    }
  }
  return moved;
}

// The RAM of a boss room in play: GameState 5, BossRoomFlag bit 7, RoomId 8 + shown,
// RoundNumber round, and level tables the sprite snapshot can read.
void poke_boss_room(HeadlessScript& script, uint64_t frame, int round, int shown) {
  const std::pair<uint16_t, uint8_t> room[] = {
      {0x004D, 5}, {0x004C, 0}, {0x0052, 0x80}, {0x004F, static_cast<uint8_t>(8 + shown)},
      {0x0097, static_cast<uint8_t>(round)}, {0x0040, 3}, {0x0061, 0x80}, {0x0063, 0x80}, {0x0065, 0x80},
      {0x0067, 0x80}, {0x032E, 0}};
  for (const auto& [address, value] : room) script.pokes.push_back({frame, address, value});
}

// The Remix moves a boss to a door of round r whose boss room is round s's. Poked into that
// room, the game's picture is drawn as round r's boss room: here the test cartridge's status bar
// takes round r's room colours (its playfield tiles are its own, so they stay). On the title's
// demo the cartridge draws no boss.
TEST_F(HeadlessRun, AMovedBossesRoomIsDrawnAsTheBossRoomOfThePlayersRound) {
  const MovedBoss moved = first_moved_boss(0x1A2B3C4D);
  ASSERT_GE(moved.round, 0) << "no boss moved";
  const std::vector<uint8_t>& prg = moved.prg;
  const int round = moved.round;

  state.script.frame_limit = 30;
  poke_boss_room(state.script, 29, round, moved.shown);
  state.options.screenshot_argument = path_in_folder("plain.bmp");
  ASSERT_EQ(run(), 0) << err;
  MachinePtr remixed = machine_new();
  state.one_shot.remix_seed = "1A2B-3C4D";
  state.options.screenshot_argument = path_in_folder("remix.bmp");
  ASSERT_EQ(run(*remixed), 0) << err;
  ASSERT_EQ(remixed->prg_rom, prg);

  // The health bar's light cells, on the status bar's lines.
  const int x = 40;
  const int y = 210;
  const uint32_t plain_colour = machine->pixel(x, y);
  const uint32_t remix_colour = remixed->pixel(x, y);
  EXPECT_NE(remix_colour, plain_colour);
  bool a_room_colour = false;
  for (const uint8_t colour : remixed->remix.room_colours_a[8 + round]) {
    a_room_colour = a_room_colour || remixed->colours[colour & 0x3F] == remix_colour;
  }
  EXPECT_TRUE(a_room_colour) << std::hex << remix_colour;
  // Above the status bar the cartridge's own tiles stand over the room's layout and keep theirs.
  for (int line = 0; line < 150; line += 7) {
    for (int column = 0; column < 256; column += 5) {
      ASSERT_EQ(remixed->pixel(column, line), machine->pixel(column, line)) << column << "," << line;
    }
  }
}

TEST_F(HeadlessRun, JapaneseIsBuiltWithThePrototypesFontBeforeTheTranslation) {
  state.roms.prototype_rom_found = true;
  state.options.language_choice = 2;
  state.script.frame_limit = 1300;
  ASSERT_EQ(run(), 0) << err;
  EXPECT_EQ(err, "") << "the patched PRG copy isn't the dump's, so no entry-set line";
  EXPECT_EQ(machine->language_active, 1);
  EXPECT_EQ(machine->ram[0x032F], 3) << "the cartridge's story screen is up";
  // Its first page comes from the language text area the build wrote.
  const uint32_t pointer = prg_offset(4, version_addrs(0).story_pointers);
  EXPECT_EQ(machine->prg_rom[pointer], 0x00);
  EXPECT_EQ(machine->prg_rom[pointer + 1], 0x60);
}

// In a game, the boss of a boss room is drawn through the boss-pick site in the graphics of the
// round it names: the test cartridge's boss shows that round's number in that round's sprite
// palette. Moved by the Remix into round r, the boss of round s is drawn in its own graphics
// there, pixel for pixel the boss round s shows at home, while the room around it is round r's.
TEST_F(HeadlessRun, AMovedBossIsDrawnInItsOwnGraphicsInItsNewRound) {
  const MovedBoss moved = first_moved_boss(0x1A2B3C4D);
  ASSERT_GE(moved.round, 0) << "no boss moved";
  // Where the cartridge stands its boss: 32 x 32 pixels from (176, 128).
  const int left = 176;
  const int top = 128;
  const int size = 32;
  // Start at the title, the round's start screen, then the boss room; the boss shows two frames
  // after the room begins (drawn, then copied to sprite memory).
  auto run_in_room = [&](MachinePtr& target, int round, const char* remix_seed, const char* shot) {
    state.script = HeadlessScript{};
    state.script.frame_limit = 30;
    state.script.presses.push_back({10, kPadStart});
    poke_boss_room(state.script, 20, round, moved.shown);
    state.one_shot.remix_seed = remix_seed;
    state.options.screenshot_argument = path_in_folder(shot);
    target = machine_new();
    return run(*target);
  };
  MachinePtr plain;
  MachinePtr remixed;
  MachinePtr home;
  ASSERT_EQ(run_in_room(plain, moved.round, nullptr, "plain.bmp"), 0) << err;
  ASSERT_EQ(run_in_room(remixed, moved.round, "1A2B-3C4D", "remix.bmp"), 0) << err;
  ASSERT_EQ(remixed->prg_rom, moved.prg);
  ASSERT_EQ(run_in_room(home, moved.shown, nullptr, "home.bmp"), 0) << err;
  for (const MachinePtr* target : {&plain, &remixed, &home}) {
    EXPECT_EQ((*target)->ram[0x004D], 5);
    EXPECT_EQ((*target)->ram[0x0052], 0x80);
  }
  EXPECT_EQ(remixed->ram[0x0097], moved.round) << "the round stands still in the boss room";
  // The boss's sprites 8-23 went through the sprite routine's tag site, untagged by the Remix:
  // in its own room the game's own graphics are the boss's.
  for (int sprite = 8; sprite < 24; ++sprite) {
    const uint8_t* oam = &remixed->ram[0x0200 + 4 * sprite];
    EXPECT_EQ(remixed->sprite_tags[sprite].position, oam[3] << 8 | oam[0]) << sprite;
    EXPECT_EQ(remixed->remix.sprite_view_tag[sprite], kNoTag) << sprite;
  }

  // The three colours of round s's sprite palette.
  std::vector<uint32_t> palette;
  for (int value = 1; value < 4; ++value) {
    palette.push_back(remixed->colours[remixed->palette_ram[16 + 4 * (moved.shown & 3) + value] & 0x3F]);
  }
  int differ_from_plain = 0;
  int in_palette = 0;
  for (int y = top; y < top + size; ++y) {
    for (int x = left; x < left + size; ++x) {
      ASSERT_EQ(remixed->pixel(x, y), home->pixel(x, y)) << x << "," << y;
      differ_from_plain += remixed->pixel(x, y) != plain->pixel(x, y);
      in_palette += std::find(palette.begin(), palette.end(), remixed->pixel(x, y)) != palette.end();
    }
  }
  EXPECT_GT(differ_from_plain, 0) << "the plain run draws round " << moved.round + 1 << "'s boss";
  EXPECT_EQ(in_palette, size * size) << "the boss covers its square in its round's palette";
  // Around the boss the room is round r's: the status bar in its room colours, not round s's.
  const uint32_t status_bar = remixed->pixel(40, 210);
  EXPECT_NE(status_bar, home->pixel(40, 210));
  bool a_room_colour = false;
  for (const uint8_t colour : remixed->remix.room_colours_a[8 + moved.round]) {
    a_room_colour = a_room_colour || remixed->colours[colour & 0x3F] == status_bar;
  }
  EXPECT_TRUE(a_room_colour) << std::hex << status_bar;
}

// Set-up failures: each is reported on the error stream before anything runs or is written.
struct RefusalCase {
  const char* name;
  std::function<void(ProgramState&)> ask;
  const char* message;  // null: the loader's or translator's own text
  bool after_translation = false;  // then the cartridge's entry-set line comes first
};

class HeadlessRefusals : public HeadlessRun, public testing::WithParamInterface<RefusalCase> {};

TEST_P(HeadlessRefusals, EndWithOneBeforeTheRun) {
  const RefusalCase& row = GetParam();
  state.options.dump = true;
  state.options.screenshot_argument = path_in_folder("shot.bmp");
  row.ask(state);
  EXPECT_EQ(run(), 1);
  const std::string first = row.after_translation ? cartridge_entry_set_line() : "";
  ASSERT_TRUE(err.starts_with(first)) << err;
  const std::string refusal = err.substr(first.size());
  if (row.message) {
    EXPECT_EQ(refusal, row.message);
  } else {
    EXPECT_GT(refusal.size(), 1u);
    EXPECT_EQ(refusal.back(), '\n');
    EXPECT_EQ(refusal.find('\n'), refusal.size() - 1) << err;
  }
  EXPECT_EQ(out, "");
  EXPECT_EQ(machine->frame_count, 0u);
  EXPECT_FALSE(fs::exists(state.options.screenshot_argument));
}

INSTANTIATE_TEST_SUITE_P(
    SetUp, HeadlessRefusals,
    testing::Values(
        RefusalCase{"prototype_not_found", [](ProgramState& s) { s.options.prototype = true; },
                    "prototype: no prototype here\n"},
        RefusalCase{"prototype_without_a_site",
                    [](ProgramState& s) {
                      s.options.prototype = true;
                      s.roms.prototype_rom_found = true;
                      s.roms.prototype_rom_path = ZB_CARTRIDGE_DIR "/prototype_without_a_site.nes";
                    },
                    "the ROM doesn't hold the expected instruction at $C196 (bank 7)\n"},
        RefusalCase{"us_rom_missing", [](ProgramState& s) { s.roms.us_rom_path = "/nonexistent/us.nes"; }, nullptr},
        RefusalCase{"remix_seed_with_a_letter_past_F", [](ProgramState& s) { s.one_shot.remix_seed = "1A2G-3C4D"; },
                    "--remix: 8 hex digits, e.g. 1A2B-3C4D\n"},
        RefusalCase{"remix_seed_of_nine_digits", [](ProgramState& s) { s.one_shot.remix_seed = "1A2B-3C4D5"; },
                    "--remix: 8 hex digits, e.g. 1A2B-3C4D\n"},
        RefusalCase{"remix_seed_without_digits", [](ProgramState& s) { s.one_shot.remix_seed = "- -"; },
                    "--remix: 8 hex digits, e.g. 1A2B-3C4D\n"},
        RefusalCase{"soundfont_missing", [](ProgramState& s) { s.options.soundfont_argument = "/nonexistent/music.sf2"; },
                    "soundfont: can't load the SoundFont /nonexistent/music.sf2: No such file or directory\n", true},
        RefusalCase{"soundfont_a_folder", [](ProgramState& s) { s.options.soundfont_argument = ZB_CARTRIDGE_DIR; },
                    "soundfont: can't load the SoundFont " ZB_CARTRIDGE_DIR ": it is a folder, not a file\n", true},
        RefusalCase{"soundfont_not_a_font", [](ProgramState& s) { s.options.soundfont_argument = ZB_CARTRIDGE_DIR "/us.nes"; },
                    "soundfont: can't load the SoundFont " ZB_CARTRIDGE_DIR
                    "/us.nes: not a SoundFont (no RIFF 'sfbk' header)\n", true},
        RefusalCase{"japanese_without_the_prototypes_font",
                    [](ProgramState& s) {
                      s.options.language_choice = 2;
                      s.roms.prototype_rom_path.clear();  // as the lookup leaves it when there is no file
                    },
                    "日本語 (Japanese) needs the Japanese prototype's ROM (for its font): put \"Skitmoria - Zorblax "
                    "(Japan) (Proto).nes\" in the roms folder.\n"},
        // The lookup found the prototype's file but its check refused it: the player is told why.
        RefusalCase{"japanese_with_a_refused_prototype",
                    [](ProgramState& s) {
                      s.options.language_choice = 2;
                      s.roms.prototype_rom_path = "roms/Proto.nes";
                      s.roms.prototype_error = "roms/Proto.nes has the wrong size for Proto.nes";
                    },
                    "日本語 (Japanese) needs the Japanese prototype's ROM (for its font): put \"Skitmoria - Zorblax "
                    "(Japan) (Proto).nes\" in the roms folder.\nThe one there can't be used: roms/Proto.nes has the "
                    "wrong size for Proto.nes\n"},
        RefusalCase{"palette_missing", [](ProgramState& s) { s.options.palette_argument = "/nonexistent/x.pal"; },
                    nullptr, true}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
