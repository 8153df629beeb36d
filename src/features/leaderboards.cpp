#include "features/leaderboards.h"

#include <algorithm>

std::string board_title(const LeaderboardKey& key) {
  static constexpr const char* kDifficultyNames[] = {"Casual", "Normal", "Nasty"};
  std::string title = key.prototype ? "JP" : "US";
  title += " - ";
  title += kDifficultyNames[std::clamp(key.difficulty, 0, 2)];
  if (key.remix) title += " (Remix)";
  return title;
}
