#pragma once
// The boss options that patch the game's boss data before the Remix: the prototype's unused
// Totem Pole behind round 7's third boss door, the fix for round 7's softlock (more than two
// bosses beaten), and the debug option that puts one boss behind every round's first boss door.

#include <cstdint>
#include <string>
#include <vector>

#include "features/remix_state.h"

// The log lines of the patches made, possibly none.
std::string apply_boss_options(std::vector<uint8_t>& prg, int32_t version, bool totem_pole, bool fix_round7_key);
// boss = round index << 2 | slot, $00-$1F. The log lines, or the range message.
std::string place_boss_behind_first_doors(std::vector<uint8_t>& prg, int32_t version, uint8_t boss,
                                          RemixState& state);
