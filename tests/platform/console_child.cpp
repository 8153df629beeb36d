// A GUI program like the game, for the console tests on Windows: it sets up its standard streams
// as the game does and writes alternating lines through every way the game writes. It can also
// start itself in the ways the game gets started, so that the test program's own console (or
// lack of one) never decides where the lines go:
//   console_child write                 set up the streams, write the lines
//   console_child relay OUT ERR         start "write" with its output and error led to the
//                                       files OUT and ERR, "-" for nowhere
//   console_child console TEXT          make a console of its own, start "write" with no
//                                       standard streams, and copy the console's lines to TEXT

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/log.h"
#include "platform/platform.h"

namespace {

int write_lines() {
  set_up_console();
  for (int i = 1; i <= 3; ++i) {
    if (std::printf("out %d\n", i) < 0) return 2;
    if (std::fprintf(stderr, "err %d\n", i) < 0) return 3;
    if (!log_line("log %d\n", i)) return 4;
  }
  std::fputs("out last\n", stdout);
  return 0;
}

// Starts "write" with the given standard handles (null: none) and returns its exit code.
int start_writer(HANDLE output, HANDLE error) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" write";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    return 10;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 11;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return static_cast<int>(code);
}

HANDLE inheritable_file(const wchar_t* path) {
  if (std::wcscmp(path, L"-") == 0) return nullptr;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int relay(const wchar_t* output_path, const wchar_t* error_path) {
  const HANDLE output = inheritable_file(output_path);
  const HANDLE error = inheritable_file(error_path);
  const int code = start_writer(output, error);
  if (output != nullptr) CloseHandle(output);
  if (error != nullptr) CloseHandle(error);
  return code;
}

// The console's lines, without the blanks that fill each row to the console's width.
std::wstring console_text() {
  const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info)) return L"(no console)";
  std::wstring text;
  for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
    std::wstring line(static_cast<size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, line.data(), static_cast<DWORD>(line.size()), COORD{0, row}, &read);
    line.resize(read);
    line.erase(line.find_last_not_of(L' ') + 1);
    if (row < info.dwCursorPosition.Y || !line.empty()) text += line + L"\n";
  }
  CloseHandle(screen);
  return text;
}

int in_own_console(const wchar_t* text_path) {
  if (!AllocConsole()) return 20;
  const int code = start_writer(nullptr, nullptr);
  const std::wstring text = console_text();
  FreeConsole();
  FILE* file = _wfopen(text_path, L"wb");
  if (file == nullptr) return 21;
  for (const wchar_t c : text) std::fputc(c < 0x80 ? static_cast<char>(c) : '?', file);
  std::fclose(file);
  return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 2 && std::wcscmp(argv[1], L"write") == 0) return write_lines();
  // The starter leaves any console it was given (the test program's, say), so that only the
  // console it makes itself can be the writer's parent console.
  FreeConsole();
  if (argc >= 4 && std::wcscmp(argv[1], L"relay") == 0) return relay(argv[2], argv[3]);
  if (argc >= 3 && std::wcscmp(argv[1], L"console") == 0) return in_own_console(argv[2]);
  return 9;
}
