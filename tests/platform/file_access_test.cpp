#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_system.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = fs::temp_directory_path() /
             ("zorblax_file_access_" + std::to_string(process_id()) + "_" + test->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // The UTF-8 path of a file in the folder, as the program's functions take it.
  std::string path(const std::string& name) const { return (folder / utf8_path(name)).string(); }

  void write(const std::string& name, const std::string& contents) const {
    std::ofstream(folder / utf8_path(name), std::ios::binary) << contents;
  }

  std::string contents(const std::string& name) const {
    std::ifstream in(folder / utf8_path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path folder;
};

// --- utf8_to_wide ---

struct WideCase {
  const char* name;
  std::string utf8;
  std::u16string wide;
};

TEST(Utf8ToWide, ConvertsValidTextAndReplacesEachBadByte) {
  const WideCase cases[] = {
      {"empty", "", u""},
      {"ascii", "roms/zorblax.nes", u"roms/zorblax.nes"},
      {"two-byte sequence", "caf\xC3\xA9", u"caf\u00E9"},
      {"three-byte sequence", "\xE2\x82\xAC", u"\u20AC"},
      {"four-byte sequence becomes a surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
      {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
      {"invalid lead byte", "\xFF", u"\uFFFD"},
      {"truncated sequence, one per byte", "\xE2\x82" "A", u"\uFFFD\uFFFDA"},
      {"sequence cut by the end", "x\xF0\x9F", u"x\uFFFD\uFFFD"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"embedded zero is kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const WideCase& row : cases) EXPECT_EQ(utf8_to_wide(row.utf8), row.wide) << row.name;
}

// --- read_file ---

TEST_F(TempFolder, ReadFileReadsAFileOfManyPiecesWhole) {
  std::string data(200000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 65536);
  write("big.bin", data);
  std::vector<uint8_t> bytes = {1, 2, 3};
  ASSERT_TRUE(read_file(path("big.bin"), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), data);
}

TEST_F(TempFolder, ReadFileOfAnEmptyFileEmptiesTheVector) {
  write("empty.bin", "");
  std::vector<uint8_t> bytes = {1, 2, 3};
  EXPECT_TRUE(read_file(path("empty.bin"), bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST_F(TempFolder, ReadFileThatCannotOpenLeavesTheVectorAsItWas) {
  std::vector<uint8_t> bytes = {1, 2, 3};
  EXPECT_FALSE(read_file(path("missing.bin"), bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(TempFolder, ReadFileStopsAtTheByteLimit) {
  write("big.bin", std::string(100000, 'x'));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(read_file(path("big.bin"), bytes, 65537));
  EXPECT_EQ(bytes.size(), 65537u);
}

TEST(ReadFile, EndlessDeviceStopsAtTheByteLimit) {
  if (!fs::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero";
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(read_file("/dev/zero", bytes, 262145));
  EXPECT_EQ(bytes.size(), 262145u);
}

TEST_F(TempFolder, ReadFileReportsAReadError) {
  fs::create_directory(folder / "folder.bin");
  std::vector<uint8_t> bytes = {1, 2, 3};
  EXPECT_FALSE(read_file(path("folder.bin"), bytes));
#ifdef _WIN32
  // Here a folder can't even be opened as a stream.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
#else
  // A folder opens as a stream here, but reading it fails.
  EXPECT_TRUE(bytes.empty());
#endif
}

// The names reach the system as the characters they are: the file is found under its name by
// the C++ library's own (wide, on Windows) calls, and the other way round.
TEST_F(TempFolder, PathsWithNonAsciiNamesOpenReadReplaceAndRemove) {
  const std::string names[] = {"pal\xC3\xA9tte \xE2\x82\xAC.bin", kAccentedName + ".ini",
                               kJapaneseName + "/" + kAccentedName + ".nes", "\xF0\x9F\x98\x80.pal"};
  fs::create_directory(folder / utf8_path(kJapaneseName));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    FILE* file = open_file_utf8(path(name), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("abc", file);
    ASSERT_EQ(std::fclose(file), 0);
    EXPECT_EQ(contents(name), "abc");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_file(path(name), bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");

    write(name + ".tmp", "new");
    ASSERT_TRUE(replace_file(path(name + ".tmp"), path(name)));
    EXPECT_EQ(contents(name), "new");
    EXPECT_TRUE(remove_file(path(name)));
    EXPECT_FALSE(fs::exists(folder / utf8_path(name)));
  }
  EXPECT_EQ(open_file_utf8(path("missing"), "rb"), nullptr);
}

// --- replace_file and remove_file ---

TEST_F(TempFolder, ReplaceFilePutsTheFinishedFileInTheTargetsPlace) {
  write("board.ini", "old");
  write("board.ini.tmp", "new");
  ASSERT_TRUE(replace_file(path("board.ini.tmp"), path("board.ini")));
  EXPECT_EQ(contents("board.ini"), "new");
  EXPECT_FALSE(fs::exists(folder / "board.ini.tmp"));
}

TEST_F(TempFolder, ReplaceFileCreatesAMissingTarget) {
  write("board.ini.tmp", "new");
  ASSERT_TRUE(replace_file(path("board.ini.tmp"), path("board.ini")));
  EXPECT_EQ(contents("board.ini"), "new");
}

TEST_F(TempFolder, ReplaceFileFailuresKeepTheTarget) {
  write("board.ini", "old");
  EXPECT_FALSE(replace_file(path("missing.tmp"), path("board.ini"))) << "no finished file";
  EXPECT_EQ(contents("board.ini"), "old");

  write("board.ini.tmp", "new");
  EXPECT_FALSE(replace_file(path("board.ini.tmp"), path("no-folder/board.ini"))) << "target folder missing";
  EXPECT_EQ(contents("board.ini.tmp"), "new");
}

#ifdef _WIN32
// Another program holds the target open and doesn't let it be deleted (an editor, a backup tool):
// the move fails and leaves both files as they were, so the caller loses nothing.
TEST_F(TempFolder, ReplaceFileOverATargetHeldOpenKeepsBothFiles) {
  write("board.ini", "old");
  write("board.ini.tmp", "new");
  const HANDLE held = CreateFileW((folder / "board.ini").wstring().c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const bool replaced = replace_file(path("board.ini.tmp"), path("board.ini"));
  CloseHandle(held);
  EXPECT_FALSE(replaced);
  EXPECT_EQ(contents("board.ini"), "old");
  EXPECT_EQ(contents("board.ini.tmp"), "new");
  ASSERT_TRUE(replace_file(path("board.ini.tmp"), path("board.ini"))) << "once it is let go, the move works";
  EXPECT_EQ(contents("board.ini"), "new");
}
#endif

TEST_F(TempFolder, RemoveFileDeletesOnce) {
  write("gone.tmp", "x");
  EXPECT_TRUE(remove_file(path("gone.tmp")));
  EXPECT_FALSE(fs::exists(folder / "gone.tmp"));
  EXPECT_FALSE(remove_file(path("gone.tmp")));
}

// --- path names ---

struct AbsoluteCase {
  const char* path;
  bool absolute;
};

TEST(IsAbsolutePath, TellsAbsoluteFromRelative) {
  const AbsoluteCase cases[] = {
      {"C:/palettes/warm.pal", true},
      {"c:\\palettes\\warm.pal", true},
      {"C:/", true},
      {"//server/share", true},
      {"\\\\server\\share", true},
      {"/\\mixed", true},
      {"\\/mixed", true},
#ifdef _WIN32
      {"/home/player/warm.pal", false},  // relative to the current drive
      {"/", false},
#else
      {"/home/player/warm.pal", true},  // this system's own absolute form
      {"/", true},
#endif
      {"C:", false},
      {"C:warm.pal", false},
      {"1:/x", false},  // not a drive letter
      {"\\warm.pal", false},
      {"palettes/warm.pal", false},
      {"warm.pal", false},
      {"x", false},
      {"", false},
  };
  for (const AbsoluteCase& row : cases) EXPECT_EQ(is_absolute_path(row.path), row.absolute) << row.path;
}

TEST(FileNameOf, TakesThePartAfterTheLastSeparatorOfEitherKind) {
  const std::pair<const char*, const char*> cases[] = {
      {"roms/zorblax.nes", "zorblax.nes"},
      {"C:/games/roms\\zorblax.nes", "zorblax.nes"},
      {"C:\\games/roms/zorblax.nes", "zorblax.nes"},
      {"zorblax.nes", "zorblax.nes"},
      {"roms/", ""},
      {"", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(file_name_of(path), name) << path;
}

}  // namespace
