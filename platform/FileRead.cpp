/*
 * Reads a whole regular file into a string under a size cap. The file's type and size are checked
 * through the open descriptor before any read, so the checks and the read concern the same file.
 */
#include "FileRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Closes `fd` and hands back `err`, which the close must not overwrite; the half read goes.
int CloseWith(int fd, int err, std::string& out)
{
    ::close(fd);
    out.clear();
    return err;
}
} // namespace

int ReadRegularFile(const std::string& path, int64_t limit, std::string& out, bool* opened)
{
    out.clear();
    if (opened)
        *opened = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno;
    if (opened)
        *opened = true;
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return CloseWith(fd, errno, out);
    if (!S_ISREG(st.st_mode))
        return CloseWith(fd, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, out);
    if (st.st_size > limit)
        return CloseWith(fd, EFBIG, out);
    // The size from fstat only sizes the reservation. The loop reads until read returns 0, so a
    // file that shrank yields what is there, and one that grew past `limit` is caught after each
    // append.
    out.reserve(static_cast<size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            // An interrupted read is retried; any other error drops the partial text.
            if (errno == EINTR)
                continue;
            return CloseWith(fd, errno, out);
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
        // The file may grow while it is read.
        if (static_cast<int64_t>(out.size()) > limit)
            return CloseWith(fd, EFBIG, out);
    }
    ::close(fd);
    return 0;
}
