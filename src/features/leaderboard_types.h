#pragma once
// What names a leaderboard table, and one finished run as the leaderboards keep it.

#include <cstdint>

struct LeaderboardKey {
  uint8_t prototype = 0;   // 1 = the Japanese prototype
  int32_t difficulty = 1;  // 0 casual, 1 normal, 2 nasty
  uint8_t remix = 0;
};

struct LeaderboardRecord {
  uint32_t frames = 0;
  uint32_t score = 0;
  int64_t unix_time = 0;  // seconds since 1970, when recorded; 0 = none
};
