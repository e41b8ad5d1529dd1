#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A file opened read-only for one sequential pass. Closed by the destructor on every way out.
class InputFile {
public:
    InputFile() = default;
    ~InputFile() { Close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    InputFile(InputFile&& o) noexcept;
    InputFile& operator=(InputFile&& o) noexcept;

    // Opens a regular file. On failure returns false and sets `code` (see IoErrors.h); anything
    // but a regular file (a FIFO put in place of a file, a directory) fails as access denied,
    // and a FIFO never blocks the caller.
    // `sequential` asks the kernel for read-ahead; a single small read does not need it.
    // With `folders`, the file is opened through the held handle of its folder.
    bool Open(const std::string& path, uint32_t& code, bool sequential = true);
    // The file `name` in `folder` (text up to and including the last '/'), through the folder's
    // held handle.
    bool OpenIn(class TFolderHandles& folders, std::string_view folder, std::string_view name, uint32_t& code,
        bool sequential = true);
#ifdef _WIN32
    bool IsOpen() const { return FHandle != nullptr; }
#else
    bool IsOpen() const { return FFd >= 0; }
#endif
    // Size of the open file as it was when opened.
    int64_t Size() const { return FSize; }
    // Reads up to n bytes, fewer only at the end of the file or on an error. Returns the count;
    // a failing read counts as 0.
    size_t Read(void* buffer, size_t n);
    // Reads up to n bytes at `offset` without moving the sequential position.
    size_t ReadAt(void* buffer, size_t n, int64_t offset);
    int64_t Position() const { return FPos; }
    // True when the file holds fewer blocks than its size needs: it may have holes.
    bool MayHaveHoles() const { return FSparse; }
    // Where the next data at or after the current position starts; the bytes before it read as
    // zeros. The current position when that cannot be told.
    int64_t NextData() const;
    // Moves the sequential position forward to `offset` (skipping a hole).
    bool SkipTo(int64_t offset);
    // Asks the kernel to start reading this range into the cache; a length of 0 means to the end.
    void WillNeed(int64_t offset, int64_t length) const;
    void Close();

private:
#ifdef _WIN32
    void* FHandle = nullptr;
    bool Adopt(void* handle, uint32_t& code);
#else
    int FFd = -1;
    // Takes `fd` if it is a regular file; otherwise closes it and sets `code`.
    bool Adopt(int fd, uint32_t& code, bool sequential);
#endif
    int64_t FSize = -1;
    int64_t FPos = 0;
    bool FSparse = false;
};

// Identity and type of a path without following a final symbolic link.
struct FileIdentity {
    uint32_t VolumeSerial = 0;
    uint32_t FileIndexHigh = 0;
    uint32_t FileIndexLow = 0;
};
bool QueryFileIdentity(const std::string& path, FileIdentity& id);
