/*
 * Walks folders on Windows. A DirHandle keeps an open handle on a folder plus its wide long-form
 * path ending in '\', and child opens, listings and entry lookups extend that path by name.
 * OpenRoot follows a link at the start path, while OpenChild refuses a reparse point, so the walk
 * never passes through one. List enumerates the folder with a wildcard search, and Examine opens
 * one entry for its attributes, size, file index and times. Errors come back as errno values, so
 * callers treat both systems alike.
 */
#include "DirList.h"
#include "WidePath.h"
#include "WinTime.h"

#include <cerrno>
#include <windows.h>

namespace {
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Windows times count 100 ns ticks since 1601; UnixTimeNsOfTicks turns them into the nanoseconds
// the walk uses.
int64_t TimeNs(const LARGE_INTEGER& t) { return UnixTimeNsOfTicks(t.QuadPart); }
int64_t TimeNs(const FILETIME& t)
{
    LARGE_INTEGER v;
    v.LowPart = t.dwLowDateTime;
    v.HighPart = static_cast<LONG>(t.dwHighDateTime);
    return TimeNs(v);
}

// A reparse point (a symbolic link, a junction, a mount point) is never followed or mapped,
// like a symbolic link on POSIX.
EntryKind KindOf(DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return EntryKind::Other;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Directory : EntryKind::Regular;
}

// Opens `path` for its attributes only (any file or folder, whoever else has it open).
HANDLE OpenForInfo(const std::wstring& path, bool followLink)
{
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (!followLink)
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    // Only FILE_READ_ATTRIBUTES is asked for and all sharing is granted, so a file that another
    // program holds open still answers; backup semantics let a folder open at all.
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
}

// Opens the folder at `path` and checks that it is one. Returns 0 or the errno.
int OpenFolder(const std::wstring& path, bool followLink, void*& handle)
{
    const HANDLE h = OpenForInfo(path, followLink);
    if (h == INVALID_HANDLE_VALUE)
        return ErrnoOfWinError(GetLastError());
    BY_HANDLE_FILE_INFORMATION info {};
    int err = 0;
    if (!GetFileInformationByHandle(h, &info))
        err = ErrnoOfWinError(GetLastError());
    else if (!followLink && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        err = ELOOP; // as O_NOFOLLOW answers for a link
    else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        err = ENOTDIR;
    if (err) {
        CloseHandle(h);
        return err;
    }
    handle = h;
    return 0;
}
} // namespace

DirHandle::DirHandle(DirHandle&& o) noexcept : FHandle(o.FHandle), FPath(std::move(o.FPath)) { o.FHandle = nullptr; }

DirHandle& DirHandle::operator=(DirHandle&& o) noexcept
{
    if (this != &o) {
        Close();
        FHandle = o.FHandle;
        FPath = std::move(o.FPath);
        o.FHandle = nullptr;
    }
    return *this;
}

void DirHandle::Close()
{
    if (FHandle)
        CloseHandle(static_cast<HANDLE>(FHandle));
    FHandle = nullptr;
    FPath.clear();
}

int DirHandle::OpenRoot(const std::string& path)
{
    Close();
    if (path.empty())
        return ENOENT;
    std::wstring wide = LongWidePath(path);
    if (const int err = OpenFolder(wide, true, FHandle))
        return err;
    // A drive root already ends in '\', so the separator is added only when it is missing; names
    // are then appended directly.
    if (wide.back() != L'\\')
        wide += L'\\';
    FPath = std::move(wide);
    return 0;
}

int DirHandle::OpenChild(const DirHandle& parent, const std::string& name)
{
    Close();
    if (!parent.FHandle)
        return EBADF;
    // The child is opened through the parent's recorded path text, not relative to the parent's
    // handle.
    std::wstring wide = parent.FPath + WideText(name);
    if (const int err = OpenFolder(wide, false, FHandle))
        return err;
    wide += L'\\';
    FPath = std::move(wide);
    return 0;
}

int DirHandle::List(DirListing& out) const
{
    out.Clear();
    if (!FHandle)
        return EBADF;
    WIN32_FIND_DATAW d {};
    // Basic info skips the short 8.3 names, and large fetch asks for bigger batches per call.
    const HANDLE find = FindFirstFileExW(
        (FPath + L"*").c_str(), FindExInfoBasic, &d, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // No match at all means an empty folder, which counts as success.
        return code == ERROR_FILE_NOT_FOUND ? 0 : ErrnoOfWinError(code);
    }
    int err = 0;
    do {
        const wchar_t* name = d.cFileName;
        // Drops "." and ".."; a continue in a do-while still reaches FindNextFileW.
        if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)))
            continue;
        out.Add(KindOf(d.dwFileAttributes), Utf8Text(name));
    } while (FindNextFileW(find, &d));
    // If the search ends any other way than by running out of names, the error is recorded, but
    // the entries already added are kept.
    if (const DWORD code = GetLastError(); code != ERROR_NO_MORE_FILES)
        err = ErrnoOfWinError(code);
    FindClose(find);
    out.Trim();
    return err;
}

int DirHandle::Examine(const char* name, EntryStat& out) const
{
    if (!FHandle)
        return EBADF;
    const HANDLE h = OpenForInfo(FPath + WideText(name), false);
    if (h == INVALID_HANDLE_VALUE)
        return ErrnoOfWinError(GetLastError());
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(h, &info)) {
        const int err = ErrnoOfWinError(GetLastError());
        CloseHandle(h);
        return err;
    }
    FILE_BASIC_INFO basic {};
    const bool haveBasic = GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) != 0;
    CloseHandle(h);
    out.Type = KindOf(info.dwFileAttributes);
    out.Size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    out.VolumeSerial = info.dwVolumeSerialNumber;
    out.FileIndexHigh = info.nFileIndexHigh;
    out.FileIndexLow = info.nFileIndexLow;
    out.ModTimeNs = TimeNs(info.ftLastWriteTime);
    // The change time of the entry itself where the file system keeps one.
    out.ChangeTimeNs = haveBasic && basic.ChangeTime.QuadPart ? TimeNs(basic.ChangeTime) : out.ModTimeNs;
    return 0;
}
