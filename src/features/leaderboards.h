#pragma once
// The leaderboards of finished runs: one table for each game, difficulty and Remix choice.

#include <string>

#include "features/leaderboard_types.h"

// The table's heading: "US" or "JP", " - ", the difficulty ("Casual", "Normal", "Nasty"; the
// value is clamped to those three), and " (Remix)" for a remixed game.
std::string board_title(const LeaderboardKey& key);
