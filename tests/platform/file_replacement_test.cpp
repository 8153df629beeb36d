/*
 * Checks how files are created, replaced and cleaned up in a real folder, with failures brought
 * about by missing folders, taken names, links and a file size limit. A replacement writes a
 * temporary file and then moves it over the target, so the tests look at the result and its
 * reason, at the target's contents and at whether a temporary is left. One test installs a pause
 * hook to read the temporary while it exists; that hook is shared state and has to be taken out
 * again.
 */
#include "platform/file_replacement.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_files.h"
#include "support/test_system.h"

namespace {

namespace fs = std::filesystem;

class Replacement : public ::testing::Test {
 protected:
  void SetUp() override { folder = fresh_test_folder("zorblax_replacement"); }
  void TearDown() override { fs::remove_all(folder); }

  std::string path(const std::string& name) const { return (folder / utf8_path(name)).string(); }
  // Binary mode keeps the bytes as given. The stream dies at the end of the statement, so the file
  // is closed before the next step reads it.
  void write(const std::string& name, const std::string& contents) const {
    std::ofstream(folder / utf8_path(name), std::ios::binary) << contents;
  }
  std::string contents(const std::string& name) const { return read_whole(folder / utf8_path(name)); }

  fs::path folder;
};

// --- write_new_file ---

TEST_F(Replacement, ANewFileIsMadeOnlyWhereNothingIs) {
  int error = 0;
  // The length 3 is needed because a std::string made from the literal alone would stop at the
  // zero byte and hold only "a".
  ASSERT_TRUE(write_new_file(path("new.bin"), std::string("a\0b", 3), error));
  EXPECT_EQ(contents("new.bin"), std::string("a\0b", 3));

  write("taken.bin", "someone's");
  EXPECT_FALSE(write_new_file(path("taken.bin"), "mine", error));
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(contents("taken.bin"), "someone's") << "never opened, so never emptied";

  EXPECT_FALSE(write_new_file(path("no folder/new.bin"), "mine", error));
  EXPECT_EQ(error, ENOENT);
}

#ifndef _WIN32
TEST_F(Replacement, ALinkInTheNewFilesPlaceIsNotFollowed) {
  // The link's target doesn't exist, so opening through the link would create elsewhere.bin; the
  // last check shows that this didn't happen.
  fs::create_symlink(folder / "elsewhere.bin", folder / "link.bin");
  int error = 0;
  EXPECT_FALSE(write_new_file(path("link.bin"), "mine", error));
  EXPECT_EQ(error, EEXIST);
  EXPECT_FALSE(fs::exists(folder / "elsewhere.bin"));
}

TEST_F(Replacement, AFullDiskFailsTheNewFileAndRemovesIt) {
  std::string big(5000, 'x');
  int error = 0;
  bool written = true;
  {
    // 5000 bytes can't fit under the limit of 1000, so the write has to fail. The inner block ends
    // the limit's life before the results are checked.
    const FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.active);
    written = write_new_file(path("big.bin"), big, error);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(error, EFBIG);
  EXPECT_FALSE(fs::exists(folder / "big.bin"));
}

// --- file_behind_links ---

struct LinkCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> links;  // link, what it holds
  const char* path;
  std::string file;  // relative to the folder, or absolute when it starts with '/'
};

TEST_F(Replacement, LinksAreFollowedToTheFileTheyLeadTo) {
  fs::create_directories(folder / "a" / "b");
  // A relative link is joined to the link's own folder without tidying the path: a/up.ini holding
  // ../top.ini gives a/../top.ini. In the chain, one.ini leads to two.ini, then to a/three.ini,
  // whose b/end.ini is read from a and gives a/b/end.ini. The files at the ends are not created,
  // so success doesn't need them.
  const LinkCase cases[] = {
      {"no link", {}, "plain.ini", "plain.ini"},
      {"a missing file", {}, "missing.ini", "missing.ini"},
      {"a relative link", {{"rel.ini", "a/b/real.ini"}}, "rel.ini", "a/b/real.ini"},
      {"relative to the link's own folder", {{"a/up.ini", "../top.ini"}}, "a/up.ini", "a/../top.ini"},
      {"a chain", {{"one.ini", "two.ini"}, {"two.ini", "a/three.ini"}, {"a/three.ini", "b/end.ini"}}, "one.ini",
       "a/b/end.ini"},
      {"an absolute link", {{"abs.ini", "/nowhere/zorblax.ini"}}, "abs.ini", "/nowhere/zorblax.ini"},
  };
  for (const LinkCase& row : cases) {
    SCOPED_TRACE(row.name);
    // Links from earlier rows stay in the folder, so a new row needs link names not used before,
    // or create_symlink throws.
    for (const auto& [link, target] : row.links) fs::create_symlink(target, folder / link);
    std::string file;
    int error = 0;
    ASSERT_TRUE(file_behind_links(path(row.path), file, error));
    EXPECT_EQ(file, row.file[0] == '/' ? row.file : path(row.file));
  }
  fs::create_symlink("loop-b.ini", folder / "loop-a.ini");
  fs::create_symlink("loop-a.ini", folder / "loop-b.ini");
  std::string file;
  int error = 0;
  EXPECT_FALSE(file_behind_links(path("loop-a.ini"), file, error));
  EXPECT_EQ(error, ELOOP);
}
#endif

// --- replace_file_contents ---

TEST_F(Replacement, TheContentsReplaceTheFileAndNoTemporaryIsLeft) {
  write("board.ini", "old");
  std::string reason;
  ASSERT_TRUE(replace_file_contents(path("board.ini"), "new", reason)) << reason;
  EXPECT_EQ(contents("board.ini"), "new");
  ASSERT_TRUE(replace_file_contents(path(kAccentedName + ".ini"), "made", reason)) << reason;
  EXPECT_EQ(contents(kAccentedName + ".ini"), "made");
  EXPECT_TRUE(temporary_files_in(folder).empty());
}

struct HeldTemporary {
  std::string name;
  std::string contents;
};
// Carries what the hook saw back to the test. Each call overwrites it, so the first result has to
// be copied before the second write.
HeldTemporary held_temporary;

void look_at_the_temporary(const std::string& temporary) {
  held_temporary = {file_name_of(temporary), read_whole(utf8_path(temporary))};
}

// Named for the target, this process and a random part, so that no two writers meet.
TEST_F(Replacement, TheTemporaryFileIsCompleteAndNamedForTheTargetAndTheProcess) {
  set_replacement_pause_for_tests(look_at_the_temporary);
  std::string reason;
  const bool replaced = replace_file_contents(path("board.ini"), "whole", reason);
  HeldTemporary first = held_temporary;
  replace_file_contents(path("board.ini"), "again", reason);
  // Taken out before the first ASSERT, since a failed ASSERT leaves the test at once and the hook
  // would stay set for later tests.
  set_replacement_pause_for_tests(nullptr);
  ASSERT_TRUE(replaced) << reason;
  EXPECT_EQ(first.contents, "whole");
  const std::string start = "board.ini." + std::to_string(process_id()) + "-";
  ASSERT_TRUE(first.name.starts_with(start)) << first.name;
  ASSERT_TRUE(first.name.ends_with(".tmp")) << first.name;
  // 16 characters of random part and 4 of .tmp: for process 12, the start board.ini.12- has 13
  // characters and the whole name 33.
  EXPECT_EQ(first.name.size(), start.size() + 16 + 4) << first.name;
  EXPECT_NE(held_temporary.name, first.name) << "every write has a name of its own";
}

TEST_F(Replacement, AFailureKeepsTheOldFileRemovesTheTemporaryAndSaysWhy) {
  std::string reason;
  EXPECT_FALSE(replace_file_contents(path("no folder/board.ini"), "new", reason));
  EXPECT_EQ(reason, "No such file or directory");

  // Written and closed, but a folder can't be replaced by a file.
  fs::create_directories(folder / "board.ini" / "inside");
  EXPECT_FALSE(replace_file_contents(path("board.ini"), "new", reason));
#ifdef _WIN32
  EXPECT_EQ(reason, "Permission denied");
#else
  EXPECT_EQ(reason, "Is a directory");
#endif
  EXPECT_TRUE(fs::is_directory(folder / "board.ini" / "inside"));
  EXPECT_TRUE(temporary_files_in(folder).empty());
}

#ifdef _WIN32
// Another program holds the target open and doesn't let it be deleted: the move fails and the
// old file stays whole.
TEST_F(Replacement, ATargetHeldOpenElsewhereKeepsItsContents) {
  write("board.ini", "old");
  std::string reason;
  bool replaced = true;
  {
    const HeldOpenElsewhere held(folder / "board.ini");
    ASSERT_TRUE(held.held());
    replaced = replace_file_contents(path("board.ini"), "new", reason);
  }
  EXPECT_FALSE(replaced);
  EXPECT_EQ(reason, "Permission denied");
  EXPECT_EQ(contents("board.ini"), "old");
  EXPECT_TRUE(temporary_files_in(folder).empty());
}
#else
TEST_F(Replacement, AFullDiskKeepsTheOldFileAndSaysWhy) {
  write("board.ini", "old");
  std::string reason;
  bool replaced = true;
  {
    // The limit hits while the temporary is being written, before any move, so board.ini keeps its
    // three bytes.
    const FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.active);
    replaced = replace_file_contents(path("board.ini"), std::string(5000, 'x'), reason);
  }
  EXPECT_FALSE(replaced);
  EXPECT_EQ(reason, "File too large");
  EXPECT_EQ(contents("board.ini"), "old");
  EXPECT_TRUE(temporary_files_in(folder).empty());
}
#endif

// --- remove_stale_temporaries ---

TEST_F(Replacement, OnlyFilesNamedAsTheTargetsTemporariesAreRemoved) {
  // A match is the target's name, a dot, decimal digits, a dash, 16 hexadecimal digits and .tmp,
  // with nothing after it. Process numbers 12 and 1 both go, whichever process runs the test.
  const std::vector<std::string> stale = {"board.ini.12-0123456789abcdef.tmp", "board.ini.1-ffffffffffffffff.tmp"};
  // Near misses, such as no process number, a g among the hexadecimal digits, an underscore for
  // the dash, a 17th digit, or text before or after the pattern.
  const std::vector<std::string> kept = {
      "board.ini", "board.ini.tmp", "board.ini.lock", "board.ini.12-0123456789abcdef.tmp.old",
      "board.ini.-0123456789abcdef.tmp", "board.ini.12-0123456789abcdeg.tmp", "board.ini.12_0123456789abcdef.tmp",
      "xboard.ini.12-0123456789abcdef.tmp", "board.ini.12-0123456789abcdef0.tmp"};
  for (const std::string& name : stale) write(name, "left by a killed run");
  for (const std::string& name : kept) write(name, "kept");
  // The name fits the pattern, but this is a folder, so it has to stay.
  fs::create_directories(folder / "board.ini.3-0000000000000000.tmp");
  remove_stale_temporaries(path("board.ini"));
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(folder / name)) << name;
  for (const std::string& name : kept) EXPECT_EQ(contents(name), "kept") << name;
  EXPECT_TRUE(fs::is_directory(folder / "board.ini.3-0000000000000000.tmp"));
}

TEST(TextFileBytes, LineEndsAreTheSystemsOwn) {
#ifdef _WIN32
  EXPECT_EQ(text_file_bytes("a\nb\n\n"), "a\r\nb\r\n\r\n");
#else
  EXPECT_EQ(text_file_bytes("a\nb\n\n"), "a\nb\n\n");
#endif
  EXPECT_EQ(text_file_bytes(""), "");
}

}  // namespace
