/*
 * Checks the path from a ROM file on disk into the machine: a table row chosen by version,
 * validation against that row, the split into PRG and CHR, and the final store. The fixture gives
 * a test a temporary folder for damaged copies of the US cartridge and other unsuitable files. A
 * refusal comes back as false plus an error text, and the texts depend on the order of the checks:
 * iNES magic before size, size before CRC. A refused load must leave the machine as it was.
 */
#include "machine/rom_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "machine/crc32.h"
#include "machine/machine.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

const std::string us_cartridge = ZB_CARTRIDGE_DIR "/us.nes";
const std::string prototype_cartridge = ZB_CARTRIDGE_DIR "/prototype.nes";

// A file that can't be opened gives an empty vector rather than an error, which is why the tests
// that index into the result assert its size first.
std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct RomFiles : ::testing::Test {
  fs::path folder;

  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("zorblax-rom-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (folder / name).string();
    // The temporary stream closes at the end of this statement, so the contents are written out
    // before the path is returned. Writing the same name again replaces the old contents, which
    // the failure table relies on.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
};

TEST(RomTable, RowsAndFallbackToTheUsRelease) {
  EXPECT_STREQ(rom_info(0).file_name, "Zorblax (USA).nes");
  EXPECT_STREQ(rom_info(0).title, "Zorblax");
  EXPECT_EQ(rom_info(0).crc32, 0x02B9E7C2u);
  EXPECT_STREQ(rom_info(1).file_name, "Skitmoria - Zorblax (Japan) (Proto).nes");
  EXPECT_STREQ(rom_info(1).title, "Skitmoria - Zorblax");
  EXPECT_EQ(rom_info(1).crc32, 0x21E28F50u);
  for (int32_t other : {7, -1, 2}) EXPECT_EQ(rom_info(other).version, 0) << other;
}

TEST(Crc32, MatchesTheZlibCheckValue) {
  const std::string text = "123456789";
  EXPECT_EQ(crc32({reinterpret_cast<const uint8_t*>(text.data()), text.size()}), 0xCBF43926u);
}

// Other tests damage copies of the US file and expect a refusal; that proves something only if the
// undamaged file is accepted.
TEST_F(RomFiles, TestCartridgesPassTheirRowsCheck) {
  std::string error;
  EXPECT_TRUE(check_rom_file(us_cartridge, 0, error)) << error;
  EXPECT_TRUE(check_rom_file(prototype_cartridge, 1, error)) << error;
}

TEST_F(RomFiles, LoadSplitsPrgAndChr) {
  const std::vector<uint8_t> file = read_bytes(us_cartridge);
  ASSERT_EQ(file.size(), kRomFileSize);
  std::vector<uint8_t> prg(5, 0xEE), chr;
  std::string error;
  ASSERT_TRUE(read_rom_file(us_cartridge, 0, prg, chr, error)) << error;
  ASSERT_EQ(prg.size(), kPrgRomSize) << "a vector that held data is replaced, not appended to";
  ASSERT_EQ(chr.size(), kChrRomSize);
  // The file is a 16-byte header, then PRG, then CHR. The size asserts above keep both comparisons
  // inside the buffers.
  EXPECT_TRUE(std::equal(prg.begin(), prg.end(), file.begin() + 16));
  EXPECT_TRUE(std::equal(chr.begin(), chr.end(), file.begin() + 16 + kPrgRomSize));
}

TEST_F(RomFiles, FailuresAndTheirTexts) {
  const std::vector<uint8_t> good = read_bytes(us_cartridge);
  ASSERT_EQ(good.size(), kRomFileSize);

  std::vector<uint8_t> lengthened = good;
  lengthened.push_back(0);
  std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
  std::vector<uint8_t> altered = good;
  // One flipped bit past the header leaves magic and size right, so only the CRC can reject this
  // copy.
  altered[20000] ^= 0x01;
  // Sixteen bytes are enough to pass the magic test and fail on size; fifteen are not, even though
  // they begin with the magic.
  std::vector<uint8_t> header_only(good.begin(), good.begin() + 16);
  std::vector<uint8_t> fifteen(good.begin(), good.begin() + 15);
  std::vector<uint8_t> no_magic = good;
  no_magic[3] = 0x1B;

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t version;
    std::string expected_after_path;
  };
  const Case cases[] = {
      {"fifteen bytes that begin with the magic", fifteen, 0, " isn't an NES ROM file (iNES)"},
      {"wrong magic", no_magic, 0, " isn't an NES ROM file (iNES)"},
      {"header only", header_only, 0, " has the wrong size for Zorblax (USA).nes"},
      {"one extra byte", lengthened, 0, " has the wrong size for Zorblax (USA).nes"},
      {"one byte short", truncated, 0, " has the wrong size for Zorblax (USA).nes"},
      {"wrong size names the asked row", truncated, 1,
       " has the wrong size for Skitmoria - Zorblax (Japan) (Proto).nes"},
      {"US dump asked as the prototype", good, 1,
       " isn't the expected Skitmoria - Zorblax (Japan) (Proto).nes dump (CRC32 02B9E7C2, expected 21E28F50)"},
  };
  for (const Case& row : cases) {
    const std::string path = write("rom.nes", row.bytes);
    std::string error;
    EXPECT_FALSE(check_rom_file(path, row.version, error)) << row.name;
    EXPECT_EQ(error, path + row.expected_after_path) << row.name;
  }

  const std::string altered_path = write("altered.nes", altered);
  std::string error;
  EXPECT_FALSE(check_rom_file(altered_path, 0, error));
  // The CRC of the altered copy isn't written out in the test, so only the text around it is
  // compared.
  EXPECT_TRUE(error.starts_with(altered_path + " isn't the expected Zorblax (USA).nes dump (CRC32 ")) << error;
  EXPECT_TRUE(error.ends_with(", expected 02B9E7C2)")) << error;
}

TEST_F(RomFiles, MissingFileCantBeOpened) {
  const std::string path = (folder / "nowhere.nes").string();
  std::string error;
  EXPECT_FALSE(check_rom_file(path, 0, error));
  EXPECT_EQ(error, "can't open " + path);
}

TEST_F(RomFiles, HugeFileIsRefusedWithoutReadingItAll) {
  // Good leading contents get the file past the magic test, so the refusal is about its size.
  const std::string path = write("huge.nes", read_bytes(us_cartridge));
  // The ull suffix keeps the shift in 64 bits; as a 32-bit int, 4 << 30 would overflow.
  fs::resize_file(path, 4ull << 30);  // sparse: 4 GiB that are never read
  std::string error;
  EXPECT_FALSE(check_rom_file(path, 0, error));
  EXPECT_EQ(error, path + " has the wrong size for Zorblax (USA).nes");
}

TEST_F(RomFiles, PathsThatAreNotRegularFilesSaySoAtOnce) {
  const std::string fifo = (folder / "pipe.nes").string();
  const std::string subfolder = (folder / "folder.nes").string();
  fs::create_directory(subfolder);
  std::vector<std::pair<std::string, std::string>> cases = {
      {subfolder, subfolder + " is a folder, not a file"},
  };
  // Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero has no end,
  // so both have to be refused by file type before any reading starts.
  if (kHasFifos) {
    ASSERT_TRUE(make_fifo(fifo));
    cases.push_back({fifo, fifo + " isn't a regular file"});
    cases.push_back({"/dev/zero", "/dev/zero isn't a regular file"});
  }
  const HangGuard guard;
  for (const auto& [path, message] : cases) {
    MachinePtr machine = machine_new();
    machine->prg_rom.assign(3, 0x42);
    std::string error;
    EXPECT_FALSE(load_machine_rom(*machine, path, 0, error));
    EXPECT_EQ(error, message);
    EXPECT_EQ(machine->prg_rom, std::vector<uint8_t>(3, 0x42));
  }
}

TEST_F(RomFiles, FailedMachineLoadChangesNothing) {
  MachinePtr machine = machine_new();
  // Version 1 differs from the 0 requested below, so storing the version before the file is
  // accepted would show up here.
  machine->version = 1;
  machine->prg_rom.assign(3, 0x42);
  const std::string path = write("bad.nes", std::vector<uint8_t>(100, 0));
  std::string error;
  EXPECT_FALSE(load_machine_rom(*machine, path, 0, error));
  EXPECT_EQ(machine->version, 1);
  EXPECT_EQ(machine->prg_rom, std::vector<uint8_t>(3, 0x42));
  EXPECT_TRUE(machine->chr_rom.empty());
}

TEST_F(RomFiles, MachineLoadStoresTheRowsVersion) {
  MachinePtr machine = machine_new();
  std::string error;
  // Version 7 has no row of its own, so the US row is used and that row's version, 0, is stored
  // rather than the 7 asked for.
  ASSERT_TRUE(load_machine_rom(*machine, us_cartridge, 7, error)) << error;
  EXPECT_EQ(machine->version, 0);
  EXPECT_EQ(machine->prg_rom.size(), kPrgRomSize);
  ASSERT_TRUE(load_machine_rom(*machine, prototype_cartridge, 1, error)) << error;
  EXPECT_EQ(machine->version, 1);
}

}  // namespace
