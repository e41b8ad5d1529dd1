#include "InstanceLock.h"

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
        const timespec pause { 0, 1000000 };
        ::nanosleep(&pause, nullptr);
    }
    return false;
}
} // namespace

std::string InstanceLockPath(const std::string& exePath)
{
    std::string name = PathToSafeName(exePath) + "_SingleInstanceMutex";
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsDirectory(runtime)) {
        folder = WithTrailingSlash(runtime);
    } else {
        // /tmp is shared by all users: the user id keeps two users' instances apart.
        folder = "/tmp/";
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

bool AcquireInstanceLock(const std::string& exePath)
{
    const std::string path = InstanceLockPath(exePath);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    // In /tmp another user could have put a file of theirs under our name; their lock must not
    // decide for us.
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return false;
    }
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

void ReleaseInstanceLockForTesting()
{
    if (gLockFd >= 0)
        ::close(gLockFd);
    gLockFd = -1;
}
