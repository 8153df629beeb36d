/*
 * Checks the generated NTSC palette against fixed colours, then the loading and saving of .pal
 * files as JASC text and as raw binary, and last the cutting of a palette's name out of its path.
 * Colours are 32-bit values with 0xFF on top, then red, green and blue. The file tests write their
 * input into a folder of their own and load it through the fixture, which first fills the palette
 * and the name with marker values, so that a refused file is also shown to leave both alone. Error
 * messages are mostly compared whole, so a change of wording in the loader has to be made here
 * too.
 */
#include <gtest/gtest.h>

#include "support/test_system.h"
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_files.h"
#include "video/ntsc_palette.h"
#include "video/palette_file.h"

namespace {

namespace fs = std::filesystem;

// Loaded and generated colours have 0xFF in the top byte, so this value can't be taken for one of
// them.
constexpr uint32_t kSentinel = 0x12345678;

NesPalette sentinel_palette() {
  NesPalette palette;
  palette.fill(kSentinel);
  return palette;
}

NesPalette generated() {
  NesPalette palette{};
  generate_ntsc_palette(palette);
  return palette;
}

// 64 "R G B" lines with distinct colours: index, 255 - index, index * 4.
std::string colour_lines(int count, const char* ending = "\n", const char* indent = "") {
  std::string text;
  for (int i = 0; i < count; ++i) {
    // With at most 64 lines the third number peaks at 63 * 4 = 252, so every line stays within
    // 0-255. The three numbers run differently, so swapped channels or a colour in the wrong place
    // show up.
    text += indent + std::to_string(i) + " " + std::to_string(255 - i) + " " + std::to_string(i * 4) + ending;
  }
  return text;
}

uint32_t expected_colour(int i) {
  return 0xFF000000u | static_cast<uint32_t>(i) << 16 | static_cast<uint32_t>(255 - i) << 8 |
         static_cast<uint32_t>(i * 4);
}

// --- the generated palette ---

struct ReferenceColour {
  int index;
  // Unsigned 32-bit, so the channels can be shifted and joined with the alpha byte without a
  // conversion.
  uint32_t red, green, blue;
};

TEST(NtscPalette, MatchesTheReferenceColours) {
  // The match is exact: a change of rounding that moves one channel by 1 fails. Entry $01, for
  // example, must be 0xFF002A84.
  const ReferenceColour cases[] = {
      {0x00, 102, 102, 102}, {0x01, 0, 42, 132},     {0x06, 104, 9, 0},     {0x10, 174, 174, 174},
      {0x11, 24, 96, 215},   {0x16, 178, 51, 34},    {0x20, 255, 255, 255}, {0x30, 255, 255, 255},
      {0x21, 102, 175, 255}, {0x2A, 94, 225, 50},    {0x2D, 78, 78, 78},    {0x3D, 182, 182, 182},
  };
  const NesPalette palette = generated();
  for (const ReferenceColour& row : cases) {
    const uint32_t expected = 0xFF000000u | row.red << 16 | row.green << 8 | row.blue;
    EXPECT_EQ(palette[row.index], expected) << "colour $" << std::hex << row.index;
  }
}

TEST(NtscPalette, BlacksAndAlpha) {
  const NesPalette palette = generated();
  // Columns $E and $F are black in all four rows, but column $D only in the first two: $2D and $3D
  // are the greys in the table above.
  for (const int index : {0x0D, 0x1D, 0x0E, 0x0F, 0x1E, 0x1F, 0x2E, 0x2F, 0x3E, 0x3F}) {
    EXPECT_EQ(palette[index], 0xFF000000u) << "colour $" << std::hex << index;
  }
  for (int index = 0; index < 64; ++index) EXPECT_EQ(palette[index] >> 24, 0xFFu) << index;
}

// --- palette files ---

class PaletteFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test's name keep tests that run at the same time apart.
    folder = fs::temp_directory_path() / ("zorblax_palette_" + std::to_string(process_id()) + "_" + test->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // A file's path in the folder as the program forms such paths, folder and name joined by '/'.
  std::string in_folder(const std::string& name) const { return folder.generic_string() + "/" + name; }

  std::string write(const std::string& name, const std::string& contents) const {
    const std::string path = in_folder(name);
    // Binary mode keeps line endings as the test gives them; text mode on Windows would turn each
    // line feed into a carriage return and line feed.
    std::ofstream(utf8_path(path), std::ios::binary) << contents;
    return path;
  }

  // Loads into a sentinel palette and name, and checks that a failure touched neither.
  bool load(const std::string& path) {
    // Set again at each call, so in a loop over cases no row can pass on what an earlier one
    // loaded.
    palette = sentinel_palette();
    name = "untouched";
    error.clear();
    const bool loaded = load_palette_file(path, palette, &name, error);
    if (!loaded) {
      // Being here, the check covers every refusal in the tests that use this helper, without a
      // line in each of them.
      EXPECT_EQ(palette, sentinel_palette()) << path << ": a failed load changed the palette";
      EXPECT_EQ(name, "untouched") << path;
    }
    return loaded;
  }

  fs::path folder;
  NesPalette palette{};
  std::string name;
  std::string error;
};

TEST_F(PaletteFiles, SavedPaletteIsExactJascTextAndLoadsBack) {
  const NesPalette colours = generated();
  const std::string path = in_folder("Default Colours.pal");
  std::string save_error;
  ASSERT_TRUE(save_palette_jasc(path, colours, save_error)) << save_error;

  // Read as binary, so that a carriage return in the file would reach the check below.
  std::ifstream in(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_TRUE(text.starts_with("JASC-PAL\n0100\n64\n102 102 102\n0 42 132\n")) << text.substr(0, 40);
  // Colour $3F is black, and its line too ends in a line feed.
  EXPECT_TRUE(text.ends_with("\n0 0 0\n"));
  EXPECT_EQ(text.find('\r'), std::string::npos);
  // Three header lines and 64 colours make 67.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 67);

  ASSERT_TRUE(load(path)) << error;
  EXPECT_EQ(palette, colours);
  EXPECT_EQ(name, "Default Colours");
}

struct AcceptedText {
  const char* name;
  std::string contents;
};

TEST_F(PaletteFiles, AcceptsTheJascVariantsPlayersMake) {
  // Each row must give the same 64 colours. The first writes its last line by hand to leave off
  // the line feed: 255 - 63 is 192 and 63 * 4 is 252. The second has lines after the 64th that
  // would be refused if they were read.
  const AcceptedText cases[] = {
      {"exactly 64, no final line feed", "JASC-PAL\n0100\n64\n" + colour_lines(63) + "63 192 252"},
      {"declares 256, first 64 read", "JASC-PAL\n0100\n256\n" + colour_lines(64) + "999 999 999\nnot a colour\n"},
      {"huge count is just above 64", "JASC-PAL\n0100\n99999999999999999999999\n" + colour_lines(64)},
      {"windows line endings", "JASC-PAL\r\n0100\r\n64\r\n" + colour_lines(64, "\r\n")},
      {"indented with blanks and tabs, trailing blanks", "JASC-PAL \t\r\n\t0100\n  64\t\n" + colour_lines(64, " \t\r\n", " \t ")},
      {"a fourth number and trailing text are ignored", "JASC-PAL\n0100\n64\n" + colour_lines(64, " 17 spare\n")},
  };
  for (const AcceptedText& row : cases) {
    ASSERT_TRUE(load(write("accepted.pal", row.contents))) << row.name << ": " << error;
    for (int i = 0; i < 64; ++i) ASSERT_EQ(palette[i], expected_colour(i)) << row.name << ", colour " << i;
  }
}

struct MalformedText {
  const char* name;
  std::string contents;
  // What the message says after the path and ": ".
  std::string detail;
};

std::string bad_line(const char* line_and_colour) {
  return std::string("line ") + line_and_colour + ": expected \"R G B\" with values 0-255";
}

TEST_F(PaletteFiles, RefusesMalformedJascFilesWithTheFaultNamed) {
  const std::string head = "JASC-PAL\n0100\n64\n";
  const MalformedText cases[] = {
      // Long enough to be a binary palette: it must still be refused as text.
      {"first line carries more", "JASC-PAL 1.0\n0100\n64\n" + colour_lines(64), "not a JASC-PAL file"},
      {"only two lines", "JASC-PAL\n0100", "not a JASC-PAL file"},
      {"32 colours", "JASC-PAL\n0100\n32\n" + colour_lines(32),
       "has 32 colours; it needs the 64 NES colours, $00 to $3F in order"},
      {"count is not a number", "JASC-PAL\n0100\nmany\n" + colour_lines(64),
       "has 0 colours; it needs the 64 NES colours, $00 to $3F in order"},
      {"count is hugely negative", "JASC-PAL\n0100\n-99999999999\n" + colour_lines(64),
       "has -99999999999 colours; it needs the 64 NES colours, $00 to $3F in order"},
      {"no fourth line", "JASC-PAL\n0100\n64", bad_line("4 (colour $00)")},
      {"value 300", head + colour_lines(5) + "1 300 2\n" + colour_lines(58), bad_line("9 (colour $05)")},
      {"value -1", head + colour_lines(10) + "-1 0 0\n" + colour_lines(53), bad_line("14 (colour $0A)")},
      {"value beyond any integer", head + colour_lines(63) + "1 2 99999999999\n", bad_line("67 (colour $3F)")},
      {"only two numbers", head + "1 2\n" + colour_lines(63), bad_line("4 (colour $00)")},
      {"commas between numbers", head + colour_lines(20) + "1,2,3\n" + colour_lines(43), bad_line("24 (colour $14)")},
      {"lines run out", head + colour_lines(40), bad_line("44 (colour $28)")},
      {"lines run out, no final line feed", head + colour_lines(39) + "1 2 3", bad_line("44 (colour $28)")},
  };
  for (const MalformedText& row : cases) {
    const std::string path = write("broken.pal", row.contents);
    EXPECT_FALSE(load(path)) << row.name;
    EXPECT_EQ(error, path + ": " + row.detail) << row.name;
  }
}

TEST_F(PaletteFiles, BinaryPalettesUseTheirFirst192Bytes) {
  std::string bytes(200, '\0');
  // Byte i holds i + 1, so a wrong offset or channel order shows. Colour 63 takes bytes 189 to
  // 191, which hold 190, 191 and 192: 0xBEBFC0.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i + 1);

  ASSERT_TRUE(load(write("exact.pal", bytes.substr(0, 192)))) << error;
  EXPECT_EQ(palette[0], 0xFF010203u);
  EXPECT_EQ(palette[63], 0xFFBEBFC0u);

  // The eight bytes past the 192nd change nothing, so the length needn't be exact.
  ASSERT_TRUE(load(write("longer.pal", bytes))) << error;
  EXPECT_EQ(palette[63], 0xFFBEBFC0u);
}

TEST_F(PaletteFiles, FilesTooShortForBinaryAreRefused) {
  const std::string detail = ": not a JASC-PAL file, and too short for a binary palette (64 RGB colours, 192 bytes)";
  // One byte below the limit, an empty file, and a text header cut off before its last letter.
  for (const std::string& contents : {std::string(191, '\x40'), std::string(), std::string("JASC-PA")}) {
    const std::string path = write("short.pal", contents);
    EXPECT_FALSE(load(path)) << contents.size() << " bytes";
    EXPECT_EQ(error, path + detail) << contents.size() << " bytes";
  }
}

TEST_F(PaletteFiles, OnlyTheEndingPalInAnyCaseIsAPaletteFile) {
  const std::string binary(192, '\x20');
  ASSERT_TRUE(load(write("LOUD.PAL", binary))) << error;
  EXPECT_EQ(name, "LOUD");
  ASSERT_TRUE(load(write("Mixed.pAl", binary))) << error;

  const std::string detail = ": palette files must be .pal (JASC-PAL text, or the 192-byte binary emulator format)";
  // All of these hold a valid binary palette, so only the name can be the reason. The last two end
  // in the letters but have no dot.
  for (const char* refused : {"warm.txt", "warm.pale", "warm.pal.bak", "warmpal", "pal"}) {
    const std::string path = write(refused, binary);
    EXPECT_FALSE(load(path)) << refused;
    EXPECT_EQ(error, path + detail) << refused;
  }
}

TEST_F(PaletteFiles, UnreadableFilesAreRefused) {
  const std::string missing = in_folder("missing.pal");
  EXPECT_FALSE(load(missing));
  EXPECT_EQ(error, "cannot read " + missing);

  // Refused for what they are, before anything could wait on them.
  const std::string folder_named_pal = in_folder("folder.pal");
  fs::create_directory(folder_named_pal);
  // Opening a FIFO to read waits until something opens it to write, and nothing here does. The
  // loader therefore has to look at what kind of file it has before it opens it.
  const HangGuard guard;
  EXPECT_FALSE(load(folder_named_pal));
  EXPECT_EQ(error, "cannot read " + folder_named_pal + ": it is a folder, not a file");
  // The missing file and the folder have been checked by now, so a system without FIFOs ends the
  // test here as passed.
  if (!kHasFifos) return;
  const std::string fifo = (folder / "pipe.pal").string();
  ASSERT_TRUE(make_fifo(fifo));
  EXPECT_FALSE(load(fifo));
  EXPECT_EQ(error, "cannot read " + fifo + ": it isn't a regular file");
}

// A player's palettes may live in folders and have names of any script.
TEST_F(PaletteFiles, NonAsciiPathsLoadAndGiveTheirNames) {
  // Saving doesn't make missing folders, as FailedWritesAreReported shows, so this one has to
  // exist first.
  fs::create_directory(folder / utf8_path(kJapaneseName));
  const std::pair<std::string, std::string> cases[] = {
      {kAccentedName + ".pal", kAccentedName},
      {kJapaneseName + "/" + kAccentedName + ".pal", kAccentedName},
      {kJapaneseName + ".pal", kJapaneseName},
  };
  for (const auto& [file, stem] : cases) {
    SCOPED_TRACE(file);
    std::string save_error;
    ASSERT_TRUE(save_palette_jasc(in_folder(file), generated(), save_error)) << save_error;
    // Loading back isn't proof enough: if saving and loading both garbled the name in the same
    // way, the round trip would still succeed.
    EXPECT_TRUE(fs::exists(folder / utf8_path(file))) << "the file has its name on disk";
    ASSERT_TRUE(load(in_folder(file))) << error;
    EXPECT_EQ(palette, generated());
    EXPECT_EQ(name, stem);
  }
}

TEST_F(PaletteFiles, NameIsOptional) {
  NesPalette out{};
  std::string load_error;
  ASSERT_TRUE(load_palette_file(write("plain.pal", std::string(192, '\x7F')), out, nullptr, load_error));
  EXPECT_EQ(out[5], 0xFF7F7F7Fu);
}

TEST_F(PaletteFiles, FailedWritesAreReported) {
  const NesPalette colours = generated();
  std::string save_error;
  const std::string no_folder = in_folder("no-such-folder/x.pal");
  EXPECT_FALSE(save_palette_jasc(no_folder, colours, save_error));
  EXPECT_EQ(save_error, "cannot write " + no_folder);

  // Linux's /dev/full opens normally and fails only when data is written out. Success may
  // therefore be reported only once the text has reached the file, not as soon as it is open.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  save_error.clear();
  EXPECT_FALSE(save_palette_jasc("/dev/full", colours, save_error)) << "a full disk is no success";
  EXPECT_EQ(save_error, "cannot write /dev/full");
}

TEST(FileStem, CutsFolderAndLastExtension) {
  // Only the last extension goes, and only from the part after the last '/': the dot in "dir.d" is
  // not one. A dot that starts the name begins no extension, so ".pal" stays whole, while a dot at
  // the end is cut.
  const std::pair<const char*, const char*> cases[] = {
      {"a/b.c.pal", "b.c"},
      {"C:\\x\\y.pal", "C:\\x\\y"},  // a backslash is no separator
      {".pal", ".pal"},
      {"palettes/.pal", ".pal"},
      {"Warm Tones.pal", "Warm Tones"},
      {"dir.d/noext", "noext"},
      {"trailing.", "trailing"},
      {"", ""},
  };
  for (const auto& [path, stem] : cases) EXPECT_EQ(file_stem(path), stem) << path;
}

}  // namespace
