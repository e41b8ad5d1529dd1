#include "DirList.h"

#include "LongPath.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int64_t TimeNs(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

void FillFromStat(DirEntry& e, const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        e.Type = DirEntry::Kind::Directory;
    else if (S_ISREG(st.st_mode))
        e.Type = DirEntry::Kind::Regular;
    else
        e.Type = DirEntry::Kind::Other;
    e.Size = static_cast<int64_t>(st.st_size);
    e.VolumeSerial = static_cast<uint32_t>(st.st_dev);
    e.FileIndexHigh = static_cast<uint32_t>(static_cast<uint64_t>(st.st_ino) >> 32);
    e.FileIndexLow = static_cast<uint32_t>(st.st_ino);
    e.ModTimeNs = TimeNs(st.st_mtim);
    e.ChangeTimeNs = TimeNs(st.st_ctim);
}

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
} // namespace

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
        FFd = ::openat(parent.FFd, name.c_str(), kDirFlags | O_NOFOLLOW);
    } while (FFd < 0 && errno == EINTR);
    return FFd < 0 ? errno : 0;
}

int DirHandle::List(std::vector<DirEntry>& out) const
{
    out.clear();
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
        DirEntry e;
        e.Name = name;
        switch (de->d_type) {
        case DT_DIR:
            e.Type = DirEntry::Kind::Directory;
            break;
        case DT_REG:
        case DT_UNKNOWN: {
            struct stat st { };
            if (fstatat(FFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // vanished since the listing was read
            FillFromStat(e, st);
            break;
        }
        default:
            e.Type = DirEntry::Kind::Other;
            break;
        }
        out.push_back(std::move(e));
    }
    closedir(d);
    return err;
}
