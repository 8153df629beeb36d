#pragma once
// The one place where the system touches files, folders and the standard streams. Every path
// is a UTF-8 string; each operation reports failure by its result and logs nothing, so the
// caller decides what a failure means.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// --- Files ---

// UTF-16 form of a UTF-8 text, for interfaces that take wide paths. Each byte that is not part
// of a valid sequence becomes U+FFFD.
std::u16string utf8_to_wide(const std::string& text);

#ifdef _WIN32
// The same text as the Windows interfaces take it: their wchar_t is UTF-16.
std::wstring windows_wide(const std::string& text);
#endif


// Why a file couldn't be opened or read, for callers whose message depends on it.
enum class FileFailure {
  kNone,
  kCannotOpen,  // missing, not permitted, or refused by the system
  kFolder,      // a folder was asked for reading
  kNotRegular,  // a FIFO, device or socket was asked for reading: reading it could wait forever
  kReadError,
};

// The words that follow a refused file's path (or "it"): "is a folder, not a file" for kFolder,
// "isn't a regular file" for kNotRegular; null for the other failures, which each reader words
// its own way.
const char* refusal_words(FileFailure failure);

// The way every subsystem opens a file; mode as for fopen ("rb", "r", "w"...). Null on failure,
// with the reason in failure when it is given. A mode that reads ('r') opens only regular files,
// so that a FIFO or a terminal named as a ROM, palette or preset can't stop the program. The
// writing modes take any target, as output to a pipe or device is a real use, but a FIFO that
// no one reads fails at once instead of waiting for a reader.
FILE* open_file_utf8(const std::string& path, const char* mode, FileFailure* failure = nullptr);

// Reads the whole file, or its first max_bytes, into bytes; only a regular file is read, as
// open_file_utf8 opens it. When the file can't be opened the vector is left as it was; a read
// error leaves the bytes read so far and gives false. On failure errno holds the reason the
// system gave (ENOENT alone means the file isn't there).
bool read_file(const std::string& path, std::vector<uint8_t>& bytes, size_t max_bytes = SIZE_MAX,
               FileFailure* failure = nullptr);

// Test seam: when set, read_file asks it first, and a path it answers with an error number
// fails as the system would fail it (EIO as a read error, any other number at the open). It
// stands in for failures a test can't cause, such as permissions for a suite run as root.
// Never set in the program.
using ReadFailureForTests = int (*)(const std::string& path);
void set_read_failure_for_tests(ReadFailureForTests failure);

// The text after a leading UTF-8 byte-order mark, which Windows editors put at the start of
// files they save as UTF-8; text without one stays as it is.
std::string_view without_byte_order_mark(std::string_view text);

// Creates the file, which must not exist yet (a link in its place counts as existing), writes
// all of contents and closes it. No other program can have it open: it is made here or not at
// all. False with the C library's error number in error (EEXIST, ENOENT, ENOSPC...) when any
// step fails; a file it made is then removed again.
bool write_new_file(const std::string& path, std::string_view contents, int& error);

// Moves a finished file over the target, its data on disk first; true when the finished file
// now stands in the target's place. On failure errno holds the reason.
bool replace_file(const std::string& finished, const std::string& target);

bool remove_file(const std::string& path);

// The file the path leads to: each symbolic link is followed to its target, a target that isn't
// there yet included, so that a replacement lands on that target and the link stays. On Windows,
// the path itself. False with ELOOP in error for a chain of links that doesn't end.
bool file_behind_links(const std::string& path, std::string& file, int& error);

#ifdef _WIN32
// The C library's error number for a Windows error code, for reasons worded as on other systems.
int errno_of_windows_error(unsigned long error);
#endif

// --- Path names ---

// Absolute: a drive letter, a colon and a slash; two leading slashes (network paths, either
// slash); and, where the system's own paths start with one, a single leading '/'.
bool is_absolute_path(const std::string& path);

// The part after the last '/' or '\'; the whole path when it has neither.
std::string file_name_of(const std::string& path);

// The folder with a separator at its end, ready for a file name; "" stays "".
std::string with_separator(const std::string& folder);

// Whether the name ends in ending (".pal", ".sf2"...) in any case of its ASCII letters.
bool has_ending_ignoring_case(const std::string& name, const std::string& ending);

// What the path names now: a folder, a regular file, or something else that is there: a FIFO,
// a device or a socket (a link counts as what it leads to).
bool is_folder(const std::string& path);
bool is_regular_file(const std::string& path);
bool is_special_file(const std::string& path);

// Asks the system's file browser, or the file's associated program, to open the path.
bool open_in_shell(const std::string& path);

// --- Settings home ---

// The per-user folder of settings.ini, leaderboards.ini, palettes/, soundfonts/ and the log,
// ending in a separator; empty when there is none (the files are then in the current folder).
// ZB_CONFIG_HOME, when set and not empty, puts it at $ZB_CONFIG_HOME/zorblax/.
std::string config_home();
std::string settings_path();
std::string leaderboards_path();

// --- Standard streams ---

// First thing main does: standard output and error that lead nowhere go to zorblax.log in the
// settings home, started empty and unbuffered; streams that already lead somewhere are kept.
void set_up_console();
