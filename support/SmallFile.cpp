/*
 * Opens the file without blocking and checks it with fstat on that same descriptor, so the checks
 * apply to the file actually read. A regular file within the limit is then read in 64 KiB chunks.
 * The limit is checked again as bytes arrive, because the file can grow after the fstat.
 */
#include "SmallFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int ReadSmallFile(const std::string& path, size_t maxSize, std::string& out)
{
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno;
    int err = 0;
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (S_ISDIR(st.st_mode))
        err = EISDIR;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    else if (static_cast<uint64_t>(st.st_size) > maxSize)
        err = EFBIG;
    char buf[65536];
    while (!err) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
        } else if (n == 0) {
            break;
        } else {
            out.append(buf, static_cast<size_t>(n));
            if (out.size() > maxSize)
                err = EFBIG;
        }
    }
    ::close(fd);
    // A failure part-way leaves no partial content behind.
    if (err)
        out.clear();
    return err;
}
