#pragma once
// Files the program rewrites whole (leaderboards.ini, settings.ini, a MIDI file), which other
// copies of the program may be rewriting at the same moment. The new contents go into a
// temporary file of this writer's own beside the target and are moved over the target only
// when complete, so a reader sees the old file or the whole new one, and no writer can touch
// another's temporary file.

#include <string>
#include <string_view>

// Puts contents in the target's place. A symbolic link is followed, so the link stays and the
// file it leads to gets the contents. The temporary file, named for the target with this
// process's id and a random part ("leaderboards.ini.PID-RANDOM.tmp"), is created exclusively;
// its writes, its flush to disk and its close are checked, and on any failure it is removed,
// the old file stays as it was and reason holds the system's reason ("No space left on
// device"). True exactly when the new file stands in the target's place.
bool replace_file_contents(const std::string& target, std::string_view contents, std::string& reason);

// Removes the temporary files of replace_file_contents for this target that a run killed
// before its move left behind. Only for a caller that holds the target's FileLock, taken by
// every writer of the target around its write: any such file found then is no live writer's.
void remove_stale_temporaries(const std::string& target);

// A text as the bytes of a text file of this system: on Windows each "\n" becomes "\r\n", as the
// C runtime writes text files there; elsewhere the text is unchanged.
std::string text_file_bytes(std::string_view text);

// Test seam: called with the finished temporary file's path just before it is moved over the
// target, so that a test can hold a writer there while another one runs. Never set in the
// program.
using ReplacementPauseForTests = void (*)(const std::string& temporary);
void set_replacement_pause_for_tests(ReplacementPauseForTests pause);
