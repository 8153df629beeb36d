/*
 * Pins down the remix seed and the random streams grown from it, mostly against constants worked
 * out beforehand. A 32-bit seed is mixed from time and random bits, shown as text and parsed back,
 * and each task turns it into a stream with its own start state. Every draw moves that state, so
 * the tests compare states to count draws, and the order of calls on one stream decides what each
 * returns.
 */
#include "features/remix_seed.h"

#include <gtest/gtest.h>

#include <numeric>
#include <optional>

namespace {

// SplitMix64 from state 0 is the generator's published first output.
TEST(RemixStream, FirstOutputFromZeroIsTheKnownSplitMix64Value) {
  RemixStream stream;
  EXPECT_EQ(stream.next(), 0xE220A8397B1DCDAFull);
  // The state moves by the bare increment and the mixing touches only the returned value, so n
  // draws add n times this constant.
  EXPECT_EQ(stream.state, 0x9E3779B97F4A7C15ull);
}

struct StreamCase {
  const char* name;
  RemixStream (*make)(uint32_t);
  uint32_t seed;
  // The seed is XORed into the high 32 bits of a task constant: for door, 0x446F6F72 ^ 0x1A2B3C4D
  // = 0x5E44533F, with the low half left alone.
  uint64_t initial;
  uint64_t outputs[3];
};

// Worked out apart from the code, from the task constants and the seed shifted as 64 bits.
const StreamCase kStreamCases[] = {
    {"door 1A2B-3C4D", door_stream, 0x1A2B3C4D, 0x5E44533F4D617A65ull,
     {0x49EC2E9D95B81631ull, 0xC52CF9EC407FAC9Aull, 0x079EB7FDDC6693B7ull}},
    {"enemy 1A2B-3C4D", enemy_stream, 0x1A2B3C4D, 0x5F45592079446561ull,
     {0x1524EDF0184B6082ull, 0x382A3CDE48D3F978ull, 0x7C87F0550B7D850Cull}},
    {"boss 1A2B-3C4D", boss_stream, 0x1A2B3C4D, 0x40444E2F363B2211ull,
     {0xF6AB9EE887E0F54Dull, 0x201127333F08E5D6ull, 0xB0EDFBA85DA954D7ull}},
    {"door 0000-0000", door_stream, 0, 0x446F6F724D617A65ull,
     {0xA67D098F89CDF252ull, 0xC8F2D9961E540A32ull, 0xAE2940F032EC9950ull}},
    {"enemy 0000-0000", enemy_stream, 0, 0x456E656D79446561ull,
     {0xD81381E1FEA83E35ull, 0x86270378B409B0D8ull, 0xF53D5C4F407996BCull}},
    {"boss 0000-0000", boss_stream, 0, 0x5A6F7262363B2211ull,
     {0x723CE2CB55230114ull, 0x12DD5E401F112FB3ull, 0x4DACD02B81DE379Dull}},
};

TEST(RemixStream, EachTaskStreamGivesItsKnownOutputs) {
  for (const StreamCase& row : kStreamCases) {
    SCOPED_TRACE(row.name);
    RemixStream stream = row.make(row.seed);
    EXPECT_EQ(stream.state, row.initial);
    for (const uint64_t expected : row.outputs) EXPECT_EQ(stream.next(), expected);
  }
}

TEST(RemixStream, IndexIsThePlainRemainderOfTheNextOutput) {
  RemixStream stream = door_stream(0x1A2B3C4D);
  // A range of 1 can only give 0 but still uses up an output, so the next two calls see the second
  // and third.
  EXPECT_EQ(stream.index(1), 0u);
  EXPECT_EQ(stream.index(7), static_cast<uint32_t>(0xC52CF9EC407FAC9Aull % 7));
  EXPECT_EQ(stream.index(1000), static_cast<uint32_t>(0x079EB7FDDC6693B7ull % 1000));
}

TEST(RemixStream, ShuffleDrawsFromTheEndOncePerElementButTheFirst) {
  RemixStream stream = door_stream(0x1A2B3C4D);
  std::vector<int> items(8);
  std::iota(items.begin(), items.end(), 0);
  stream.shuffle(items);
  // The first output is 1 modulo 8, so positions 7 and 1 swap and 1 ends up last; the second is 4
  // modulo 7, which puts the 4 at position 6.
  EXPECT_EQ(items, (std::vector<int>{0, 3, 6, 2, 7, 5, 4, 1}));
  EXPECT_EQ(stream.state, door_stream(0x1A2B3C4D).state + 7 * 0x9E3779B97F4A7C15ull);

  for (std::size_t size : {0u, 1u}) {
    RemixStream untouched = door_stream(5);
    std::vector<int> few(size, 9);
    untouched.shuffle(few);
    EXPECT_EQ(untouched.state, door_stream(5).state) << size << " elements";
  }
}

TEST(RemixSeed, NewSeedMixesTimeAndRandomBitsAndIsNeverZero) {
  // The time's hash is the high half of ticks * 0x9E3779B97F4A7C15: 0xFD1EB68E for 1,000,000 ns.
  EXPECT_EQ(new_remix_seed(1000000, 0x12345678), 0x12345678u ^ 0xFD1EB68Eu);
  // The random bits equal the time's hash here, so the XOR gives 0 and 1 takes its place.
  EXPECT_EQ(new_remix_seed(1000000, 0xFD1EB68E), 1u);
  EXPECT_EQ(new_remix_seed(0, 0), 1u);
  EXPECT_EQ(new_remix_seed(0, 7), 7u);
}

TEST(RemixSeed, FormatsTwoGroupsOfFourUpperCaseDigits) {
  EXPECT_EQ(format_remix_seed(0x1A2B3C4D), "1A2B-3C4D");
  EXPECT_EQ(format_remix_seed(0), "0000-0000");
  EXPECT_EQ(format_remix_seed(0xFFFFFFFF), "FFFF-FFFF");
  EXPECT_EQ(format_remix_seed(0x000A00B0), "000A-00B0");
}

TEST(RemixSeed, ParsesSeedTextsOrRefusesThem) {
  struct Row {
    const char* text;
    std::optional<uint32_t> seed;
  };
  const Row rows[] = {
      {"1A2B-3C4D", 0x1A2B3C4D},
      {"1a2b-3c4d", 0x1A2B3C4D},
      {"1A2B3C4D", 0x1A2B3C4D},
      {"1A2B--3C4D", 0x1A2B3C4D},
      {"  1A2B - 3C4D  ", 0x1A2B3C4D},
      {"1 A 2 B 3 C 4 D", 0x1A2B3C4D},
      {"-1A2B3C4D-", 0x1A2B3C4D},
      {"0000-0000", 0u},
      {"FFFF-FFFF", 0xFFFFFFFFu},
      {"1A2B", 0x00001A2Bu},
      {"f", 0xFu},
      {"", std::nullopt},
      {"---  --", std::nullopt},
      {"1A2B-3C4D5", std::nullopt},  // a ninth digit, never wrapped into the seed
      {"1FFFF-FFFF", std::nullopt},
      {"1A2G-3C4D", std::nullopt},
      {"0x1A2B", std::nullopt},
      {"1A2B_3C4D", std::nullopt},
      {"+1A2B", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // A marker no row expects, which shows that a refused text leaves the caller's seed unwritten.
    uint32_t seed = 0xDEADBEEF;
    const bool parsed = parse_remix_seed(row.text, seed);
    EXPECT_EQ(parsed, row.seed.has_value());
    EXPECT_EQ(seed, row.seed.value_or(0xDEADBEEF));
  }
}

// The loop counter is 64 bits wide because a 32-bit one could never exceed 0xFFFFFFFF, and the
// loop would not end.
TEST(RemixSeed, FormattedSeedsParseBackToThemselves) {
  // Every 32-bit value would take too long; a stride through all of them, and the ends.
  for (uint64_t value = 0; value <= 0xFFFFFFFFull; value += 53077) {
    uint32_t seed = 0;
    ASSERT_TRUE(parse_remix_seed(format_remix_seed(static_cast<uint32_t>(value)), seed));
    ASSERT_EQ(seed, value);
  }
  // 4294967295 is no multiple of 53077; the stride stops at 4294937763, so the top value needs its
  // own check.
  uint32_t seed = 0;
  ASSERT_TRUE(parse_remix_seed(format_remix_seed(0xFFFFFFFF), seed));
  EXPECT_EQ(seed, 0xFFFFFFFFu);
}

}  // namespace
