#include "FileIo.h"
#include "FolderHandles.h"
#include "HandleRead.h"
#include "IoErrors.h"
#include "WidePath.h"

#include <windows.h>

namespace {
// Others may read, write, rename and delete the file while we read it, as on POSIX.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
HANDLE AsHandle(void* h) { return static_cast<HANDLE>(h); }
} // namespace

size_t ReadHandleAt(void* handle, void* buf, size_t n, int64_t offset, unsigned long* err)
{
    // ReadFile takes a 32-bit count.
    constexpr size_t kMaxChunk = size_t(1) << 30;
    auto* p = static_cast<unsigned char*>(buf);
    if (err)
        *err = 0;
    size_t done = 0;
    while (done < n) {
        // A synchronous handle takes the offset from the OVERLAPPED.
        OVERLAPPED ov {};
        const uint64_t at = static_cast<uint64_t>(offset) + done;
        ov.Offset = static_cast<DWORD>(at);
        ov.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(n - done < kMaxChunk ? n - done : kMaxChunk);
        if (!ReadFile(AsHandle(handle), p + done, want, &got, &ov)) {
            if (err && GetLastError() != ERROR_HANDLE_EOF)
                *err = GetLastError();
            break;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool InputFile::Open(const std::string& path, uint32_t& code, bool sequential)
{
    Close();
    const DWORD flags = sequential ? FILE_FLAG_SEQUENTIAL_SCAN : FILE_ATTRIBUTE_NORMAL;
    const HANDLE h =
        CreateFileW(LongWidePath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        code = IoErrorCode(static_cast<int>(GetLastError()), path);
        return false;
    }
    return Adopt(h, code);
}

bool InputFile::OpenIn(TFolderHandles&, std::string_view folder, std::string_view name, uint32_t& code, bool sequential)
{
    std::string path(folder);
    path += name;
    return Open(path, code, sequential);
}

bool InputFile::Adopt(void* handle, uint32_t& code)
{
    const HANDLE h = AsHandle(handle);
    BY_HANDLE_FILE_INFORMATION info {};
    // Only a file on a disk is read: a directory opened this way or a device is refused.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        code = kErrAccessDenied;
        return false;
    }
    FHandle = h;
    FSize = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    FPos = 0;
    FSparse = (info.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) != 0;
    return true;
}

InputFile::InputFile(InputFile&& o) noexcept : FHandle(o.FHandle), FSize(o.FSize), FPos(o.FPos), FSparse(o.FSparse)
{
    o.FHandle = nullptr;
}

InputFile& InputFile::operator=(InputFile&& o) noexcept
{
    if (this != &o) {
        Close();
        FHandle = o.FHandle;
        FSize = o.FSize;
        FPos = o.FPos;
        FSparse = o.FSparse;
        o.FHandle = nullptr;
    }
    return *this;
}

size_t InputFile::ReadAt(void* buffer, size_t n, int64_t offset)
{
    if (!FHandle)
        return 0;
    return ReadHandleAt(FHandle, buffer, n, offset);
}

size_t InputFile::Read(void* buffer, size_t n)
{
    if (!FHandle)
        return 0;
    const size_t done = ReadHandleAt(FHandle, buffer, n, FPos);
    FPos += static_cast<int64_t>(done);
    return done;
}

// Holes read as zeros; telling where data starts again would need a query per range, which the
// comparison does not need to be right.
int64_t InputFile::NextData() const { return FPos; }

bool InputFile::SkipTo(int64_t offset)
{
    if (!FHandle || offset < FPos)
        return false;
    FPos = offset;
    return true;
}

// FILE_FLAG_SEQUENTIAL_SCAN already makes the cache read ahead.
void InputFile::WillNeed(int64_t, int64_t) const { }

void InputFile::Close()
{
    if (FHandle) {
        CloseHandle(AsHandle(FHandle));
        FHandle = nullptr;
    }
    FSize = -1;
    FPos = 0;
    FSparse = false;
}

bool QueryFileIdentity(const std::string& path, FileIdentity& id)
{
    // No access asked for: reading the identity works even on a file opened exclusively.
    const HANDLE h = CreateFileW(LongWidePath(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok)
        return false;
    id.VolumeSerial = info.dwVolumeSerialNumber;
    id.FileIndexHigh = info.nFileIndexHigh;
    id.FileIndexLow = info.nFileIndexLow;
    return true;
}
