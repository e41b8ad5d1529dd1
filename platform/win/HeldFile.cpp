/*
 * Holds one file open while the program acts on it. THeldFile opens the file without following a
 * link, reads its identity and times, reads bytes, and can mark the file deleted or rename it
 * through that same handle, so the action lands on the file that was checked. Beside it sit
 * helpers for a handle's final path, readable Win32 messages, moves across volumes, the recycle
 * bin, and an exclusive lock on a fixed file in the temp folder.
 */
#include "HeldFile.h"
#include "HandleRead.h"
#include "WidePath.h"
#include "WinTime.h"

#include <windows.h>

#include <shellapi.h>

namespace {
HANDLE AsHandle(void* h) { return static_cast<HANDLE>(h); }

// The rename information carries the target's name inline, after the fixed part.
unsigned long RenameHandle(HANDLE h, const std::wstring& target, bool replace)
{
    // FileNameLength counts bytes, not characters; the zero-filled buffer holds the fixed struct
    // plus the name, so a 10-character target adds 20 bytes.
    const size_t bytes = target.size() * sizeof(wchar_t);
    std::string buf(sizeof(FILE_RENAME_INFO) + bytes, '\0');
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(bytes);
    std::copy(target.begin(), target.end(), info->FileName);
    return SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buf.size())) ? 0 : GetLastError();
}
} // namespace

std::string FinalPathOfHandle(void* handle)
{
    // First tries MAX_PATH characters. When the path is longer, the call returns the size it
    // needs, and the buffer is regrown once to that size.
    std::wstring path(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(AsHandle(handle), path.data(), static_cast<DWORD>(path.size()), 0);
    if (n >= path.size()) {
        path.resize(n + 1);
        n = GetFinalPathNameByHandleW(AsHandle(handle), path.data(), static_cast<DWORD>(path.size()), 0);
    }
    if (n == 0 || n >= path.size())
        return {};
    path.resize(n);
    // The long-form prefix is stripped so callers get ordinary text: \\?\UNC\srv\share becomes
    // \\srv\share, and \\?\C:\a becomes C:\a.
    if (path.rfind(LR"(\\?\UNC\)", 0) == 0)
        path = LR"(\\)" + path.substr(8);
    else if (path.rfind(LR"(\\?\)", 0) == 0)
        path.erase(0, 4);
    return Utf8Text(path);
}

THeldFile& THeldFile::operator=(THeldFile&& o) noexcept
{
    if (this != &o) {
        Close();
        FHandle = o.FHandle;
        o.FHandle = nullptr;
    }
    return *this;
}

unsigned long THeldFile::Open(const std::string& path, bool toRemove)
{
    Close();
    // MarkDeleted and RenameNoReplace need DELETE access, so they work only on a handle opened
    // with toRemove; sharing only reading keeps others from writing, renaming or deleting the file
    // while it is held.
    const DWORD access = GENERIC_READ | FILE_READ_ATTRIBUTES | SYNCHRONIZE | (toRemove ? DELETE : 0);
    // Backup semantics lets a folder put in the file's place open too, so that it is reported as
    // changed rather than as a refusal.
    const HANDLE h = CreateFileW(LongWidePath(path).c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError();
    FHandle = h;
    return 0;
}

void THeldFile::Close()
{
    if (FHandle)
        CloseHandle(AsHandle(FHandle));
    FHandle = nullptr;
}

unsigned long THeldFile::Info(THeldFileInfo& out) const
{
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(AsHandle(FHandle), &info))
        return GetLastError();
    FILE_BASIC_INFO basic {};
    const bool haveBasic = GetFileInformationByHandleEx(AsHandle(FHandle), FileBasicInfo, &basic, sizeof basic) != 0;
    // Regular is true only for a disk file that is neither a folder nor a reparse point, so a
    // folder or link put in the file's place is not taken for the file.
    out.Regular = GetFileType(AsHandle(FHandle)) == FILE_TYPE_DISK &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    out.Size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    out.VolumeSerial = info.dwVolumeSerialNumber;
    out.FileIndexHigh = info.nFileIndexHigh;
    out.FileIndexLow = info.nFileIndexLow;
    const int64_t write = static_cast<int64_t>(
        (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime);
    out.ModTimeNs = UnixTimeNsOfTicks(write);
    // As the walk records it.
    out.ChangeTimeNs =
        haveBasic && basic.ChangeTime.QuadPart ? UnixTimeNsOfTicks(basic.ChangeTime.QuadPart) : out.ModTimeNs;
    return 0;
}

std::string THeldFile::FinalPath() const { return FHandle ? FinalPathOfHandle(FHandle) : std::string(); }

int64_t THeldFile::ReadAt(void* buf, size_t n, int64_t offset, unsigned long& err) const
{
    const size_t got = ReadHandleAt(FHandle, buf, n, offset, &err);
    // Any error gives -1, even after some bytes arrived; the end of the file leaves err at 0 and
    // returns the short count.
    return err ? -1 : static_cast<int64_t>(got);
}

unsigned long THeldFile::MarkDeleted()
{
    FILE_DISPOSITION_INFO info {};
    info.DeleteFile = TRUE;
    // The file goes when the last handle to it closes, not at this call.
    return SetFileInformationByHandle(AsHandle(FHandle), FileDispositionInfo, &info, sizeof info) ? 0 : GetLastError();
}

unsigned long THeldFile::RenameNoReplace(const std::string& target)
{
    return RenameHandle(AsHandle(FHandle), LongWidePath(target), false);
}

std::string Win32Message(unsigned long code)
{
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
            FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n ? Utf8Text(std::wstring_view(text, n)) : std::string();
    LocalFree(text);
    while (!out.empty() && (out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out.empty() ? "Windows error " + std::to_string(code) : out;
}

unsigned long MoveAcrossVolumes(const std::string& from, const std::string& to)
{
    // MOVEFILE_COPY_ALLOWED lets the move copy and then delete when the target is on another
    // volume; with write-through, the call returns only once the move is on the disk.
    const BOOL ok = MoveFileExW(
        LongWidePath(from).c_str(), LongWidePath(to).c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH);
    return ok ? 0 : GetLastError();
}

unsigned long RecycleByShell(const std::string& path)
{
    std::wstring wide = WideText(path);
    for (wchar_t& c : wide)
        if (c == L'/')
            c = L'\\';
    // The shell takes neither the long form nor a longer path.
    if (wide.size() >= MAX_PATH)
        return ERROR_FILENAME_EXCED_RANGE;
    wchar_t volume[MAX_PATH + 1] = {};
    if (!GetVolumePathNameW(wide.c_str(), volume, MAX_PATH))
        return GetLastError();
    if (GetDriveTypeW(volume) != DRIVE_FIXED)
        return ERROR_NOT_SUPPORTED;
    wide.push_back(L'\0'); // the list of names ends with an empty one
    SHFILEOPSTRUCTW op {};
    op.wFunc = FO_DELETE;
    op.pFrom = wide.c_str();
    // No questions, except the one that matters: should the bin refuse the file after all (too
    // big, switched off), the shell asks before deleting it for good instead of doing so.
    op.fFlags =
        FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_WANTNUKEWARNING | FOF_NOERRORUI | FOF_SILENT | FOF_NOCONFIRMMKDIR;
    const int r = SHFileOperationW(&op);
    if (r != 0)
        return ERROR_ACCESS_DENIED; // the shell's own codes are not Win32 codes
    // A cancel, such as declining the permanent-delete question, sets fAnyOperationsAborted and
    // gives ERROR_CANCELLED.
    return op.fAnyOperationsAborted ? ERROR_CANCELLED : 0;
}

bool NonFolderAt(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (!GetFileAttributesExW(LongWidePath(path).c_str(), GetFileExInfoStandard, &data))
        return GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND;
    // True for a file, for a link (even one to a folder), and when the lookup fails for any reason
    // other than absence; false only for a real folder or for nothing there.
    return !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

unsigned long TakeActionLockHandle(void*& handle)
{
    handle = nullptr;
    wchar_t dir[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
    // n counts the characters written without the terminator, or gives the size needed when the
    // buffer is short, so anything above MAX_PATH means the path did not fit.
    if (n == 0 || n > MAX_PATH)
        return n == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
    const std::wstring path = std::wstring(dir) + L"twinsift-actions.lock";
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError();
    OVERLAPPED ov {};
    // Without LOCKFILE_FAIL_IMMEDIATELY this waits until no other holder has the first byte
    // locked; the handle is kept open, because closing it releases the lock.
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &ov)) {
        const DWORD err = GetLastError();
        CloseHandle(h);
        return err;
    }
    handle = h;
    return 0;
}

void ReleaseActionLockHandle(void* handle)
{
    if (handle)
        CloseHandle(AsHandle(handle));
}
