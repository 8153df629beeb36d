// Standard streams of the Windows program. It is a GUI program, so Windows gives it no console:
// started from a console window it joins that window's console, started from the desktop it
// writes to the log file in the settings home. Streams that the parent already led somewhere (a
// console or a redirection) are left alone.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <SDL3/SDL_filesystem.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace {

bool leads_somewhere(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

std::wstring windows_wide(const std::string& text) {
  const std::u16string wide = utf8_to_wide(text);
  return std::wstring(wide.begin(), wide.end());
}

struct StreamTargets {
  bool output_leads = false;  // as found at the start, before joining a console
  bool error_leads = false;
  bool attached = false;
  std::wstring log_path;  // empty: there is no log
  bool log_started = false;
};

void lead_stream(StreamTargets& targets, FILE* stream) {
  // A stream joined to the console keeps the runtime's buffering.
  if (targets.attached && _wfreopen(L"CONOUT$", L"w", stream) != nullptr) return;
  if (targets.log_path.empty()) return;
  // The log starts empty on every run. Both streams then append: each write goes to the end of
  // the file, so lines of the two follow each other in the order written instead of one
  // stream's writes landing over the other's at its own file position.
  if (!targets.log_started) {
    FILE* emptied = _wfopen(targets.log_path.c_str(), L"w");
    if (emptied == nullptr) return;
    std::fclose(emptied);
    targets.log_started = true;
  }
  if (_wfreopen(targets.log_path.c_str(), L"a", stream) == nullptr) return;
  // Unbuffered, so that each line is in the file as soon as it is written.
  std::setvbuf(stream, nullptr, _IONBF, 0);
}

}  // namespace

void set_up_console() {
  StreamTargets targets;
  targets.output_leads = leads_somewhere(STD_OUTPUT_HANDLE);
  targets.error_leads = leads_somewhere(STD_ERROR_HANDLE);
  if (targets.output_leads && targets.error_leads) return;

  // Joining a console may give the process standard handles, but the C runtime's streams were
  // set up at the start without them: the streams that led nowhere then are reopened either way.
  targets.attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
  if (!targets.attached) {
    const std::string home = config_home();
    if (!home.empty()) {
      SDL_CreateDirectory(home.c_str());
      targets.log_path = windows_wide(home + "zorblax.log");
    }
  }
  if (!targets.output_leads) lead_stream(targets, stdout);
  if (!targets.error_leads) lead_stream(targets, stderr);
}
