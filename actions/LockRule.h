#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Which files must never be touched: those below a locked folder, judged both by the path text
// (ASCII letters folded, a trailing '/' so that a lock on /data does not cover /database) and
// by where the file really is, so that a locked folder reached through a symbolic link, or a
// folder moved into a locked one, stays protected.
//
// Not thread-safe: the cache of resolved folders belongs to one thread.
class TLockRule {
public:
    TLockRule() = default;
    explicit TLockRule(const std::vector<std::string>& lockedFolders);

    bool Empty() const { return FText.empty(); }
    // The text rule alone.
    bool LockedByText(std::string_view path) const;
    // `realPath` (a location without links) lies below where a locked folder really is.
    bool LockedByLocation(std::string_view realPath) const;
    // Either rule; the file's folder is resolved once per folder and remembered. A folder that
    // cannot be resolved now is judged by the text rule alone (the action checks again).
    bool IsLocked(const std::string& path) const;

private:
    std::vector<std::string> FText; // upper-cased, '/'-terminated
    std::vector<std::string> FReal; // upper-cased, '/'-terminated
    mutable std::unordered_map<std::string, bool> FFolderLocked;
};
