// File access with UTF-8 paths. Where the file interface takes UTF-8 directly the paths go to
// the C runtime unchanged; on Windows, whose narrow interface takes the code page of the day,
// they are converted to UTF-16 here and go to the wide one.

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif
#include <sys/stat.h>

#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_misc.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr size_t kReadPiece = 65536;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

ReadFailureForTests read_failure_for_tests = nullptr;

bool is_slash(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Decodes the sequence at text[at]; returns its length, or 0 when it is not valid UTF-8
// (stray continuation, bad lead byte, truncated, overlong, a surrogate, or above U+10FFFF).
size_t decode_utf8(const std::string& text, size_t at, char32_t& code) {
  const uint8_t lead = static_cast<uint8_t>(text[at]);
  size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const uint8_t byte = static_cast<uint8_t>(text[at + i]);
    if (!is_continuation(byte)) return 0;
    code = (code << 6) | (byte & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

#ifdef _WIN32
// The finished file's data on disk before its name moves: the move alone makes only the name
// durable, and a crash could leave the new name on a file whose data never arrived.
bool flush_to_disk(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(file) != 0;
  return CloseHandle(file) != 0 && flushed;
}
#else
// The folder part of a path, for syncing the folder entry after a rename.
std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A file system that can't sync folders says EINVAL; its renames are as durable as it allows.
bool sync_path(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0 || ((flags & O_DIRECTORY) != 0 && errno == EINVAL);
  return close(fd) == 0 && synced;
}
#endif

#ifndef _WIN32
// The open() flags of an fopen mode; false for a mode fopen would refuse.
bool open_flags_of(const char* mode, int& flags) {
  const bool update = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r':
      flags = update ? O_RDWR : O_RDONLY;
      return true;
    case 'w':
      flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      break;
    default:
      return false;
  }
  if (std::strchr(mode, 'x') != nullptr) flags |= O_EXCL;
  return true;
}
#endif

}  // namespace

const char* refusal_words(FileFailure failure) {
  switch (failure) {
    case FileFailure::kFolder:
      return "is a folder, not a file";
    case FileFailure::kNotRegular:
      return "isn't a regular file";
    default:
      return nullptr;
  }
}

std::u16string utf8_to_wide(const std::string& text) {
  std::u16string wide;
  wide.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    char32_t code = 0;
    const size_t length = decode_utf8(text, at, code);
    if (length == 0) {
      wide.push_back(kReplacement);
      ++at;
      continue;
    }
    at += length;
    if (code < 0x10000) {
      wide.push_back(static_cast<char16_t>(code));
    } else {
      code -= 0x10000;
      wide.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      wide.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    }
  }
  return wide;
}

#ifdef _WIN32
std::wstring windows_wide(const std::string& text) {
  const std::u16string wide = utf8_to_wide(text);
  return std::wstring(wide.begin(), wide.end());
}
#endif

#ifdef _WIN32
// The same rules as below: a mode that reads opens only regular files. Windows has no FIFOs a
// path can name, but a folder or a device (CON, NUL) can stand where a file was asked for.
FILE* open_file_utf8(const std::string& path, const char* mode, FileFailure* failure) {
  FileFailure unused = FileFailure::kNone;
  FileFailure& why = failure != nullptr ? *failure : unused;
  why = FileFailure::kCannotOpen;
  const std::wstring wide_path = windows_wide(path);
  const bool reading = mode[0] == 'r';
  struct _stat64 info {};
  if (reading && _wstat64(wide_path.c_str(), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFDIR) {
    why = FileFailure::kFolder;
    return nullptr;
  }
  FILE* file = nullptr;
  if (std::strchr(mode, 'x') != nullptr) {
    // The C runtime's fopen knows no "x" and would empty a file that is there: the file is made
    // with _O_EXCL and handed to a stream of the mode without it.
    std::string plain;
    for (const char* c = mode; *c != '\0'; ++c) {
      if (*c != 'x') plain += *c;
    }
    if (plain[0] != 'w') return nullptr;
    const bool binary = plain.find('b') != std::string::npos;
    const int flags = (plain.find('+') != std::string::npos ? _O_RDWR : _O_WRONLY) | _O_CREAT | _O_EXCL |
                      (binary ? _O_BINARY : _O_TEXT);
    const int fd = _wopen(wide_path.c_str(), flags, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    file = _wfdopen(fd, windows_wide(plain).c_str());
    if (file == nullptr) {
      _close(fd);
      return nullptr;
    }
  } else {
    file = _wfopen(wide_path.c_str(), windows_wide(mode).c_str());
  }
  if (file == nullptr) return nullptr;
  if (reading && (_fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)) {
    std::fclose(file);
    why = FileFailure::kNotRegular;
    return nullptr;
  }
  why = FileFailure::kNone;
  return file;
}
#else
FILE* open_file_utf8(const std::string& path, const char* mode, FileFailure* failure) {
  FileFailure unused = FileFailure::kNone;
  FileFailure& why = failure != nullptr ? *failure : unused;
  why = FileFailure::kCannotOpen;
  int flags = 0;
  if (!open_flags_of(mode, flags)) return nullptr;
  // Non-blocking only while opening: a FIFO opened for reading would otherwise wait for a
  // writer before fstat could refuse it, and one opened for writing for a reader.
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EISDIR) why = FileFailure::kFolder;
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    close(fd);
    return nullptr;
  }
  if (mode[0] == 'r' && !S_ISREG(info.st_mode)) {
    close(fd);
    why = S_ISDIR(info.st_mode) ? FileFailure::kFolder : FileFailure::kNotRegular;
    return nullptr;
  }
  const int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, mode);
  if (file == nullptr) {
    close(fd);
    return nullptr;
  }
  why = FileFailure::kNone;
  return file;
}
#endif

bool read_file(const std::string& path, std::vector<uint8_t>& bytes, size_t max_bytes, FileFailure* failure) {
  FileFailure unused = FileFailure::kNone;
  FileFailure& why = failure != nullptr ? *failure : unused;
  if (read_failure_for_tests != nullptr) {
    if (const int error = read_failure_for_tests(path); error != 0) {
      why = error == EIO ? FileFailure::kReadError : FileFailure::kCannotOpen;
      errno = error;
      return false;
    }
  }
  FILE* file = open_file_utf8(path, "rb", &why);
  if (file == nullptr) return false;
  bytes.clear();
  std::array<uint8_t, kReadPiece> piece;
  while (bytes.size() < max_bytes) {
    const size_t wanted = std::min(piece.size(), max_bytes - bytes.size());
    const size_t got = std::fread(piece.data(), 1, wanted, file);
    if (got == 0) break;
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + got);
  }
  const bool failed = std::ferror(file) != 0;
  // The read's reason, which the close must not overwrite.
  const int read_error = errno;
  std::fclose(file);
  errno = read_error;
  why = failed ? FileFailure::kReadError : FileFailure::kNone;
  return !failed;
}

void set_read_failure_for_tests(ReadFailureForTests failure) { read_failure_for_tests = failure; }

std::string_view without_byte_order_mark(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

#ifdef _WIN32
bool write_new_file(const std::string& path, std::string_view contents, int& error) {
  const std::wstring wide_path = windows_wide(path);
  // CREATE_NEW fails on any file already there; no sharing while it is written.
  const HANDLE file = CreateFileW(wide_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = errno_of_windows_error(GetLastError());
    return false;
  }
  DWORD failure = 0;
  for (size_t at = 0; at < contents.size();) {
    const auto piece = static_cast<DWORD>(std::min<size_t>(contents.size() - at, DWORD{1} << 30));
    DWORD written = 0;
    if (WriteFile(file, contents.data() + at, piece, &written, nullptr) == 0) {
      failure = GetLastError();
      break;
    }
    if (written == 0) {
      failure = ERROR_WRITE_FAULT;
      break;
    }
    at += written;
  }
  if (CloseHandle(file) == 0 && failure == 0) failure = GetLastError();
  if (failure == 0) return true;
  error = errno_of_windows_error(failure);
  DeleteFileW(wide_path.c_str());
  return false;
}
#else
bool write_new_file(const std::string& path, std::string_view contents, int& error) {
  // O_EXCL: made here or not at all, a link in its place included.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = errno;
    return false;
  }
  int failure = 0;
  for (size_t at = 0; at < contents.size();) {
    const ssize_t written = write(fd, contents.data() + at, contents.size() - at);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failure = written < 0 ? errno : EIO;
      break;
    }
    at += static_cast<size_t>(written);
  }
  if (close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0) return true;
  error = failure;
  unlink(path.c_str());
  return false;
}
#endif

bool replace_file(const std::string& finished, const std::string& target) {
#ifdef _WIN32
  // One call that replaces the old file or leaves it as it was (when another program holds it
  // open, say), and that returns only once the move is on disk.
  const std::wstring from = windows_wide(finished);
  if (flush_to_disk(from) &&
      MoveFileExW(from.c_str(), windows_wide(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
    return true;
  }
  errno = errno_of_windows_error(GetLastError());
  return false;
#else
  // The finished file's data reaches the disk before its name does, and the folder entry is
  // synced after the rename, so a crash leaves either the old file or the whole new one.
  if (!sync_path(finished, O_RDONLY)) return false;
  if (std::rename(finished.c_str(), target.c_str()) != 0) return false;
  // Once renamed, the new file is the one in the target's place, and a caller that reported
  // failure now would tell the player its data was lost when it wasn't. A folder that can't be
  // synced leaves the rename as durable as its file system makes it.
  sync_path(folder_of(target), O_RDONLY | O_DIRECTORY);
  return true;
#endif
}

bool remove_file(const std::string& path) {
#ifdef _WIN32
  return _wremove(windows_wide(path).c_str()) == 0;
#else
  return std::remove(path.c_str()) == 0;
#endif
}

#ifdef _WIN32
bool file_behind_links(const std::string& path, std::string& file, int&) {
  file = path;
  return true;
}

int errno_of_windows_error(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}
#else
bool file_behind_links(const std::string& path, std::string& file, int& error) {
  // As many links in a row as the system itself follows before it gives up.
  constexpr int kLinkHops = 40;
  file = path;
  for (int hop = 0; hop < kLinkHops; ++hop) {
    struct stat info {};
    // Not there, or not a link: the file is made or replaced here. A path that can't be
    // looked at gets its real reason from the step that uses it.
    if (lstat(file.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(file.c_str(), target.data(), target.size());
    if (length < 0) {
      error = errno;
      return false;
    }
    target.resize(static_cast<size_t>(length));
    // A relative target is relative to the link's own folder.
    file = target.starts_with('/') ? target : file.substr(0, file.find_last_of('/') + 1) + target;
  }
  error = ELOOP;
  return false;
}
#endif

bool is_absolute_path(const std::string& path) {
#ifndef _WIN32
  if (!path.empty() && path[0] == '/') return true;
#endif
  if (path.size() < 2) return false;
  if (path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' && is_slash(path[2])) return true;
  return is_slash(path[0]) && is_slash(path[1]);
}

std::string file_name_of(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string with_separator(const std::string& folder) {
  if (folder.empty() || is_slash(folder.back())) return folder;
  return folder + '/';
}

bool has_ending_ignoring_case(const std::string& name, const std::string& ending) {
  if (name.size() < ending.size()) return false;
  const size_t start = name.size() - ending.size();
  for (size_t i = 0; i < ending.size(); ++i) {
    char byte = name[start + i];
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
    char wanted = ending[i];
    if (wanted >= 'A' && wanted <= 'Z') wanted = static_cast<char>(wanted - 'A' + 'a');
    if (byte != wanted) return false;
  }
  return true;
}

bool is_folder(const std::string& path) {
  SDL_PathInfo info{};
  return SDL_GetPathInfo(path.c_str(), &info) && info.type == SDL_PATHTYPE_DIRECTORY;
}

bool is_regular_file(const std::string& path) {
  SDL_PathInfo info{};
  return SDL_GetPathInfo(path.c_str(), &info) && info.type == SDL_PATHTYPE_FILE;
}

bool is_special_file(const std::string& path) {
  SDL_PathInfo info{};
  return SDL_GetPathInfo(path.c_str(), &info) && info.type == SDL_PATHTYPE_OTHER;
}

bool open_in_shell(const std::string& path) { return SDL_OpenURL(path.c_str()); }
