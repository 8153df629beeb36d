// Linked into every program of the sanitizer build, and only there. SDL and the GL loader
// unload the libraries they opened (X11, Mesa's drivers) before the program ends; LeakSanitizer
// checks at exit and can no longer tell which library a leak's frames belong to, so the
// suppressions for system libraries (tests/leak_suppressions.txt) can't match them. With
// dlclose doing nothing every library stays loaded and the report names it.
extern "C" int dlclose(void*) noexcept {
  return 0;
}
