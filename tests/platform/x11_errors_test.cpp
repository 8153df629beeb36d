// Xlib ends a program on an X error unless it has a handler; the game's logs the error instead.

#include "platform/x11_errors.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(X11Errors, AnErrorIsLoggedAndTheProgramCarriesOn) {
  if (!SDL_Init(SDL_INIT_VIDEO)) GTEST_SKIP() << "no display: " << SDL_GetError();
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) {
    SDL_Quit();
    GTEST_SKIP() << "not on X11";
  }
  log_x11_errors_instead_of_ending();

  // A request on a window that isn't there, as SDL makes when a window manager has just
  // destroyed a window's frame; the error arrives by the sync.
  SDL_Window* window = SDL_CreateWindow("X11 errors", 64, 64, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  void* display = SDL_GetPointerProperty(SDL_GetWindowProperties(window), SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr);
  ASSERT_NE(display, nullptr);
  SDL_SharedObject* xlib = SDL_LoadObject("libX11.so.6");
  ASSERT_NE(xlib, nullptr) << SDL_GetError();
  using MapWindow = int (*)(void*, unsigned long);
  using Sync = int (*)(void*, int);
  const auto map_window = reinterpret_cast<MapWindow>(SDL_LoadFunction(xlib, "XMapWindow"));
  const auto sync = reinterpret_cast<Sync>(SDL_LoadFunction(xlib, "XSync"));
  ASSERT_TRUE(map_window != nullptr && sync != nullptr);

  testing::internal::CaptureStderr();
  map_window(display, 0x1);  // no client's resource ids start at 0
  sync(display, 0);
  const std::string log = testing::internal::GetCapturedStderr();
  // BadWindow (3) from MapWindow (8)
  EXPECT_EQ(log, "X11: error 3 from request 8.0 on resource 0x1, carried on\n");

  SDL_DestroyWindow(window);
  SDL_UnloadObject(xlib);
  SDL_Quit();
}

}  // namespace
