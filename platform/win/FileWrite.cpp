#include "FileWrite.h"
#include "PathText.h"
#include "WidePath.h"

#include <algorithm>
#include <cerrno>
#include <random>
#include <vector>
#include <windows.h>

// The mode_t parameters are not used here: a file takes the permissions its folder hands down.

namespace {
constexpr DWORD kNoAttributes = INVALID_FILE_ATTRIBUTES;

bool IsFolderAttribute(DWORD attributes)
{
    return attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// 0 when `path` names nothing or a file, EISDIR for a folder (a link to one too), or the errno
// of the look.
int RefuseFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == kNoAttributes) {
        const DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND ? 0 : ErrnoOfWinError(code);
    }
    return IsFolderAttribute(attributes) ? EISDIR : 0;
}

bool WriteAll(HANDLE h, std::string_view data)
{
    while (!data.empty()) {
        DWORD put = 0;
        // WriteFile takes a 32-bit count.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(data.size(), size_t(1) << 30));
        if (!WriteFile(h, data.data(), want, &put, nullptr) || put == 0)
            return false;
        data.remove_prefix(put);
    }
    return true;
}

// Writes `data` to a new temporary beside `target`, flushed to the disk, and hands its name to
// `publish`, which gives it its final name. The temporary is removed again on any failure.
template <typename Publish> int WriteThroughTemporary(const std::string& target, std::string_view data, Publish publish)
{
    std::wstring tmp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        tmp = LongWidePath(target + std::string(kTemporaryMark) + RandomNameText(kTemporaryRandomLength));
        // Deletion is not shared while the temporary is written: a cleaner cannot take it away.
        h = CreateFileW(
            tmp.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
                return ErrnoOfWinError(code);
        }
    }
    if (h == INVALID_HANDLE_VALUE)
        return EEXIST;
    int err = 0;
    if (!WriteAll(h, data) || !FlushFileBuffers(h))
        err = ErrnoOfWinError(GetLastError());
    // Closed before the rename, which needs the deletion this handle does not share.
    if (!CloseHandle(h) && !err)
        err = ErrnoOfWinError(GetLastError());
    if (!err)
        err = publish(tmp);
    if (err)
        DeleteFileW(tmp.c_str());
    return err;
}
} // namespace

std::string RandomNameText(size_t length)
{
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The system's random source (rand_s) under mingw-w64; the names only need to differ.
    std::random_device random;
    std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
    std::string out;
    for (size_t i = 0; i < length; ++i)
        out += kChars[pick(random)];
    return out;
}

int ReplaceFileContents(const std::string& path, std::string_view data, mode_t)
{
    const std::wstring target = LongWidePath(path);
    if (const int err = RefuseFolder(target))
        return err;
    return WriteThroughTemporary(path, data, [&](const std::wstring& tmp) {
        // Write-through: the call returns once the new name is on the disk too.
        if (MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return 0;
        const DWORD code = GetLastError();
        // A folder made at the name meanwhile answers "access denied".
        return IsFolderAttribute(GetFileAttributesW(target.c_str())) ? EISDIR : ErrnoOfWinError(code);
    });
}

int CreateFileWithContents(const std::string& path, std::string_view data, mode_t)
{
    const std::wstring target = LongWidePath(path);
    return WriteThroughTemporary(path, data, [&](const std::wstring& tmp) {
        // Without MOVEFILE_REPLACE_EXISTING a taken name (a folder or link too) is refused.
        return MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : ErrnoOfWinError(GetLastError());
    });
}

size_t RemoveStaleTemporaries(const std::string& target)
{
    const std::string targetName = ExtractFileName(target);
    if (targetName.empty())
        return 0;
    std::wstring folder = LongWidePath(ParentFolder(target));
    // A drive's root keeps its '\' in the long form.
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW d {};
    const HANDLE find =
        FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &d, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        // Only plain files: a folder or link of that name is not ours to remove.
        if (!(d.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
            IsTemporaryNameOf(Utf8Text(d.cFileName), targetName))
            names.emplace_back(d.cFileName);
    } while (FindNextFileW(find, &d));
    FindClose(find);

    size_t removed = 0;
    // A save in progress holds its temporary without sharing deletion, so it stays.
    for (const std::wstring& name : names)
        if (DeleteFileW((folder + name).c_str()))
            ++removed;
    return removed;
}

int RemoveFileIfPresent(const std::string& path)
{
    const std::wstring wide = LongWidePath(path);
    if (DeleteFileW(wide.c_str()))
        return 0;
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        return 0;
    return IsFolderAttribute(GetFileAttributesW(wide.c_str())) ? EISDIR : ErrnoOfWinError(code);
}
