#include "game/game_program.h"


#include "game/us/us_program.h"
#include "machine/fatal_stop.h"
#include "machine/machine.h"

bool translate_game(Machine& machine, std::string& error) {
  machine.translated_game.reset();
  if (machine.version == 1) {
    error = "the Japanese prototype's program can't be translated yet";
    return false;
  }
  auto game = std::make_shared<TranslatedGame>();
  if (!translate_us_program(machine.prg_rom, us_hook_sites(), game->routines, error)) return false;
  machine.translated_game = std::move(game);
  return true;
}

uint16_t run_translated(Machine& machine, RoutineSlot slot, uint16_t pc) {
  if (!machine.translated_game) {
    fatal_no_translated_code(pc, slot == kFixedRoutine ? 7 : slot == kBank4Routine ? 4 : 5, machine.prg_bank);
  }
  return run_routine(machine.translated_game->routines[slot], machine, pc);
}
