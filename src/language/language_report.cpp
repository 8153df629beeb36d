/*
 * Builds the missing language on a temporary Machine, just to collect the build's report or the
 * reason it failed.
 */
#include "language/language_report.h"

#include "language/language_build.h"
#include "machine/machine.h"
#include "machine/rom_file.h"

GameLanguageReport game_language_report(int32_t version, const std::string& own_rom, const std::string& other_rom) {
  GameLanguageReport report;
  MachinePtr machine = machine_new();
  report.loaded = load_machine_rom(*machine, own_rom, version, report.text);
  if (!report.loaded) return report;
  const LanguageChoice choice = version == 1 ? kLanguageEnglish : kLanguageJapanese;
  std::string error;
  report.built = build_language(*machine, choice, other_rom, error, &report.text);
  // Replaces the text instead of adding to it, so a failed build leaves only its error.
  if (!report.built) report.text = error;
  return report;
}
