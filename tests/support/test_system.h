#pragma once
// What the tests need of the system beyond the C++ library, in one form for Linux and Windows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <process.h>
#else
#include <unistd.h>
#endif

// An environment variable for the C runtime and for programs started after it. On Windows an
// empty value removes the variable: the system keeps no empty ones.
inline void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

inline void unset_env(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

inline int process_id() {
#ifdef _WIN32
  return _getpid();
#else
  return getpid();
#endif
}

// A path from UTF-8 text. On Windows the C++ library's std::filesystem reads narrow text one byte
// per character (though its string() gives UTF-8), so a non-ASCII name would come out as other
// characters; as char8_t the text is read as UTF-8 everywhere.
inline std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// An empty folder of the running test's own in the temporary folder: the stem, the process and
// the test's name (a parameterised one's slashes made underscores). The caller removes it.
inline std::filesystem::path fresh_test_folder(const std::string& stem) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "_" + test->name();
  for (char& c : name) c = c == '/' ? '_' : c;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(process_id()) + "_" + name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// Names a player's folders may have: a user folder with an accent, one in Japanese script. The
// source is UTF-8 and so are these texts.
inline const std::string kAccentedName = "Zoë";
inline const std::string kJapaneseName = "ゾルブラックス";

// True when this Windows program runs under Wine rather than Windows: Wine's ntdll has a
// function of its own by which it tells its version.
inline bool running_under_wine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

#ifdef _WIN32
// The file held open for the scope the way another program can hold it (an editor, a backup
// tool): readable and writable beside it, but not deleted or replaced.
struct HeldOpenElsewhere {
  explicit HeldOpenElsewhere(const std::filesystem::path& path)
      : handle(CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldOpenElsewhere() {
    if (held()) CloseHandle(handle);
  }
  HeldOpenElsewhere(const HeldOpenElsewhere&) = delete;
  HeldOpenElsewhere& operator=(const HeldOpenElsewhere&) = delete;

  bool held() const { return handle != INVALID_HANDLE_VALUE; }

  HANDLE handle;
};
#endif
