/*
 * Runs the ROM search, the ROM checks and the missing-ROM report against real files on disk. The
 * RomFolders tests build a throwaway pair of folders, put good, damaged or odd entries in them,
 * and compare the returned paths and messages word for word. The MissingRomReport tests swap the
 * message box for a recorder and capture stderr. Both fixtures change state that belongs to the
 * whole process, the current folder and the message box handler, so each TearDown has to undo its
 * SetUp.
 */
#include "shell/rom_lookup.h"

#include <gtest/gtest.h>

#include "support/test_files.h"
#include "support/test_system.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "machine/rom_file.h"
#include "platform/message_box.h"

namespace {

namespace fs = std::filesystem;

// The table of bad US ROMs below spells this name out in its expected messages, so a change here
// has to be made there too.
const std::string kUsName = "Zorblax (USA).nes";
const std::string kPrototypeName = "Skitmoria - Zorblax (Japan) (Proto).nes";


// A working folder and a program folder of their own, each with an empty roms folder; the test
// runs inside the working folder, as the program would be started there.
class RomFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and test name keep test processes that run at the same time out of each
    // other's folders.
    root = fs::temp_directory_path() /
           ("zorblax_rom_lookup_" + std::to_string(process_id()) + "_" + test->name());
    // A run that was killed never reached TearDown, and a later process can get the same id;
    // leftovers would then count as files to find.
    fs::remove_all(root);
    fs::create_directories(root / "work" / "roms");
    fs::create_directories(root / "program" / "roms");
    // Has to be read before the next line changes it, since TearDown returns to it.
    previous_folder = fs::current_path();
    fs::current_path(root / "work");
    program = (root / "program").string() + "/";
  }
  void TearDown() override {
    // Comes before the removal: Windows won't delete a process's current folder, and elsewhere the
    // next test's current_path() would fail in a deleted one.
    fs::current_path(previous_folder);
    fs::remove_all(root);
  }

  // Writes contents to path (relative paths start in the working folder).
  static void put(const fs::path& path, const std::string& contents) {
    // The temporary stream closes at the end of the statement, so the contents are on disk when
    // put returns. Binary mode stops Windows from widening newline bytes, which would change a
    // ROM's size and CRC.
    std::ofstream(path, std::ios::binary) << contents;
  }
  static std::string cartridge(const char* name) {
    return read_whole(fs::path(ZB_CARTRIDGE_DIR) / name);
  }
  static std::string good_us() { return cartridge("us.nes"); }
  static std::string good_prototype() { return cartridge("prototype.nes"); }
  // Flips one bit past the header, so the size and header stay valid and only the checksum can
  // give the change away. The ROM is taken by value, leaving the caller's copy good.
  static std::string with_a_changed_byte(std::string rom) {
    rom[kInesHeaderSize + 100] ^= 0x01;
    return rom;
  }

  fs::path root;
  fs::path previous_folder;
  std::string program;  // the program's folder, ending in a separator
};

// --- find_rom_file ---

TEST_F(RomFolders, FindsTheWorkingFolderCopyFirst) {
  // One-letter contents are enough because find_rom_file goes by name alone; look_up_roms is what
  // checks contents.
  put("roms/" + kUsName, "x");
  put(program + "roms/" + kUsName, "y");
  std::vector<std::string> tried;
  EXPECT_EQ(find_rom_file(kUsName, program, &tried), "roms/" + kUsName);
  EXPECT_TRUE(tried.empty());
}

TEST_F(RomFolders, FindsTheCopyNextToTheProgram) {
  put(program + "roms/" + kUsName, "y");
  std::vector<std::string> tried;
  EXPECT_EQ(find_rom_file(kUsName, program, &tried), program + "roms/" + kUsName);
  // Only folders passed over before the hit are listed, not the one that held the file.
  EXPECT_EQ(tried, std::vector<std::string>{"roms/"});
}

// The program may sit in a folder of any script, a player's own for one.
TEST_F(RomFolders, FindsTheCopyNextToAProgramInANonAsciiFolder) {
  // The folder stays a UTF-8 string for the search, while utf8_path converts it for the filesystem
  // calls; a plain narrow string would be read in the active code page on Windows.
  const std::string folder = program + kJapaneseName + "/" + kAccentedName + "/";
  fs::create_directories(utf8_path(folder + "roms"));
  put(utf8_path(folder + "roms/" + kUsName), "y");
  EXPECT_EQ(find_rom_file(kUsName, folder, nullptr), folder + "roms/" + kUsName);
}

TEST_F(RomFolders, ListsEveryFolderTriedWhenNothingIsFound) {
#ifndef _WIN32
  // Windows file names ignore letter case: there this would be the file.
  put("roms/zorblax (usa).nes", "the name must match exactly");
#endif
  // The entry already there shows that the search appends to the list and doesn't clear it.
  std::vector<std::string> tried = {"kept"};
  EXPECT_EQ(find_rom_file(kUsName, program, &tried), "");
  EXPECT_EQ(tried, (std::vector<std::string>{"kept", "roms/", program + "roms/"}));

  std::vector<std::string> without_program;
  // An empty program folder drops the second place to look; it doesn't become a second "roms/".
  EXPECT_EQ(find_rom_file(kUsName, "", &without_program), "");
  EXPECT_EQ(without_program, std::vector<std::string>{"roms/"});
  EXPECT_EQ(find_rom_file(kUsName, program, nullptr), "");
}

TEST_F(RomFolders, ProgramFolderEndsInASeparator) {
  const std::string folder = program_folder();
  // Has to stop the test, as back() on an empty string is undefined.
  ASSERT_FALSE(folder.empty());
#ifdef _WIN32
  EXPECT_EQ(folder.back(), '\\') << "the system's own separator";
#else
  EXPECT_EQ(folder.back(), '/');
#endif
  EXPECT_TRUE(fs::is_directory(folder));
}

// --- look_up_roms ---

TEST_F(RomFolders, UsRomAloneIsEnoughAndThePrototypeIsNamedAsMissing) {
  put("roms/" + kUsName, good_us());
  RomLookupResult roms;
  std::string message;
  ASSERT_TRUE(look_up_roms(nullptr, program, roms, message));
  EXPECT_EQ(message, "");
  EXPECT_EQ(roms.us_rom_path, "roms/" + kUsName);
  EXPECT_FALSE(roms.prototype_rom_found);
  EXPECT_EQ(roms.prototype_rom_path, "");
  EXPECT_EQ(roms.prototype_error, "\"" + kPrototypeName + "\" wasn't found in the roms folder.");
}

TEST_F(RomFolders, FindsBothRomsInDifferentFolders) {
  put(program + "roms/" + kUsName, good_us());
  put("roms/" + kPrototypeName, good_prototype());
  RomLookupResult roms;
  std::string message;
  ASSERT_TRUE(look_up_roms(nullptr, program, roms, message));
  EXPECT_EQ(roms.us_rom_path, program + "roms/" + kUsName);
  EXPECT_TRUE(roms.prototype_rom_found);
  EXPECT_EQ(roms.prototype_rom_path, "roms/" + kPrototypeName);
  EXPECT_EQ(roms.prototype_error, "");
}

TEST_F(RomFolders, APrototypeWithWrongContentsKeepsTheLoadersReason) {
  put("roms/" + kUsName, good_us());
  put("roms/" + kPrototypeName, with_a_changed_byte(good_prototype()));
  RomLookupResult roms;
  std::string message;
  ASSERT_TRUE(look_up_roms(nullptr, program, roms, message));
  EXPECT_FALSE(roms.prototype_rom_found);
  // The path is set although the ROM was refused, so a path alone doesn't mean a usable prototype;
  // prototype_rom_found tells that.
  EXPECT_EQ(roms.prototype_rom_path, "roms/" + kPrototypeName);
  std::string loader_error;
  // Asking the loader directly gives the expected text, so this test doesn't depend on its
  // wording.
  check_rom_file(roms.prototype_rom_path, 1, loader_error);
  EXPECT_NE(loader_error, "");
  EXPECT_EQ(roms.prototype_error, loader_error);
}

TEST_F(RomFolders, TheFileNamedOnTheCommandLineIsNotSearchedFor) {
  put("elsewhere.nes", good_us());
  // A decoy: if the roms folder were searched, this file would be picked and the lookup would
  // fail.
  put("roms/" + kUsName, "not a ROM");
  RomLookupResult roms;
  std::string message;
  ASSERT_TRUE(look_up_roms("elsewhere.nes", program, roms, message));
  EXPECT_EQ(roms.us_rom_path, "elsewhere.nes");
}

struct BadUsRomCase {
  const char* name;
  const char* argument;                // null: searched for in the roms folders
  // nullopt leaves no file at all, whereas an empty string would write an empty one.
  std::optional<std::string> us_file;  // in the working folder's roms
  std::string expected_detail;         // the text after the blank line, or a part of it
  // False for the CRC row, whose message goes on with the computed checksum after the expected
  // part.
  bool detail_is_whole = true;
};

TEST_F(RomFolders, BadOrMissingUsRomGivesTheMessageAndSkipsThePrototype) {
  const std::string good = good_us();
  // A good prototype is there for every row, so the empty prototype fields checked at the end mean
  // it was never looked at, not that it was missing.
  put("roms/" + kPrototypeName, good_prototype());
  const BadUsRomCase cases[] = {
      {"found nowhere", nullptr, std::nullopt,
       "\"Zorblax (USA).nes\" wasn't found. Looked in:\n  roms/\n  " + program + "roms/"},
      {"an empty argument is a path that isn't found, with no folders", "", std::nullopt,
       "\"Zorblax (USA).nes\" wasn't found. Looked in:"},
      {"a named file that doesn't exist; the roms folder isn't searched", "missing.nes", good,
       "can't open missing.nes"},
      {"not an iNES file", nullptr, "hello", "roms/Zorblax (USA).nes isn't an NES ROM file (iNES)"},
      {"one byte short", nullptr, good.substr(0, good.size() - 1),
       "roms/Zorblax (USA).nes has the wrong size for Zorblax (USA).nes"},
      {"wrong CRC", nullptr, with_a_changed_byte(good),
       "roms/Zorblax (USA).nes isn't the expected Zorblax (USA).nes dump (CRC32 ", false},
  };
  for (const BadUsRomCase& row : cases) {
    SCOPED_TRACE(row.name);
    // Clears the previous row's file; removing one that isn't there is no error.
    fs::remove("roms/" + kUsName);
    if (row.us_file) put("roms/" + kUsName, *row.us_file);

    RomLookupResult roms;
    std::string message;
    EXPECT_FALSE(look_up_roms(row.argument, program, roms, message));
    // Stops here on a mismatch, because substr throws when the message is shorter than the prefix.
    ASSERT_TRUE(message.starts_with(kNeedsUsRom)) << message;
    const std::string detail = message.substr(kNeedsUsRom.size());
    if (row.detail_is_whole) {
      EXPECT_EQ(detail, row.expected_detail);
    } else {
      EXPECT_TRUE(detail.starts_with(row.expected_detail)) << detail;
    }
    EXPECT_EQ(roms.prototype_rom_path, "");
    EXPECT_EQ(roms.prototype_error, "");
  }
}

struct SpecialEntryCase {
  const char* name;
  bool fifo;  // else a folder
  const char* words;
};

// An entry of the ROM's name that can't be read as a file is named, not taken for a missing one
// or waited on; the other roms folder isn't searched past it.
TEST_F(RomFolders, EntriesThatAreNotRegularFilesAreNamedAtOnce) {
  const SpecialEntryCase cases[] = {
      {"a FIFO", true, " isn't a regular file"},
      {"a folder", false, " is a folder, not a file"},
  };
  // With a good copy in the second folder, a search that went past the odd entry would succeed and
  // fail the checks below.
  put(program + "roms/" + kUsName, good_us());
  // Opening a FIFO for reading waits for a writer, and none ever comes here, so the guard is in
  // place before the first lookup.
  const HangGuard guard;
  for (const SpecialEntryCase& row : cases) {
    if (row.fifo && !kHasFifos) continue;
    SCOPED_TRACE(row.name);
    // The previous row leaves a regular US file and an odd prototype entry; remove_all copes with
    // files, folders and absent names alike.
    for (const std::string& name : {kUsName, kPrototypeName}) fs::remove_all("roms/" + name);
    const auto make = [&](const std::string& path) {
      if (row.fifo) {
        ASSERT_TRUE(make_fifo(path));
      } else {
        fs::create_directory(path);
      }
    };
    make("roms/" + kUsName);
    std::vector<std::string> tried;
    EXPECT_EQ(find_rom_file(kUsName, program, &tried), "roms/" + kUsName);
    EXPECT_TRUE(tried.empty());
    RomLookupResult roms;
    std::string message;
    EXPECT_FALSE(look_up_roms(nullptr, program, roms, message));
    EXPECT_EQ(message, kNeedsUsRom + "roms/" + kUsName + row.words);

    // The US ROM has to be good now, or the lookup would end before it reached the prototype.
    fs::remove_all("roms/" + kUsName);
    put("roms/" + kUsName, good_us());
    make("roms/" + kPrototypeName);
    ASSERT_TRUE(look_up_roms(nullptr, program, roms, message));
    EXPECT_FALSE(roms.prototype_rom_found);
    EXPECT_EQ(roms.prototype_rom_path, "roms/" + kPrototypeName);
    EXPECT_EQ(roms.prototype_error, "roms/" + kPrototypeName + row.words);
  }
}

// --- The report of a missing ROM ---

struct ShownBox {
  int count = 0;
  // Starts as a kind the tests don't expect, so kError can only come from a recorded call.
  MessageBoxKind kind = MessageBoxKind::kWarning;
  std::string title;
  std::string text;
};
// Global because the handler is a plain function with nowhere else to leave what it was given.
ShownBox shown_box;

void record_box(MessageBoxKind kind, const char* title, const std::string& text) {
  ++shown_box.count;
  shown_box.kind = kind;
  shown_box.title = title;
  shown_box.text = text;
}

class MissingRomReport : public ::testing::Test {
 protected:
  void SetUp() override {
    // Results of an earlier test would otherwise still be counted.
    shown_box = {};
    set_message_box_handler(record_box);
  }
  void TearDown() override { set_message_box_handler(nullptr); }
};

TEST_F(MissingRomReport, WindowedRunShowsTheMessageInAnErrorBoxToo) {
  const std::string message = kNeedsUsRom + "can't open x.nes";
  ::testing::internal::CaptureStderr();
  // The flag means headless: false gives stderr and the box, true stderr alone. The newline is
  // added only for stderr; the box gets the message unchanged.
  report_missing_rom(message, false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), message + "\n");
  EXPECT_EQ(shown_box.count, 1);
  EXPECT_EQ(shown_box.kind, MessageBoxKind::kError);
  EXPECT_EQ(shown_box.title, "Zorblax: ROM needed");
  EXPECT_EQ(shown_box.text, message);
}

TEST_F(MissingRomReport, HeadlessRunShowsNoBox) {
  ::testing::internal::CaptureStderr();
  report_missing_rom("no ROM", true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "no ROM\n");
  EXPECT_EQ(shown_box.count, 0);
}

}  // namespace
