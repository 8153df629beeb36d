// Standard streams of the Windows program. It is a GUI program, so Windows gives it no console:
// started from a console window it joins that window's console, started from the desktop it
// writes to the log file in the settings home. Streams that the parent already led somewhere (a
// console or a redirection) are left alone.

#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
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

struct StreamTargets {
  bool output_leads = false;  // as found at the start, before joining a console
  bool error_leads = false;
  bool attached = false;
  std::wstring log_path;  // empty: there is no log
  bool log_started = false;
};

// Leads a standard stream (descriptor 1 or 2) to a file or the console. The runtime's own reopen
// comes first. Wine's C runtime won't reopen a stream that started without a handle (it has no
// descriptor then); such a stream gets its standard descriptor, led to the file, instead.
bool reopen_stream(FILE* stream, int descriptor, const std::wstring& path, const wchar_t* mode, int open_flags) {
  if (_wfreopen(path.c_str(), mode, stream) != nullptr) return true;
  if (_fileno(stream) >= 0) return false;
  const int file = _wopen(path.c_str(), open_flags, _S_IREAD | _S_IWRITE);
  if (file < 0) return false;
  const bool led = file == descriptor || _dup2(file, descriptor) == 0;
  if (file != descriptor) _close(file);
  if (!led) return false;
  stream->_file = descriptor;
  return true;
}

void lead_stream(StreamTargets& targets, FILE* stream, int descriptor) {
  // A stream joined to the console keeps the runtime's buffering.
  if (targets.attached && reopen_stream(stream, descriptor, L"CONOUT$", L"w", _O_WRONLY | _O_TEXT)) return;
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
  if (!reopen_stream(stream, descriptor, targets.log_path, L"a", _O_WRONLY | _O_CREAT | _O_APPEND | _O_TEXT)) return;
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
  // A process that already has a console (Wine gives a GUI program its parent's) can't join
  // another one and says so with "access denied"; it writes to the console it has.
  targets.attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0 || GetLastError() == ERROR_ACCESS_DENIED;
  if (!targets.attached) {
    const std::string home = config_home();
    if (!home.empty()) {
      SDL_CreateDirectory(home.c_str());
      targets.log_path = windows_wide(home + "zorblax.log");
    }
  }
  if (!targets.output_leads) lead_stream(targets, stdout, 1);
  if (!targets.error_leads) lead_stream(targets, stderr, 2);
}
