#pragma once
#include "Settings.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

// The prefixes of the locked source directories: each locked path with a trailing '/' ensured,
// upper-cased in ASCII. It reflects the list as of its last Rebuild, not the list itself.
class TLockedDirs {
public:
    void Clear() { FPrefixes.clear(); }
    void Rebuild(const std::vector<TDirSetting>& dirs);
    // True when the path lies below a locked directory. The trailing '/' of every prefix keeps
    // a lock on /data from covering /database.
    bool IsPathLocked(std::string_view path) const;
    const std::set<std::string>& Prefixes() const { return FPrefixes; }

private:
    std::set<std::string> FPrefixes; // sorted, duplicates ignored
};
