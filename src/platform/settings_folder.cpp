#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_stdinc.h>

#include <cstdlib>

#include "platform/platform.h"

std::string config_home() {
  // Read from the C environment, not SDL's copy of it, so a value set after start-up counts.
  const char* chosen = std::getenv("ZB_CONFIG_HOME");
  if (chosen != nullptr && chosen[0] != '\0') {
    std::string home = chosen;
    if (home.back() != '/' && home.back() != '\\') home += '/';
    return home + "zorblax/";
  }
  char* pref = SDL_GetPrefPath("Pelwik", "zorblax");
  if (pref == nullptr) return {};
  std::string home = pref;
  SDL_free(pref);
  return home;
}

std::string settings_path() { return config_home() + "settings.ini"; }

std::string leaderboards_path() { return config_home() + "leaderboards.ini"; }
