#pragma once
#include <cstddef>
#include <string>

// Reads a whole small configuration file. Only a regular file of at most `maxSize` bytes is
// read, opened without blocking, so a FIFO or device put in its place cannot hang the caller.
// Returns 0 or the errno that stopped the reading (EISDIR for a folder, EINVAL for another
// kind of file, EFBIG when too large); `out` is empty after a failure.
int ReadSmallFile(const std::string& path, size_t maxSize, std::string& out);
