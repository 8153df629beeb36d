/*
 * Checks how the shaders folder is found beside the program, and how a shader setting becomes a
 * path and back. The fixture tests build a real program folder in the system's temporary folder,
 * because shaders_folder looks at the disk. The table tests pass plain strings, so their paths
 * need not exist. The last test joins both halves: a file chosen in the found folder must survive
 * being stored and resolved.
 */
#include "video/shader_folder.h"

#include <gtest/gtest.h>
#include "support/test_system.h"
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A program folder of its own for each test; base ends in a slash as SDL's base path does.
class ShaderFolderTest : public ::testing::Test {
 protected:
  // The process id and the test's name keep test programs running at once apart. Clearing first
  // drops leftovers of a run that ended before TearDown. The shaders folder starts without
  // stock.glsl, which the first test relies on.
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    root = fs::temp_directory_path() / ("zorblax_shader_folder_" + std::to_string(getpid()) + "_" + test->name());
    fs::remove_all(root);
    fs::create_directories(root / "shaders");
    base = root.string() + "/";
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path root;
  std::string base;
};

TEST_F(ShaderFolderTest, TheFolderCountsOnlyWithAStockShaderFile) {
  EXPECT_EQ(shaders_folder(base), "") << "a shaders folder without stock.glsl is not used";

  fs::create_directories(root / "shaders" / "stock.glsl");
  EXPECT_EQ(shaders_folder(base), "") << "a folder named stock.glsl is not the stock shader";

  // The folder has to go first, as a file can't be created over it. The stream on the next line is
  // a temporary, so the file is written and closed before shaders_folder looks.
  fs::remove(root / "shaders" / "stock.glsl");
  std::ofstream(root / "shaders" / "stock.glsl") << "#version 110\n";
  EXPECT_EQ(shaders_folder(base), base + "shaders/");

  fs::remove(root / "shaders" / "stock.glsl");
  EXPECT_EQ(shaders_folder(base), "") << "checked afresh on every call";
  EXPECT_EQ(shaders_folder(""), "") << "no program folder, no shaders folder";
}

TEST_F(ShaderFolderTest, AProgramFolderOfAnyScriptHasItsShadersFolder) {
  // The folders are made through utf8_path but program_base is joined from the plain strings; both
  // must lead to the same place on disk.
  const fs::path program = root / utf8_path(kJapaneseName) / utf8_path(kAccentedName);
  fs::create_directories(program / "shaders");
  std::ofstream(program / "shaders" / "stock.glsl") << "#version 110\n";
  const std::string program_base = base + kJapaneseName + "/" + kAccentedName + "/";
  EXPECT_EQ(shaders_folder(program_base), program_base + "shaders/");
}

TEST(ShaderSetting, ResolvesRelativeToTheShadersFolder) {
  struct Row {
    const char* name;
    std::string setting;
    std::string folder;
    std::string expected;
  };
  // A relative setting is appended as it stands, without tidying: on Windows "/x.glslp" after
  // "C:/game/shaders/" gives a double slash.
  const std::vector<Row> rows = {
      {"empty_setting_is_no_shader", "", "/game/shaders/", ""},
      {"relative_gets_the_folder", "crt/crt-lottes.glslp", "/game/shaders/", "/game/shaders/crt/crt-lottes.glslp"},
      {"relative_without_folder_stays", "crt/crt.glslp", "", "crt/crt.glslp"},
      {"drive_letter_unchanged", "C:\\shaders\\x.glslp", "/game/shaders/", "C:\\shaders\\x.glslp"},
      {"drive_letter_unchanged_without_folder", "d:/x.glsl", "", "d:/x.glsl"},
      {"network_path_unchanged", "\\\\server\\share\\x.glslp", "/game/shaders/", "\\\\server\\share\\x.glslp"},
      {"empty_setting_without_folder", "", "", ""},
#ifdef _WIN32
      {"one_leading_slash_is_relative", "/x.glslp", "C:/game/shaders/", "C:/game/shaders//x.glslp"},
#else
      // Here the system's own paths start with one slash, so such a setting is absolute.
      {"one_leading_slash_is_absolute_here", "/x.glslp", "/game/shaders/", "/x.glslp"},
#endif
  };
  for (const Row& row : rows) EXPECT_EQ(resolve_shader_path(row.setting, row.folder), row.expected) << row.name;
}

// A shared prefix is not enough. "/x/shaders2/a.glsl" starts with "/x/shaders", but the next
// character is '2', so it is outside; in "/x/shaders/a.glsl" it is '/', and "a.glsl" is left as
// the setting. Something must follow the separator, or the path is the folder itself.
TEST(ShaderSetting, AChosenFileIsInsideOnlyAtASeparator) {
  struct Row {
    const char* name;
    std::string path;
    std::string folder;
    bool inside;
    std::string setting;
  };
  const std::vector<Row> rows = {
      {"file_in_folder", "/x/shaders/a.glsl", "/x/shaders/", true, "a.glsl"},
      {"file_in_subfolder", "/x/shaders/crt/a.glslp", "/x/shaders/", true, "crt/a.glslp"},
      {"sibling_folder_sharing_the_prefix", "/x/shaders2/a.glsl", "/x/shaders/", false, "/x/shaders2/a.glsl"},
      {"sibling_against_folder_without_slash", "/x/shaders2/a.glsl", "/x/shaders", false, "/x/shaders2/a.glsl"},
      {"folder_without_slash_matches_at_slash", "/x/shaders/a.glsl", "/x/shaders", true, "a.glsl"},
      {"backslash_folder", "C:\\g\\shaders\\a.glsl", "C:\\g\\shaders\\", true, "a.glsl"},
      {"the_folder_itself", "/x/shaders/", "/x/shaders/", false, "/x/shaders/"},
      {"folder_itself_with_separator_added", "/x/shaders/", "/x/shaders", false, "/x/shaders/"},
      {"elsewhere", "/home/me/crt.glslp", "/x/shaders/", false, "/home/me/crt.glslp"},
      {"no_shaders_folder", "/x/shaders/a.glsl", "", false, "/x/shaders/a.glsl"},
      {"case_differs", "/X/Shaders/a.glsl", "/x/shaders/", false, "/X/Shaders/a.glsl"},
#ifdef _WIN32
      // SDL's base path ends in a backslash, the folder adds "shaders/", a dialog answers in
      // backslashes: the setting reads as the stock presets are named.
      {"dialog_backslashes_under_the_folder", "C:\\g\\shaders\\crt\\crt-lottes.glslp", "C:\\g\\shaders/", true,
       "crt/crt-lottes.glslp"},
      {"forward_slashes_under_a_backslash_folder", "C:/g/shaders/a.glsl", "C:\\g\\shaders\\", true, "a.glsl"},
      {"sibling_with_other_separators", "C:\\g\\shaders2\\a.glsl", "C:\\g\\shaders/", false,
       "C:\\g\\shaders2\\a.glsl"},
#else
      // Here a backslash is part of a name.
      {"backslash_is_no_separator", "/x/shaders\\a.glsl", "/x/shaders/", false, "/x/shaders\\a.glsl"},
      {"backslash_below_the_folder_stays", "/x/shaders/a\\b.glsl", "/x/shaders/", true, "a\\b.glsl"},
#endif
  };
  // The two functions must agree: a path outside the folder comes back whole as its setting, one
  // inside loses the folder.
  for (const Row& row : rows) {
    EXPECT_EQ(is_inside_folder(row.path, row.folder), row.inside) << row.name;
    EXPECT_EQ(shader_setting_for_file(row.path, row.folder), row.setting) << row.name;
  }
}

TEST_F(ShaderFolderTest, AStoredRelativeSettingResolvesBackToTheChosenFile) {
  // Without this file folder would be empty, and the comparison below would hold for a bare
  // relative name without testing the prefix.
  std::ofstream(root / "shaders" / "stock.glsl") << "#version 110\n";
  const std::string folder = shaders_folder(base);
  const std::string chosen = folder + "crt/crt.glslp";
  EXPECT_EQ(resolve_shader_path(shader_setting_for_file(chosen, folder), folder), chosen);
}

}  // namespace
