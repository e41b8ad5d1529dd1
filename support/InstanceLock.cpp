#include "InstanceLock.h"

#include "ActionLock.h"

#include "DataFolder.h"
#include "FolderUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// Held open for the life of the process; the kernel drops the lock when the process ends.
int gLockFd = -1;

uint64_t Fnv1a64(const std::string& s)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

bool IsDirectory(const char* path)
{
    struct stat st { };
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The first instance turns its exclusive lock into a shared one right after taking it; a
// second instance that arrives in between waits that moment out, but never for long.
bool TakeSharedLockSoon(int fd)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        const timespec pause {0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
    return false;
}

// The lock file for `exePath` in `folder` (ending in '/'). A name longer than the folder's file
// system allows keeps its beginning and ends in a hash of the full name.
std::string LockPathIn(const std::string& folder, const std::string& exePath, bool withUid)
{
    std::string name = PathToSafeName(exePath) + "_SingleInstanceMutex";
    if (withUid) {
        name += '-';
        name += std::to_string(::geteuid());
    }
    long maxName = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (maxName <= 0)
        maxName = 255;
    if (name.size() > static_cast<size_t>(maxName)) {
        char hash[20];
        std::snprintf(hash, sizeof hash, "-%016llx", static_cast<unsigned long long>(Fnv1a64(name)));
        name = name.substr(0, static_cast<size_t>(maxName) - 17) + hash;
    }
    return folder + name;
}

// The user's runtime folder when XDG_RUNTIME_DIR does not name it: the system's per-user one,
// if it is really this user's and private.
std::string OwnRuntimeFolder()
{
    const std::string folder = "/run/user/" + std::to_string(::geteuid()) + "/";
    struct stat st { };
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
        return folder;
    return {};
}

// Folders of this user only, tried in order when the usual lock file cannot be used.
std::vector<std::string> FallbackFolders()
{
    std::vector<std::string> folders;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const bool runtimeSet = runtime && runtime[0] == '/' && IsDirectory(runtime);
    if (const std::string own = OwnRuntimeFolder(); !own.empty() && (!runtimeSet || WithTrailingSlash(runtime) != own))
        folders.push_back(own);
    if (const std::string cache = GetUserCacheFolder(); !cache.empty())
        folders.push_back(cache);
    folders.push_back(GetDataFolder());
    return folders;
}
} // namespace

std::string InstanceLockPath(const std::string& exePath)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsDirectory(runtime))
        return LockPathIn(WithTrailingSlash(runtime), exePath, false);
    // /tmp is shared by all users: the user id keeps two users' instances apart.
    return LockPathIn("/tmp/", exePath, true);
}

bool AcquireInstanceLock(const std::string& exePath)
{
    int fd = OpenOwnLockFile(InstanceLockPath(exePath));
    // Someone else's file (or no file at all) under our name: the lock moves to a folder of our
    // own rather than being given up, so that a second instance still finds the first. Every
    // instance meets the same obstacle and so walks to the same place.
    if (fd < 0) {
        for (const std::string& folder : FallbackFolders()) {
            fd = OpenOwnLockFile(LockPathIn(folder, exePath, false));
            if (fd >= 0)
                break;
        }
    }
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Shared from now on, so that later instances can hold it beside us and a start after
        // our end still sees them.
        ::flock(fd, LOCK_SH);
        gLockFd = fd;
        return false;
    }
    if (errno != EWOULDBLOCK) {
        ::close(fd);
        return false;
    }
    TakeSharedLockSoon(fd);
    gLockFd = fd;
    return true;
}

std::string HeldInstanceLockPath()
{
    if (gLockFd < 0)
        return {};
    char buf[4096];
    const std::string proc = "/proc/self/fd/" + std::to_string(gLockFd);
    const ssize_t n = ::readlink(proc.c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

void ReleaseInstanceLockForTesting()
{
    if (gLockFd >= 0)
        ::close(gLockFd);
    gLockFd = -1;
}
