/*
 * Keeps two lists of folded, separator-terminated folder prefixes: one from the locked folders as
 * written, one from where they resolve. A path is tested against either list by plain prefix
 * comparison. IsLocked tries the text list, then the location of the path's folder, caching that
 * answer per folder.
 */
#include "LockRule.h"

#include "FolderAccess.h"
#include "PathText.h"

namespace {
// Letters upper-cased and, where '\\' separates too, every separator written as the system's.
std::string Folded(std::string_view path)
{
    std::string p = AsciiUpper(path);
    for (char& c : p)
        if (IsPathSeparator(c))
            c = kPathSeparator;
    return p;
}

std::string PrefixOf(std::string_view folder)
{
    std::string p = Folded(folder);
    // Example: "/data" becomes "/DATA/", which covers "/data/x" but not "/database".
    if (p.empty() || p.back() != kPathSeparator)
        p += kPathSeparator;
    return p;
}

bool UnderAny(const std::vector<std::string>& prefixes, std::string_view path)
{
    if (prefixes.empty())
        return false;
    const std::string upper = Folded(path);
    for (const std::string& p : prefixes)
        if (upper.compare(0, p.size(), p) == 0)
            return true;
    return false;
}
} // namespace

TLockRule::TLockRule(const std::vector<std::string>& lockedFolders)
{
    for (const std::string& folder : lockedFolders) {
        if (folder.empty())
            continue;
        // A folder that cannot be resolved now still locks by its text. It only adds no location
        // prefix.
        FText.push_back(PrefixOf(folder));
        const std::string real = RealLocationOf(folder);
        if (!real.empty())
            FReal.push_back(PrefixOf(real));
    }
}

bool TLockRule::LockedByText(std::string_view path) const { return UnderAny(FText, path); }

bool TLockRule::LockedByLocation(std::string_view realPath) const { return UnderAny(FReal, realPath); }

bool TLockRule::IsLocked(const std::string& path) const
{
    if (FText.empty())
        return false;
    if (LockedByText(path))
        return true;
    if (FReal.empty())
        return false;
    std::string folder, name;
    SplitFolderAndName(path, folder, name);
    const auto it = FFolderLocked.find(folder);
    if (it != FFolderLocked.end())
        return it->second;
    const std::string real = RealLocationOf(folder);
    // The added separator lets the locked folder itself match its own prefix. A root already ends
    // in one.
    const bool locked = !real.empty() && LockedByLocation(IsRootFolder(real) ? real : real + kPathSeparator);
    // False is cached too, so a folder unresolvable now keeps that answer for this rule's life.
    FFolderLocked.emplace(folder, locked);
    return locked;
}
