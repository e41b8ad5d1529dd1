#include "FileRead.h"
#include "WidePath.h"

#include <cerrno>
#include <windows.h>

namespace {
// Closes `h` and hands back `err`; the half read goes.
int CloseWith(HANDLE h, int err, std::string& out)
{
    CloseHandle(h);
    out.clear();
    return err;
}
} // namespace

int ReadRegularFile(const std::string& path, int64_t limit, std::string& out, bool* opened)
{
    out.clear();
    if (opened)
        *opened = false;
    // Others may go on writing, renaming and deleting, as on POSIX. Backup semantics let a folder
    // open too, so that it is refused below as anything else that is not a file, with the same
    // error on both systems. A link is followed (no FILE_FLAG_OPEN_REPARSE_POINT).
    const HANDLE h =
        CreateFileW(LongWidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return ErrnoOfWinError(GetLastError());
    if (opened)
        *opened = true;
    // A console, pipe or other device would never end; only a file on a disk is read.
    if (GetFileType(h) != FILE_TYPE_DISK)
        return CloseWith(h, EINVAL, out);
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(h, &info))
        return CloseWith(h, ErrnoOfWinError(GetLastError()), out);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return CloseWith(h, EISDIR, out);
    const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > static_cast<uint64_t>(limit))
        return CloseWith(h, EFBIG, out);
    out.reserve(static_cast<size_t>(size));
    char buf[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buf, sizeof buf, &got, nullptr))
            return CloseWith(h, ErrnoOfWinError(GetLastError()), out);
        if (got == 0)
            break;
        out.append(buf, got);
        // The file may grow while it is read.
        if (static_cast<int64_t>(out.size()) > limit)
            return CloseWith(h, EFBIG, out);
    }
    CloseHandle(h);
    return 0;
}
