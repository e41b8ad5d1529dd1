#pragma once
#include <cstdint>
#include <string>

// Reads the whole regular file at `path` into `out` (left empty after a failure). Returns 0 or
// an errno; `opened`, when asked for, tells whether the error came after the file was opened
// (so the caller can say "open" or "read").
//  - Nothing at `path` gives ENOENT.
//  - A folder gives EISDIR; anything else that is not a regular file (a FIFO, a device) EINVAL.
//    Neither is read from: a device in its place would never end. Opening does not wait for a
//    FIFO's writer either.
//  - A file larger than `limit` bytes gives EFBIG.
// A symbolic link is followed: the user may name the file through one.
int ReadRegularFile(const std::string& path, int64_t limit, std::string& out, bool* opened = nullptr);
