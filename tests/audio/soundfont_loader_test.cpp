/*
 * Fonts built in memory by the sf2 fixture are turned into file bytes and given to the synth
 * loader, and the tests compare the resulting presets, regions and samples with worked-out values.
 * Bytes reach the loader from memory, through a stream with callbacks, or from a path on disk.
 * Malformed fonts are made by patching the bytes of a good font or by rebuilding its tables with
 * one table changed, and each must give no synth and an exact message. A few tests go on to play
 * notes, to tie the number of regions to the number of voices. Fields such as offset, end and
 * loop_end are checked after the loader's own adjustments, so they differ from the header numbers
 * by one in places.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "audio/soundfont_synth.h"
#include "sf2_fixture.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

using sf2::Font;
using sf2::Gen;

using sf2::SynthPtr;

// The synth belongs to the returned pointer, which is null when the font is refused; the reason is
// then in error.
SynthPtr load(const std::vector<uint8_t>& bytes, std::string& error) {
  return SynthPtr(synth_load_memory(bytes.data(), bytes.size(), error));
}

// Uses EXPECT because a gtest ASSERT can't leave a function that returns a value, so a refused
// font is reported here and still comes back as null. The bytes are a temporary that is gone
// before the caller sees the synth, so the synth must not point into them.
SynthPtr load_ok(const Font& font) {
  std::string error;
  SynthPtr synth = load(font.bytes(), error);
  EXPECT_NE(synth, nullptr) << error;
  return synth;
}

// Each sample's value is its own index. The count has to stay within 32768 for the values to fit
// in 16 bits.
std::vector<int16_t> ramp(int count) {
  std::vector<int16_t> data(count);
  for (int i = 0; i < count; ++i) data[i] = static_cast<int16_t>(i);
  return data;
}

// One preset with one region pins the conversion from header numbers to region fields, the
// generator defaults and the scaling of samples to floats.
TEST(SoundFontLoader, ReadsPresetsRegionsAndSamples) {
  // The header reads start 0, end 3, loop 1 to 3, rate, root key and correction in cents. The data
  // holds four samples, so there is just room for the end to move one further.
  Font font = sf2::single_zone_font({0, 16384, -32767, 32767}, {}, {}, {"S", 0, 3, 1, 3, 22050, 64, -5});
  font.presets[0].name = "ABCDEFGHIJKLMNOPQRST";  // all 20 bytes used: the last becomes 0
  font.presets[0].program = 7;
  SynthPtr synth = load_ok(font);
  ASSERT_EQ(synth->presets.size(), 1u);
  const SynthPreset& preset = synth->presets[0];
  EXPECT_STREQ(preset.name, "ABCDEFGHIJKLMNOPQRS");
  EXPECT_EQ(preset.program, 7);
  ASSERT_EQ(preset.regions.size(), 1u);
  const SynthRegion& r = preset.regions[0];
  EXPECT_EQ(r.sample_rate, 22050u);
  EXPECT_EQ(r.pitch_keycenter, 64);
  EXPECT_EQ(r.tune, -5);
  EXPECT_EQ(r.offset, 0);
  EXPECT_EQ(r.end, 4);  // header end 3 below the total: one more
  EXPECT_EQ(r.loop_start, 1);
  EXPECT_EQ(r.loop_end, 2);  // header loop end less one
  EXPECT_EQ(r.pitch_keytrack, 100);
  EXPECT_EQ(r.initial_filter_fc, 13500);
  EXPECT_EQ(r.ampenv.attack, 0.0f);  // -12000 tc is no time
  // The count covers the font's own samples. The zero checked at index 4 lies one past it, so that
  // interpolation at the last sample has a neighbour to read.
  ASSERT_EQ(synth->sample_count, 4u);
  // Samples are divided by 32767, not 32768, so -32767 comes out as exactly -1.
  EXPECT_FLOAT_EQ(synth->samples[1], 16384 / 32767.0f);
  EXPECT_FLOAT_EQ(synth->samples[2], -1.0f);
  EXPECT_EQ(synth->samples[4], 0.0f) << "a zero after the data for interpolation";
}

// Two presets share bank 0 and program 2, so the sort has to be stable: "first" stays ahead of
// "second" because it came first in the file.
TEST(SoundFontLoader, SortsPresetsByBankThenProgramInFileOrder) {
  Font font = sf2::single_zone_font(ramp(8));
  // All five presets share this zone and so the same instrument; they differ just in name, program
  // and bank, given in that order.
  const sf2::Zone zone = {{sf2::kInstrument, 0}};
  font.presets = {{"drums", 0, 128, {zone}}, {"b", 5, 0, {zone}}, {"first", 2, 0, {zone}},
                  {"second", 2, 0, {zone}}, {"bank1", 0, 1, {zone}}};
  SynthPtr synth = load_ok(font);
  std::vector<std::string> names;
  for (const SynthPreset& p : synth->presets) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "b", "bank1", "drums"}));
}

// One row of the merge table: the generators for each level and what the single region must then
// hold.
struct MergeCase {
  const char* name;
  sf2::Zone preset_zone;
  sf2::Zone instrument_zone;
  // Null in the row that expects no region, as there is nothing to look at.
  std::function<void(const SynthRegion&)> check;
  size_t regions = 1;
};

// A preset's values are added to the instrument's, then limited. Attenuation 100 + 60 is 160
// units, 6.4 dB; 1000 + 1000 is held at 1440, 57.6 dB. Pan 300 + 300 is held at 500, which is 0.5.
// The default cutoff 13500 - 13000 gives 500, raised to 1500. Loop end is 5000, less one, less
// ten: 4989.
TEST(SoundFontLoader, MergesPresetAndInstrumentZones) {
  // The attack row sets the instrument's time to 0 on purpose: 1200 + 0 timecents is 2 seconds,
  // whereas the default of -12000 would swamp the preset's 1200. Sustain of 60 cB is 6 dB down,
  // hence 10^(-6/20). A hold that scales with the key can't become seconds yet, because its length
  // depends on the note played.
  const MergeCase cases[] = {
      {"key ranges narrow to the overlap", {sf2::range(sf2::kKeyRange, 64, 100)},
       {sf2::range(sf2::kKeyRange, 60, 72)},
       [](const SynthRegion& r) {
         // The larger of the low keys, 64 and 60, and the smaller of the high keys, 100 and 72.
         EXPECT_EQ(r.lokey, 64);
         EXPECT_EQ(r.hikey, 72);
       }},
      {"key ranges apart give no region", {sf2::range(sf2::kKeyRange, 80, 100)},
       {sf2::range(sf2::kKeyRange, 60, 72)}, nullptr, 0},
      {"velocity ranges narrow", {sf2::range(sf2::kVelRange, 10, 90)}, {sf2::range(sf2::kVelRange, 50, 127)},
       [](const SynthRegion& r) {
         // The same rule as for keys: the larger of 10 and 50, the smaller of 90 and 127.
         EXPECT_EQ(r.lovel, 50);
         EXPECT_EQ(r.hivel, 90);
       }},
      {"attenuation adds, 0.04 dB a unit", {{sf2::kInitialAttenuation, 100}}, {{sf2::kInitialAttenuation, 60}},
       [](const SynthRegion& r) { EXPECT_FLOAT_EQ(r.attenuation, 6.4f); }},
      {"attenuation is held at 1440 units", {{sf2::kInitialAttenuation, 1000}}, {{sf2::kInitialAttenuation, 1000}},
       [](const SynthRegion& r) { EXPECT_FLOAT_EQ(r.attenuation, 57.6f); }},
      {"pan adds and is held at the right", {{sf2::kPan, 300}}, {{sf2::kPan, 300}},
       [](const SynthRegion& r) { EXPECT_FLOAT_EQ(r.pan, 0.5f); }},
      {"pan to the left", {}, {sf2::signed_gen(sf2::kPan, -250)},
       [](const SynthRegion& r) { EXPECT_FLOAT_EQ(r.pan, -0.25f); }},
      {"sample mode 3 loops while held", {}, {{sf2::kSampleModes, 3}},
       [](const SynthRegion& r) { EXPECT_EQ(r.loop_mode, 2); }},
      {"sample mode 1 loops", {}, {{sf2::kSampleModes, 1}}, [](const SynthRegion& r) { EXPECT_EQ(r.loop_mode, 1); }},
      {"sample mode 2 is no loop", {}, {{sf2::kSampleModes, 2}},
       [](const SynthRegion& r) { EXPECT_EQ(r.loop_mode, 0); }},
      {"a preset's sample mode is not merged", {{sf2::kSampleModes, 1}}, {},
       [](const SynthRegion& r) { EXPECT_EQ(r.loop_mode, 0); }},
      {"loop end offset", {}, {sf2::signed_gen(sf2::kLoopEndOffset, -10)},
       [](const SynthRegion& r) { EXPECT_EQ(r.loop_end, 4989); }},
      {"hold of -12000 tc is no time", {}, {sf2::signed_gen(sf2::kHoldVolEnv, -12000)},
       [](const SynthRegion& r) { EXPECT_EQ(r.ampenv.hold, 0.0f); }},
      {"a key-scaled hold stays in timecents", {},
       {sf2::signed_gen(sf2::kHoldVolEnv, -12000), {sf2::kKeynumToVolEnvHold, 50}},
       [](const SynthRegion& r) { EXPECT_EQ(r.ampenv.hold, -12000.0f); }},
      {"attack times add in timecents", {{sf2::kAttackVolEnv, 1200}}, {{sf2::kAttackVolEnv, 0}},
       [](const SynthRegion& r) { EXPECT_FLOAT_EQ(r.ampenv.attack, 2.0f); }},
      {"sustain 60 cB is a gain of 10^-0.3", {}, {{sf2::kSustainVolEnv, 60}},
       [](const SynthRegion& r) { EXPECT_NEAR(r.ampenv.sustain, 0.50119f, 1e-5); }},
      {"sustain 1000 cB or more is silence", {{sf2::kSustainVolEnv, 500}}, {{sf2::kSustainVolEnv, 500}},
       [](const SynthRegion& r) { EXPECT_EQ(r.ampenv.sustain, 0.0f); }},
      {"filter cutoff adds and is held at 1500", {sf2::signed_gen(sf2::kInitialFilterFc, -13000)}, {},
       [](const SynthRegion& r) { EXPECT_EQ(r.initial_filter_fc, 1500); }},
      {"tuning adds", {{sf2::kCoarseTune, 2}, {sf2::kFineTune, 10}}, {{sf2::kCoarseTune, 1}, {sf2::kFineTune, 5}},
       [](const SynthRegion& r) {
         // Semitones and cents are summed apart: 2 + 1 and 10 + 5. The sample header's correction
         // is 0 here, so it adds nothing to the cents.
         EXPECT_EQ(r.transpose, 3);
         EXPECT_EQ(r.tune, 15);
       }},
      {"overriding root key", {}, {{sf2::kOverridingRootKey, 69}},
       [](const SynthRegion& r) { EXPECT_EQ(r.pitch_keycenter, 69); }},
      {"exclusive class", {}, {{sf2::kExclusiveClass, 3}}, [](const SynthRegion& r) { EXPECT_EQ(r.group, 3u); }},
      {"start offsets reach the sample in 32768 steps", {}, {{sf2::kStartOffset, 5}},
       [](const SynthRegion& r) { EXPECT_EQ(r.offset, 5); }},
  };
  for (const MergeCase& row : cases) {
    // The loop, 100 to 5000, lies well inside 6000 samples, so a small loop offset shows up as
    // itself and isn't held at either end of the data.
    Font font = sf2::single_zone_font(ramp(6000), row.preset_zone, row.instrument_zone,
                                      {"S", 0, 5999, 100, 5000, 44100, 60, 0});
    SynthPtr synth = load_ok(font);
    ASSERT_NE(synth, nullptr) << row.name;
    // Has to stop the test on a mismatch, since the check below reads region 0.
    ASSERT_EQ(synth->presets[0].regions.size(), row.regions) << row.name;
    if (row.check) {
      // The checks are lambdas shared by no row name of their own; the trace adds the row to any
      // failure inside them.
      SCOPED_TRACE(row.name);
      row.check(synth->presets[0].regions[0]);
    }
  }
}

// Generators of a global zone act as defaults for the later zones at the same level, and a zone's
// generators count up to the one that names its sample or instrument.
TEST(SoundFontLoader, GlobalZonesApplyToTheZonesAfterThem) {
  Font font;
  font.data = ramp(100);
  // Both samples lie in one block of data: B starts at 50, which is why the second region's offset
  // is 50 and not 0.
  font.samples = {{"A", 0, 50, 0, 0, 44100, 60, 0}, {"B", 50, 99, 0, 0, 44100, 72, 0}};
  // Instrument: a global zone (no sample) with attenuation, then two sample zones, the second
  // changing attenuation after its sampleID (too late for that sample).
  font.instruments = {{"I",
                       {{{sf2::kInitialAttenuation, 50}},
                        {sf2::range(sf2::kKeyRange, 0, 59), {sf2::kSampleId, 0}},
                        {{sf2::kSampleId, 1}, {sf2::kInitialAttenuation, 300}}}}};
  // Preset: a global zone with coarse tune, then one instrument zone.
  font.presets = {{"P", 0, 0, {{{sf2::kCoarseTune, 2}}, {{sf2::kInstrument, 0}}}}};
  SynthPtr synth = load_ok(font);
  const auto& regions = synth->presets[0].regions;
  ASSERT_EQ(regions.size(), 2u);
  // 50 units at 0.04 dB each, taken from the instrument's global zone.
  EXPECT_FLOAT_EQ(regions[0].attenuation, 2.0f);
  EXPECT_EQ(regions[0].hikey, 59);
  // Comes from the preset's global zone, which reaches both regions through the instrument zone
  // after it.
  EXPECT_EQ(regions[0].transpose, 2);
  EXPECT_FLOAT_EQ(regions[1].attenuation, 2.0f) << "the generator after the sampleID came too late";
  EXPECT_EQ(regions[1].pitch_keycenter, 72);
  EXPECT_EQ(regions[1].offset, 50);
}

TEST(SoundFontLoader, StepsOverOtherChunksAndLists) {
  const Font font = sf2::single_zone_font(ramp(16));
  // Only an id's first character must be visible: the others may be anything.
  const std::string odd_id("!\x01\xff ", 4);
  // The empty phdr in the "xtra" list comes before the real one in pdta. A loader that took tables
  // from any list would pick it up and find no presets.
  const auto bytes = Font::assemble({sf2::chunk("junk", {1, 2, 3, 4}), sf2::chunk(odd_id, {5, 6}),
                                     sf2::list("INFO", {sf2::chunk("INAM", {'x', 0})}),
                                     sf2::list("sdta", {sf2::chunk("ab12", {9, 9}), sf2::chunk("smpl", font.sample_bytes()),
                                                        sf2::chunk("smpl", {1, 1, 1, 1})}),
                                     sf2::list("xtra", {sf2::chunk("phdr", {})}), font.pdta()});
  std::string error;
  SynthPtr synth = load(bytes, error);
  ASSERT_NE(synth, nullptr) << error;
  // The second smpl holds 4 bytes, so a loader that took the last one would count 2 samples and
  // one that joined them 18.
  EXPECT_EQ(synth->sample_count, 16u) << "the second smpl is skipped";
  EXPECT_EQ(synth->presets.size(), 1u);
}

// A stream that hands over one byte at a time and doesn't know its size.
struct TrickleStream {
  std::vector<uint8_t> bytes;
  // The next byte to hand over. It never passes the end: read moves it by one only when a byte is
  // left, and skip refuses to go further than what remains.
  size_t at = 0;
  static size_t read(void* data, void* buffer, size_t count) {
    auto* s = static_cast<TrickleStream*>(data);
    // Zero means the end of the data, so a loader must ask again after a short read and give up
    // only on zero.
    if (count == 0 || s->at >= s->bytes.size()) return 0;
    *static_cast<uint8_t*>(buffer) = s->bytes[s->at++];
    return 1;
  }
  static bool skip(void* data, uint64_t count) {
    auto* s = static_cast<TrickleStream*>(data);
    // All or nothing: a skip past the end leaves the position alone. The subtraction can't wrap
    // because the position is at most the size.
    if (count > s->bytes.size() - s->at) return false;
    s->at += count;
    return true;
  }
};

// A read may return less than was asked for, so each header and table has to be gathered in a
// loop.
TEST(SoundFontLoader, ShortReadsAndAnUnknownSizeAreFine) {
  TrickleStream trickle{sf2::single_zone_font(ramp(16)).bytes()};
  // The size of -1 means unknown. The stream holds a bare pointer to the trickle object, which
  // must outlive the load.
  SynthStream stream{&trickle, -1, TrickleStream::read, TrickleStream::skip};
  std::string error;
  SynthPtr synth(synth_load(stream, error));
  ASSERT_NE(synth, nullptr) << error;
  EXPECT_EQ(synth->presets[0].regions.size(), 1u);

  // Cut short, the same stream fails cleanly however the size is unknown.
  TrickleStream cut{sf2::single_zone_font(ramp(16)).bytes()};
  // The sample headers come last in the file, so the cut falls inside them. With no size to
  // compare, the shortfall can't be seen from the RIFF header and shows when the bytes run out,
  // hence a different message from the one for a cut file of known size.
  cut.bytes.resize(cut.bytes.size() - 30);
  SynthStream cut_stream{&cut, -1, TrickleStream::read, TrickleStream::skip};
  EXPECT_EQ(synth_load(cut_stream, error), nullptr);
  EXPECT_EQ(error, "the file ends early");
}

// --- Malformed fonts ---

using Tables = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Rebuilds the font after the change, so the chunk and list sizes fit the altered tables. The
// loader then gets past the chunk walk and fails on the table's contents. The sample data stays as
// it was.
std::vector<uint8_t> with_tables(const Font& font, const std::function<void(Tables&)>& change) {
  Tables tables = font.tables();
  change(tables);
  std::vector<std::vector<uint8_t>> chunks;
  for (const auto& [id, bytes] : tables) chunks.push_back(sf2::chunk(id, bytes));
  return Font::assemble({font.sdta(), sf2::list("pdta", chunks)});
}

// Gives a reference to the table itself, so that edits reach the font being rebuilt. An unknown id
// gives an empty vector, in which set16 would write out of bounds, so the id must be one the font
// has.
std::vector<uint8_t>& table(Tables& tables, const std::string& id) {
  for (auto& [name, bytes] : tables) {
    if (name == id) return bytes;
  }
  static std::vector<uint8_t> none;
  return none;
}

// RIFF numbers are little-endian: 0x1234 is stored as 34 12. Both bytes must already exist, as
// nothing is resized.
void set16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  bytes[at] = value & 0xFF;
  bytes[at + 1] = value >> 8;
}
// The low half goes first, so 0x7FFFFFFF becomes FF FF FF 7F.
void set32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  set16(bytes, at, value & 0xFFFF);
  set16(bytes, at + 2, value >> 16);
}

// One preset zone naming one instrument refs times, the instrument with zones sample zones:
// refs × zones regions from a file of a few bytes per zone. With apart, the preset's keys and
// the instrument's never meet, and no region is made at all.
Font multiplied_font(int refs, int zones, bool apart = false) {
  Font font = sf2::single_zone_font(ramp(16));
  sf2::Zone preset_zone;
  // The range has to come before the instrument generators to apply to them. Keys 100 to 127 here
  // and 0 to 99 below share no key.
  if (apart) preset_zone.push_back(sf2::range(sf2::kKeyRange, 100, 127));
  // One zone may name an instrument repeatedly, and each naming brings in all of the instrument's
  // zones again. This is how the region count becomes a product while the file grows by a sum.
  preset_zone.insert(preset_zone.end(), static_cast<size_t>(refs), Gen{sf2::kInstrument, 0});
  font.presets[0].zones = {preset_zone};
  sf2::Zone instrument_zone;
  if (apart) instrument_zone.push_back(sf2::range(sf2::kKeyRange, 0, 99));
  instrument_zone.push_back({sf2::kSampleId, 0});
  font.instruments[0].zones.assign(static_cast<size_t>(zones), instrument_zone);
  return font;
}

// The message is compared whole, so changing a word or a number in the loader's text means
// changing the row.
struct MalformedCase {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* error;
};

TEST(SoundFontLoader, RefusesMalformedFontsWithTheReason) {
  const Font font = sf2::single_zone_font(ramp(16));
  const std::vector<uint8_t> good = font.bytes();
  // Each row patches its own copy, so no change carries over to the next.
  auto changed = [&good](const std::function<void(std::vector<uint8_t>&)>& change) {
    std::vector<uint8_t> bytes = good;
    change(bytes);
    return bytes;
  };
  auto tables = [&font](const std::function<void(Tables&)>& change) { return with_tables(font, change); };
  // 12 + 24 + 52 = 88, where the pdta list begins. From there its size is at +4, its type at +8,
  // the first table's id at +12 and that table's size at +16. Of 436 bytes, 340 follow the list's
  // 8-byte header and 328 follow the phdr header. The sum holds for 16 samples, 32 bytes; another
  // length moves everything after it.
  const size_t pdta_chunk = 12 + (12 + 8 + 4) + (12 + 8 + 32);  // RIFF, INFO list, sdta list
  Font no_presets = font;
  // The terminal record is still written, so phdr is present and well formed but describes no
  // preset.
  no_presets.presets.clear();
  Font bad_instrument = font;
  // The zone's last generator names the instrument. The font has just instrument 0, so 1 is the
  // first number out of range.
  bad_instrument.presets[0].zones[0].back().amount = 1;

  // The table rows patch record 1, which ends record 0's run. A phdr record is 38 bytes with its
  // bag at 24, so record 1's is at 62; inst records are 22 bytes with the bag at 20, hence 42; bag
  // records are 4 bytes, generator first, then modulator. The limits are tried closely: 53 × 4717
  // is 250001 regions, and 4100 × 4100 is 16810000 pairs.
  const MalformedCase cases[] = {
      {"empty file", {}, "not a SoundFont (no RIFF 'sfbk' header)"},
      {"wave file", changed([](auto& b) { std::memcpy(&b[8], "WAVE", 4); }), "not a SoundFont (no RIFF 'sfbk' header)"},
      {"RIFX header", changed([](auto& b) { b[3] = 'X'; }), "not a SoundFont (no RIFF 'sfbk' header)"},
      {"RIFF larger than the file", changed([](auto& b) { set32(b, 4, 0xFFFFFFF0); }),
       "the RIFF chunk claims 4294967288 bytes but the file has 436"},
      {"file cut short", changed([](auto& b) { b.resize(b.size() - 10); }),
       "the RIFF chunk claims 436 bytes but the file has 426"},
      {"chunk larger than its list", changed([pdta_chunk](auto& b) { set32(b, pdta_chunk + 16, 0x7FFFFFFF); }),
       "chunk 'phdr' claims 2147483647 bytes but only 328 remain"},
      {"list larger than the RIFF", changed([pdta_chunk](auto& b) { set32(b, pdta_chunk + 4, 0xFFFFFFFF); }),
       "chunk 'LIST' claims 4294967295 bytes but only 340 remain"},
      {"a RIFF inside", changed([pdta_chunk](auto& b) { std::memcpy(&b[pdta_chunk], "RIFF", 4); }),
       "a 'RIFF' chunk lies inside another chunk"},
      {"an unreadable chunk id", changed([pdta_chunk](auto& b) { b[pdta_chunk + 12] = 0x01; }),
       "a chunk has no readable id"},
      {"a chunk id starting with a space", changed([pdta_chunk](auto& b) { b[pdta_chunk + 12] = ' '; }),
       "a chunk has no readable id"},
      {"a chunk id starting past 'y'", changed([pdta_chunk](auto& b) { b[pdta_chunk + 12] = 'z'; }),
       "a chunk has no readable id"},
      {"a list type starting past 'y'", changed([pdta_chunk](auto& b) { b[pdta_chunk + 8] = '~'; }),
       "'LIST' chunk has no readable type"},
      {"phdr of a wrong size", tables([](Tables& t) { table(t, "phdr").pop_back(); }),
       "the 'phdr' chunk's size 75 is not a multiple of 38"},
      {"no shdr", tables([](Tables& t) { t.pop_back(); }), "the 'shdr' chunk is missing"},
      {"no imod", tables([](Tables& t) { t.erase(t.begin() + 6); }), "the 'imod' chunk is missing"},
      {"a 1-byte smpl",
       Font::assemble({sf2::list("sdta", {sf2::chunk("smpl", {7})}), font.pdta()}),
       "the sample data ('smpl') is missing"},
      {"no sdta", Font::assemble({font.pdta()}), "the sample data ('smpl') is missing"},
      {"only the terminal preset", no_presets.bytes(), "the font has no presets"},
      {"empty phdr", tables([](Tables& t) { table(t, "phdr").clear(); }), "the 'phdr' list has no terminal record"},
      {"preset bag past the bags", tables([](Tables& t) { set16(table(t, "phdr"), 38 + 24, 9); }),
       "'phdr' record 1 names bag 9 of 1"},
      {"preset bags going down", tables([](Tables& t) { set16(table(t, "phdr"), 24, 1), set16(table(t, "phdr"), 62, 0); }),
       "'phdr' record 1 names bag 0 of 1"},
      {"bag generator past the generators", tables([](Tables& t) { set16(table(t, "pbag"), 4, 50); }),
       "'pbag' record 1 names generator 50 of 2"},
      {"bag modulator past the modulators", tables([](Tables& t) { set16(table(t, "ibag"), 6, 3); }),
       "'ibag' record 1 names modulator 3 of 1"},
      {"instrument bag past the bags", tables([](Tables& t) { set16(table(t, "inst"), 42, 4); }),
       "'inst' record 1 names bag 4 of 1"},
      {"an instrument that isn't there", bad_instrument.bytes(), "preset 0 names instrument 1 of 1"},
      // 24.7 KB that would be 4,000,000 regions (760 MB): refused by their count, before any is built.
      {"a preset zone naming an instrument of 2,000 zones 2,000 times", multiplied_font(2000, 2000).bytes(),
       "the SoundFont has 4000000 regions, more than 250000"},
      {"one region past the limit", multiplied_font(53, 4717).bytes(),
       "the SoundFont has 250001 regions, more than 250000"},
      // 65 KB of zones that never meet: no region, but 17 million pairs to look at.
      {"instrument zones the preset's keys never meet", multiplied_font(4100, 4100, true).bytes(),
       "the SoundFont's presets name more than 16000000 instrument zones"},
  };
  for (const MalformedCase& row : cases) {
    // A new string for each row, so a message left by the row before can't pass for this one.
    std::string error;
    SynthPtr synth = load(row.bytes, error);
    EXPECT_EQ(synth, nullptr) << row.name;
    EXPECT_EQ(error, row.error) << row.name;
  }
}

// 500 × 500 is exactly the 250000 allowed, the partner of the refused 250001.
TEST(SoundFontLoader, AFontAtTheRegionLimitLoadsAndANoteStartsNoMoreVoicesThanThePoolHolds) {
  SynthPtr synth = load_ok(multiplied_font(500, 500));
  ASSERT_NE(synth, nullptr);
  EXPECT_EQ(synth->presets[0].regions.size(), 250000u);
  // The pool is fixed at 64 voices before the first note, so it can't grow to fit the regions.
  ASSERT_TRUE(synth_set_max_voices(synth.get(), 64));
  // No zone limits its keys, so this one note matches all 250000 regions and 64 of them get a
  // voice.
  EXPECT_TRUE(synth_note_on(synth.get(), 0, 60, 127));
  EXPECT_EQ(synth_active_voice_count(synth.get()), 64);
  EXPECT_EQ(synth->voices.size(), 64u);
  // A second note finds every voice sounding and none releasing: it plays nothing and takes
  // nothing from the first.
  EXPECT_TRUE(synth_note_on(synth.get(), 0, 61, 127));
  // Counts by key, since the total would also be 64 had the second note stolen voices.
  EXPECT_EQ(std::count_if(synth->voices.begin(), synth->voices.end(), [](const SynthVoice& v) { return v.key == 60; }),
            64);
}

// A bad sample number drops its own zone and the font still loads, unlike a bad instrument number,
// which refuses the whole font.
TEST(SoundFontLoader, AZoneNamingASampleThatIsNotThereMakesNoRegion) {
  // Zones of samples 0 and 1, where the font has only sample 0; sample 1 is the list's end.
  Font font = sf2::single_zone_font(ramp(16));
  // Different key ranges tell which zone survived: a low key of 60 can come only from the one that
  // names sample 0.
  font.instruments[0].zones = {{sf2::range(sf2::kKeyRange, 0, 59), {sf2::kSampleId, 1}},
                               {sf2::range(sf2::kKeyRange, 60, 127), {sf2::kSampleId, 0}},
                               {{sf2::kSampleId, 7}}};
  SynthPtr synth = load_ok(font);
  ASSERT_NE(synth, nullptr);
  ASSERT_EQ(synth->presets[0].regions.size(), 1u);
  EXPECT_EQ(synth->presets[0].regions[0].lokey, 60);
}

TEST(SoundFontLoader, SampleOffsetsStayInsideTheData) {
  // Offsets far outside the data are held to it, so no voice can read beyond the samples.
  const Font font = sf2::single_zone_font(
      ramp(16), {}, {sf2::signed_gen(sf2::kStartOffset, -100), {sf2::kEndOffset, 30000}, {sf2::kLoopEndOffset, 900}},
      {"S", 0, 15, 2, 10, 44100, 60, 0});
  // The start, 0 - 100, is raised to 0. The end, 15 + 30000, is held at the 16 samples there are,
  // and so is the loop end, 10 - 1 + 900 = 909. The loop start has no offset and keeps its 2.
  SynthPtr synth = load_ok(font);
  const SynthRegion& r = synth->presets[0].regions[0];
  EXPECT_EQ(r.offset, 0);
  EXPECT_EQ(r.end, 16);
  EXPECT_EQ(r.loop_end, 16);
  EXPECT_EQ(r.loop_start, 2);
}

// Needs the font installed at this path; without it the test fails rather than being skipped.
TEST(SoundFontLoader, LoadsTheDebianGeneralMidiFont) {
  std::string error;
  SynthPtr synth(synth_load_file("/usr/share/sounds/sf2/TimGM6mb.sf2", error));
  ASSERT_NE(synth, nullptr) << error;
  EXPECT_GE(synth->presets.size(), 128u);
  EXPECT_EQ(synth->presets[0].bank, 0);
  // The presets are sorted by bank, so the drum bank, 128, comes last.
  EXPECT_EQ(synth->presets.back().bank, 128);
}

TEST(SoundFontLoader, AFileThatCannotBeReadSaysWhy) {
  // The process id keeps test programs running side by side out of each other's files.
  const fs::path folder = fs::temp_directory_path() / ("zorblax_font_files_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "font.sf2");
  const bool have_fifo = make_fifo(folder / "fifo.sf2");
  struct Row {
    const char* name;
    fs::path path;
    // A copy, because the text strerror returns may be overwritten by a later call.
    std::string error;
  };
  const Row rows[] = {
      {"a missing file", folder / "missing.sf2", std::strerror(ENOENT)},
      {"a folder", folder / "font.sf2", "it is a folder, not a file"},
      {"a FIFO, which nothing writes to", folder / "fifo.sf2", "it isn't a regular file"},
  };
  // Opening a FIFO for reading can block until a writer turns up, so the guard has to exist before
  // the loop starts.
  const HangGuard guard;
  for (const Row& row : rows) {
    // Where no FIFO could be made the path doesn't exist, and the row would get the message for a
    // missing file.
    if (row.path.filename() == "fifo.sf2" && !have_fifo) continue;
    std::string error;
    EXPECT_EQ(synth_load_file(row.path.string(), error), nullptr) << row.name;
    EXPECT_EQ(error, row.error) << row.name;
  }
  fs::remove_all(folder);
}

}  // namespace
