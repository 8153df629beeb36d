/*
 * Checks FileLock by letting several locks in one process compete for one path, then reading the
 * outcome, the reason text and the files on disk. The fixture gives each test a new folder and a
 * target name inside it. A lock is given up by release() or by the holder's destruction, and
 * either way the next acquire() has to succeed.
 */
#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_files.h"
#include "support/test_system.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class Locks : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fresh_test_folder("zorblax_lock");
    target = (folder / "board.ini").string();
  }
  void TearDown() override { fs::remove_all(folder); }

  fs::path folder;
  std::string target;
};

// Two locks of one file exclude each other the way two processes' do: each opens the lock file
// for itself.
TEST_F(Locks, ASecondHolderWaitsAndGivesUpWhileTheFirstHoldsIt) {
  FileLock first;
  std::string reason;
  ASSERT_EQ(first.acquire(target, milliseconds(0), reason), FileLock::Outcome::kHeld) << reason;
  EXPECT_TRUE(first.held());
  EXPECT_TRUE(fs::is_regular_file(folder / "board.ini.lock"));
  EXPECT_FALSE(fs::exists(folder / "board.ini")) << "the shared file itself is not touched";

  FileLock second;
  EXPECT_EQ(second.acquire(target, milliseconds(50), reason), FileLock::Outcome::kKeptByAnother);
  // The 50 ms limit appears in the reason as 0.05 seconds, after the path of the lock file rather
  // than that of the target.
  EXPECT_EQ(reason, target + ".lock: another copy of the game kept it locked for 0.05 seconds");
  EXPECT_FALSE(second.held());

  first.release();
  EXPECT_FALSE(first.held());
  EXPECT_EQ(second.acquire(target, milliseconds(50), reason), FileLock::Outcome::kHeld) << reason;
  EXPECT_TRUE(fs::is_regular_file(folder / "board.ini.lock")) << "the lock file stays";
}

TEST_F(Locks, TheLockEndsWithItsHolder) {
  std::string reason;
  {
    // There is no release() call here: the destructor at the closing brace has to free the file,
    // or the zero wait below would fail.
    FileLock scoped;
    ASSERT_EQ(scoped.acquire(target, milliseconds(0), reason), FileLock::Outcome::kHeld) << reason;
  }
  FileLock next;
  EXPECT_EQ(next.acquire(target, milliseconds(0), reason), FileLock::Outcome::kHeld) << reason;
}

TEST_F(Locks, ALockFileThatCantBeMadeFailsAtOnceWithItsReason) {
  FileLock lock;
  std::string reason;
  // A missing parent folder is an error, not a rival holder, so the outcome is kFailed although
  // 5000 ms are allowed.
  const std::string missing = (folder / "no folder" / "board.ini").string();
  EXPECT_EQ(lock.acquire(missing, milliseconds(5000), reason), FileLock::Outcome::kFailed);
  EXPECT_EQ(reason, missing + ".lock: No such file or directory");
  EXPECT_FALSE(lock.held());
}

#ifndef _WIN32
// A file reached through a link has one lock, whichever of its paths a writer takes.
TEST_F(Locks, ALinkAndItsTargetShareOneLock) {
  fs::create_directories(folder / "kept");
  // Neither file exists, so the link dangles; its text kept/real.ini still has to place the lock
  // beside the file it names.
  fs::create_symlink("kept/real.ini", folder / "board.ini");
  FileLock through_link;
  std::string reason;
  ASSERT_EQ(through_link.acquire(target, milliseconds(0), reason), FileLock::Outcome::kHeld) << reason;
  EXPECT_TRUE(fs::is_regular_file(folder / "kept" / "real.ini.lock"));
  FileLock direct;
  EXPECT_EQ(direct.acquire((folder / "kept" / "real.ini").string(), milliseconds(0), reason),
            FileLock::Outcome::kKeptByAnother);
}
#endif

}  // namespace
