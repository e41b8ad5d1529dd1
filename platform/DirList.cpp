/*
 * Reads folders through held POSIX descriptors: a DirHandle opens a root by path or a child
 * relative to its parent without following links. It lists names with their kinds into a
 * DirListing and examines single entries by fstatat relative to the descriptor.
 */
#include "DirList.h"

#include "LongPath.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Seconds are widened first: 2000000000 s gives 2e18 ns, below the int64 limit of about 9.2e18.
int64_t TimeNs(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

EntryKind KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return EntryKind::Directory;
    return S_ISREG(mode) ? EntryKind::Regular : EntryKind::Other;
}

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
} // namespace

DirHandle::DirHandle(DirHandle&& o) noexcept : FFd(o.FFd) { o.FFd = -1; }

DirHandle& DirHandle::operator=(DirHandle&& o) noexcept
{
    if (this != &o) {
        Close();
        FFd = o.FFd;
        o.FFd = -1;
    }
    return *this;
}

void DirHandle::Close()
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

int DirHandle::OpenRoot(const std::string& path)
{
    Close();
    if (path.empty())
        return ENOENT;
    FFd = OpenLongPath(path, kDirFlags);
    return FFd < 0 ? errno : 0;
}

int DirHandle::OpenChild(const DirHandle& parent, const std::string& name)
{
    Close();
    do {
        // A symbolic link named `name` fails here instead of being entered; an interrupted open is
        // retried.
        FFd = ::openat(parent.FFd, name.c_str(), kDirFlags | O_NOFOLLOW);
    } while (FFd < 0 && errno == EINTR);
    return FFd < 0 ? errno : 0;
}

int DirHandle::List(DirListing& out) const
{
    out.Clear();
    if (FFd < 0)
        return EBADF;
    // The stream gets its own descriptor: closing the stream must leave ours open.
    const int dup = ::fcntl(FFd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0)
        return errno;
    ::lseek(dup, 0, SEEK_SET);
    DIR* d = fdopendir(dup);
    if (!d) {
        const int err = errno;
        ::close(dup);
        return err;
    }
    int err = 0;
    for (;;) {
        errno = 0;
        dirent* de = readdir(d);
        if (!de) {
            err = errno;
            break;
        }
        const char* name = de->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        EntryKind type = EntryKind::Other;
        switch (de->d_type) {
        case DT_DIR:
            type = EntryKind::Directory;
            break;
        case DT_REG:
            type = EntryKind::Regular;
            break;
        case DT_UNKNOWN: {
            // The file system gave no kind: the entry is examined without following a link, so a
            // link comes out as Other.
            struct stat st { };
            if (fstatat(FFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // vanished since the listing was read
            type = KindOf(st.st_mode);
            break;
        }
        default:
            break;
        }
        out.Add(type, name);
    }
    closedir(d);
    out.Trim();
    return err;
}

int DirHandle::Examine(const char* name, EntryStat& out) const
{
    struct stat st { };
    if (fstatat(FFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    out.Type = KindOf(st.st_mode);
    out.Size = static_cast<int64_t>(st.st_size);
    // The device is cut to 32 bits, and the inode is split into its high and low halves.
    out.VolumeSerial = static_cast<uint32_t>(st.st_dev);
    out.FileIndexHigh = static_cast<uint32_t>(static_cast<uint64_t>(st.st_ino) >> 32);
    out.FileIndexLow = static_cast<uint32_t>(st.st_ino);
    out.ModTimeNs = TimeNs(st.st_mtim);
    out.ChangeTimeNs = TimeNs(st.st_ctim);
    return 0;
}
