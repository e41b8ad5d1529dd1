#include "FileRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Closes `fd` and hands back `err`, which the close must not overwrite.
int CloseWith(int fd, int err)
{
    ::close(fd);
    return err;
}
} // namespace

int ReadRegularFile(const std::string& path, int64_t limit, std::string& out, bool& opened)
{
    out.clear();
    opened = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno;
    opened = true;
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return CloseWith(fd, errno);
    if (!S_ISREG(st.st_mode))
        return CloseWith(fd, EINVAL);
    if (st.st_size > limit)
        return CloseWith(fd, EFBIG);
    out.reserve(static_cast<size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return CloseWith(fd, errno);
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
        // The file may grow while it is read.
        if (static_cast<int64_t>(out.size()) > limit)
            return CloseWith(fd, EFBIG);
    }
    ::close(fd);
    return 0;
}
