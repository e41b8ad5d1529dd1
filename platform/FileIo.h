#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// A file opened read-only for one sequential pass. Closed by the destructor on every way out.
class InputFile {
public:
    InputFile() = default;
    ~InputFile() { Close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens a regular file. On failure returns false and sets `code` (see IoErrors.h); anything
    // but a regular file (a FIFO put in place of a file, a directory) fails as access denied,
    // and a FIFO never blocks the caller.
    // `sequential` asks the kernel for read-ahead; a single small read does not need it.
    bool Open(const std::string& path, uint32_t& code, bool sequential = true);
    bool IsOpen() const { return FFd >= 0; }
    // Size of the open file as it was when opened.
    int64_t Size() const { return FSize; }
    // Reads up to n bytes, fewer only at the end of the file or on an error. Returns the count;
    // a failing read counts as 0.
    size_t Read(void* buffer, size_t n);
    void Close();

private:
    int FFd = -1;
    int64_t FSize = -1;
    int64_t FPos = 0;
};

// Identity and type of a path without following a final symbolic link.
struct FileIdentity {
    uint32_t VolumeSerial = 0;
    uint32_t FileIndexHigh = 0;
    uint32_t FileIndexLow = 0;
};
bool QueryFileIdentity(const std::string& path, FileIdentity& id);
