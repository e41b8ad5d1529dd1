#include "FolderHandles.h"

#include "LongPath.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
size_t CapacityFromLimit()
{
    rlimit lim {};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY)
        return 256;
    return std::min<size_t>(256, static_cast<size_t>(lim.rlim_cur) / 4);
}
} // namespace

TFolderHandles::TFolderHandles() : FCapacity(CapacityFromLimit()) { FSlots.reserve(FCapacity); }

TFolderHandles::~TFolderHandles() { Clear(); }

void TFolderHandles::Clear()
{
    FIndex.clear();
    for (Slot& s : FSlots)
        if (s.Fd >= 0)
            ::close(s.Fd);
    FSlots.clear();
    FHand = 0;
    FLast = 0;
}

int TFolderHandles::FolderFd(std::string_view folder)
{
    // Files of one folder often come one after another: no hashing for those.
    if (FLast < FSlots.size() && FSlots[FLast].Folder == folder)
        return FSlots[FLast].Fd;
    if (auto it = FIndex.find(folder); it != FIndex.end()) {
        FSlots[it->second].Used = true;
        FLast = it->second;
        return FSlots[it->second].Fd;
    }
    const std::string name(folder);
    const int fd = OpenLongPath(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    size_t at;
    if (FSlots.size() < FCapacity) {
        at = FSlots.size();
        FSlots.emplace_back();
    } else {
        // Clock: pass over recently used folders once, take the first that was not.
        while (FSlots[FHand].Used) {
            FSlots[FHand].Used = false;
            FHand = (FHand + 1) % FSlots.size();
        }
        at = FHand;
        FHand = (FHand + 1) % FSlots.size();
        FIndex.erase(FSlots[at].Folder);
        ::close(FSlots[at].Fd);
    }
    FSlots[at].Folder = name;
    FSlots[at].Fd = fd;
    FSlots[at].Used = true;
    FIndex.emplace(FSlots[at].Folder, at);
    FLast = at;
    return fd;
}

int TFolderHandles::Open(std::string_view folder, std::string_view name, int flags)
{
    auto plain = [&] {
        FWhole.assign(folder);
        FWhole.append(name);
        return OpenLongPath(FWhole, flags);
    };
    // No folder to hold, the root, or no name: the plain way.
    if (FCapacity == 0 || folder.size() < 2 || folder.back() != '/' || name.empty())
        return plain();
    const int dir = FolderFd(folder.substr(0, folder.size() - 1));
    if (dir < 0)
        return plain();
    FName.assign(name);
    const int fd = ::openat(dir, FName.c_str(), flags);
    // The held folder may have been removed and made again: the path has the last word.
    return fd >= 0 ? fd : plain();
}
