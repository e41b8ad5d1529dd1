#include "LockRule.h"

#include "FolderAccess.h"
#include "LongPath.h"
#include "PathText.h"

#include <fcntl.h>
#include <unistd.h>

namespace {
std::string PrefixOf(std::string_view folder)
{
    std::string p = AsciiUpper(folder);
    if (p.empty() || p.back() != '/')
        p += '/';
    return p;
}

bool UnderAny(const std::vector<std::string>& prefixes, std::string_view path)
{
    if (prefixes.empty())
        return false;
    const std::string upper = AsciiUpper(path);
    for (const std::string& p : prefixes)
        if (upper.compare(0, p.size(), p) == 0)
            return true;
    return false;
}
} // namespace

std::string ResolveFolder(const std::string& folder)
{
    const int fd = OpenLongPath(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string real = FolderPathOfFd(fd);
    ::close(fd);
    return real;
}

TLockRule::TLockRule(const std::vector<std::string>& lockedFolders)
{
    for (const std::string& folder : lockedFolders) {
        if (folder.empty())
            continue;
        FText.push_back(PrefixOf(folder));
        const std::string real = ResolveFolder(folder);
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
    const std::string real = ResolveFolder(folder);
    const bool locked = !real.empty() && LockedByLocation(real == "/" ? real : real + "/");
    FFolderLocked.emplace(folder, locked);
    return locked;
}
