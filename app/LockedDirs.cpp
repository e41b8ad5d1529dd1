/*
 * Rebuilds the locked state from the settings list. Only entries marked Locked count; each one
 * gives an upper-cased prefix with one trailing slash, and a path for the rule.
 */
#include "LockedDirs.h"

#include "PathText.h"

void TLockedDirs::Clear()
{
    FPrefixes.clear();
    FRule = TLockRule();
}

void TLockedDirs::Rebuild(const std::vector<TDirSetting>& dirs)
{
    FPrefixes.clear();
    std::vector<std::string> locked;
    for (const TDirSetting& d : dirs) {
        if (!d.Locked)
            continue;
        locked.push_back(d.Path);
        std::string prefix = AsciiUpper(d.Path);
        if (prefix.empty() || prefix.back() != '/')
            prefix += '/';
        FPrefixes.insert(std::move(prefix));
    }
    FRule = TLockRule(locked);
}
