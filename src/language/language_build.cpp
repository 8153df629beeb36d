/*
 * Runs a whole language build on a Machine and leaves it either fully patched or with an empty,
 * inactive patch. build_language clears the old patch, stops early if the game already speaks the
 * chosen language, loads the other game's ROM for its font, and fills a Setup that the story,
 * screens and bubbles passes share. finish_language_build then either undoes the passes' work or
 * switches the patch on.
 */
#include "language/language_build.h"

#include "machine/machine.h"
#include "machine/rom_file.h"

void reset_language_patch(Machine& machine) {
  machine.language_active = 0;
  machine.language_font_patched = 0;
  // The override tables point into the glyph patterns: they are emptied together.
  machine.language_tiles_a.fill(nullptr);
  machine.language_tiles_b.fill(nullptr);
  machine.bubble_tile_buffer.fill(nullptr);
  machine.glyph_patterns.clear();
  machine.glyph_texts.clear();
  // All the room a patch may use, once: the patterns never move while tables point at them.
  machine.glyph_patterns.reserve(kGlyphLimit);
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
  // The other game's PRG is asked for in one case only, a report on the prototype: on the US
  // release the machine's own PRG serves as the US copy.
  if (!load_rom_file(other_rom, prototype ? 0 : 1, prototype && report ? &other_prg : nullptr, &other_chr, error)) {
    return false;
  }

  Setup setup;
  setup.machine = &machine;
  setup.addrs = &version_addrs(machine.version);
  setup.japanese = !prototype;
  // One of the two fonts is a local vector, so the Setup must not outlive this call.
  setup.us_chr = prototype ? &other_chr : &machine.chr_rom;
  setup.proto_chr = prototype ? &machine.chr_rom : &other_chr;
  // The US bubbles beside the translated ones come from the game's own PRG copy when it is played.
  if (report) setup.us_prg = prototype ? &other_prg : &machine.prg_rom;
  setup.report_on = report != nullptr;
  if (setup.report_on) {
    setup.report = prototype ? "==== Skitmoria (prototype), English\n" : "==== Zorblax (US release), 日本語\n";
  }

  // Taken before the first pass, because the passes write straight into machine.prg_rom.
  const std::vector<uint8_t> prg_before = machine.prg_rom;
  setup.story();
  setup.screens();
  setup.bubbles();
  return finish_language_build(setup, prg_before, error, report);
}

bool finish_language_build(Setup& setup, const std::vector<uint8_t>& prg_before, std::string& error,
                           std::string* report) {
  Machine& machine = *setup.machine;
  // Checked before the report is touched, so a failed build appends nothing to it.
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
  // Set last, after all data is in place: bubble_page_hook returns at once while this is 0.
  machine.language_active = 1;
  machine.language_font_patched = setup.japanese;
  return true;
}
