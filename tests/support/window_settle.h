#pragma once
// Waits for a window manager to carry out a change of a window's state.

#include <SDL3/SDL.h>

#include <cstdint>

// SDL_SyncWindow gives the window manager only 100 ms for a fullscreen change, less than a busy
// machine's window manager can take: this syncs and pumps the window's events until
// `settled(window)` holds, up to a few seconds. True if it came to hold.
template <typename Settled>
bool wait_for_window(SDL_Window* window, Settled settled) {
  const uint64_t deadline = SDL_GetTicks() + 5000;
  for (;;) {
    SDL_SyncWindow(window);
    SDL_PumpEvents();
    if (settled(window)) return true;
    if (SDL_GetTicks() >= deadline) return false;
    SDL_Delay(10);
  }
}

inline bool is_fullscreen(SDL_Window* window) { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0; }

inline bool wait_for_fullscreen(SDL_Window* window, bool fullscreen) {
  return wait_for_window(window, [fullscreen](SDL_Window* w) { return is_fullscreen(w) == fullscreen; });
}
