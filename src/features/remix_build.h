#pragma once
// The Remix build: one seed turns the loaded game into one Remix before it starts. Round 6's
// doors are shuffled, every round gets a new set of enemy types taken from all rounds (the same
// number of each class), the boss doors of a round trade bosses, and each boss slot's bosses and
// empty rooms are dealt between the rounds, so that every round keeps its number of boss doors.
// The run-time hooks then load each moved boss or enemy with its home round's data.

#include <cstdint>
#include <string>
#include <vector>

#include "features/remix_state.h"

struct RemixBuildResult {
  bool built = false;
  std::string round6_line;  // possibly empty
  std::string error;        // why nothing was built
};

// Builds into a copy of prg and puts it in place only when the whole build succeeded; otherwise
// prg is as it was, state holds its defaults and the hooks stay off. state is reset and filled
// from the unshuffled bytes (after the boss options).
RemixBuildResult build_remix(std::vector<uint8_t>& prg, int32_t version, uint32_t seed, RemixState& state);
