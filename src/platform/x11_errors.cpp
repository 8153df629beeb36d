#include "platform/x11_errors.h"

#include <SDL3/SDL.h>

#include <cstring>

#include "platform/log.h"

#if defined(__unix__) && !defined(__ANDROID__) && __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>

namespace {

int log_x11_error(Display*, XErrorEvent* error) {
  log_line("X11: error %u from request %u.%u on resource 0x%lx, carried on\n", error->error_code,
           error->request_code, error->minor_code, static_cast<unsigned long>(error->resourceid));
  return 0;
}

}  // namespace

void log_x11_errors_instead_of_ending() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
  // SDL has opened libX11 by now; the program doesn't link it, so that it also starts where
  // there is none.
  SDL_SharedObject* xlib = SDL_LoadObject("libX11.so.6");
  if (xlib == nullptr) return;
  using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
  const auto set_error_handler = reinterpret_cast<SetErrorHandler>(SDL_LoadFunction(xlib, "XSetErrorHandler"));
  if (set_error_handler != nullptr) set_error_handler(log_x11_error);
  // The handle stays open: the handler lives as long as the library.
}

#else

void log_x11_errors_instead_of_ending() {}

#endif
