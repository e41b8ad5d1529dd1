#include "LockedDirs.h"

#include "AsciiText.h"

void TLockedDirs::Rebuild(const std::vector<TDirSetting>& dirs)
{
    FPrefixes.clear();
    for (const TDirSetting& d : dirs) {
        if (!d.Locked)
            continue;
        std::string prefix = AsciiUpper(d.Path);
        if (prefix.empty() || prefix.back() != '/')
            prefix += '/';
        FPrefixes.insert(std::move(prefix));
    }
}

bool TLockedDirs::IsPathLocked(std::string_view path) const
{
    const std::string upper = AsciiUpper(path);
    for (const std::string& p : FPrefixes)
        if (upper.compare(0, p.size(), p) == 0)
            return true;
    return false;
}
