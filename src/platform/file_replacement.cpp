#include "platform/file_replacement.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <SDL3/SDL_filesystem.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr std::string_view kTemporaryEnding = ".tmp";
constexpr size_t kRandomDigits = 16;
// A name taken already (by chance, or by a file someone put there) is tried again with another
// random part; past this many, something other than chance is in the way.
constexpr int kNameAttempts = 8;

ReplacementPauseForTests replacement_pause_for_tests = nullptr;

unsigned long current_process_id() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

// FILE.PID-RANDOM.tmp: the process id keeps two copies of the program apart, and the random
// part two writers of one process, or a process with the id of one that died.
std::string temporary_name(const std::string& file) {
  std::random_device source;
  const uint64_t random = uint64_t{source()} << 32 | source();
  char part[64];
  std::snprintf(part, sizeof part, ".%lu-%016llx", current_process_id(), static_cast<unsigned long long>(random));
  return file + part + std::string(kTemporaryEnding);
}

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_decimal_digit(c) || (c >= 'a' && c <= 'f'); }

// Whether name is one of temporary_name's for the file named file_name.
bool is_temporary_name_of(std::string_view name, std::string_view file_name) {
  if (!name.starts_with(file_name) || !name.ends_with(kTemporaryEnding)) return false;
  name.remove_prefix(file_name.size());
  name.remove_suffix(kTemporaryEnding.size());
  if (!name.starts_with('.')) return false;
  name.remove_prefix(1);
  const size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || name.size() - dash - 1 != kRandomDigits) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (i < dash ? !is_decimal_digit(name[i]) : i > dash && !is_hex_digit(name[i])) return false;
  }
  return true;
}

struct FolderListing {
  std::string file_name;
  std::vector<std::string> stale;  // full paths
};

SDL_EnumerationResult collect_stale(void* userdata, const char* folder, const char* name) {
  auto& listing = *static_cast<FolderListing*>(userdata);
  if (is_temporary_name_of(name, listing.file_name)) listing.stale.push_back(std::string(folder) + name);
  return SDL_ENUM_CONTINUE;
}

}  // namespace

bool replace_file_contents(const std::string& target, std::string_view contents, std::string& reason) {
  std::string file;
  int error = 0;
  if (file_behind_links(target, file, error)) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      const std::string temporary = temporary_name(file);
      if (!write_new_file(temporary, contents, error)) {
        if (error == EEXIST) continue;  // someone else's file: left alone, another name tried
        break;
      }
      if (replacement_pause_for_tests != nullptr) replacement_pause_for_tests(temporary);
      if (replace_file(temporary, file)) return true;
      error = errno;
      remove_file(temporary);
      break;
    }
  }
  reason = std::strerror(error);
  return false;
}

void remove_stale_temporaries(const std::string& target) {
  std::string file;
  int error = 0;
  if (!file_behind_links(target, file, error)) return;
  const size_t slash = file.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash + 1);
  FolderListing listing{file_name_of(file), {}};
  if (!SDL_EnumerateDirectory(folder.c_str(), collect_stale, &listing)) return;
  // Only files: a folder or anything else of such a name is not one of ours.
  for (const std::string& stale : listing.stale) {
    if (is_regular_file(stale)) remove_file(stale);
  }
}

std::string text_file_bytes(std::string_view text) {
#ifdef _WIN32
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
#else
  return std::string(text);
#endif
}

void set_replacement_pause_for_tests(ReplacementPauseForTests pause) { replacement_pause_for_tests = pause; }
