#include "audio/soundfont_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_files.h"
#include "support/test_system.h"

namespace {

namespace fs = std::filesystem;

// A stock folder and a player's folder of their own for each test.
class SoundFontFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    root = fs::temp_directory_path() / ("zorblax_soundfonts_" + std::to_string(getpid()) + "_" + test->name());
    fs::remove_all(root);
    fs::create_directories(root / "stock");
    fs::create_directories(root / "player");
    stock = (root / "stock").string() + "/";
    player = (root / "player").string() + "/";
  }
  void TearDown() override { fs::remove_all(root); }

  // The contents don't matter: nothing here opens the files.
  static void touch(const std::string& folder, const std::string& name) { std::ofstream(folder + name) << "x"; }

  static std::vector<std::string> names(const SoundFontList& list) {
    std::vector<std::string> out;
    for (const SoundFontEntry& entry : list) out.push_back(entry.name);
    return out;
  }

  fs::path root;
  std::string stock;
  std::string player;
};

TEST_F(SoundFontFolderTest, StockThenPlayersWithTheirPathsAndAnyCaseOfTheEnding) {
  touch(stock, "Flute.SF2");
  touch(player, "Flute.sf2");
  const SoundFontList list = list_soundfonts(stock, player);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "Flute");
  EXPECT_EQ(list[0].path, "Flute.SF2") << "a stock entry is its name alone";
  EXPECT_EQ(list[0].user, 0);
  EXPECT_EQ(list[1].name, "Flute");
  EXPECT_EQ(list[1].path, player + "Flute.sf2") << "a player's entry is already a whole path";
  EXPECT_EQ(list[1].user, 1);
}

TEST_F(SoundFontFolderTest, WhichNamesAreListedAndTheirByteOrder) {
  for (const char* name : {".sf2", "sf2", "a.sf", "b.sf3", "notes.txt", "zeta.sf2", "Zed.sf2", "alpha.sf2",
                           "alphabet.sF2", "Mixed.Sf2"}) {
    touch(stock, name);
  }
  EXPECT_EQ(names(list_soundfonts(stock, "")),
            (std::vector<std::string>{"", "Mixed", "Zed", "alpha", "alphabet", "zeta"}));
}

// A subfolder is not entered, and links that lead back into the folder, or round in a loop,
// neither hang the list nor add to it: only the folder's own regular files, or links to them.
TEST_F(SoundFontFolderTest, OnlyTheFolderItselfIsListedWhateverLinksItHolds) {
  const fs::path folder = root / "stock";
  touch(stock, "top.sf2");
  fs::create_directories(folder / "sub");
  touch(stock + "sub/", "inner.sf2");
  fs::create_directories(folder / "folder.sf2");
  // Where the system makes no links (Windows without the right), those rows just aren't there.
  std::error_code no_link;
  fs::create_directory_symlink(".", folder / "here", no_link);  // ln -s . here, twice: a glob ran on
  fs::create_directory_symlink(".", folder / "there", no_link);
  fs::create_directory_symlink(".", folder / "itself.sf2", no_link);
  fs::create_symlink("loop_b.sf2", folder / "loop_a.sf2", no_link);
  fs::create_symlink("loop_a.sf2", folder / "loop_b.sf2", no_link);
  std::error_code font_link;
  fs::create_symlink("top.sf2", folder / "linked.sf2", font_link);
  const HangGuard guard;
  const std::vector<std::string> expected =
      font_link ? std::vector<std::string>{"top"} : std::vector<std::string>{"linked", "top"};
  EXPECT_EQ(names(list_soundfonts(stock, "")), expected);
}

TEST_F(SoundFontFolderTest, MissingFoldersListNothing) {
  EXPECT_TRUE(list_soundfonts((root / "none").string(), (root / "none2").string() + "/").empty());
  EXPECT_TRUE(list_soundfonts("", "").empty());
  touch(stock, "file.sf2");
  SoundFontList list;
  scan_soundfont_folder(stock + "file.sf2", 1, list);
  EXPECT_TRUE(list.empty()) << "a file is no folder";
}

TEST(SoundFontPath, ResolvedUnderTheStockFolderUnlessAbsolute) {
  EXPECT_EQ(resolve_soundfont_path("", "/game/soundfonts/"), "");
  EXPECT_EQ(resolve_soundfont_path("Flute.sf2", "/game/soundfonts/"), "/game/soundfonts/Flute.sf2");
  EXPECT_EQ(resolve_soundfont_path("Flute.sf2", ""), "Flute.sf2") << "no stock folder: the name alone";
#ifdef _WIN32
  const std::string absolute = "C:\\Users\\me\\x.sf2";  // "/home/me" is only rooted there
#else
  const std::string absolute = "/home/me/x.sf2";
#endif
  EXPECT_EQ(resolve_soundfont_path(absolute, "/game/soundfonts/"), absolute);
}

TEST(SoundFontPath, PlayersFolderIsInTheSettingsHome) {
  const char* kept = std::getenv("ZB_CONFIG_HOME");
  const std::string had = kept ? kept : "";
  set_env("ZB_CONFIG_HOME", "/tmp/zb_home");
  EXPECT_EQ(my_soundfonts_dir(), "/tmp/zb_home/zorblax/soundfonts/");
  if (kept) set_env("ZB_CONFIG_HOME", had); else unset_env("ZB_CONFIG_HOME");
}

}  // namespace
