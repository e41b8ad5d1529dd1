#include "BatchFiles.h"

#include "ActionLock.h"
#include "Errors.h"
#include "FileActions.h"
#include "FolderAccess.h"
#include "PathText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {
int64_t TimeNs(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The record as the scan saw it; times only when the record has them (an older session does
// not: its files are then compared byte by byte instead).
bool AsScanned(const struct stat& st, const TFileRecord& rec)
{
    const auto ino = static_cast<uint64_t>(st.st_ino);
    if (!S_ISREG(st.st_mode) || st.st_size != rec.Size || static_cast<uint32_t>(ino >> 32) != rec.FileIndexHigh ||
        static_cast<uint32_t>(ino) != rec.FileIndexLow)
        return false;
    if (rec.ChangeTimeNs == 0)
        return true;
    return TimeNs(st.st_mtim) == rec.ModTimeNs && TimeNs(st.st_ctim) == rec.ChangeTimeNs;
}

// Size and both times unchanged between two looks at one open file.
bool SameState(const struct stat& x, const struct stat& y)
{
    return x.st_size == y.st_size && TimeNs(x.st_mtim) == TimeNs(y.st_mtim) && TimeNs(x.st_ctim) == TimeNs(y.st_ctim);
}

class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : FFd(fd) { }
    ~OwnedFd() { Reset(); }
    OwnedFd(OwnedFd&& o) noexcept : FFd(o.FFd) { o.FFd = -1; }
    OwnedFd& operator=(OwnedFd&& o) noexcept
    {
        if (this != &o) {
            Reset();
            FFd = o.FFd;
            o.FFd = -1;
        }
        return *this;
    }
    int Get() const { return FFd; }
    void Reset()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }

private:
    int FFd = -1;
};

// Reads both open files to the end and says whether every byte matched; -1 with errno on a
// read error.
int SameBytes(int a, int b)
{
    constexpr size_t kChunk = 1 << 20;
    std::unique_ptr<char[]> bufA(new char[kChunk]), bufB(new char[kChunk]);
    auto fill = [](int fd, char* buf, size_t n) -> ssize_t {
        size_t got = 0;
        while (got < n) {
            const ssize_t r = ::read(fd, buf + got, n - got);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return -1;
            if (r == 0)
                break;
            got += static_cast<size_t>(r);
        }
        return static_cast<ssize_t>(got);
    };
    for (;;) {
        const ssize_t na = fill(a, bufA.get(), kChunk);
        const ssize_t nb = fill(b, bufB.get(), kChunk);
        if (na < 0 || nb < 0)
            return -1;
        if (na != nb || std::memcmp(bufA.get(), bufB.get(), static_cast<size_t>(na)) != 0)
            return 0;
        if (na == 0)
            return 1;
    }
}

// Folders opened during the batch, so that files of one folder cost one open between them.
// A folder keeps the descriptor it was first reached by: a link swapped in later cannot
// redirect the batch.
class FolderCache {
public:
    // The open folder and where it really was when opened; -1 with errno set on failure.
    int Get(const std::string& folder, std::string& realFolder)
    {
        if (const auto it = FOpen.find(folder); it != FOpen.end()) {
            realFolder = it->second.Real;
            return it->second.Fd.Get();
        }
        std::string real;
        const int fd = OpenRealFolder(folder, real);
        if (fd < 0)
            return -1;
        Entry& e = FOpen[folder];
        e.Fd = OwnedFd(fd);
        e.Real = real;
        realFolder = std::move(real);
        return fd;
    }

    // Lets go of every folder once there are many; only between two files, while no descriptor
    // is in use.
    void Trim()
    {
        if (FOpen.size() >= kLimit)
            FOpen.clear();
    }

private:
    static constexpr size_t kLimit = 128;
    struct Entry {
        OwnedFd Fd;
        std::string Real;
    };
    std::unordered_map<std::string, Entry> FOpen;
};
} // namespace

struct TCheckedFile::State {
    FileInFolder File;
    struct stat St { };
};

TCheckedFile::TCheckedFile() : FState(std::make_unique<State>()) { }
TCheckedFile::~TCheckedFile() = default;
TCheckedFile::TCheckedFile(TCheckedFile&&) noexcept = default;
TCheckedFile& TCheckedFile::operator=(TCheckedFile&&) noexcept = default;

struct TBatchFiles::Impl {
    OwnedFd Lock;
    int LockError = 0;
    FolderCache Folders;
};

TBatchFiles::TBatchFiles() : FImpl(std::make_unique<Impl>())
{
    FImpl->Lock = OwnedFd(TakeActionLock());
    if (FImpl->Lock.Get() < 0)
        FImpl->LockError = errno ? errno : EIO;
}

TBatchFiles::~TBatchFiles() = default;

int TBatchFiles::LockError() const { return FImpl->LockError; }

void TBatchFiles::Trim() { FImpl->Folders.Trim(); }

bool TBatchFiles::Check(const TFileRecord& rec, TCheckedFile& out, TActionOutcome& failure, bool)
{
    TCheckedFile::State& s = *out.FState;
    std::string folder;
    s.File.Path = rec.Path();
    SplitFolderAndName(s.File.Path, folder, s.File.Name);
    s.File.DirFd = FImpl->Folders.Get(folder, s.File.RealFolder);
    if (s.File.DirFd < 0) {
        const int err = errno;
        failure = err == ENOENT || err == ENOTDIR
            ? MakeOutcome(TActionStatus::Changed, ENOENT, "its folder no longer exists")
            : MakeOutcome(
                  TActionStatus::Failed, err, "Cannot open the folder of " + rec.Path() + ": " + ErrnoText(err));
        return false;
    }
    if (::fstatat(s.File.DirFd, s.File.Name.c_str(), &s.St, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        failure = err == ENOENT
            ? MakeOutcome(TActionStatus::Changed, ENOENT, "the file no longer exists")
            : MakeOutcome(TActionStatus::Failed, err, "Cannot examine " + rec.Path() + ": " + ErrnoText(err));
        return false;
    }
    if (!AsScanned(s.St, rec)) {
        failure = MakeOutcome(TActionStatus::Changed, ESTALE);
        return false;
    }
    return true;
}

std::string TBatchFiles::RealPathNow(TCheckedFile& f)
{
    // Where the folder is now, not when it was first opened: one moved into a locked folder
    // during the batch is still judged locked (and the act goes by it too).
    TCheckedFile::State& s = *f.FState;
    if (std::string now = FolderPathOfFd(s.File.DirFd); !now.empty())
        s.File.RealFolder = std::move(now);
    return (s.File.RealFolder == "/" ? std::string() : s.File.RealFolder) + "/" + s.File.Name;
}

bool TBatchFiles::SameFile(const TCheckedFile& a, const TCheckedFile& b) const
{
    return a.FState->St.st_dev == b.FState->St.st_dev && a.FState->St.st_ino == b.FState->St.st_ino;
}

TActionOutcome TBatchFiles::CompareBytes(const TCheckedFile& fa, const TCheckedFile& fb)
{
    const TCheckedFile::State& x = *fa.FState;
    const TCheckedFile::State& y = *fb.FState;
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    OwnedFd a(::openat(x.File.DirFd, x.File.Name.c_str(), flags));
    OwnedFd b(::openat(y.File.DirFd, y.File.Name.c_str(), flags));
    struct stat sa {
    }, sb {};
    if (a.Get() < 0 || b.Get() < 0)
        return MakeOutcome(TActionStatus::Failed, errno, "Cannot open for comparison: " + ErrnoText(errno));
    if (::fstat(a.Get(), &sa) != 0 || ::fstat(b.Get(), &sb) != 0 || sa.st_ino != x.St.st_ino ||
        sa.st_dev != x.St.st_dev || sb.st_ino != y.St.st_ino || sb.st_dev != y.St.st_dev || !SameState(sa, x.St) ||
        !SameState(sb, y.St))
        return MakeOutcome(TActionStatus::Changed, ESTALE);
    ::posix_fadvise(a.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    ::posix_fadvise(b.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const int same = SameBytes(a.Get(), b.Get());
    if (same < 0)
        return MakeOutcome(TActionStatus::Failed, errno, "Cannot read for comparison: " + ErrnoText(errno));
    if (same == 0)
        return MakeOutcome(TActionStatus::ContentDiffers);
    // Written to while it was read: what was compared is not what would go.
    struct stat ea {
    }, eb {};
    if (::fstat(a.Get(), &ea) != 0 || ::fstat(b.Get(), &eb) != 0 || !SameState(ea, sa) || !SameState(eb, sb))
        return MakeOutcome(TActionStatus::Changed, ESTALE);
    return MakeOutcome(TActionStatus::Done);
}

TActionOutcome TBatchFiles::Act(TActionKind kind, TCheckedFile& f, const std::string& destFolder)
{
    const TCheckedFile::State& s = *f.FState;
    FileActionResult r;
    switch (kind) {
    case TActionKind::Delete:
        r = DeleteAt(s.File);
        break;
    case TActionKind::Trash:
        r = RecycleAt(s.File, s.St);
        break;
    case TActionKind::Move:
        r = MoveToFolderAt(s.File, s.St, destFolder);
        break;
    }
    if (!r)
        return MakeOutcome(r.Changed ? TActionStatus::Changed : TActionStatus::Failed, r.Error, r.Message);
    TActionOutcome done = MakeOutcome(TActionStatus::Done);
    done.NewPath = r.NewPath;
    return done;
}
