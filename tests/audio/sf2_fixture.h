/*
 * Turns small C++ descriptions of a SoundFont into the bytes of a RIFF file and loads them into
 * the synthesizer from memory. Data flows upward: put16, put32 and put_name append fields,
 * Font::tables lays out the records, chunk and list wrap them with their ids and sizes, and
 * assemble adds the outer header. The tables refer to each other by index, so their contents have
 * to be built in one fixed order. Most callers need just single_zone_font and load_font, which
 * returns an owning pointer.
 */
#pragma once
// Hand-built SoundFont 2 files for the synthesizer tests: presets, instruments, zones and
// samples are written as the tables of the file's "pdta" list, and a test may change any
// table's bytes or the layout before the file is assembled.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/soundfont_synth.h"

namespace sf2 {

// SoundFont generator numbers the tests use.
enum Op : uint16_t {
  kStartOffset = 0, kEndOffset = 1, kLoopStartOffset = 2, kLoopEndOffset = 3, kModLfoToPitch = 5,
  kInitialFilterFc = 8, kInitialFilterQ = 9, kPan = 17, kDelayModEnv = 25, kAttackModEnv = 26,
  kDelayVolEnv = 33, kAttackVolEnv = 34, kHoldVolEnv = 35, kDecayVolEnv = 36, kSustainVolEnv = 37,
  kReleaseVolEnv = 38, kKeynumToVolEnvHold = 39, kInstrument = 41, kKeyRange = 43, kVelRange = 44,
  kInitialAttenuation = 48, kCoarseTune = 51, kFineTune = 52, kSampleId = 53, kSampleModes = 54,
  kScaleTuning = 56, kExclusiveClass = 57, kOverridingRootKey = 58,
};

// One generator record as the file stores it, four bytes with the number first. How the amount is
// read, as unsigned, signed or a pair of bytes, depends on op.
struct Gen {
  uint16_t op;
  uint16_t amount;
};
// The low end goes into the low byte: keys 60 to 72 are stored as 72 × 256 + 60 = 0x483C.
inline Gen range(Op op, uint8_t low, uint8_t high) { return {op, static_cast<uint16_t>(low | high << 8)}; }
// Keeps the two's complement bits, so -1 is stored as 0xFFFF.
inline Gen signed_gen(Op op, int16_t amount) { return {op, static_cast<uint16_t>(amount)}; }

using Zone = std::vector<Gen>;

struct Preset {
  std::string name;
  uint16_t program = 0;
  uint16_t bank = 0;
  std::vector<Zone> zones;
};
struct Instrument {
  std::string name;
  std::vector<Zone> zones;
};
struct Sample {
  std::string name;
  // Positions count sample values in Font::data, not bytes. An end of 0 lets single_zone_font put
  // in the length of the data.
  uint32_t start = 0, end = 0, loop_start = 0, loop_end = 0, rate = 44100;
  uint8_t root = 60;
  int8_t correction = 0;
};

// Low byte first, as RIFF requires. Bits above the sixteenth are dropped silently, so larger
// values need put32.
inline void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// Names fill a fixed field of 20 bytes, padded with zeros. Longer ones are cut, and one of exactly
// 20 characters has no zero at its end.
inline void put_name(std::vector<uint8_t>& out, const std::string& name) {
  char bytes[20] = {};
  std::memcpy(bytes, name.data(), std::min<size_t>(name.size(), 20));
  out.insert(out.end(), bytes, bytes + 20);
}
// The size counts the content only, not the eight bytes of id and size before it. No pad byte is
// added, so the content needs an even length, which all records built here have.
inline std::vector<uint8_t> chunk(const std::string& id, const std::vector<uint8_t>& content) {
  std::vector<uint8_t> out(id.begin(), id.end());
  put32(out, static_cast<uint32_t>(content.size()));
  out.insert(out.end(), content.begin(), content.end());
  return out;
}
// The list type is part of the content and so adds four to the size.
inline std::vector<uint8_t> list(const std::string& type, const std::vector<std::vector<uint8_t>>& chunks) {
  std::vector<uint8_t> content(type.begin(), type.end());
  for (const auto& c : chunks) content.insert(content.end(), c.begin(), c.end());
  return chunk("LIST", content);
}

struct Font {
  std::vector<Preset> presets;
  std::vector<Instrument> instruments;
  std::vector<Sample> samples;
  std::vector<int16_t> data;

  // The nine pdta tables in file order, named by their chunk ids.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> tables() const {
    std::vector<uint8_t> phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
    // Running totals of the zones and generators written so far. Each record stores the index of
    // its first entry, and its entries end where the next record's begin.
    size_t bags = 0, gens = 0;
    for (const Preset& p : presets) {
      // The total is written before this preset's zones are counted, which makes it the index of
      // the first of them.
      put_name(phdr, p.name), put16(phdr, p.program), put16(phdr, p.bank), put16(phdr, static_cast<uint32_t>(bags));
      put32(phdr, 0), put32(phdr, 0), put32(phdr, 0);
      for (const Zone& z : p.zones) {
        put16(pbag, static_cast<uint32_t>(gens)), put16(pbag, 0), ++bags;
        for (const Gen& g : z) put16(pgen, g.op), put16(pgen, g.amount), ++gens;
      }
    }
    // A closing record is needed because the last real preset takes its end from it. With one
    // preset of one zone, the first record holds 0 and this one 1.
    put_name(phdr, "EOP"), put16(phdr, 0), put16(phdr, 0), put16(phdr, static_cast<uint32_t>(bags));
    put32(phdr, 0), put32(phdr, 0), put32(phdr, 0);
    put16(pbag, static_cast<uint32_t>(gens)), put16(pbag, 0);
    put16(pgen, 0), put16(pgen, 0);
    // No modulators are used: the table is just its closing record of ten zero bytes, and each
    // zone points to index 0.
    pmod.assign(10, 0);
    // Instruments index tables of their own, so the counts start again at zero.
    bags = gens = 0;
    for (const Instrument& i : instruments) {
      put_name(inst, i.name), put16(inst, static_cast<uint32_t>(bags));
      for (const Zone& z : i.zones) {
        put16(ibag, static_cast<uint32_t>(gens)), put16(ibag, 0), ++bags;
        for (const Gen& g : z) put16(igen, g.op), put16(igen, g.amount), ++gens;
      }
    }
    put_name(inst, "EOI"), put16(inst, static_cast<uint32_t>(bags));
    put16(ibag, static_cast<uint32_t>(gens)), put16(ibag, 0);
    put16(igen, 0), put16(igen, 0);
    imod.assign(10, 0);
    for (const Sample& s : samples) {
      put_name(shdr, s.name), put32(shdr, s.start), put32(shdr, s.end), put32(shdr, s.loop_start);
      put32(shdr, s.loop_end), put32(shdr, s.rate), shdr.push_back(s.root);
      // The last two fields are the link to a partner sample, 0 for none, and the sample type, 1
      // for mono.
      shdr.push_back(static_cast<uint8_t>(s.correction)), put16(shdr, 0), put16(shdr, 1);
    }
    put_name(shdr, "EOS");
    // A sample record has 46 bytes; after the name's 20 the remaining 26 are zero.
    shdr.resize(shdr.size() + 26, 0);
    return {{"phdr", phdr}, {"pbag", pbag}, {"pmod", pmod}, {"pgen", pgen}, {"inst", inst},
            {"ibag", ibag}, {"imod", imod}, {"igen", igen}, {"shdr", shdr}};
  }

  std::vector<uint8_t> sample_bytes() const {
    std::vector<uint8_t> bytes;
    for (int16_t s : data) put16(bytes, static_cast<uint16_t>(s));
    return bytes;
  }

  // Takes finished lists, so a test can leave one out, reorder them or pass changed bytes and
  // still get a matching outer size.
  static std::vector<uint8_t> assemble(const std::vector<std::vector<uint8_t>>& lists) {
    std::vector<uint8_t> content = {'s', 'f', 'b', 'k'};
    for (const auto& l : lists) content.insert(content.end(), l.begin(), l.end());
    return chunk("RIFF", content);
  }

  std::vector<uint8_t> pdta() const {
    std::vector<std::vector<uint8_t>> chunks;
    for (const auto& [id, bytes] : tables()) chunks.push_back(chunk(id, bytes));
    return list("pdta", chunks);
  }
  std::vector<uint8_t> sdta() const { return list("sdta", {chunk("smpl", sample_bytes())}); }

  std::vector<uint8_t> bytes() const {
    // The ifil chunk holds the major and minor version as two 16-bit numbers, here 2 and 1.
    return assemble({list("INFO", {chunk("ifil", {2, 0, 1, 0})}), sdta(), pdta()});
  }
};

// One preset (program 0, bank 0) with one instrument zone on sample 0, and the given generators
// in the preset zone and the instrument zone. The sample is the data given, root key 60.
inline Font single_zone_font(const std::vector<int16_t>& data, Zone preset_zone = {}, Zone instrument_zone = {},
                             Sample sample = {}) {
  Font font;
  font.data = data;
  if (sample.end == 0) sample.end = static_cast<uint32_t>(data.size());
  font.samples = {sample};
  // The format wants the instrument generator last in its zone, and the sample generator likewise
  // below, so both are added after the caller's generators. Index 0 is the only instrument and the
  // only sample.
  preset_zone.push_back({kInstrument, 0});
  instrument_zone.push_back({kSampleId, 0});
  font.presets = {{"Test", 0, 0, {preset_zone}}};
  font.instruments = {{"Inst", {instrument_zone}}};
  return font;
}

// Lets unique_ptr close the synth with its own function and not with delete; unique_ptr doesn't
// call it for a null pointer.
struct Closer {
  void operator()(SoundFontSynth* synth) const { synth_close(synth); }
};
using SynthPtr = std::unique_ptr<SoundFontSynth, Closer>;

// The font loaded, mono output at rate with no gain; null (and the error) when it won't load.
inline SynthPtr load_font(const Font& font, std::string& error, float rate = 44100.0f) {
  const std::vector<uint8_t> bytes = font.bytes();
  SynthPtr synth(synth_load_memory(bytes.data(), bytes.size(), error));
  // The output is set only on a loaded synth; after a failure the null pointer goes back to the
  // caller, with the reason in error.
  if (synth) synth_set_output(synth.get(), SynthOutput::kMono, rate, 0.0f);
  return synth;
}

}  // namespace sf2
