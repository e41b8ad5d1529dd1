#include "FileIo.h"

#include "IoErrors.h"
#include "LongPath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool InputFile::Open(const std::string& path, uint32_t& code, bool sequential)
{
    Close();
    // O_NONBLOCK keeps a FIFO that replaced a mapped file from hanging the scan; it has no
    // effect on reads of regular files.
    int fd;
    do {
        fd = OpenLongPath(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        code = IoErrorCode(errno, path);
        return false;
    }
    struct stat st { };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        code = kErrAccessDenied;
        return false;
    }
    if (sequential)
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    FFd = fd;
    FSize = static_cast<int64_t>(st.st_size);
    FPos = 0;
    return true;
}

size_t InputFile::Read(void* buffer, size_t n)
{
    if (FFd < 0)
        return 0;
    auto* p = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(FFd, p + done, n - done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (r == 0)
            break;
        done += static_cast<size_t>(r);
        FPos += r;
        // A short read at the size seen at open is the end: saves the extra read that would
        // only return 0. Elsewhere a short read is retried, so reads stay full-sized.
        if (done < n && FPos >= FSize)
            break;
    }
    return done;
}

void InputFile::Close()
{
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    FSize = -1;
    FPos = 0;
}

bool QueryFileIdentity(const std::string& path, FileIdentity& id)
{
    struct stat st { };
    if (StatLongPath(path, st, false) != 0)
        return false;
    id.VolumeSerial = static_cast<uint32_t>(st.st_dev);
    id.FileIndexHigh = static_cast<uint32_t>(static_cast<uint64_t>(st.st_ino) >> 32);
    id.FileIndexLow = static_cast<uint32_t>(st.st_ino);
    return true;
}
