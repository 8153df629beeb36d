/*
 * Checks how a shader preset is read, from single text operations up to whole files with nested
 * references. read_shader_preset gathers keys into a map through read_preset_include, then turns
 * the numbered keys into passes and the texture names into luts; the tests enter at each of these
 * stages. File tests write their presets into a temporary folder and compare exact error messages,
 * so a change of wording breaks them. Scale, wrap mode and parameter tests skip the disk and fill
 * a PresetMap or a source string by hand.
 */
#include "video/shader_preset.h"

#include <gtest/gtest.h>

#include "support/test_files.h"
#include "support/test_system.h"
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test writes its presets and shaders into a folder of its own; dir ends in a slash.
class ShaderPresetTest : public ::testing::Test {
 protected:
  // The slash is replaced because names of parameterized tests contain one, which would turn the
  // single folder into nested ones. The process id keeps test programs running at once from
  // deleting each other's files.
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "_" + test->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    root = fs::temp_directory_path() / ("zorblax_shader_preset_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(root);
    fs::create_directories(root);
    dir = root.string() + "/";
  }
  void TearDown() override { fs::remove_all(root); }

  // Returns the file's path as the program forms such paths: the folder, '/', the name.
  std::string write(const std::string& name, const std::string& contents) const {
    // Binary mode matters: several tests count bytes or write "\r\n" themselves, and text mode on
    // Windows would add a carriage return before each line feed. Parent folders are created on the
    // way, so a name such as "deep/inner/shader.glslp" works directly.
    const fs::path path = root / utf8_path(name);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
    return dir + name;
  }

  // Fills {dir} in a text with the test's folder.
  std::string expand(std::string text) const {
    // The 5 is the length of "{dir}". Expected messages hold this mark because the tables are
    // written without knowing the folder, which differs from test to test and run to run.
    for (size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at)) {
      text.replace(at, 5, dir);
    }
    return text;
  }

  fs::path root;
  std::string dir;
};

// --- Small operations ---

struct TextRow {
  const char* name;
  std::string input;
  std::string expected;
};

// The set of trimmed characters is fixed at four, unlike isspace, which also takes the vertical
// tab.
TEST(PresetText, TrimRemovesOnlyBlanksTabsAndLineEnds) {
  const std::vector<TextRow> rows = {
      {"all_four_kinds_at_both_ends", " \t\r\nkey = v \r\n\t ", "key = v"},
      {"inner_blanks_stay", "a  b", "a  b"},
      {"nothing_but_blanks_is_empty", " \t\r\n", ""},
      {"vertical_tab_is_not_trimmed", "\vx", "\vx"},
  };
  for (const TextRow& row : rows) EXPECT_EQ(trim(row.input), row.expected) << row.name;
}

// A value that starts with a quote runs to the next quote, or to the end if there is none, and is
// not trimmed inside. Otherwise it ends at the first '#' and is trimmed. So " 2   # two passes"
// gives "2", while the '#' in "\" my #1 shader.glsl \"" is kept.
TEST(PresetText, ParsePresetValueQuotesAndComments) {
  const std::vector<TextRow> rows = {
      {"comment_and_blanks_before_it_cut", " 2   # two passes", "2"},
      {"quoted_keeps_hash_and_blanks", "\" my #1 shader.glsl \"", " my #1 shader.glsl "},
      {"after_closing_quote_ignored", "\"3\" junk", "3"},
      {"unclosed_quote_takes_the_rest", "\"open ended # here", "open ended # here"},
      {"two_quotes_give_empty", "\"\"", ""},
      {"only_a_comment_is_empty", "# nothing", ""},
      {"plain_value_trimmed", "\tcrt.glsl\r", "crt.glsl"},
  };
  for (const TextRow& row : rows) EXPECT_EQ(parse_preset_value(row.input), row.expected) << row.name;
}

// The separator stays on the result so that join_path can append a name directly. A bare name
// gives "./" rather than an empty string.
TEST(PresetText, FolderOfKeepsTheLastSeparator) {
  const std::vector<TextRow> rows = {
      {"forward_slash", "a/b/c.glslp", "a/b/"},
      {"backslash", "C:\\x\\c.glslp", "C:\\x\\"},
      {"mixed_takes_the_last", "a\\b/c", "a\\b/"},
      {"bare_name_is_current_folder", "c.glslp", "./"},
  };
  for (const TextRow& row : rows) EXPECT_EQ(folder_of(row.input), row.expected) << row.name;
}

// A drive letter counts as absolute just when a slash or backslash follows the colon:
// "C:/s/b.glsl" is left alone, but "C:b.glsl" gets the folder in front.
TEST(PresetText, JoinPathLeavesAbsolutePathsAlone) {
  struct Row {
    const char* name;
    std::string folder;
    std::string path;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"relative_gets_folder", "a/", "b.glsl", "a/b.glsl"},
      {"drive_letter_slash", "a/", "C:/s/b.glsl", "C:/s/b.glsl"},
      {"drive_letter_backslash", "a/", "d:\\b.glsl", "d:\\b.glsl"},
      {"network_path", "a/", "\\\\server\\b.glsl", "\\\\server\\b.glsl"},
      {"drive_letter_without_slash_is_relative", "a/", "C:b.glsl", "a/C:b.glsl"},
      {"empty_path_is_the_folder", "a/", "", "a/"},
  };
  for (const Row& row : rows) EXPECT_EQ(join_path(row.folder, row.path), row.expected) << row.name;
}

// The result has three states: 1 for on, 0 for a value that is present but not on, and -1 for an
// absent or empty key. Callers need the -1 to apply their own default, as the texture's linear
// flag does in the two-pass test.
TEST(PresetText, PresetBoolOnlyExactOneOrTrueIsOn) {
  PresetMap map;
  map["one"] = {"1", "./"};
  map["true"] = {"true", "./"};
  map["capital"] = {"True", "./"};
  map["zero"] = {"0", "./"};
  map["yes"] = {"yes", "./"};
  map["empty"] = {"", "./"};
  EXPECT_EQ(preset_bool(map, "one"), 1);
  EXPECT_EQ(preset_bool(map, "true"), 1);
  EXPECT_EQ(preset_bool(map, "capital"), 0);
  EXPECT_EQ(preset_bool(map, "zero"), 0);
  EXPECT_EQ(preset_bool(map, "yes"), 0);
  EXPECT_EQ(preset_bool(map, "empty"), -1) << "an empty value counts as absent";
  EXPECT_EQ(preset_bool(map, "absent"), -1);
}

// --- Whole presets ---

// An absolute path in this system's own form, kept as it is.
#ifdef _WIN32
const std::string kAbsoluteShader = "C:/abs/second pass.glsl";
#else
const std::string kAbsoluteShader = "/abs/second pass.glsl";
#endif

TEST_F(ShaderPresetTest, TwoPassPresetGivesItsPassesAndTextures) {
  // Of the files named in the preset only this one is created, and it is empty. Reading still
  // succeeds, so neither shaders nor pictures have to exist or be valid at this stage.
  write("sub/lut.png", "");
  // The lines end in "\r\n", so a carriage return left on a value would break comparisons such as
  // the alias. The preset also mixes in things that must be passed over: comments, a line without
  // '=', and keys for a third pass.
  const std::string path = write("crt.glslp",
                                 "# a two-pass preset\r\n"
                                 "shaders = 2 # count\r\n"
                                 "shader0 = sub/first.glsl\r\n"
                                 "  filter_linear0 = true\r\n"
                                 "wrap_mode0 = repeat\r\n"
                                 "frame_count_mod0 = 010\r\n"
                                 "srgb_framebuffer0 = 1\r\n"
                                 "alias0 = FirstPass\r\n"
                                 "scale_type0 = source\r\n"
                                 "scale0 = 2.5\r\n"
                                 "shader1 = \"" + kAbsoluteShader + "\"\r\n"
                                 "filter_linear1 = false\r\n"
                                 "wrap_mode1 = mirrored_repeat\r\n"
                                 "frame_count_mod1 = 0x10\r\n"
                                 "float_framebuffer1 = true\r\n"
                                 "mipmap_input1 = 1\r\n"
                                 "scale_type1 = viewport\r\n"
                                 "shader2 = never_read.glsl\r\n"
                                 "scale_type2 = nonsense\r\n"
                                 "textures = \"lut; ;mask;lut\"\r\n"
                                 "lut = sub/lut.png\r\n"
                                 "lut_mipmap = 1\r\n"
                                 "lut_wrap_mode = clamp_to_edge\r\n"
                                 "mask = mask.png\r\n"
                                 "mask_linear = True\r\n"
                                 "no_equals_line\r\n");
  ShaderPreset preset;
  std::string error;
  ASSERT_TRUE(read_shader_preset(path, preset, error)) << error;
  // The count is 2, so shader2 and scale_type2 are ignored. Were they read as a pass, "nonsense"
  // would fail the whole preset with a bad scale type.
  ASSERT_EQ(preset.passes.size(), 2u) << "keys beyond the count are never looked at";

  const ShaderPassSettings& first = preset.passes[0];
  EXPECT_EQ(first.path, dir + "sub/first.glsl");
  EXPECT_EQ(first.filter_linear, 1);
  EXPECT_EQ(first.wrap_mode, kWrapRepeat);
  // The base follows the prefix, as with strtoul and base 0: "010" is 8, and "0x10" in the second
  // pass is 16. Reading in base 10 would give 10 and 0.
  EXPECT_EQ(first.frame_count_mod, 8u) << "a leading 0 is octal";
  EXPECT_TRUE(first.srgb_framebuffer);
  EXPECT_FALSE(first.float_framebuffer);
  EXPECT_EQ(first.alias, "FirstPass");
  EXPECT_TRUE(first.scale_set);
  // scale_type0 and scale0 have no axis in their name, so one key fills both x and y.
  EXPECT_EQ(first.scale_type_x, kScaleSource);
  EXPECT_FLOAT_EQ(first.scale_x, 2.5f);
  EXPECT_FLOAT_EQ(first.scale_y, 2.5f);

  const ShaderPassSettings& second = preset.passes[1];
  EXPECT_EQ(second.path, kAbsoluteShader);
  EXPECT_EQ(second.filter_linear, 0);
  EXPECT_EQ(second.wrap_mode, kWrapMirroredRepeat);
  EXPECT_EQ(second.frame_count_mod, 16u);
  EXPECT_TRUE(second.float_framebuffer);
  EXPECT_TRUE(second.mipmap_input);
  EXPECT_EQ(second.scale_type_x, kScaleViewport);
  EXPECT_EQ(second.scale_type_y, kScaleViewport);
  // No scale1 key is given, so the factor keeps its default of 1 although the scale type is set.
  EXPECT_FLOAT_EQ(second.scale_x, 1.0f);

  // "lut; ;mask;lut" splits into four names; the blank one is dropped, and the repeated one is
  // kept in its place.
  ASSERT_EQ(preset.luts.size(), 3u) << "a name listed twice is loaded twice";
  EXPECT_EQ(preset.luts[0].name, "lut");
  EXPECT_EQ(preset.luts[0].path, dir + "sub/lut.png");
  EXPECT_TRUE(preset.luts[0].mipmap);
  EXPECT_TRUE(preset.luts[0].linear) << "an absent _linear key means linear";
  EXPECT_EQ(preset.luts[0].wrap_mode, kWrapClampToEdge);
  EXPECT_EQ(preset.luts[1].name, "mask");
  EXPECT_FALSE(preset.luts[1].linear) << "True with a capital is not true";
  EXPECT_EQ(preset.luts[1].wrap_mode, kWrapClampToBorder);
  EXPECT_EQ(preset.luts[2].name, "lut");
}

// A path ending in ".glsl" takes a short way: one pass with default settings, no file reading.
// That file doesn't exist here, so any attempt to open it would fail the test.
TEST_F(ShaderPresetTest, SingleGlslIsAOnePassPresetWithDefaults) {
  ShaderPreset preset;
  std::string error;
  ASSERT_TRUE(read_shader_preset("some/where/crt.glsl", preset, error)) << error;
  ASSERT_EQ(preset.passes.size(), 1u);
  EXPECT_EQ(preset.passes[0].path, "some/where/crt.glsl") << "not opened at this stage, and no folder added";
  EXPECT_EQ(preset.passes[0].filter_linear, -1);
  EXPECT_EQ(preset.passes[0].wrap_mode, kWrapClampToBorder);
  EXPECT_FALSE(preset.passes[0].scale_set);
  EXPECT_TRUE(preset.luts.empty());
  EXPECT_EQ(preset.map.size(), 1u);
}

// The comparison of the ending is exact, and at least one character must come before it.
// "CRT.GLSL" is therefore opened and parsed for keys, and ".glsl" alone is looked for as a preset
// and not found.
TEST_F(ShaderPresetTest, OnlyALowerCaseGlslEndingMakesASingleShader) {
  const std::string upper = write("CRT.GLSL", "shaders = 1\nshader0 = inner.glsl\n");
  ShaderPreset preset;
  std::string error;
  ASSERT_TRUE(read_shader_preset(upper, preset, error)) << error;
  EXPECT_EQ(preset.passes[0].path, dir + "inner.glsl") << "upper case .GLSL is read as a preset file";

  EXPECT_FALSE(read_shader_preset(".glsl", preset, error));
  EXPECT_EQ(error, "cannot read .glsl") << "the bare ending is a preset path too";
}

// A referenced file is read at the point where its line stands, and a later value replaces an
// earlier one for the same key. With the reference last, "viewport" overwrites "source"; with it
// first, "source" overwrites "viewport". Collecting references and reading them afterwards would
// break the second case.
TEST_F(ShaderPresetTest, TheLastLineReadWinsDepthFirst) {
  write("viewport.glslp", "scale_type0 = viewport\n");
  const std::string reference_last =
      write("last.glslp", "shaders = 1\nshader0 = a.glsl\nscale_type0 = source\n#reference viewport.glslp\n");
  const std::string reference_first =
      write("first.glslp", "shaders = 1\nshader0 = a.glsl\n#reference viewport.glslp\nscale_type0 = source\n");
  // One preset object serves both calls, so the second reading must also replace the result of the
  // first.
  ShaderPreset preset;
  std::string error;
  ASSERT_TRUE(read_shader_preset(reference_last, preset, error)) << error;
  EXPECT_EQ(preset.passes[0].scale_type_x, kScaleViewport);
  ASSERT_TRUE(read_shader_preset(reference_first, preset, error)) << error;
  EXPECT_EQ(preset.passes[0].scale_type_x, kScaleSource);
}

TEST_F(ShaderPresetTest, PathsAreRelativeToTheFileThatSetThem) {
  // Each map entry remembers the folder of the file that set it, not of the top file. Here shader0
  // comes from two references down, so "pass.glsl" resolves in "deep/inner/". The second file also
  // shows that no blank is needed between #reference and the quote.
  write("deep/inner/shader.glslp", "shader0 = pass.glsl\n");
  write("deep/middle.glslp", "#reference\"inner/shader.glslp\"\n");
  const std::string top = write("top.glslp", "shaders = 1\n#reference deep/middle.glslp\n");
  ShaderPreset preset;
  std::string error;
  ASSERT_TRUE(read_shader_preset(top, preset, error)) << error;
  EXPECT_EQ(preset.passes[0].path, dir + "deep/inner/pass.glsl");
  EXPECT_EQ(preset.map.at("shader0").folder, dir + "deep/inner/");
}

// A player's presets may live in folders and have names of any script.
TEST_F(ShaderPresetTest, NonAsciiFoldersAndNamesAreRead) {
  const std::string stem = kJapaneseName + "/" + kAccentedName;
  write(stem + ".glsl", "#version 110\n");
  const std::string top = write(stem + ".glslp", "shaders = 1\nshader0 = " + kAccentedName + ".glsl\n");
  ShaderPreset preset;
  std::string error;
  ASSERT_TRUE(read_shader_preset(top, preset, error)) << error;
  ASSERT_EQ(preset.passes.size(), 1u);
  EXPECT_EQ(preset.passes[0].path, dir + stem + ".glsl");
  // Opening the path taken from the preset shows that it leads to the file on disk, beyond being
  // equal as text.
  std::string text;
  ASSERT_TRUE(read_text_file(preset.passes[0].path, text));
  EXPECT_EQ(text, "#version 110\n");
}

TEST_F(ShaderPresetTest, SixteenNestedReferencesAreReadAndASeventeenthFails) {
  // level0 references level1 ... ; the file at depth 16 is the deepest that may be read.
  for (int level = 0; level < 17; ++level) {
    write("level" + std::to_string(level) + ".glslp", "#reference level" + std::to_string(level + 1) + ".glslp\n");
  }
  // This replaces the last file written by the loop, so the chain ends here. level0 is read at
  // depth 0, which puts level16 at depth 16.
  write("level16.glslp", "shaders = 1\nshader0 = deepest.glsl\n");
  ShaderPreset preset;
  std::string error;
  ASSERT_TRUE(read_shader_preset(dir + "level0.glslp", preset, error)) << error;
  EXPECT_EQ(preset.passes[0].path, dir + "deepest.glsl");

  // level17.glslp is never written, yet the message is about nesting and not about a file that
  // can't be read. The depth must therefore be checked before the file is opened.
  write("level16.glslp", "#reference level17.glslp\n");
  EXPECT_FALSE(read_shader_preset(dir + "level0.glslp", preset, error));
  EXPECT_EQ(error, "too many nested #reference lines in " + dir + "level17.glslp");
}

// The readings at depths 0 to 16 make 17 opened files; the one at depth 17 is refused before it
// counts. The test calls read_preset_include directly because the counter and the partly filled
// map belong to PresetReading, which read_shader_preset doesn't hand out.
TEST_F(ShaderPresetTest, AFileThatReferencesItselfIsReadSeventeenTimes) {
  const std::string path = write("loop.glslp", "count = x\n#reference loop.glslp\n");
  PresetReading reading;
  EXPECT_FALSE(read_preset_include(path, reading, 0));
  EXPECT_EQ(reading.error, "too many nested #reference lines in " + dir + "loop.glslp");
  EXPECT_EQ(reading.files_opened, 17u);
  EXPECT_EQ(reading.map.at("count").value, "x") << "what was read before the failure stays";
}

TEST_F(ShaderPresetTest, IncludesAreLimitedInTotalNotOnlyInDepth) {
  // A file that references its neighbour twice: shallow enough for the depth limit, but the
  // files double at every level.
  for (int level = 0; level < 16; ++level) {
    // Read in full, this tree would take 1 + 2 + 4 + ... + 65536 = 131071 files, with none deeper
    // than 16. Only the total limit can stop it.
    const std::string next = "fan" + std::to_string(level + 1) + ".glslp";
    write("fan" + std::to_string(level) + ".glslp", "#reference " + next + "\n#reference " + next + "\n");
  }
  write("fan16.glslp", "shaders = 1\n");
  PresetReading reading;
  EXPECT_FALSE(read_preset_include(dir + "fan0.glslp", reading, 0));
  EXPECT_EQ(reading.files_opened, kMaxPresetFiles);
  // rfind with position 0 tests whether the message starts with this text. The number after "fan"
  // is left open, so the test doesn't depend on where in the tree the limit is reached.
  EXPECT_EQ(reading.error.rfind("too many #reference files (more than 64) at " + dir + "fan", 0), 0u) << reading.error;

  // 1 + 63 references is exactly the limit.
  std::string many = "shaders = 1\nshader0 = a.glsl\n";
  // The top file counts as one, so 63 references make 64 files. Reading the same leaf again counts
  // each time; one more reference makes 65 and fails.
  for (int i = 0; i < 63; ++i) many += "#reference leaf.glslp\n";
  write("leaf.glslp", "leaf = 1\n");
  ShaderPreset preset;
  std::string error;
  EXPECT_TRUE(read_shader_preset(write("many.glslp", many), preset, error)) << error;
  EXPECT_FALSE(read_shader_preset(write("too_many.glslp", many + "#reference leaf.glslp\n"), preset, error));
  EXPECT_EQ(error, "too many #reference files (more than 64) at " + dir + "leaf.glslp");
}

TEST_F(ShaderPresetTest, AByteOrderMarkIsPartOfTheFirstKey) {
  // The mark's three bytes are not stripped, so the key is not "shaders" and the count is missing.
  // The hex escape ends before the 's' because that is no hex digit; a key starting with a to f
  // would need the literal split here.
  const std::string path = write("bom.glslp", "\xEF\xBB\xBFshaders = 1\nshader0 = a.glsl\n");
  ShaderPreset preset;
  std::string error;
  EXPECT_FALSE(read_shader_preset(path, preset, error));
  EXPECT_EQ(error, "no shaders in " + path);
}

TEST_F(ShaderPresetTest, ATextLargerThanTheCapIsRefused) {
  // The limit is inclusive: one byte more is refused, and exactly kMaxShaderTextBytes is read in
  // full below. If the size were not checked, this text of '#' would fail with the message about
  // no shaders instead.
  const std::string path = write("huge.glslp", std::string(kMaxShaderTextBytes + 1, '#'));
  ShaderPreset preset;
  std::string error;
  EXPECT_FALSE(read_shader_preset(path, preset, error));
  EXPECT_EQ(error, "cannot read " + path + ": it is larger than 4 MiB");

  std::string text;
  write("exact.glsl", std::string(kMaxShaderTextBytes, 'x'));
  EXPECT_TRUE(read_text_file(dir + "exact.glsl", text));
  EXPECT_EQ(text.size(), kMaxShaderTextBytes);
}

// Each kind is tried twice, through a #reference and as the top file, as both ways must give the
// same message. The fifo rows are added only where the system can make one.
TEST_F(ShaderPresetTest, FilesThatAreNotRegularFailAtOnceWithWhatTheyAre) {
  fs::create_directory(root / "folder.glslp");
  std::vector<std::pair<std::string, std::string>> rows = {
      {write("folder_reference.glslp", "shaders = 1\n#reference \"folder.glslp\"\n"),
       "cannot read {dir}folder.glslp: it is a folder, not a file"},
      {dir + "folder.glslp", "cannot read {dir}folder.glslp: it is a folder, not a file"},
  };
  if (kHasFifos) {
    ASSERT_TRUE(make_fifo(root / "pipe.glslp"));
    rows.push_back({write("fifo_reference.glslp", "#reference pipe.glslp\nshaders = 1\nshader0 = a.glsl\n"),
                    "cannot read {dir}pipe.glslp: it isn't a regular file"});
    rows.push_back({dir + "pipe.glslp", "cannot read {dir}pipe.glslp: it isn't a regular file"});
  }
  // Opening a fifo for reading normally blocks until a writer comes, and none ever does here. The
  // guard has to exist before the first reading and stays in scope for the pass source check below
  // too.
  const HangGuard guard;
  for (const auto& [path, expected] : rows) {
    ShaderPreset preset;
    std::string error;
    EXPECT_FALSE(read_shader_preset(path, preset, error)) << path;
    EXPECT_EQ(error, expand(expected)) << path;
  }
  if (!kHasFifos) return;
  // On failure the output string must be left as it was, so it starts with a text that would show
  // any change.
  std::string text = "kept";
  EXPECT_FALSE(read_text_file(dir + "pipe.glslp", text)) << "a pass source is read the same way";
  EXPECT_EQ(text, "kept");
}

// One row per malformed preset: the top file's text, an optional second file, the message.
struct BadPresetRow {
  const char* name;
  std::string text;  // "" with no top file written: the preset is missing
  std::string expected;
  // The defaults let rows without a second file stop after the expected message. An empty
  // other_file means that none is written.
  std::string other_file = {};
  std::string other_text = {};
};

TEST_F(ShaderPresetTest, MalformedPresetsFailWithTheirMessage) {
  // A valid one-pass preset on its own. Rows add their bad keys to it, so the expected message can
  // come only from those keys.
  const std::string pass = "shaders = 1\nshader0 = a.glsl\n";
  // The message quotes the key and the value as written, even if the value overflows: 1e999 is not
  // shown as inf. Absolute sizes are checked after rounding, so 16384.5 becomes 16385 and fails,
  // while the scale table accepts 16384.49. A pass number in a message counts from 0, like the
  // keys.
  const std::vector<BadPresetRow> rows = {
      {"missing_file", "", "cannot read {dir}bad.glslp"},
      {"missing_reference", "#reference gone.glslp\n" + pass, "cannot read {dir}gone.glslp"},
      {"nested_reference_error_unchanged", "#reference mid.glslp\n", "cannot read {dir}gone.glslp", "mid.glslp",
       "#reference gone.glslp\n"},
      // Depth 17 falls on the second file: the two take turns from the top file at depth 0.
      {"include_loop_through_two_files", "#reference other.glslp\n",
       "too many nested #reference lines in {dir}other.glslp", "other.glslp", "#reference bad.glslp\n"},
      {"no_shaders_key", "shader0 = a.glsl\n", "no shaders in {dir}bad.glslp"},
      {"shaders_empty_in_quotes", "shaders = \"\"\nshader0 = a.glsl\n", "no shaders in {dir}bad.glslp"},
      {"shaders_zero", "shaders = 0\nshader0 = a.glsl\n", "no shaders in {dir}bad.glslp"},
      {"shaders_65", "shaders = 65\n", "no shaders in {dir}bad.glslp"},
      {"shaders_negative", "shaders = -1\n", "no shaders in {dir}bad.glslp"},
      {"shaders_not_a_number", "shaders = two\n", "no shaders in {dir}bad.glslp"},
      {"shaders_too_long_for_int", "shaders = 99999999999999999999\n", "no shaders in {dir}bad.glslp"},
      {"missing_second_shader", "shaders = 2\nshader0 = a.glsl\n", "preset has no shader1"},
      {"shader_of_empty_quotes", "shaders = 1\nshader0 = \"\"\n", "preset has no shader0"},
      {"bad_scale_type", pass + "scale_type0 = Source\n", "bad scale type in pass 0"},
      {"bad_x_type_alone", pass + "scale_type_x0 = huge\n", "bad scale type in pass 0"},
      {"bad_y_type_after_good_x", pass + "scale_type_x0 = source\nscale_type_y0 = 2\n", "bad scale type in pass 0"},
      {"texture_without_file", pass + "textures = lut;mask\nlut = lut.png\n", "no file given for texture mask"},
      {"factor_infinite", pass + "scale_type0 = viewport\nscale_x0 = inf\n",
       "bad scale factor in pass 0: scale_x0 = inf (it must be at most 64)"},
      {"factor_beyond_double", pass + "scale_type0 = source\nscale_y0 = 1e999\n",
       "bad scale factor in pass 0: scale_y0 = 1e999 (it must be at most 64)"},
      {"factor_beyond_float", pass + "scale_type0 = source\nscale0 = 1e300\n",
       "bad scale factor in pass 0: scale0 = 1e300 (it must be at most 64)"},
      {"factor_too_large", pass + "scale_type0 = source\nscale0 = 64.5\n",
       "bad scale factor in pass 0: scale0 = 64.5 (it must be at most 64)"},
      {"absolute_too_wide", pass + "scale_type0 = absolute\nscale_x0 = 16385\nscale_y0 = 240\n",
       "bad absolute size in pass 0: scale_x0 = 16385 (it must be at most 16384 pixels)"},
      {"absolute_rounding_past_the_largest", pass + "scale_type0 = absolute\nscale0 = 16384.5\n",
       "bad absolute size in pass 0: scale0 = 16384.5 (it must be at most 16384 pixels)"},
      {"absolute_infinite", pass + "scale_type_y0 = absolute\nscale_y0 = inf\n",
       "bad absolute size in pass 0: scale_y0 = inf (it must be at most 16384 pixels)"},
      {"second_pass_is_named",
       "shaders = 2\nshader0 = a.glsl\nshader1 = b.glsl\nscale_type1 = absolute\nscale1 = 1e9\n",
       "bad absolute size in pass 1: scale1 = 1e9 (it must be at most 16384 pixels)"},
  };
  for (const BadPresetRow& row : rows) {
    // Each row starts from an empty folder. A file left by an earlier row could otherwise satisfy
    // a reference that is meant to be missing.
    fs::remove_all(root);
    fs::create_directories(root);
    if (!row.text.empty()) write("bad.glslp", row.text);
    if (!row.other_file.empty()) write(row.other_file, row.other_text);
    ShaderPreset preset;
    std::string error;
    EXPECT_FALSE(read_shader_preset(dir + "bad.glslp", preset, error)) << row.name;
    EXPECT_EQ(error, expand(row.expected)) << row.name;
  }
}

// --- Scale rules ---

TEST(PresetScale, TypesAndValuesPerAxis) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> keys;
    ShaderPassSettings expected;
  };
  // The type numbers in the rows are those the keys produce: 0 for source, 1 for viewport, 2 for
  // absolute. Factors default to 1 and absolute sizes to 0, so a field that should stay untouched
  // is checked against these.
  auto pass = [](bool set, int32_t type_x, int32_t type_y, float x, float y, int32_t abs_x, int32_t abs_y) {
    ShaderPassSettings p;
    p.scale_set = set;
    p.scale_type_x = type_x, p.scale_type_y = type_y;
    p.scale_x = x, p.scale_y = y;
    p.absolute_x = abs_x, p.absolute_y = abs_y;
    return p;
  };
  // A scale type must be set for a scale value to count, and a key without an axis beats the keys
  // with one, even if those are invalid. An absolute axis fills absolute_x or absolute_y and
  // leaves its factor at 1: "320.5" rounds to 321 while scale_x stays 1. The other axis then stays
  // at source. Values out of range downwards are clamped instead of refused, such as -1e300 to
  // -FLT_MAX and minus infinity to INT32_MIN.
  const std::vector<Row> rows = {
      {"scale_without_type_has_no_effect", {{"scale0", "2"}}, pass(false, 0, 0, 1, 1, 0, 0)},
      {"absolute_x_rounds_and_y_stays_source",
       {{"scale_type_x0", "absolute"}, {"scale_x0", "320.5"}},
       pass(true, 2, 0, 1, 1, 321, 0)},
      {"scale_type_overrides_invalid_x_type",
       {{"scale_type0", "viewport"}, {"scale_type_x0", "bogus"}},
       pass(true, 1, 1, 1, 1, 0, 0)},
      {"scale_overrides_per_axis_values",
       {{"scale_type0", "source"}, {"scale0", "3"}, {"scale_x0", "0"}, {"scale_y0", "nan"}},
       pass(true, 0, 0, 3, 3, 0, 0)},
      {"per_axis_types_and_values",
       {{"scale_type_x0", "viewport"}, {"scale_type_y0", "absolute"}, {"scale_x0", "0.5"}, {"scale_y0", "224"}},
       pass(true, 1, 2, 0.5f, 1, 0, 224)},
      {"largest_values_accepted",
       {{"scale_type_x0", "source"}, {"scale_type_y0", "absolute"}, {"scale_x0", "64"}, {"scale_y0", "16384"}},
       pass(true, 0, 2, 64, 1, 0, 16384)},
      {"empty_type_is_absent", {{"scale_type0", ""}, {"scale0", "2"}}, pass(false, 0, 0, 1, 1, 0, 0)},
      {"largest_absolute_after_rounding", {{"scale_type0", "absolute"}, {"scale0", "16384.49"}},
       pass(true, 2, 2, 1, 1, 16384, 16384)},
      // Small and missing values are kept as read (a word as 0, like atof); the pass then renders
      // one pixel on that axis.
      {"factor_zero_and_negative",
       {{"scale_type0", "source"}, {"scale_x0", "0"}, {"scale_y0", "-2"}},
       pass(true, 0, 0, 0, -2, 0, 0)},
      {"factor_not_a_number_reads_as_zero", {{"scale_type0", "viewport"}, {"scale0", "big"}},
       pass(true, 1, 1, 0, 0, 0, 0)},
      {"factor_nan_is_kept", {{"scale_type0", "source"}, {"scale0", "nan"}}, pass(true, 0, 0, NAN, NAN, 0, 0)},
      {"factor_below_float_is_zero", {{"scale_type0", "source"}, {"scale0", "1e-60"}}, pass(true, 0, 0, 0, 0, 0, 0)},
      {"factor_far_below_float_is_its_lowest",
       {{"scale_type0", "source"}, {"scale0", "-1e300"}},
       pass(true, 0, 0, -FLT_MAX, -FLT_MAX, 0, 0)},
      {"absolute_without_size_is_zero", {{"scale_type_x0", "absolute"}}, pass(true, 2, 0, 1, 1, 0, 0)},
      {"absolute_rounding_to_zero", {{"scale_type0", "absolute"}, {"scale0", "0.4"}}, pass(true, 2, 2, 1, 1, 0, 0)},
      {"absolute_negative_and_a_word",
       {{"scale_type0", "absolute"}, {"scale_x0", "-5"}, {"scale_y0", "wide"}},
       pass(true, 2, 2, 1, 1, -5, 0)},
      {"absolute_nan_and_minus_infinity",
       {{"scale_type0", "absolute"}, {"scale_x0", "nan"}, {"scale_y0", "-inf"}},
       pass(true, 2, 2, 1, 1, 0, INT32_MIN)},
  };
  for (const Row& row : rows) {
    PresetMap map;
    // read_pass_settings fails for a pass without a shader, so this key is needed before the scale
    // keys matter.
    map["shader0"] = {"a.glsl", "./"};
    for (const auto& [key, value] : row.keys) map[key] = {value, "./"};
    ShaderPassSettings got;
    std::string error;
    ASSERT_TRUE(read_pass_settings(map, 0, got, error)) << row.name << ": " << error;
    EXPECT_EQ(got.scale_set, row.expected.scale_set) << row.name;
    EXPECT_EQ(got.scale_type_x, row.expected.scale_type_x) << row.name;
    EXPECT_EQ(got.scale_type_y, row.expected.scale_type_y) << row.name;
    // NaN is unequal to itself, so a plain comparison would fail the row that expects NaN. Other
    // factors are compared exactly, without a tolerance. EXPECT_PRED2 prints both values when they
    // differ.
    const auto same_factor = [](float got_factor, float expected_factor) {
      return std::isnan(expected_factor) ? std::isnan(got_factor) : got_factor == expected_factor;
    };
    EXPECT_PRED2(same_factor, got.scale_x, row.expected.scale_x) << row.name;
    EXPECT_PRED2(same_factor, got.scale_y, row.expected.scale_y) << row.name;
    EXPECT_EQ(got.absolute_x, row.expected.absolute_x) << row.name;
    EXPECT_EQ(got.absolute_y, row.expected.absolute_y) << row.name;
  }
}

// An unknown or absent name is no error, unlike a bad scale type: it falls back to the border
// clamp. Names are compared with their case, so "Repeat" falls back too.
TEST(PresetWrapMode, OnlyTheThreeNamesChangeTheBorderClamp) {
  PresetMap map;
  map["a"] = {"clamp_to_edge", "./"};
  map["b"] = {"repeat", "./"};
  map["c"] = {"mirrored_repeat", "./"};
  map["d"] = {"clamp_to_border", "./"};
  map["e"] = {"Repeat", "./"};
  EXPECT_EQ(preset_wrap_mode(map, "a"), kWrapClampToEdge);
  EXPECT_EQ(preset_wrap_mode(map, "b"), kWrapRepeat);
  EXPECT_EQ(preset_wrap_mode(map, "c"), kWrapMirroredRepeat);
  EXPECT_EQ(preset_wrap_mode(map, "d"), kWrapClampToBorder);
  EXPECT_EQ(preset_wrap_mode(map, "e"), kWrapClampToBorder);
  EXPECT_EQ(preset_wrap_mode(map, "absent"), kWrapClampToBorder);
}

// --- Parameters ---

TEST(PresetParameters, PragmaLinesDeclareOnceAndAreBlanked) {
  const std::string curve = "#pragma parameter CURVE \"Screen curve\" 0.25 0.0 1.0 0.05";
  // The carriage return belongs to the line, so it is blanked with it, and it must not disturb the
  // numbers before it.
  const std::string mask = "#pragma parameter MASK \"Mask \" 3 0 5 1\r";
  const std::string again = "#pragma parameter CURVE \"Again\" 9.0";
  const std::string broken = "#pragma parameter BROKEN no quotes 1.0";
  const std::string no_value = "#pragma parameter NOVALUE \"Label\"";
  // This line stands last in the source without a line feed, so the search must also stop at the
  // end of the text. It has a tab before the label and several blanks before the value.
  const std::string last = "#pragma parameter LAST\t\"at the end\"   -1.5";
  // The blanks are as many as the characters they replace, and the line feeds stay. Line and
  // column positions in compiler messages thus still fit the shader file.
  auto blanks = [](const std::string& line) { return std::string(line.size(), ' '); };
  std::string source = "#version 130\n" + curve + "\n// after code: " + mask + "\n" + again + "\n" + broken +
                       "\n" + no_value + "\nuniform float CURVE;\n" + last;
  // The list starts with an entry because it is shared by the passes of a preset: new names are
  // appended, known ones are left alone. The second CURVE line, with 9.0, therefore changes
  // nothing.
  std::vector<ShaderParameter> parameters = {{"EARLIER", 7.0f}};
  collect_pragma_parameters(source, parameters);

  ASSERT_EQ(parameters.size(), 4u);
  EXPECT_EQ(parameters[0].name, "EARLIER") << "a name from an earlier pass keeps its place";
  EXPECT_EQ(parameters[1].name, "CURVE");
  EXPECT_FLOAT_EQ(parameters[1].value, 0.25f) << "the first declaration's default stays";
  EXPECT_EQ(parameters[2].name, "MASK") << "found after other text on its line";
  EXPECT_FLOAT_EQ(parameters[2].value, 3.0f);
  EXPECT_EQ(parameters[3].name, "LAST");
  EXPECT_FLOAT_EQ(parameters[3].value, -1.5f);

  const std::string blanked = "#version 130\n" + blanks(curve) + "\n// after code: " + blanks(mask) + "\n" +
                              blanks(again) + "\n" + blanks(broken) + "\n" + blanks(no_value) +
                              "\nuniform float CURVE;\n" + blanks(last);
  EXPECT_EQ(source, blanked) << "the compiler sees blanks where every pragma line was, parsed or not";
}

// Parameters are looked up in the map by name, so the preset's keys and the shader's names must
// match. OTHER has no key and keeps 1.0.
TEST(PresetParameters, APresetKeyOfTheSameNameOverridesTheDefault) {
  PresetMap map;
  map["CURVE"] = {"0.75", "./"};
  map["MASK"] = {"", "./"};
  std::vector<ShaderParameter> parameters = {{"CURVE", 0.25f}, {"MASK", 3.0f}, {"OTHER", 1.0f}};
  apply_parameter_values(map, parameters);
  EXPECT_FLOAT_EQ(parameters[0].value, 0.75f);
  EXPECT_FLOAT_EQ(parameters[1].value, 3.0f) << "an empty value counts as absent";
  EXPECT_FLOAT_EQ(parameters[2].value, 1.0f);
}

// The 130 letters are read as one name, of which 127 are kept. The three left over must be skipped
// and not taken for the label, or the value 2.0 would not be found.
TEST(PresetParameters, LongNamesAreCutAt127Bytes) {
  std::string source = "#pragma parameter " + std::string(130, 'N') + " \"x\" 2.0\n";
  std::vector<ShaderParameter> parameters;
  collect_pragma_parameters(source, parameters);
  ASSERT_EQ(parameters.size(), 1u);
  EXPECT_EQ(parameters[0].name, std::string(127, 'N'));
  EXPECT_FLOAT_EQ(parameters[0].value, 2.0f);
}

}  // namespace
