#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Reads a whole small configuration file. Only a regular file of at most `maxSize` bytes is
// read, opened without blocking, so a FIFO or device put in its place cannot hang the caller.
// Returns 0 or the errno that stopped the reading (EISDIR for a folder, EINVAL for another
// kind of file, EFBIG when too large); `out` is empty after a failure.
int ReadSmallFile(const std::string& path, size_t maxSize, std::string& out);

// Writes all of `data` to `fd`, going on after interrupted and partial writes.
bool WriteAllToFd(int fd, std::string_view data);
