/*
 * Splits and compares path text without touching the disk. LastSeparator finds the final
 * separator; FileNamePart, FolderPart and ParentFolder cut the text around it; IsDriveRootEnd
 * keeps a Windows drive's separator with the root. Case folding uses the ASCII-only character
 * helpers.
 */
#include "PathText.h"

namespace {
size_t LastSeparator(std::string_view path)
{
    // Scans backwards; `i-- > 0` tests before it decrements, so an empty path never indexes and
    // gives npos.
    for (size_t i = path.size(); i-- > 0;)
        if (IsPathSeparator(path[i]))
            return i;
    return std::string_view::npos;
}

// On Windows the separator after a drive letter belongs to the root: "C:\\a" lives in "C:\\".
bool IsDriveRootEnd(std::string_view path, size_t slash)
{
#ifdef _WIN32
    return slash == 2 && path[1] == ':';
#else
    (void)path;
    (void)slash;
    return false;
#endif
}
} // namespace

bool IsRootFolder(std::string_view path)
{
    if (path.size() == 1)
        return IsPathSeparator(path[0]);
    return path.size() == 3 && IsPathSeparator(path[2]) && IsDriveRootEnd(path, 2);
}

std::string_view FileNamePart(std::string_view path)
{
    const size_t slash = LastSeparator(path);
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The file-name part is always a suffix, so dropping its length leaves the folder with its
// separator: "a/b" is 3 bytes, minus 1 for "b", gives "a/".
std::string_view FolderPart(std::string_view path) { return path.substr(0, path.size() - FileNamePart(path).size()); }

std::string ParentFolder(std::string_view path)
{
    const size_t slash = LastSeparator(path);
    if (slash == std::string_view::npos)
        return ".";
    // A separator at 0 or right after a drive letter stays in the result, so "/a" gives "/" rather
    // than "".
    if (slash == 0 || IsDriveRootEnd(path, slash))
        return std::string(path.substr(0, slash + 1));
    return std::string(path.substr(0, slash));
}

void SplitFolderAndName(std::string_view path, std::string& folder, std::string& name)
{
    folder = ParentFolder(path);
    name = FileNamePart(path);
}

std::string AsciiUpper(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = AsciiUpperChar(c);
    return r;
}

std::string AsciiLower(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = AsciiLowerChar(c);
    return r;
}

bool SameTextAscii(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsWithTextAscii(a, b); }

bool StartsWithTextAscii(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (AsciiUpperChar(text[i]) != AsciiUpperChar(prefix[i]))
            return false;
    return true;
}
