/*
 * Converts between the program's UTF-8 text and the UTF-16 that Win32 calls take, builds the long
 * "\\?\" form of a path, and maps Win32 error codes onto errno values. Both converters ask for the
 * output length with a first call and fill a buffer of that size with a second. LongWidePath
 * builds on WideText and then rewrites the absolute path it gets back.
 */
#include "WidePath.h"

#include <cerrno>
#include <windows.h>

std::wstring WideText(std::string_view text)
{
    if (text.empty())
        return {};
    // A null output buffer makes the call return only the needed length, and a length of 0 gives
    // an empty result.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string Utf8Text(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring LongWidePath(std::string_view path)
{
    const std::wstring wide = WideText(path);
    // A path that already starts with "\\?\" is returned unchanged, without being made absolute
    // and without any '/' being turned into '\'.
    if (wide.rfind(LR"(\\?\)", 0) == 0)
        return wide;
    // GetFullPathNameW has no MAX_PATH limit; it resolves "." and ".." and the current folder
    // the way the system would for the short form.
    DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(n, L'\0');
    // The first call counts the terminating null and the second does not: "C:\a" gives 5 and then
    // 4, so resize(n) drops the null. If either call fails, the path is used as it was given.
    n = n ? GetFullPathNameW(wide.c_str(), n, full.data(), nullptr) : 0;
    if (n == 0)
        full = wide;
    else
        full.resize(n);
    for (wchar_t& c : full)
        if (c == L'/')
            c = L'\\';
    // "\\.\" is tested before the UNC case because it also starts with "\\".
    if (full.rfind(LR"(\\.\)", 0) == 0)
        return full; // a device name stays as it is
    // "\\server\share\x" becomes "\\?\UNC\server\share\x", and a drive path "C:\x" becomes
    // "\\?\C:\x" below.
    if (full.rfind(LR"(\\)", 0) == 0)
        return LR"(\\?\UNC\)" + full.substr(2);
    return LR"(\\?\)" + full;
}

int ErrnoOfWinError(unsigned long code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    default:
        return EIO;
    }
}
