/*
 * Checks how palettes are found in a stock folder and a player's folder, how a palette setting
 * becomes a path, and how an old .txt setting becomes the name of a stock file. The first fixture
 * makes both folders under a temporary root, and the tests fill them with small files before
 * calling the code under test. A second fixture builds on it and points ZB_CONFIG_HOME into that
 * root, so that the calls taking no folders look there for the player's palettes. Folder strings
 * end in '/' throughout, because file names are appended to them directly.
 */
#include "video/palette_folders.h"

#include <gtest/gtest.h>
#include "support/test_system.h"
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A stock folder and a player's folder of their own for each test.
class PaletteFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test's name keep tests that run side by side out of each other's
    // folders.
    root = fs::temp_directory_path() / ("zorblax_palette_folders_" + std::to_string(getpid()) + "_" + test->name());
    // Process ids are reused, so a run that ended early may have left a folder of this name; its
    // files would turn up in the lists.
    fs::remove_all(root);
    fs::create_directories(root / "stock");
    fs::create_directories(root / "player");
    folders = PaletteFolders{(root / "stock").string() + "/", (root / "player").string() + "/"};
  }
  void TearDown() override { fs::remove_all(root); }

  static void write(const std::string& folder, const std::string& name, const std::string& contents) {
    std::ofstream(folder + name, std::ios::binary) << contents;
  }
  // The 192-byte binary form: the shortest file that loads.
  static void write_palette(const std::string& folder, const std::string& name) {
    // 192 bytes are 64 colours of three bytes each.
    write(folder, name, std::string(192, '\x40'));
  }

  static std::vector<std::string> names(const PaletteList& list) {
    std::vector<std::string> out;
    for (const PaletteEntry& entry : list) out.push_back(entry.name);
    return out;
  }

  fs::path root;
  PaletteFolders folders;
};

using Names = std::vector<std::string>;

// Alpha would come first if the two groups were sorted as one, so the expected order shows that
// stock entries lead whatever their names.
TEST_F(PaletteFolderTest, StockPalettesComeFirstEachGroupSorted) {
  write_palette(folders.stock, "Warm Tones.pal");
  write_palette(folders.stock, "Cool.pal");
  write_palette(folders.player, "Alpha.pal");
  const PaletteList list = list_palettes(folders);
  // This one is an assertion because the lines below index the list.
  ASSERT_EQ(names(list), (Names{"Cool", "Warm Tones", "Alpha"}));
  EXPECT_EQ(list[1].path, "Warm Tones.pal") << "a stock entry is named relative to its folder";
  EXPECT_EQ(list[1].user, 0);
  EXPECT_EQ(list[2].path, folders.player + "Alpha.pal") << "a player's entry has its full path";
  EXPECT_EQ(list[2].user, 1);
}

TEST_F(PaletteFolderTest, NamesSortInByteOrder) {
#ifdef _WIN32
  // File names differ in more than letter case here: B.pal would be b.pal.
  const char* capital = "C.pal";
  const Names sorted = {"C", "a", "a b", "ab", "b", "\xC3\xA9t\xC3\xA9"};
#else
  const char* capital = "B.pal";
  // The names are compared without their ending: as file names, "a b.pal" would come before
  // "a.pal", since a blank (0x20) is below '.' (0x2E). The accented name comes last only if bytes
  // compare as unsigned; as a signed char, 0xC3 is negative and would sort first.
  const Names sorted = {"B", "a", "a b", "ab", "b", "\xC3\xA9t\xC3\xA9"};
#endif
  for (const char* name : {"b.pal", capital, "ab.pal", "\xC3\xA9t\xC3\xA9.pal", "a.pal", "a b.pal"}) {
    write_palette(folders.player, name);
  }
  EXPECT_EQ(names(list_palettes(folders)), sorted)
      << "capitals first, the shorter name first on a tie, bytes above 127 last";
}

TEST_F(PaletteFolderTest, OnlyPaletteFilesThatLoadAreListed) {
  write_palette(folders.stock, "good.pal");
  write_palette(folders.stock, "LOUD.PAL");
  write_palette(folders.stock, "notes.txt");
  write_palette(folders.stock, "good.pal.bak");
  write(folders.stock, "short.pal", std::string(100, '\x40'));
  write(folders.stock, "few.pal", "JASC-PAL\n0100\n16\n0 0 0\n");
  fs::create_directory(folders.stock + "folder.pal");
  EXPECT_EQ(names(list_palettes(folders)), (Names{"LOUD", "good"}));
}

TEST_F(PaletteFolderTest, MissingFoldersGiveAnEmptyList) {
  EXPECT_TRUE(list_palettes(PaletteFolders{"", (root / "nowhere").string() + "/"}).empty());
  PaletteList list;
  write_palette(folders.stock, "x.pal");
  scan_palette_folder(folders.stock + "x.pal", 0, list);
  EXPECT_TRUE(list.empty()) << "a file is no folder";
}

// The entry already there stays in front. Sorting the whole list by name would give a, z instead.
TEST_F(PaletteFolderTest, ScanAppendsToWhatTheListHolds) {
  write_palette(folders.stock, "a.pal");
  PaletteList list{PaletteEntry{"z", "z.pal", 1}};
  scan_palette_folder(folders.stock, 0, list);
  EXPECT_EQ(names(list), (Names{"z", "a"}));
}

TEST(ResolvePalettePath, MakesRelativeSettingsStockPaths) {
  struct Case {
    const char* name;
    std::string setting;
    std::string stock;
    std::string path;
  };
  // An empty setting has to stay empty: joined to the stock folder it would name the folder itself
  // and no longer mean the generated palette. The drive and network rows apply on every system, so
  // those forms count as absolute even where the file system doesn't know them.
  const Case cases[] = {
      {"empty is the generated palette", "", "/opt/z/palettes/", ""},
      {"a stock name", "Warm Tones.pal", "/opt/z/palettes/", "/opt/z/palettes/Warm Tones.pal"},
      {"a relative path inside the stock folder", "old/x.pal", "/opt/z/palettes/", "/opt/z/palettes/old/x.pal"},
#ifdef _WIN32
      {"one leading slash is relative here", "/x.pal", "/opt/z/palettes/", "/opt/z/palettes//x.pal"},
#else
      {"an absolute path stays", "/home/p/x.pal", "/opt/z/palettes/", "/home/p/x.pal"},
#endif
      {"a drive path stays", "C:/p/x.pal", "/opt/z/palettes/", "C:/p/x.pal"},
      {"a network path stays", "\\\\server\\x.pal", "/opt/z/palettes/", "\\\\server\\x.pal"},
      {"no stock folder: relative to the working folder", "x.pal", "", "x.pal"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(resolve_palette_path(row.setting, row.stock), row.path);
  }
}

// A stock entry's path is only "Warm Tones.pal", which can't be opened from the working folder, so
// it goes through resolve_palette_path before the load.
TEST_F(PaletteFolderTest, ResolvedStockEntryLoads) {
  write_palette(folders.stock, "Warm Tones.pal");
  const PaletteList list = list_palettes(folders);
  ASSERT_EQ(list.size(), 1u);
  NesPalette colours{};
  std::string error;
  EXPECT_TRUE(load_palette_file(resolve_palette_path(list[0].path, folders.stock), colours, nullptr, error)) << error;
}

TEST_F(PaletteFolderTest, OldTextNamesBecomeTheStockPaletteOfTheSameSlug) {
  write_palette(folders.stock, "Warm Tones.pal");
  write_palette(folders.stock, "Cool-Blue.pal");
  write_palette(folders.player, "Mine.pal");
  struct Case {
    const char* name;
    std::string setting;
    std::string migrated;
  };
  // A setting changes only when it is a relative .txt name whose slug equals a stock file's: "cool
  // blue" and "Cool-Blue" both give coolblue. In the other rows the setting comes back as it was.
  const Case cases[] = {
      {"slugs match", "warm_tones.txt", "Warm Tones.pal"},
      {"any case of .txt", "WARM TONES.TXT", "Warm Tones.pal"},
      {"punctuation is no part of the slug", "cool blue.txt", "Cool-Blue.pal"},
      {"a folder in the old name is dropped", "old/warm-tones.txt", "Warm Tones.pal"},
      {"no stock file of that slug", "sunset.txt", "sunset.txt"},
      {"a player's file is never matched", "mine.txt", "mine.txt"},
      {"a .pal setting is left alone", "warm_tones.pal", "warm_tones.pal"},
#ifdef _WIN32
      {"an absolute .txt path is left alone", "C:/p/warm_tones.txt", "C:/p/warm_tones.txt"},
#else
      {"an absolute .txt path is left alone", "/p/warm_tones.txt", "/p/warm_tones.txt"},
#endif
      {"too short to end in .txt", "txt", "txt"},
      {"empty stays empty", "", ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(migrate_palette_name(row.setting, folders), row.migrated);
  }
}

// Both files have the slug warmtones. They differ in punctuation as well as case, so they stay two
// files where names ignore case.
TEST_F(PaletteFolderTest, MigrationTakesTheFirstStockEntryInListOrder) {
  write_palette(folders.stock, "warm tones.pal");
  write_palette(folders.stock, "Warm_Tones.pal");
  EXPECT_EQ(migrate_palette_name("warmtones.txt", folders), "Warm_Tones.pal") << "byte order puts W first";
}

TEST(NameSlug, KeepsLettersAndDigitsLowerCased) {
  EXPECT_EQ(name_slug("Warm Tones"), "warmtones");
  EXPECT_EQ(name_slug("warm_tones-2.0"), "warmtones20");
  // Both UTF-8 bytes of the accented letter are dropped, along with the blank and the mark.
  EXPECT_EQ(name_slug("caf\xC3\xA9 !"), "caf");
  EXPECT_EQ(name_slug(""), "");
}

// The player's folder is found through the settings home.
class PlayerFolderTest : public PaletteFolderTest {
 protected:
  void SetUp() override {
    // The base goes first because it sets root, which the new home is built from.
    PaletteFolderTest::SetUp();
    const char* old = std::getenv("ZB_CONFIG_HOME");
    had_home = old != nullptr;
    // The value is copied before set_env runs, since changing the environment may invalidate the
    // pointer getenv gave.
    if (had_home) old_home = old;
    set_env("ZB_CONFIG_HOME", (root / "home").string());
  }
  void TearDown() override {
    if (had_home) {
      set_env("ZB_CONFIG_HOME", old_home);
    } else {
      unset_env("ZB_CONFIG_HOME");
    }
    PaletteFolderTest::TearDown();
  }
  // Tells a variable that was unset from one that was set but empty, so TearDown can restore
  // either state.
  bool had_home = false;
  std::string old_home;
};

TEST_F(PlayerFolderTest, IsPalettesInTheSettingsHome) {
  // The settings home is the variable's folder, '/' and "zorblax/", on every system.
  const std::string expected = (root / "home").string() + "/zorblax/palettes/";
  EXPECT_EQ(my_palettes_dir(), expected);
  EXPECT_EQ(palette_folders().player, expected);
  fs::create_directories(expected);
  write_palette(expected, "Mine.pal");
  PaletteList mine;
  // With no folders given, the program's own stock palettes may be listed too, and how many there
  // are depends on where the test runs. Only the player's entries are counted.
  for (const PaletteEntry& entry : list_palettes()) {
    if (entry.user == 1) mine.push_back(entry);
  }
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].path, expected + "Mine.pal");
}

TEST(StockFolder, IsEmptyOrAnExistingFolder) {
  const std::string stock = base_palettes_dir();
  if (!stock.empty()) {
    EXPECT_TRUE(fs::is_directory(stock)) << stock;
    // 9 is the length of "palettes/".
    EXPECT_EQ(stock.substr(stock.size() - 9), "palettes/");
  }
  // Holds in both cases: with no stock folder the result is plain "x.pal".
  EXPECT_EQ(resolve_palette_path("x.pal"), stock + "x.pal");
}

}  // namespace
