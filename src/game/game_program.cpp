#include "game/game_program.h"

#include <memory>

#include "game/prototype/prototype_program.h"
#include "game/us/us_program.h"
#include "machine/crc32.h"
#include "machine/machine.h"
#include "machine/rom_file.h"
#include "platform/log.h"

namespace {

// The release's entry sets follow from its dump, so they are compared only while the copy has the
// dump's CRC: a patched copy may rightly give others. A test cartridge forged to that CRC holds
// a smaller program, and its line says so.
bool is_the_dump(const Machine& machine, int32_t version) {
  const uint32_t state = crc32_update(crc32_update(crc32_begin(), machine.prg_rom), machine.chr_rom);
  return crc32_end(state) == rom_info(version).crc32;
}

}  // namespace

bool translate_game(Machine& machine, std::string& error) {
  machine.translated_game.reset();
  auto game = std::make_shared<TranslatedGame>();
  const bool prototype = machine.version == 1;
  const bool translated =
      prototype ? translate_prototype_program(machine.prg_rom, prototype_hook_sites(), game->routines, error)
                : translate_us_program(machine.prg_rom, us_hook_sites(), game->routines, error);
  if (!translated) return false;
  if (is_the_dump(machine, prototype ? 1 : 0)) {
    const std::string differences =
        prototype ? prototype_entry_set_differences(game->routines) : us_entry_set_differences(game->routines);
    if (!differences.empty()) log_line("%s\n", differences.c_str());
  }
  machine.translated_game = std::move(game);
  return true;
}
