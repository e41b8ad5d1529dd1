#include "DirList.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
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
}
} // namespace

bool ListDirectory(const std::string& dir, std::vector<DirEntry>& out, bool followLink)
{
    out.clear();
    const int dfd = ::open(dir.empty() ? "/" : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (dfd < 0)
        return false;
    DIR* d = fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return false;
    }
    while (dirent* de = readdir(d)) {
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
            struct stat st{};
            if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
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
    return true;
}
