/*
 * Checks the platform's file functions on real files: opening by UTF-8 name, reading whole or up
 * to a limit, replacing and removing. Those tests run in a fixture whose own helpers write and
 * read through C++ streams, so what the tested function did is judged by separate code. The
 * helpers that only work on text, such as the conversion to wide characters and the path name
 * rules, need no folder and run mostly from tables of input and expected result. Blocks for one
 * system hold what only it can show: FIFOs and devices outside Windows, a target held open on
 * Windows.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_files.h"
#include "support/test_system.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps test programs running at the same time apart, and the test's name keeps
    // the tests of one program apart.
    folder = fs::temp_directory_path() /
             ("zorblax_file_access_" + std::to_string(process_id()) + "_" + test->name());
    // A run that died before its clean-up may have left a folder under the same name, and old
    // files in it would upset tests that expect a missing one.
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // The UTF-8 path of a file in the folder, as the program's functions take it.
  std::string path(const std::string& name) const { return (folder / utf8_path(name)).string(); }

  void write(const std::string& name, const std::string& contents) const {
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before the next call opens the file. Binary mode keeps Windows from turning line ends into
    // two characters.
    std::ofstream(folder / utf8_path(name), std::ios::binary) << contents;
  }

  // A file that can't be opened also gives an empty string, so a test that must tell missing from
  // empty asks fs::exists.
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
  // UTF-16 units, so a character above U+FFFF takes two of them.
  std::u16string wide;
};

TEST(Utf8ToWide, ConvertsValidTextAndReplacesEachBadByte) {
  // Worked example for the pair: F0 9F 98 80 is U+1F600; less 0x10000 that leaves 0xF600, whose
  // upper ten bits 0x3D give D83D and lower ten bits 0x200 give DE00. Bad input yields one U+FFFD
  // per byte, not per sequence: E2 82 before "A" gives two, and the "A" survives. That literal is
  // split because the hex escape would otherwise swallow the A. The embedded zero needs explicit
  // lengths, or both strings would end at it.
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
  // i * 7 alone repeats every 256 bytes, so 64 KiB blocks would all look alike. Adding i / 65536
  // shifts each block by one: byte 0 is 0, byte 65536 is 1, byte 131072 is 2. A block lost,
  // repeated or out of order therefore shows up.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 65536);
  write("big.bin", data);
  // Old contents that must be replaced: if the file were appended to them, the comparison would
  // fail.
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
  // The limit is one byte past 64 KiB, so it falls just inside a new block of that size. Reaching
  // the limit counts as success even though the file has more to give.
  ASSERT_TRUE(read_file(path("big.bin"), bytes, 65537));
  EXPECT_EQ(bytes.size(), 65537u);
}

TEST(ReadFile, ReportsAReadErrorAndKeepsWhatWasRead) {
  // A regular file whose reading fails: the memory of this process from address 0.
  if (!fs::is_regular_file("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem";
  std::vector<uint8_t> bytes = {1, 2, 3};
  FileFailure failure = FileFailure::kNone;
  EXPECT_FALSE(read_file("/proc/self/mem", bytes, SIZE_MAX, &failure));
  // The first read already fails, as nothing is mapped at address 0, so what was read is nothing.
  // The old 1, 2, 3 are gone, unlike after a failed open, which leaves the vector alone.
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(failure, FileFailure::kReadError);
}

#ifndef _WIN32
// FIFOs and endless devices exist only where a path can name them.
struct RefusedFileCase {
  const char* name;
  std::string path;  // relative to the test's folder unless absolute
  FileFailure failure;
};

TEST_F(TempFolder, OnlyRegularFilesOpenForReadingAndTheOthersReturnAtOnce) {
  ASSERT_TRUE(make_fifo(folder / "pipe.nes"));
  fs::create_directory(folder / "folder.nes");
  write("good.nes", "abc");
  const RefusedFileCase cases[] = {
      {"a FIFO with no writer", "pipe.nes", FileFailure::kNotRegular},
      {"a folder", "folder.nes", FileFailure::kFolder},
      {"an endless device", "/dev/zero", FileFailure::kNotRegular},
      {"a missing file", "missing.nes", FileFailure::kCannotOpen},
  };
  // An ordinary open of a FIFO for reading waits until a writer comes, so the guard has to stand
  // before the first open is tried.
  const HangGuard guard;
  for (const RefusedFileCase& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string at = row.path[0] == '/' ? row.path : path(row.path);
    // A system without /dev/zero would report kCannotOpen, so that row is passed over; the missing
    // file is meant not to exist and must still run.
    if (!fs::exists(at) && row.failure != FileFailure::kCannotOpen) continue;
    // "r+b" could write as well, yet it is refused like the plain reading modes and for the same
    // reason.
    for (const char* mode : {"rb", "r", "r+b"}) {
      FileFailure failure = FileFailure::kNone;
      EXPECT_EQ(open_file_utf8(at, mode, &failure), nullptr) << mode;
      EXPECT_EQ(failure, row.failure) << mode;
    }
    std::vector<uint8_t> bytes = {1, 2, 3};
    FileFailure failure = FileFailure::kNone;
    EXPECT_FALSE(read_file(at, bytes, SIZE_MAX, &failure));
    EXPECT_EQ(failure, row.failure);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3})) << "nothing was read";
  }
  // A FIFO that has a writer is refused all the same: its reads could still wait.
  const int writer = open(path("pipe.nes").c_str(), O_RDWR | O_NONBLOCK);
  // Opened for both directions, this descriptor is itself the writer. A non-blocking open for
  // writing alone would fail here, since the FIFO has no reader.
  ASSERT_GE(writer, 0);
  std::vector<uint8_t> bytes;
  FileFailure failure = FileFailure::kNone;
  EXPECT_FALSE(read_file(path("pipe.nes"), bytes, SIZE_MAX, &failure));
  EXPECT_EQ(failure, FileFailure::kNotRegular);
  close(writer);

  // failure still holds kNotRegular from the refusal above, so this also shows that a success sets
  // it back to kNone.
  ASSERT_TRUE(read_file(path("good.nes"), bytes, SIZE_MAX, &failure));
  EXPECT_EQ(failure, FileFailure::kNone);
}

#endif

TEST(WithoutByteOrderMark, SkipsOneMarkAtTheStartOnly) {
  // Only a complete mark at the very start is dropped, and only once: two marks leave the second,
  // and the first two bytes of a mark without the third stay as text.
  const std::pair<std::string, std::string> cases[] = {
      {"\xEF\xBB\xBFkey=1\n", "key=1\n"},
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
      {"key=\xEF\xBB\xBF", "key=\xEF\xBB\xBF"},
      {"\xEF\xBBkey", "\xEF\xBBkey"},
      {"", ""},
  };
  for (const auto& [text, rest] : cases) EXPECT_EQ(without_byte_order_mark(text), rest) << text;
}

TEST(RefusalWords, NameWhatTheFileIsOnlyForRefusals) {
  EXPECT_STREQ(refusal_words(FileFailure::kFolder), "is a folder, not a file");
  EXPECT_STREQ(refusal_words(FileFailure::kNotRegular), "isn't a regular file");
  // Callers must expect null for these values, which includes success and the two failures that
  // say nothing about the file's kind.
  for (FileFailure other : {FileFailure::kNone, FileFailure::kCannotOpen, FileFailure::kReadError}) {
    EXPECT_EQ(refusal_words(other), nullptr);
  }
}

#ifndef _WIN32
TEST_F(TempFolder, WritingToAFifoWithoutAReaderFailsAtOnceAndWithOneReaches) {
  ASSERT_TRUE(make_fifo(folder / "pipe.wav"));
  const HangGuard guard;
  FileFailure failure = FileFailure::kNone;
  EXPECT_EQ(open_file_utf8(path("pipe.wav"), "wb", &failure), nullptr);
  // The reason is kCannotOpen and not kNotRegular: a FIFO is allowed as a target for writing, and
  // only the absent reader stops it.
  EXPECT_EQ(failure, FileFailure::kCannotOpen);

  // The reader has to be open before the second try, and O_NONBLOCK lets it open while there is no
  // writer yet.
  const int reader = open(path("pipe.wav").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  FILE* file = open_file_utf8(path("pipe.wav"), "wb", &failure);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(failure, FileFailure::kNone);
  EXPECT_EQ(std::fputs("RIFF", file), 1);
  // Closing flushes the four buffered bytes into the pipe, so the read below finds them waiting.
  EXPECT_EQ(std::fclose(file), 0);
  // Zeroed and longer than the four bytes expected, so the text ends in a terminator for the
  // string comparison.
  char got[8] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 4);
  EXPECT_STREQ(got, "RIFF");
  close(reader);
}

#endif

struct ModeCase {
  const char* mode;
  const char* before;  // null: no file yet
  const char* written;
  const char* after;   // null: the open fails
};

TEST_F(TempFolder, OpenModesMeanWhatTheyMeanToFopen) {
  // "r+b" keeps the old contents and writes from the start, so XY over abcdef gives XYcdef, while
  // the "a" modes write at the end. An "x" refuses a file that exists, and "q" is no mode at all.
  const ModeCase cases[] = {
      {"w", "old text", "new", "new"},
      {"wb", nullptr, "new", "new"},
      {"a", "old", "+1", "old+1"},
      {"ab", nullptr, "x", "x"},
      {"r+b", "abcdef", "XY", "XYcdef"},
      {"w+", "old", "z", "z"},
      {"a+", "old", "z", "oldz"},
      {"wx", "old", "z", nullptr},
      {"wbx", nullptr, "z", "z"},
      {"r", nullptr, "z", nullptr},
      {"q", "old", "z", nullptr},
  };
  for (const ModeCase& row : cases) {
    SCOPED_TRACE(row.mode);
    // Each row starts without the previous row's file, which the rows with a null before rely on.
    fs::remove(folder / "file.txt");
    if (row.before) write("file.txt", row.before);
    FILE* file = open_file_utf8(path("file.txt"), row.mode);
    if (row.after == nullptr) {
      EXPECT_EQ(file, nullptr);
      if (file) std::fclose(file);
      // A refused open must not have emptied or changed the file that was there.
      if (row.before) {
        EXPECT_EQ(contents("file.txt"), row.before);
      }
      continue;
    }
    ASSERT_NE(file, nullptr);
    EXPECT_GE(std::fputs(row.written, file), 0);
    EXPECT_EQ(std::fclose(file), 0);
    EXPECT_EQ(contents("file.txt"), row.after);
  }
}

// The names reach the system as the characters they are: the file is found under its name by
// the C++ library's own (wide, on Windows) calls, and the other way round.
TEST_F(TempFolder, PathsWithNonAsciiNamesOpenReadReplaceAndRemove) {
  const std::string names[] = {"pal\xC3\xA9tte \xE2\x82\xAC.bin", kAccentedName + ".ini",
                               kJapaneseName + "/" + kAccentedName + ".nes", "\xF0\x9F\x98\x80.pal"};
  // The third name lies in this folder, and opening a file for writing doesn't create its parent
  // folders.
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
  // The finished file is moved, not copied, so its temporary name is gone.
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
  // The new contents survive a failed move, so a caller can still try again with them.
  EXPECT_EQ(contents("board.ini.tmp"), "new");
}

#ifdef _WIN32
// Another program holds the target open and doesn't let it be deleted (an editor, a backup tool):
// the move fails and leaves both files as they were, so the caller loses nothing.
TEST_F(TempFolder, ReplaceFileOverATargetHeldOpenKeepsBothFiles) {
  write("board.ini", "old");
  write("board.ini.tmp", "new");
  // Starts as true so that only the call's own answer can make the check below pass.
  bool replaced = true;
  {
    // The inner block ends the hold before the files are read back and the move is tried again.
    const HeldOpenElsewhere held(folder / "board.ini");
    ASSERT_TRUE(held.held());
    replaced = replace_file(path("board.ini.tmp"), path("board.ini"));
  }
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
  // Removing a file that is already gone reports false.
  EXPECT_FALSE(remove_file(path("gone.tmp")));
}

// --- path names ---

struct AbsoluteCase {
  const char* path;
  bool absolute;
};

TEST(IsAbsolutePath, TellsAbsoluteFromRelative) {
  // A drive letter counts only with a separator after its colon: "C:warm.pal" is relative to the
  // current folder of drive C. Two leading separators of either kind, even mixed, make a network
  // path. These forms give the same answer on every system; a single leading slash is the one that
  // differs.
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
  // A path that ends in a separator names no file, so the result is empty and not the folder's
  // name.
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

TEST(WithSeparator, AddsOneOnlyWhereNoneEndsTheFolder) {
  // An empty folder stays empty, since adding a slash would turn a relative path into one from the
  // root. A backslash at the end counts as a separator and is kept as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"palettes", "palettes/"}, {"palettes/", "palettes/"}, {"C:\\fonts\\", "C:\\fonts\\"}, {"", ""},
  };
  for (const auto& [folder, joined] : cases) EXPECT_EQ(with_separator(folder), joined) << folder;
}

TEST(HasEndingIgnoringCase, ComparesTheEndingsLettersInEitherCase) {
  // A name may consist of the ending alone, but "pal" is shorter than ".pal" and must be turned
  // down without reading before its start.
  const struct {
    const char* name;
    const char* ending;
    bool has;
  } cases[] = {
      {"Default.pal", ".pal", true}, {"GM.SF2", ".sf2", true}, {"gm.sf2", ".SF2", true},
      {".pal", ".pal", true},        {"pal", ".pal", false},   {"default.pal.txt", ".pal", false},
      {"x.paL", ".pal", true},       {"x.p4l", ".pal", false},
  };
  for (const auto& row : cases) EXPECT_EQ(has_ending_ignoring_case(row.name, row.ending), row.has) << row.name;
}

}  // namespace
