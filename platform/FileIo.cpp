#include "FileIo.h"

#include "FolderHandles.h"
#include "IoErrors.h"
#include "LongPath.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// O_NONBLOCK keeps a FIFO that replaced a mapped file from hanging the scan; it has no effect on
// reads of regular files.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
} // namespace

bool InputFile::Open(const std::string& path, uint32_t& code, bool sequential)
{
    Close();
    int fd;
    do {
        fd = OpenLongPath(path, kReadFlags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        code = IoErrorCode(errno, path);
        return false;
    }
    return Adopt(fd, code, sequential);
}

bool InputFile::OpenIn(
    TFolderHandles& folders, std::string_view folder, std::string_view name, uint32_t& code, bool sequential)
{
    Close();
    int fd;
    do {
        fd = folders.Open(folder, name, kReadFlags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        code = IoErrorCode(err, std::string(folder) + std::string(name));
        return false;
    }
    return Adopt(fd, code, sequential);
}

bool InputFile::Adopt(int fd, uint32_t& code, bool sequential)
{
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
    FSparse = static_cast<int64_t>(st.st_blocks) * 512 < FSize;
    return true;
}

InputFile::InputFile(InputFile&& o) noexcept : FFd(o.FFd), FSize(o.FSize), FPos(o.FPos), FSparse(o.FSparse)
{
    o.FFd = -1;
}

InputFile& InputFile::operator=(InputFile&& o) noexcept
{
    if (this != &o) {
        Close();
        FFd = o.FFd;
        FSize = o.FSize;
        FPos = o.FPos;
        FSparse = o.FSparse;
        o.FFd = -1;
    }
    return *this;
}

size_t InputFile::ReadAt(void* buffer, size_t n, int64_t offset)
{
    if (FFd < 0)
        return 0;
    auto* p = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(FFd, p + done, n - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        done += static_cast<size_t>(r);
    }
    return done;
}

int64_t InputFile::NextData() const
{
    if (FFd < 0 || !FSparse)
        return FPos;
    const off_t at = ::lseek(FFd, static_cast<off_t>(FPos), SEEK_DATA);
    if (at >= 0)
        return static_cast<int64_t>(at);
    // No data after the position: the rest is one hole, unless the file shrank meanwhile (then
    // the reads must see its real end).
    struct stat st { };
    if (errno != ENXIO || fstat(FFd, &st) != 0 || static_cast<int64_t>(st.st_size) != FSize)
        return FPos;
    return std::max(FPos, FSize);
}

bool InputFile::SkipTo(int64_t offset)
{
    if (FFd < 0 || offset < FPos)
        return false;
    FPos = offset;
    return true;
}

void InputFile::WillNeed(int64_t offset, int64_t length) const
{
    if (FFd >= 0)
        posix_fadvise(FFd, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_WILLNEED);
}

size_t InputFile::Read(void* buffer, size_t n)
{
    if (FFd < 0)
        return 0;
    auto* p = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < n) {
        // Positioned reads: looking for data past a hole moves the descriptor's offset.
        const ssize_t r = ::pread(FFd, p + done, n - done, static_cast<off_t>(FPos));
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
    FSparse = false;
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
