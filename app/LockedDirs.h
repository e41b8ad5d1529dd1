#pragma once
#include "FileRecord.h"
#include "LockRule.h"
#include "Settings.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

// The locked source directories as of the last Rebuild (not the list itself): their prefixes
// (each path upper-cased in ASCII with a trailing '/') and the rule that also judges where a
// file really is.
class TLockedDirs {
public:
    void Clear();
    void Rebuild(const std::vector<TDirSetting>& dirs);
    // True when the path lies below a locked directory, by its text or by where its folder
    // really is. The trailing '/' of every prefix keeps a lock on /data from covering /database.
    bool IsPathLocked(const std::string& path) const { return FRule.IsLocked(path); }
    // The same for a mapped file; its path is only made when some folder is locked.
    bool IsFileLocked(const TFileRecord& file) const { return !FRule.Empty() && FRule.IsLocked(file.Path()); }
    const std::set<std::string>& Prefixes() const { return FPrefixes; }
    const TLockRule& Rule() const { return FRule; }

private:
    std::set<std::string> FPrefixes; // sorted, duplicates ignored
    TLockRule FRule;
};
