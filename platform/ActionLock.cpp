/*
 * Takes one exclusive flock per user so that file actions of separate processes never overlap.
 * TakeActionLock builds an ordered list of candidate lock paths from the effective user id and the
 * environment. It tries each one through OpenOwnLockFile, which turns away anything that is not a
 * regular file owned by the user. The first candidate that both opens and locks wins, and the lock
 * lasts as long as its returned descriptor stays open.
 */
#include "ActionLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
bool OwnFolder(const std::string& folder)
{
    // True only for an absolute path to an existing folder owned by the effective user; stat
    // follows a final link, so a link to such a folder also passes.
    struct stat st { };
    return !folder.empty() && folder[0] == '/' && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::geteuid();
}
} // namespace

int OpenOwnLockFile(const std::string& path)
{
    // O_NOFOLLOW makes a final link fail instead of being followed; O_NONBLOCK keeps a FIFO from
    // hanging the open until fstat rejects it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0)
        return -1;
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

int TakeActionLock()
{
    const std::string uid = std::to_string(::geteuid());
    // The same order in every process of the user, whatever its environment, so that a window
    // and a terminal started elsewhere meet at the same file.
    std::vector<std::string> candidates;
    if (OwnFolder("/run/user/" + uid))
        candidates.push_back("/run/user/" + uid + "/twinsift-actions.lock");
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && OwnFolder(run))
        candidates.push_back(std::string(run) + "/twinsift-actions.lock");
    candidates.push_back("/tmp/twinsift-actions-" + uid + ".lock");
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        candidates.push_back(std::string(cache) + "/twinsift-actions-" + uid + ".lock");
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        candidates.push_back(std::string(home) + "/.cache/twinsift-actions-" + uid + ".lock");

    // Ends as the errno of the last candidate that failed.
    int err = ENOENT;
    for (const std::string& path : candidates) {
        const int fd = OpenOwnLockFile(path);
        if (fd < 0) {
            err = errno;
            continue;
        }
        int r;
        // Waits for the lock; an interrupting signal retries the same file rather than moving on
        // to the next candidate.
        do {
            r = ::flock(fd, LOCK_EX);
        } while (r != 0 && errno == EINTR);
        if (r == 0)
            return fd;
        err = errno;
        ::close(fd);
    }
    errno = err;
    return -1;
}
