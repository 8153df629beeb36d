// The SoundFont 2 reader: a RIFF "sfbk" file whose "pdta" list holds the preset, instrument and
// sample tables and whose "sdta" list holds the 16-bit samples. Nothing in the file is trusted:
// every size is checked against what remains of its parent, every read must be complete,
// every index must lie inside its table and the regions are counted before they are built, so a
// broken or monstrous file ends in an error naming the fault. Only a zone naming a sample that
// isn't there is passed over: it makes no region.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "audio/soundfont_synth.h"
#include "platform/platform.h"

namespace {

// --- Reading ---

struct Reader {
  SynthStream& stream;
  std::string& error;

  bool fail(const std::string& text) {
    if (error.empty()) error = text;
    return false;
  }
  bool read(void* buffer, size_t count) {
    if (count == 0) return true;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    // A stream may hand over less than asked; only nothing at all means the end.
    while (done < count) {
      const size_t got = stream.read(stream.data, bytes + done, count - done);
      if (got == 0 || got > count - done) return fail("the file ends early");
      done += got;
    }
    return true;
  }
  bool skip(uint64_t count) {
    if (count == 0) return true;
    return stream.skip(stream.data, count) || fail("the file ends early");
  }
};

uint16_t u16_at(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
uint32_t u32_at(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

std::string id_text(const char id[4]) { return std::string(id, 4); }

// An id starts with a visible character. Only the first is tested: the other three may be
// spaces padding a short id, or whatever a writer chose for a chunk of its own, stepped over.
bool readable_id(const char id[4]) { return id[0] >= '!' && id[0] <= 'y'; }

struct Chunk {
  char id[4] = {};
  uint64_t size = 0;  // bytes of content left unread
};

// Reads a chunk header inside parent (or at the top without one) and takes its whole size out
// of the parent's remainder. "RIFF" and "LIST" carry a type, which replaces the id.
bool read_chunk(Reader& reader, Chunk* parent, Chunk& chunk) {
  if (parent && parent->size < 8) return reader.fail("a chunk header runs past the end of its list");
  uint8_t header[8];
  if (!reader.read(header, 8)) return false;
  std::memcpy(chunk.id, header, 4);
  chunk.size = u32_at(header + 4);
  if (!readable_id(chunk.id)) return reader.fail("a chunk has no readable id");
  const std::string id = id_text(chunk.id);
  if (parent) {
    // The size is taken as it stands, with no pad byte after an odd one: every chunk a
    // SoundFont holds is of even size (its texts are padded inside their chunks).
    if (parent->size - 8 < chunk.size) {
      return reader.fail("chunk '" + id + "' claims " + std::to_string(chunk.size) + " bytes but only " +
                         std::to_string(parent->size - 8) + " remain");
    }
    parent->size -= 8 + chunk.size;
    if (id == "RIFF") return reader.fail("a 'RIFF' chunk lies inside another chunk");
  }
  if (id == "RIFF" || id == "LIST") {
    if (chunk.size < 4) return reader.fail("'" + id + "' chunk too small for its type");
    if (!reader.read(chunk.id, 4)) return false;
    if (!readable_id(chunk.id)) return reader.fail("'" + id + "' chunk has no readable type");
    chunk.size -= 4;
  }
  return true;
}

// --- The tables of "pdta" ---

struct PresetHeader {
  char name[20];
  uint16_t preset, bank, bag;
};
struct Bag {
  uint16_t generator, modulator;
};
struct Generator {
  uint16_t op;
  uint8_t lo, hi;
  int16_t amount() const { return static_cast<int16_t>(lo | hi << 8); }
  uint16_t unsigned_amount() const { return static_cast<uint16_t>(lo | hi << 8); }
};
struct InstrumentHeader {
  uint16_t bag;
};
struct SampleHeader {
  uint32_t start, end, loop_start, loop_end, sample_rate;
  uint8_t root_key;
  int8_t correction;
};

struct FontTables {
  std::vector<PresetHeader> phdr;
  std::vector<Bag> pbag, ibag;
  size_t pmod = 0, imod = 0;  // modulators are counted to check the bags, never used
  std::vector<Generator> pgen, igen;
  std::vector<InstrumentHeader> inst;
  std::vector<SampleHeader> shdr;
  bool seen[9] = {};
  bool have_samples = false;
};

enum Table { kPhdr, kPbag, kPmod, kPgen, kInst, kIbag, kImod, kIgen, kShdr };
constexpr const char* kTableNames[] = {"phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr"};
constexpr uint32_t kRecordSizes[] = {38, 4, 10, 4, 22, 4, 10, 4, 46};

int table_of(const char id[4]) {
  for (int table = 0; table < 9; ++table) {
    if (std::memcmp(id, kTableNames[table], 4) == 0) return table;
  }
  return -1;
}

void store_record(FontTables& tables, int table, const uint8_t* r) {
  switch (table) {
    case kPhdr: {
      PresetHeader header{};
      std::memcpy(header.name, r, 20);
      header.preset = u16_at(r + 20);
      header.bank = u16_at(r + 22);
      header.bag = u16_at(r + 24);
      tables.phdr.push_back(header);
      break;
    }
    case kPbag:
    case kIbag:
      (table == kPbag ? tables.pbag : tables.ibag).push_back({u16_at(r), u16_at(r + 2)});
      break;
    case kPmod: tables.pmod += 1; break;
    case kImod: tables.imod += 1; break;
    case kPgen:
    case kIgen:
      (table == kPgen ? tables.pgen : tables.igen).push_back({u16_at(r), r[2], r[3]});
      break;
    case kInst: tables.inst.push_back({u16_at(r + 20)}); break;
    case kShdr:
      tables.shdr.push_back({u32_at(r + 20), u32_at(r + 24), u32_at(r + 28), u32_at(r + 32), u32_at(r + 36), r[40],
                             static_cast<int8_t>(r[41])});
      break;
    default: break;
  }
}

bool read_table(Reader& reader, FontTables& tables, int table, const Chunk& chunk) {
  const uint32_t record = kRecordSizes[table];
  if (chunk.size % record != 0) {
    return reader.fail("the '" + std::string(kTableNames[table]) + "' chunk's size " + std::to_string(chunk.size) +
                       " is not a multiple of " + std::to_string(record));
  }
  std::vector<uint8_t> bytes(chunk.size);
  if (!reader.read(bytes.data(), bytes.size())) return false;
  for (size_t at = 0; at < bytes.size(); at += record) store_record(tables, table, bytes.data() + at);
  tables.seen[table] = true;
  return true;
}

bool read_pdta(Reader& reader, FontTables& tables, Chunk& list) {
  while (list.size > 0) {
    Chunk chunk;
    if (!read_chunk(reader, &list, chunk)) return false;
    const int table = table_of(chunk.id);
    if (table < 0) {
      if (!reader.skip(chunk.size)) return false;
    } else if (!read_table(reader, tables, table, chunk)) {
      return false;
    }
  }
  return true;
}

bool read_sdta(Reader& reader, SoundFontSynth& synth, FontTables& tables, Chunk& list) {
  while (list.size > 0) {
    Chunk chunk;
    if (!read_chunk(reader, &list, chunk)) return false;
    if (std::memcmp(chunk.id, "smpl", 4) != 0 || tables.have_samples || chunk.size < 2) {
      if (!reader.skip(chunk.size)) return false;
      continue;
    }
    const size_t count = chunk.size / 2;
    std::vector<uint8_t> bytes(count * 2);
    if (!reader.read(bytes.data(), bytes.size()) || !reader.skip(chunk.size - bytes.size())) return false;
    synth.samples.resize(count + 1);
    for (size_t i = 0; i < count; ++i) synth.samples[i] = static_cast<int16_t>(u16_at(&bytes[2 * i])) / 32767.0f;
    synth.samples[count] = 0.0f;
    synth.sample_count = count;
    tables.have_samples = true;
  }
  return true;
}

bool read_font(Reader& reader, SoundFontSynth& synth, FontTables& tables) {
  Chunk riff;
  if (!read_chunk(reader, nullptr, riff) || std::memcmp(riff.id, "sfbk", 4) != 0) {
    reader.error.clear();
    return reader.fail("not a SoundFont (no RIFF 'sfbk' header)");
  }
  // The header, the type and the content must all lie inside the file.
  if (reader.stream.size >= 0 && riff.size + 12 > static_cast<uint64_t>(reader.stream.size)) {
    return reader.fail("the RIFF chunk claims " + std::to_string(riff.size + 12) + " bytes but the file has " +
                       std::to_string(reader.stream.size));
  }
  while (riff.size >= 8) {
    Chunk chunk;
    if (!read_chunk(reader, &riff, chunk)) return false;
    if (std::memcmp(chunk.id, "pdta", 4) == 0) {
      if (!read_pdta(reader, tables, chunk)) return false;
    } else if (std::memcmp(chunk.id, "sdta", 4) == 0) {
      if (!read_sdta(reader, synth, tables, chunk)) return false;
    } else if (!reader.skip(chunk.size)) {
      return false;
    }
  }
  for (int table = 0; table < 9; ++table) {
    if (!tables.seen[table]) return reader.fail("the '" + std::string(kTableNames[table]) + "' chunk is missing");
  }
  if (!tables.have_samples) return reader.fail("the sample data ('smpl') is missing");
  return true;
}

// --- Index checks ---

// Each list ends in a terminal record whose index closes the one before it, so the indexes must
// never go down and the last one must lie inside the next table (its own end included).
template <typename Record, typename Index>
bool check_indexes(Reader& reader, const std::vector<Record>& records, Index index, size_t target_count,
                   const char* list, const char* target) {
  if (records.empty()) return reader.fail(std::string("the '") + list + "' list has no terminal record");
  for (size_t i = 0; i < records.size(); ++i) {
    const size_t value = index(records[i]);
    if (value > target_count || (i > 0 && value < index(records[i - 1]))) {
      return reader.fail(std::string("'") + list + "' record " + std::to_string(i) + " names " + target + " " +
                         std::to_string(value) + " of " + std::to_string(target_count));
    }
  }
  return true;
}

bool check_tables(Reader& reader, const FontTables& t) {
  const auto bag = [](const auto& r) -> size_t { return r.bag; };
  const auto gen = [](const Bag& r) -> size_t { return r.generator; };
  const auto mod = [](const Bag& r) -> size_t { return r.modulator; };
  if (!check_indexes(reader, t.phdr, bag, t.pbag.size() - std::min<size_t>(1, t.pbag.size()), "phdr", "bag") ||
      !check_indexes(reader, t.inst, bag, t.ibag.size() - std::min<size_t>(1, t.ibag.size()), "inst", "bag") ||
      !check_indexes(reader, t.pbag, gen, t.pgen.size(), "pbag", "generator") ||
      !check_indexes(reader, t.pbag, mod, t.pmod, "pbag", "modulator") ||
      !check_indexes(reader, t.ibag, gen, t.igen.size(), "ibag", "generator") ||
      !check_indexes(reader, t.ibag, mod, t.imod, "ibag", "modulator")) {
    return false;
  }
  if (t.shdr.empty()) return reader.fail("the 'shdr' list has no terminal record");
  if (t.phdr.size() < 2) return reader.fail("the font has no presets");
  return true;
}

// --- Building the regions ---

constexpr float kAttenuationDbPerUnit = 0.04f;
constexpr uint16_t kInstrument = 41;
constexpr uint16_t kSampleId = 53;

SynthRegion instrument_defaults() {
  SynthRegion region;
  for (SynthEnvelopeParams* env : {&region.ampenv, &region.modenv}) {
    env->delay = env->attack = env->hold = env->decay = env->release = -12000;
  }
  return region;
}

SynthRegion preset_defaults() {
  SynthRegion region;
  region.pitch_keycenter = 60;
  region.pitch_keytrack = 0;
  region.initial_filter_fc = 0;
  region.delay_mod_lfo = 0;
  region.delay_vib_lfo = 0;
  return region;
}

void apply_generator(SynthRegion& r, const Generator& g) {
  const int32_t amount = g.amount();
  switch (g.op) {
    case 0: r.offset += amount; break;
    case 1: r.end += amount; break;
    case 2: r.loop_start += amount; break;
    case 3: r.loop_end += amount; break;
    case 4: r.offset += amount * 32768LL; break;
    case 12: r.end += amount * 32768LL; break;
    case 45: r.loop_start += amount * 32768LL; break;
    case 50: r.loop_end += amount * 32768LL; break;
    case 5: r.mod_lfo_to_pitch = amount; break;
    case 6: r.vib_lfo_to_pitch = amount; break;
    case 7: r.mod_env_to_pitch = amount; break;
    case 8: r.initial_filter_fc = amount; break;
    case 9: r.initial_filter_q = amount; break;
    case 10: r.mod_lfo_to_filter_fc = amount; break;
    case 11: r.mod_env_to_filter_fc = amount; break;
    case 13: r.mod_lfo_to_volume = amount; break;
    case 17: r.pan = amount; break;
    case 21: r.delay_mod_lfo = amount; break;
    case 22: r.freq_mod_lfo = amount; break;
    case 23: r.delay_vib_lfo = amount; break;
    case 24: r.freq_vib_lfo = amount; break;
    case 25: r.modenv.delay = amount; break;
    case 26: r.modenv.attack = amount; break;
    case 27: r.modenv.hold = amount; break;
    case 28: r.modenv.decay = amount; break;
    case 29: r.modenv.sustain = amount; break;
    case 30: r.modenv.release = amount; break;
    case 31: r.modenv.keynum_to_hold = amount; break;
    case 32: r.modenv.keynum_to_decay = amount; break;
    case 33: r.ampenv.delay = amount; break;
    case 34: r.ampenv.attack = amount; break;
    case 35: r.ampenv.hold = amount; break;
    case 36: r.ampenv.decay = amount; break;
    case 37: r.ampenv.sustain = amount; break;
    case 38: r.ampenv.release = amount; break;
    case 39: r.ampenv.keynum_to_hold = amount; break;
    case 40: r.ampenv.keynum_to_decay = amount; break;
    case 43: r.lokey = g.lo, r.hikey = g.hi; break;
    case 44: r.lovel = g.lo, r.hivel = g.hi; break;
    case 48: r.attenuation = amount; break;
    case 51: r.transpose = amount; break;
    case 52: r.tune = amount; break;
    case 54: r.loop_mode = (g.lo & 3) == 3 ? 2 : (g.lo & 3) == 1 ? 1 : 0; break;
    case 56: r.pitch_keytrack = amount; break;
    case 57: r.group = g.unsigned_amount(); break;
    case 58: r.pitch_keycenter = amount; break;
    default: break;  // the rest, modulator-driven or unused, change nothing
  }
}

template <typename T>
T added(T zone, T preset, T low, T high) {
  return std::clamp<T>(zone + preset, low, high);
}

void merge_preset(SynthRegion& z, const SynthRegion& p) {
  z.lokey = std::max(z.lokey, p.lokey);
  z.hikey = std::min(z.hikey, p.hikey);
  z.lovel = std::max(z.lovel, p.lovel);
  z.hivel = std::min(z.hivel, p.hivel);
  z.offset += p.offset;
  z.end += p.end;
  z.loop_start += p.loop_start;
  z.loop_end += p.loop_end;
  z.mod_lfo_to_pitch = added(z.mod_lfo_to_pitch, p.mod_lfo_to_pitch, -12000, 12000);
  z.vib_lfo_to_pitch = added(z.vib_lfo_to_pitch, p.vib_lfo_to_pitch, -12000, 12000);
  z.mod_env_to_pitch = added(z.mod_env_to_pitch, p.mod_env_to_pitch, -12000, 12000);
  z.mod_lfo_to_filter_fc = added(z.mod_lfo_to_filter_fc, p.mod_lfo_to_filter_fc, -12000, 12000);
  z.mod_env_to_filter_fc = added(z.mod_env_to_filter_fc, p.mod_env_to_filter_fc, -12000, 12000);
  z.initial_filter_fc = added(z.initial_filter_fc, p.initial_filter_fc, 1500, 13500);
  z.initial_filter_q = added(z.initial_filter_q, p.initial_filter_q, 0, 960);
  z.mod_lfo_to_volume = added(z.mod_lfo_to_volume, p.mod_lfo_to_volume, -960, 960);
  z.pan = std::clamp((z.pan + p.pan) * 0.001f, -0.5f, 0.5f);
  z.delay_mod_lfo = added(z.delay_mod_lfo, p.delay_mod_lfo, -12000.0f, 5000.0f);
  z.delay_vib_lfo = added(z.delay_vib_lfo, p.delay_vib_lfo, -12000.0f, 5000.0f);
  z.freq_mod_lfo = added(z.freq_mod_lfo, p.freq_mod_lfo, -16000, 4500);
  z.freq_vib_lfo = added(z.freq_vib_lfo, p.freq_vib_lfo, -16000, 4500);
  for (int which = 0; which < 2; ++which) {
    SynthEnvelopeParams& e = which == 0 ? z.ampenv : z.modenv;
    const SynthEnvelopeParams& f = which == 0 ? p.ampenv : p.modenv;
    e.delay = added(e.delay, f.delay, -12000.0f, 5000.0f);
    e.hold = added(e.hold, f.hold, -12000.0f, 5000.0f);
    e.attack = added(e.attack, f.attack, -12000.0f, 8000.0f);
    e.decay = added(e.decay, f.decay, -12000.0f, 8000.0f);
    e.release = added(e.release, f.release, -12000.0f, 8000.0f);
    e.sustain = added(e.sustain, f.sustain, 0.0f, which == 0 ? 1440.0f : 1000.0f);
    e.keynum_to_hold = added(e.keynum_to_hold, f.keynum_to_hold, -1200.0f, 1200.0f);
    e.keynum_to_decay = added(e.keynum_to_decay, f.keynum_to_decay, -1200.0f, 1200.0f);
  }
  // In decibels: 0.4 of the file's centibels, the scale of the EMU hardware fonts are voiced for
  // and of FluidSynth; with the file's own 0.1 dB a unit, or a tenth of that, GM fonts come out
  // far from how their authors balanced them.
  z.attenuation = std::clamp((z.attenuation + p.attenuation) * kAttenuationDbPerUnit, 0.0f, 1440 * kAttenuationDbPerUnit);
  z.transpose += p.transpose;
  z.tune += p.tune;
  z.pitch_keytrack += p.pitch_keytrack;
}

float loaded_seconds(float timecents) {
  return timecents < -11950.0f ? 0.0f : static_cast<float>(timecents_to_seconds(timecents));
}

void convert_times(SynthRegion& r) {
  for (int which = 0; which < 2; ++which) {
    SynthEnvelopeParams& e = which == 0 ? r.ampenv : r.modenv;
    e.delay = loaded_seconds(e.delay);
    e.attack = loaded_seconds(e.attack);
    e.release = loaded_seconds(e.release);
    if (e.keynum_to_hold == 0) e.hold = loaded_seconds(e.hold);
    if (e.keynum_to_decay == 0) e.decay = loaded_seconds(e.decay);
  }
  const float sustain_cb = r.ampenv.sustain;
  r.ampenv.sustain = sustain_cb < 0 || -sustain_cb / 10 <= -100 ? 0.0f : static_cast<float>(std::pow(10.0, -sustain_cb / 200.0));
  r.modenv.sustain = r.modenv.sustain < 0 ? 0.0f : 1.0f - r.modenv.sustain / 1000.0f;
  r.delay_mod_lfo = loaded_seconds(r.delay_mod_lfo);
  r.delay_vib_lfo = loaded_seconds(r.delay_vib_lfo);
}

// The header's positions plus the zone's offsets, kept inside the font's samples so that no
// voice reads outside them whatever the offsets say.
void fix_up_sample(SynthRegion& r, const SampleHeader& h, size_t total_samples) {
  const auto total = static_cast<int64_t>(total_samples);
  r.offset += h.start;
  r.end += h.end;
  r.loop_start += h.loop_start;
  r.loop_end += h.loop_end;
  if (h.loop_end != 0) r.loop_end -= 1;
  r.loop_end = std::clamp<int64_t>(r.loop_end, 0, total);
  r.loop_start = std::clamp<int64_t>(r.loop_start, 0, total);
  if (r.pitch_keycenter == -1) r.pitch_keycenter = h.root_key;
  r.pitch_keycenter = std::clamp(r.pitch_keycenter, 0, 127);
  r.tune += h.correction;
  r.sample_rate = h.sample_rate;
  r.end = r.end != 0 && r.end < total ? r.end + 1 : total;
  r.end = std::clamp<int64_t>(r.end, 0, total);
  r.offset = std::clamp<int64_t>(r.offset, 0, r.end);
}

bool ranges_overlap(const SynthRegion& zone, const SynthRegion& preset) {
  return zone.hikey >= preset.lokey && preset.hikey >= zone.lokey && zone.hivel >= preset.lovel &&
         preset.hivel >= zone.lovel;
}

// An instrument's sample zone: its region with the instrument's own generators applied, and the
// sample it plays. Each instrument's zones are made once; every preset zone that names the
// instrument merges into copies of them, so a font that names one instrument many times costs
// its generators once.
struct InstrumentZone {
  SynthRegion region;
  uint16_t sample = 0;
};

struct Instruments {
  std::vector<InstrumentZone> zones;
  std::vector<size_t> first;  // instrument i's zones are first[i] up to first[i + 1]
};

// One level's zones: its bags, its generators, and the operator that ends a zone there (an
// instrument in a preset, a sample in an instrument).
struct ZoneLevel {
  const std::vector<Bag>& bags;
  const std::vector<Generator>& generators;
  uint16_t terminal;
};

// The zone rule both levels share: each bag from first to last starts from the global zone and
// applies its generators in order; at each terminal generator visit (zone as it stands, its
// amount) is called. A first bag without one becomes the global zone of the bags after it.
template <typename Visit>
bool walk_zones(SynthRegion global, size_t first, size_t last, const ZoneLevel& level, Visit&& visit) {
  for (size_t bag = first; bag < last; ++bag) {
    SynthRegion zone = global;
    bool had_terminal = false;
    for (size_t g = level.bags[bag].generator; g < level.bags[bag + 1].generator; ++g) {
      const Generator& generator = level.generators[g];
      if (generator.op != level.terminal) {
        apply_generator(zone, generator);
        continue;
      }
      had_terminal = true;
      if (!visit(zone, generator.unsigned_amount())) return false;
    }
    if (bag == first && !had_terminal) global = zone;
  }
  return true;
}

// The bags and generators of one instrument follow those of the one before (the index checks
// hold them in order), so this goes through each generator of the font once.
Instruments build_instruments(const FontTables& t) {
  Instruments out;
  const size_t count = t.inst.size() - 1;
  out.first.reserve(count + 1);
  const ZoneLevel level{t.ibag, t.igen, kSampleId};
  for (size_t instrument = 0; instrument < count; ++instrument) {
    out.first.push_back(out.zones.size());
    walk_zones(instrument_defaults(), t.inst[instrument].bag, t.inst[instrument + 1].bag, level,
               [&](const SynthRegion& zone, uint16_t sample) {
                 // A sample that isn't there (the last header only ends the list) makes no region.
                 if (sample + 1u < t.shdr.size()) out.zones.push_back({zone, sample});
                 return true;
               });
  }
  out.first.push_back(out.zones.size());
  return out;
}

// Goes through a preset's zones and calls visit (preset region, instrument) at each instrument
// generator, with the preset region as it stands there.
template <typename Visit>
bool walk_preset(Reader& reader, const FontTables& t, size_t index, Visit&& visit) {
  return walk_zones(preset_defaults(), t.phdr[index].bag, t.phdr[index + 1].bag, ZoneLevel{t.pbag, t.pgen, kInstrument},
                    [&](const SynthRegion& zone, uint16_t instrument) {
                      if (instrument + 1u >= t.inst.size()) {
                        return reader.fail("preset " + std::to_string(index) + " names instrument " +
                                           std::to_string(instrument) + " of " + std::to_string(t.inst.size() - 1));
                      }
                      return visit(zone, instrument);
                    });
}

// Regions are preset zones times instrument zones, so a font of a few kilobytes can ask for
// millions. General MIDI fonts make about 17,000 (FluidR3_GM) and 2,000 (TimGM6mb); the limit
// leaves room for fonts many times larger than those.
constexpr uint64_t kMostRegions = 250000;
// Instrument zones looked at while counting, most of which make regions in a real font; far
// more that don't would only be a font made to keep the loader busy.
constexpr uint64_t kMostZonesLookedAt = 64 * kMostRegions;

// The regions each preset (in file order) will have, counted before any is built, so that a font
// asking for too many is refused before anything of that size is allocated.
bool count_regions(Reader& reader, const FontTables& t, const Instruments& instruments, std::vector<size_t>& counts) {
  counts.assign(t.phdr.size() - 1, 0);
  uint64_t regions = 0, looked_at = 0;
  for (size_t preset = 0; preset < counts.size(); ++preset) {
    const bool counted = walk_preset(reader, t, preset, [&](const SynthRegion& preset_region, size_t instrument) {
      const size_t first = instruments.first[instrument], last = instruments.first[instrument + 1];
      looked_at += last - first;
      if (looked_at > kMostZonesLookedAt) {
        return reader.fail("the SoundFont's presets name more than " + std::to_string(kMostZonesLookedAt) +
                           " instrument zones");
      }
      for (size_t zone = first; zone < last; ++zone) {
        counts[preset] += ranges_overlap(instruments.zones[zone].region, preset_region) ? 1 : 0;
      }
      return true;
    });
    if (!counted) return false;
    regions += counts[preset];
  }
  if (regions > kMostRegions) {
    return reader.fail("the SoundFont has " + std::to_string(regions) + " regions, more than " +
                       std::to_string(kMostRegions));
  }
  return true;
}

bool build_presets(Reader& reader, SoundFontSynth& synth, const FontTables& t) {
  const Instruments instruments = build_instruments(t);
  std::vector<size_t> counts;
  if (!count_regions(reader, t, instruments, counts)) return false;
  const size_t count = t.phdr.size() - 1;
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&t](size_t a, size_t b) {
    return t.phdr[a].bank != t.phdr[b].bank ? t.phdr[a].bank < t.phdr[b].bank : t.phdr[a].preset < t.phdr[b].preset;
  });
  synth.presets.resize(count);
  for (size_t position = 0; position < count; ++position) {
    const PresetHeader& header = t.phdr[order[position]];
    SynthPreset& preset = synth.presets[position];
    std::memcpy(preset.name, header.name, 20);
    preset.name[19] = 0;
    preset.program = header.preset;
    preset.bank = header.bank;
    preset.regions.reserve(counts[order[position]]);
    const bool built = walk_preset(reader, t, order[position], [&](const SynthRegion& preset_region, size_t instrument) {
      for (size_t zone = instruments.first[instrument]; zone < instruments.first[instrument + 1]; ++zone) {
        const InstrumentZone& from = instruments.zones[zone];
        if (!ranges_overlap(from.region, preset_region)) continue;
        SynthRegion region = from.region;
        merge_preset(region, preset_region);
        convert_times(region);
        fix_up_sample(region, t.shdr[from.sample], synth.sample_count);
        preset.regions.push_back(region);
      }
      return true;
    });
    if (!built) return false;
  }
  return true;
}

// --- Streams over memory and files ---

struct MemoryStream {
  const uint8_t* bytes;
  size_t size;
  size_t at = 0;
};

size_t memory_read(void* data, void* buffer, size_t count) {
  auto* stream = static_cast<MemoryStream*>(data);
  const size_t n = std::min(count, stream->size - stream->at);
  if (n == 0) return 0;  // an empty font has no bytes to copy from, not even a pointer
  std::memcpy(buffer, stream->bytes + stream->at, n);
  stream->at += n;
  return n;
}

bool memory_skip(void* data, uint64_t count) {
  auto* stream = static_cast<MemoryStream*>(data);
  if (count > stream->size - stream->at) return false;
  stream->at += count;
  return true;
}

size_t file_read(void* data, void* buffer, size_t count) { return std::fread(buffer, 1, count, static_cast<FILE*>(data)); }

bool file_skip(void* data, uint64_t count) {
  FILE* file = static_cast<FILE*>(data);
  // Seeking past the end succeeds, so the position is checked against the size.
  const long at = std::ftell(file);
  if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(file);
  if (end < at || count > static_cast<uint64_t>(end - at)) return false;
  return std::fseek(file, at + static_cast<long>(count), SEEK_SET) == 0;
}

}  // namespace

SoundFontSynth* synth_load(SynthStream& stream, std::string& error) {
  error.clear();
  try {
    auto synth = std::make_unique<SoundFontSynth>();
    Reader reader{stream, error};
    FontTables tables;
    if (!read_font(reader, *synth, tables) || !check_tables(reader, tables) || !build_presets(reader, *synth, tables)) {
      return nullptr;
    }
    return synth.release();
  } catch (const std::bad_alloc&) {
    error = "not enough memory for the SoundFont";
  } catch (const std::length_error&) {
    error = "not enough memory for the SoundFont";
  }
  return nullptr;
}

SoundFontSynth* synth_load_memory(const void* bytes, size_t size, std::string& error) {
  MemoryStream memory{static_cast<const uint8_t*>(bytes), size};
  SynthStream stream{&memory, static_cast<int64_t>(size), memory_read, memory_skip};
  return synth_load(stream, error);
}

SoundFontSynth* synth_load_file(const std::string& path, std::string& error) {
  FileFailure failure = FileFailure::kNone;
  FILE* file = open_file_utf8(path, "rb", &failure);
  if (file == nullptr) {
    // The player has to know whether the path is wrong, a folder, or a FIFO or device.
    const char* refused = refusal_words(failure);
    error = refused != nullptr ? std::string("it ") + refused : std::strerror(errno);
    return nullptr;
  }
  int64_t size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  std::rewind(file);
  SynthStream stream{file, size, file_read, file_skip};
  SoundFontSynth* synth = synth_load(stream, error);
  std::fclose(file);
  return synth;
}

void synth_close(SoundFontSynth* synth) { delete synth; }

double timecents_to_seconds(double timecents) { return std::exp2(timecents / 1200.0); }
double cents_to_hertz(double cents) { return 8.176 * std::exp2(cents / 1200.0); }
double decibels_to_gain(double decibels) { return decibels <= -100.0 ? 0.0 : std::pow(10.0, decibels / 20.0); }
double gain_to_decibels(double gain) { return gain <= 0.00001 ? -100.0 : 20.0 * std::log10(gain); }
