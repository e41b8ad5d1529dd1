#include "PathText.h"

std::string_view FileNamePart(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view FolderPart(std::string_view path) { return path.substr(0, path.size() - FileNamePart(path).size()); }

std::string ParentFolder(std::string_view path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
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
