/*
 * Asks the file system about folders. RealLocationOf returns a folder's final path with links
 * resolved, or empty text on failure; FolderExists is true for anything carrying the folder
 * attribute.
 */
#include "FolderAccess.h"
#include "HeldFile.h"
#include "WidePath.h"

#include <windows.h>

std::string RealLocationOf(const std::string& folder)
{
    const HANDLE h = CreateFileW(LongWidePath(folder).c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
        nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    std::string real = FinalPathOfHandle(h);
    CloseHandle(h);
    return real;
}

bool FolderExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(LongWidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
