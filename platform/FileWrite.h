#pragma once
#include <string>
#include <string_view>

// Writes all of `data` to `fd`, going on after interrupted and partial writes.
bool WriteAllToFd(int fd, std::string_view data);

// Replaces the file at `path` whole: the data goes to a new temporary file beside it, is synced,
// and is renamed over the old one, so a crash never leaves half a file. Returns 0 or the errno
// of the failing step; no temporary file is left behind.
int ReplaceFileContents(const std::string& path, std::string_view data);
