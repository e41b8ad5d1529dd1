#include "LongPath.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Each piece handed to the kernel stays below this.
constexpr size_t kPieceLimit = PATH_MAX - 1;

void CloseKeepErrno(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// Opens `path` relative to `base` as O_PATH folders, piece by piece, until the rest is short.
// Returns the folder descriptor (or `base` when nothing had to be split) and sets `rest`.
int Descend(const std::string& path, size_t& restAt)
{
    int fd = AT_FDCWD;
    size_t pos = 0;
    while (path.size() - pos > kPieceLimit) {
        // The longest piece that ends at a separator and fits.
        const size_t slash = path.rfind('/', pos + kPieceLimit - 1);
        if (slash == std::string::npos || slash < pos) {
            if (fd != AT_FDCWD)
                CloseKeepErrno(fd);
            errno = ENAMETOOLONG; // one name longer than any file system allows
            return -2;
        }
        const std::string piece = slash == pos ? std::string("/") : path.substr(pos, slash - pos);
        const int next = ::openat(fd, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd != AT_FDCWD)
            CloseKeepErrno(fd);
        if (next < 0)
            return -2;
        fd = next;
        pos = slash + 1;
        while (pos < path.size() && path[pos] == '/')
            ++pos;
    }
    restAt = pos;
    return fd;
}
} // namespace

int OpenLongPath(const std::string& path, int flags, int mode)
{
    if (path.size() <= kPieceLimit)
        return ::open(path.c_str(), flags, mode);
    size_t restAt = 0;
    const int dir = Descend(path, restAt);
    if (dir == -2)
        return -1;
    const std::string rest = restAt < path.size() ? path.substr(restAt) : std::string(".");
    const int fd = ::openat(dir, rest.c_str(), flags, mode);
    if (dir != AT_FDCWD)
        CloseKeepErrno(dir);
    return fd;
}

int OpenParentLongPath(const std::string& path, std::string& name)
{
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    const size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
    if (slash == std::string::npos) {
        name = path.substr(0, end);
        return ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    name = path.substr(slash + 1, end - slash - 1);
    if (name.empty())
        name = ".";
    const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
    return OpenLongPath(parent, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int StatLongPath(const std::string& path, struct stat& st, bool followLast)
{
    if (path.size() <= kPieceLimit)
        return followLast ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    std::string name;
    const int dir = OpenParentLongPath(path, name);
    if (dir < 0)
        return -1;
    const int r = ::fstatat(dir, name.c_str(), &st, followLast ? 0 : AT_SYMLINK_NOFOLLOW);
    CloseKeepErrno(dir);
    return r;
}
