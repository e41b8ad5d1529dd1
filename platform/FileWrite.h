#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

#ifndef _WIN32
// Writes all of `data` to `fd`, going on after interrupted and partial writes.
bool WriteAllToFd(int fd, std::string_view data);
#endif

// `length` letters and digits drawn at random, for names of temporary files.
std::string RandomNameText(size_t length);

// The program's own files (settings, session, Telegram configuration, the long-path list) are
// written through a temporary file beside the target: the target's name + ".tmp-" + eight
// letters or digits. The temporary is created exclusively and not following links, and it is
// locked (flock) while it is written, so that RemoveStaleTemporaries can tell one left by a
// killed save from one still in use. On Windows it is held open without sharing deletion
// instead, which keeps it from being removed just the same.
inline constexpr std::string_view kTemporaryMark = ".tmp-";
inline constexpr size_t kTemporaryRandomLength = 8;

// True when `name` (a file name, no folder) is a temporary of the target named `targetName`.
bool IsTemporaryNameOf(std::string_view name, std::string_view targetName);

// Replaces the file at `path` whole: the data goes to a new temporary file beside it, is synced,
// and is renamed over the old one, so a crash never leaves half a file. Returns 0 or the errno
// of the failing step; no temporary file is left behind.
//  - An existing file keeps its mode (and its owner where that can be kept); a new one gets
//    `newFileMode` whatever the umask.
//  - When `path` is a symbolic link, the file it names is replaced instead, and the link stays,
//    but only when the link and that file both belong to this user; a link to a link is not
//    followed further (ELOOP), a link or target of someone else is refused (EPERM), a dangling
//    link gives ENOENT. Nothing is written in those cases.
//  - A folder (EISDIR) or any other kind of file (EINVAL) at `path` is refused, not replaced.
// On Windows the mode is not used (the file takes the permissions its folder hands down), and
// `path` itself is replaced, a link too.
int ReplaceFileContents(const std::string& path, std::string_view data, mode_t newFileMode = 0600);

// Creates `path` holding `data` with mode `mode` whatever the umask, through a temporary as
// above, but never replaces anything: EEXIST when the name is taken (by a link too).
int CreateFileWithContents(const std::string& path, std::string_view data, mode_t mode = 0600);

// Removes what a killed save of `target` left behind: the files beside it whose names are
// exactly its temporaries' (see kTemporaryMark), when they are regular files of this user and
// no running save holds them. Anything else is left alone. Returns how many were removed.
size_t RemoveStaleTemporaries(const std::string& target);

// Removes the file at `path` (a link itself, never what it names) when there is one. Returns 0
// when nothing is there any more, also on a read-only folder that holds nothing by that name, or
// the errno of the failed removal.
int RemoveFileIfPresent(const std::string& path);
