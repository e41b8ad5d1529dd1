#pragma once
#include <cstddef>
#include <cstdint>

// Reads up to `n` bytes at `offset` from a synchronous file handle, going on after short reads.
// Returns what was read: fewer bytes at the end of the file or at an error, whose Win32 code
// goes to `*err` when asked for (0 at the end).
size_t ReadHandleAt(void* handle, void* buf, size_t n, int64_t offset, unsigned long* err = nullptr);
