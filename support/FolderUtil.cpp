/*
 * Small folder helpers for appending a trailing '/' and for creating a folder chain.
 */
#include "FolderUtil.h"

#include <sys/stat.h>

std::string WithTrailingSlash(const std::string& path)
{
    if (!path.empty() && path.back() == '/')
        return path;
    return path + "/";
}

bool MakeFolders(const std::string& folder)
{
    struct stat st { };
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // Each prefix that ends before a '/' is made, and then the whole path. For "/a/b" that is "/a"
    // and then "/a/b". Failed mkdir calls are ignored, so only the final stat decides the result.
    for (size_t pos = 1; pos <= folder.size(); ++pos)
        if (pos == folder.size() || folder[pos] == '/')
            ::mkdir(folder.substr(0, pos).c_str(), 0700);
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
