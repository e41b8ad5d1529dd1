/*
 * Opens folders by descriptor without following symbolic links on the way. It uses openat2 with
 * RESOLVE_NO_SYMLINKS when the path fits under PATH_MAX and the call is allowed, and otherwise
 * walks one component at a time with O_NOFOLLOW. OpenRealFolder first tries the no-link open. On a
 * link-like failure it resolves the path once through OpenLongPath, reads the kernel's name back
 * from /proc/self/fd, and reopens that name without links. PlainText serves only when the name
 * cannot be read back.
 */
#include "FolderAccess.h"

#include "LongPath.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

void CloseKeepErrno(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// One component at a time, each opened relative to the last without following it.
int WalkNoLinks(const std::string& folder)
{
    // The walk starts at "/" for an absolute path and at the current folder otherwise. Empty
    // pieces are skipped, so "/a//b/" opens "a" and then "b".
    int fd = ::open(!folder.empty() && folder[0] == '/' ? "/" : ".", kFolderFlags);
    size_t pos = 0;
    while (fd >= 0 && pos < folder.size()) {
        size_t slash = folder.find('/', pos);
        if (slash == std::string::npos)
            slash = folder.size();
        if (slash > pos) {
            const std::string part = folder.substr(pos, slash - pos);
            const int next = ::openat(fd, part.c_str(), kFolderFlags | O_NOFOLLOW);
            // The previous folder is closed whether or not `next` opened. errno from a failed
            // openat survives for the caller, and the loop stops there.
            CloseKeepErrno(fd);
            fd = next;
        }
        pos = slash + 1;
    }
    return fd;
}

// Collapses repeated separators and a trailing one; false when a "." or ".." component leaves
// the text unable to name the real location on its own.
bool PlainText(const std::string& path, std::string& out)
{
    out.clear();
    size_t pos = 0;
    const bool absolute = !path.empty() && path[0] == '/';
    // The test is `<=` so the text after the last slash is still seen; "a/b/" ends with an empty
    // piece, which is skipped.
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string_view part(path.data() + pos, slash - pos);
        if (part == "." || part == "..")
            return false;
        if (!part.empty()) {
            if (absolute || !out.empty())
                out += '/';
            out.append(part);
        }
        pos = slash + 1;
    }
    if (out.empty())
        out = absolute ? "/" : ".";
    // Only an absolute text can stand for the location by itself. "//x//y/" gives "/x/y" and true,
    // while "a/b" gives "a/b" and false.
    return absolute;
}
} // namespace

int OpenFolderNoLinks(const std::string& folder)
{
    if (folder.empty()) {
        errno = ENOENT;
        return -1;
    }
    // A path of PATH_MAX bytes or more does not fit the kernel's limit, so it goes straight to the
    // walk.
    if (folder.size() < PATH_MAX) {
        open_how how {};
        how.flags = static_cast<uint64_t>(kFolderFlags);
        how.resolve = RESOLVE_NO_SYMLINKS;
        const long fd = ::syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof how);
        // Any other error, a link on the way among them, is final and returned with errno as set.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return static_cast<int>(fd);
        // Older kernels, or a sandbox that filters the call: the slow way does the same.
    }
    return WalkNoLinks(folder);
}

std::string FolderPathOfFd(int fd)
{
    char buf[PATH_MAX];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(proc.c_str(), buf, sizeof buf);
    // A reply that fills the buffer may be cut short, and one not starting with '/' is no absolute
    // path; both give "".
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf || buf[0] != '/')
        return {};
    return std::string(buf, static_cast<size_t>(n));
}

int OpenRealFolder(const std::string& folder, std::string& realFolder)
{
    int fd = OpenFolderNoLinks(folder);
    // Only these three errnos are taken as a link on the way. Any other failure returns -1 as it
    // stands.
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR || errno == EXDEV)) {
        // A link on the way: find where it leads now, then go there without links.
        const int through = OpenLongPath(folder, kFolderFlags);
        if (through < 0)
            return -1;
        const std::string resolved = FolderPathOfFd(through);
        CloseKeepErrno(through);
        if (resolved.empty()) {
            errno = ENAMETOOLONG;
            return -1;
        }
        // The resolved location is reopened without links, so a link swapped in after resolving
        // makes the open fail instead of being followed.
        fd = OpenFolderNoLinks(resolved);
    }
    if (fd < 0)
        return -1;
    realFolder = FolderPathOfFd(fd);
    if (realFolder.empty() && !PlainText(folder, realFolder)) {
        CloseKeepErrno(fd);
        errno = ENAMETOOLONG;
        return -1;
    }
    return fd;
}

std::string RealLocationOf(const std::string& folder)
{
    // Unlike OpenRealFolder, this follows links and reports the kernel's name without reopening
    // it.
    const int fd = OpenLongPath(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string real = FolderPathOfFd(fd);
    ::close(fd);
    return real;
}

bool FolderExists(const std::string& path)
{
    struct stat st { };
    return StatLongPath(path, st, true) == 0 && S_ISDIR(st.st_mode);
}
