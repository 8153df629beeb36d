#include "language/language_report.h"

#include "language/language_build.h"
#include "machine/machine.h"
#include "machine/rom_file.h"

namespace {

std::string one_report(int32_t version, const std::string& own_rom, const std::string& other_rom) {
  MachinePtr machine = machine_new();
  std::string error;
  if (!load_machine_rom(*machine, own_rom, version, error)) return error + "\n";
  std::string report;
  const LanguageChoice choice = version == 1 ? kLanguageEnglish : kLanguageJapanese;
  if (!build_language(*machine, choice, other_rom, error, &report)) return error + "\n";
  return report;
}

}  // namespace

std::string language_report(const std::string& us_rom, const std::string& prototype_rom,
                            const std::string& prototype_missing) {
  std::string text = one_report(0, us_rom, prototype_rom);
  text += "\n";
  text += prototype_rom.empty() ? "prototype: " + prototype_missing + "\n" : one_report(1, prototype_rom, us_rom);
  return text;
}
