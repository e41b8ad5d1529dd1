/*
 * Builds Windows test fixtures: TempDir makes a uniquely named folder under the system temporary
 * path and removes it with everything inside when destroyed, while the free helpers create, read,
 * overwrite and delete files and folders. Paths arrive as UTF-8 text and go through LongWidePath
 * before the file calls. RunningUnderWine lets tests tell a Wine run from a Windows one.
 */
#include "TestUtil.h"

#include "PathText.h"
#include "WidePath.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <windows.h>

namespace {
std::string WithBackslashes(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

void RemoveTreeWide(const std::wstring& path)
{
    WIN32_FIND_DATAW d {};
    const HANDLE find =
        FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &d, FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = d.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring child = path + L"\\" + name;
            // Clearing attributes first lets read-only entries be deleted; failures here and below
            // are ignored, so a tree that cannot be fully removed is left partly in place.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            // A link or junction is removed itself, never what it points to.
            if ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveTreeWide(child);
            else if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveDirectoryW(child.c_str());
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(find, &d));
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}
} // namespace

TempDir::TempDir()
{
    wchar_t base[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    if (n == 0)
        throw std::runtime_error("no temporary folder");
    std::string folder = Utf8Text(std::wstring_view(base, n));
    // GetTempPathW returns the folder with a trailing separator, which is dropped so the name can
    // be appended after one backslash.
    if (!folder.empty() && IsPathSeparator(folder.back()))
        folder.pop_back();
    std::random_device rd;
    // A failed CreateDirectoryW, such as when a folder with that random name already exists, leads
    // to a new name, up to 100 tries.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = folder + "\\twinsift-test-" + std::to_string(rd());
        if (CreateDirectoryW(LongWidePath(path).c_str(), nullptr)) {
            FPath = path;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() { RemoveTree(FPath); }

std::string TempDir::operator/(const std::string& rel) const { return FPath + "\\" + WithBackslashes(rel); }

void MakeDirs(const std::string& path)
{
    const std::string p = WithBackslashes(path);
    // Past the drive (or the server and share) the folders are made one by one.
    for (size_t pos = 3; pos <= p.size(); ++pos)
        if (pos == p.size() || p[pos] == '\\')
            CreateDirectoryW(LongWidePath(p.substr(0, pos)).c_str(), nullptr);
}

void WriteFile(const std::string& path, const std::string& data)
{
    MakeDirs(ParentFolder(path));
    const HANDLE h = CreateFileW(
        LongWidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot write " + path);
    size_t done = 0;
    while (done < data.size()) {
        DWORD put = 0;
        // The DWORD count caps each call, so data goes out in pieces of at most 1 GiB; 3 GiB of
        // data takes three writes.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
        // A write that reports zero bytes ends the loop instead of spinning, and the size check
        // below then throws.
        if (!::WriteFile(h, data.data() + done, want, &put, nullptr) || put == 0)
            break;
        done += put;
    }
    CloseHandle(h);
    if (done != data.size())
        throw std::runtime_error("cannot write " + path);
}

void RemoveTree(const std::string& path) { RemoveTreeWide(LongWidePath(path)); }

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(LongWidePath(path).c_str(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool EntryExists(const std::string& path)
{
    return GetFileAttributesW(LongWidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void OverwriteInPlace(const std::string& path, const std::string& data)
{
    // OPEN_EXISTING neither creates nor truncates, so bytes past data are kept: "abcdef"
    // overwritten with "XY" becomes "XYcdef". The share flags allow this while other handles have
    // the file open.
    const HANDLE h = CreateFileW(LongWidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool ok = h != INVALID_HANDLE_VALUE &&
        WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) && written == data.size();
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    if (!ok)
        throw std::runtime_error("cannot overwrite " + path);
}

int RunShell(const std::string& command) { return std::system(command.c_str()); }

// Tests on this platform never take the root-only paths.
bool RunningAsRoot() { return false; }

bool RunningUnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // ntdll under Wine exports wine_get_version, which the ntdll of Windows itself does not.
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}
