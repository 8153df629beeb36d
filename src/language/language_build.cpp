#include "language/language_build.h"

#include <cstring>

#include "language/glyphs.h"
#include "machine/machine.h"
#include "machine/rom_file.h"

const VersionAddrs& version_addrs(int32_t version) {
  static constexpr VersionAddrs kUs{0xB1AF, 0x939F, 0x9A05, 0xA596, 0xA63E, 0x9CF8, 0x9D19, 0xDAAB};
  static constexpr VersionAddrs kPrototype{0x9F82, 0x8176, 0x87C6, 0xA184, 0xA22C, 0x9CE6, 0x9D07, 0xD996};
  return version == 1 ? kPrototype : kUs;
}

int32_t Setup::glyph_for(uint32_t code_point, const std::string& tag) {
  if (const auto cached = glyph_cache.find(code_point); cached != glyph_cache.end()) return cached->second;
  FontTile tile;
  if (!find_font_tile(code_point, tile)) {
    add_problem(tag, "no tile for \"" + utf8_encode(code_point) +
                         "\" in either game's font (add it to graphics/font_extra.png)");
    glyph_cache[code_point] = -1;
    return -1;
  }
  std::vector<TilePattern>& patterns = machine->glyph_patterns;
  if (patterns.size() == kGlyphLimit) {
    // Growing past the reserved room would move the patterns the override tables point at; the
    // build fails at its end instead.
    too_many_glyphs = true;
    glyph_cache[code_point] = -1;
    return -1;
  }
  TilePattern pattern;
  if (tile.source == kFontBuiltIn) {
    pattern = kExtraGlyphs[tile.tile].pattern;
  } else {
    const std::vector<uint8_t>& chr = tile.source == kFontUs ? *us_chr : *proto_chr;
    std::memcpy(pattern.data(), chr.data() + tile.bank * 4096 + tile.tile * 16, 16);
  }
  const auto glyph = static_cast<int32_t>(patterns.size());
  patterns.push_back(pattern);
  machine->glyph_texts.push_back(utf8_encode(code_point));
  glyph_code_points.push_back(code_point);
  glyph_cache[code_point] = glyph;
  return glyph;
}

void Setup::add_problem(const std::string& tag, const std::string& text) { problems.push_back(tag + ": " + text); }

void reset_language_patch(Machine& machine) {
  machine.language_active = 0;
  machine.language_font_patched = 0;
  // The override tables point into the glyph patterns: they are emptied together.
  machine.language_tiles_a.fill(nullptr);
  machine.language_tiles_b.fill(nullptr);
  machine.bubble_tile_buffer.fill(nullptr);
  machine.glyph_patterns.clear();
  machine.glyph_texts.clear();
  machine.bubble_chr_bank = -1;
  machine.language_text_area.fill(0);
  machine.bubble_pages.clear();
  machine.bubble_reusable_tiles.clear();
  machine.bubble_blank_tiles.clear();
  machine.bubble_id = -1;
  machine.bubble_page = 0;
}

bool build_language(Machine& machine, LanguageChoice choice, const std::string& other_rom, std::string& error,
                    std::string* report) {
  reset_language_patch(machine);
  const bool prototype = machine.version == 1;
  if (!needs_translation(choice, machine.version)) return true;
  if (other_rom.empty()) {
    error = prototype ? "English needs the US release's ROM (for its font)."
                      : "日本語 (Japanese) needs the Japanese prototype's ROM (for its font): put \"" +
                            std::string(rom_info(1).file_name) + "\" in the roms folder.";
    return false;
  }
  std::vector<uint8_t> other_chr, other_prg;
  if (!load_rom_file(other_rom, prototype ? 0 : 1, prototype && report ? &other_prg : nullptr, &other_chr, error)) {
    return false;
  }
  machine.glyph_patterns.reserve(kGlyphLimit);

  Setup setup;
  setup.machine = &machine;
  setup.addrs = &version_addrs(machine.version);
  setup.japanese = !prototype;
  setup.us_chr = prototype ? &other_chr : &machine.chr_rom;
  setup.proto_chr = prototype ? &machine.chr_rom : &other_chr;
  // The US bubbles beside the translated ones come from the game's own PRG copy when it is played.
  if (report) setup.us_prg = prototype ? &other_prg : &machine.prg_rom;
  setup.report_on = report != nullptr;
  if (setup.report_on) {
    setup.report = prototype ? "==== Skitmoria (prototype), English\n" : "==== Zorblax (US release), 日本語\n";
  }

  const std::vector<uint8_t> prg_before = machine.prg_rom;
  setup.story();
  setup.screens();
  setup.bubbles();
  if (setup.too_many_glyphs) {
    machine.prg_rom = prg_before;
    reset_language_patch(machine);
    error = "language: too many tiles";
    return false;
  }
  if (report) {
    *report += setup.report;
    *report += "\n---- problems (" + std::to_string(setup.problems.size()) + ")\n";
    for (const std::string& problem : setup.problems) *report += "  " + problem + "\n";
    *report += "\n" + std::to_string(machine.glyph_patterns.size()) + " different characters\n";
  }
  machine.language_active = 1;
  machine.language_font_patched = setup.japanese;
  return true;
}
