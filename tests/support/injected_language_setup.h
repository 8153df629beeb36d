#pragma once
// A language build's Setup on make_powered_machine's Machine, whose CHR serves as both games' fonts, and
// whose texts come from the test rather than the text table: the passes' tests place exactly the
// texts they name.

#include <map>
#include <string>

#include "../machine/machine_fixture.h"
#include "language/glyphs.h"
#include "language/language_setup.h"

using InjectedTexts = std::map<std::string, std::string>;

// The texts the current test injects, by key; a key it doesn't name has no text.
inline InjectedTexts& injected_texts() {
  static InjectedTexts texts;
  return texts;
}

inline const char* find_injected_text(const char* key, bool) {
  const auto found = injected_texts().find(key);
  return found == injected_texts().end() ? nullptr : found->second.c_str();
}

struct InjectedLanguageSetup {
  MachinePtr machine;
  Setup setup;

  InjectedLanguageSetup(int32_t version, bool japanese, InjectedTexts texts) : machine(make_powered_machine()) {
    machine->version = version;
    // Room for every glyph up front, as a build has it.
    machine->glyph_patterns.reserve(kGlyphLimit);
    setup.machine = machine.get();
    setup.addrs = &version_addrs(version);
    setup.japanese = japanese;
    setup.us_chr = &machine->chr_rom;
    setup.proto_chr = &machine->chr_rom;
    setup.find = find_injected_text;
    injected_texts() = std::move(texts);
  }
};
