#include "ActionCore.h"

#include "ActionLock.h"
#include "FileActions.h"
#include "FolderAccess.h"
#include "PathText.h"
#include "SessionFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int64_t TimeNs(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

std::string SystemMessage(int err)
{
    char buf[256];
    return strerror_r(err, buf, sizeof buf);
}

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

TActionOutcome Outcome(TActionStatus status, int err = 0, std::string detail = {})
{
    TActionOutcome o;
    o.Status = status;
    o.Error = err;
    o.Detail = std::move(detail);
    return o;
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
} // namespace

std::string TActionOutcome::Reason() const
{
    switch (Status) {
    case TActionStatus::Done:
        return "done";
    case TActionStatus::Locked:
        return "in a locked folder";
    case TActionStatus::Changed:
        return Detail.empty() ? "changed since the scan" : "changed since the scan: " + Detail;
    case TActionStatus::ContentDiffers:
        return "content differs from the kept copy";
    case TActionStatus::NoCopyLeft:
        return "no unchanged copy remains";
    case TActionStatus::Failed:
        break;
    }
    return Detail.empty() ? SystemMessage(Error) : Detail;
}

// A file found on disk as its record says, with its folder held open (by the cache).
struct TActionBatch::Checked {
    FileInFolder File;
    struct stat St { };
};

// Folders opened during the batch, so that files of one folder cost one open between them.
// A folder keeps the descriptor it was first reached by: a link swapped in later cannot
// redirect the batch.
class TActionBatch::FolderCache {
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

TActionBatch::TActionBatch(TDupFinder& result, TLockRule locks, TActionKind kind, std::string destFolder, bool dryRun)
    : FResult(result), FLocks(std::move(locks)), FKind(kind), FDestFolder(std::move(destFolder)), FDryRun(dryRun)
{
    FLockFd = TakeActionLock();
    if (FLockFd < 0)
        FLockError = errno ? errno : EIO;
    FMembers.reserve(result.Groups().size());
    FConfirmed.reserve(result.Groups().size());
    for (const auto& g : result.Groups()) {
        const size_t group = FMembers.size();
        FMembers.emplace_back(g->Files.begin(), g->Files.end());
        FConfirmed.push_back(g->ByteConfirmed);
        FKeptHint.push_back(nullptr);
        for (size_t i = 0; i < g->Files.size(); ++i)
            FWhere[g->Files[i]] = Member {group, i};
    }
    if (!FDryRun)
        FPruner = std::make_unique<TResultPruner>(result);
    FFolders = std::make_unique<FolderCache>();
}

TActionBatch::~TActionBatch()
{
    Commit();
    if (FLockFd >= 0)
        ::close(FLockFd);
}

void TActionBatch::Commit()
{
    if (FPruner)
        FPruner->Commit();
}

bool TActionBatch::Check(const TFileRecord& rec, Checked& out, TActionOutcome& failure)
{
    std::string folder;
    out.File.Path = rec.Path();
    SplitFolderAndName(out.File.Path, folder, out.File.Name);
    out.File.DirFd = FFolders->Get(folder, out.File.RealFolder);
    if (out.File.DirFd < 0) {
        const int err = errno;
        failure = err == ENOENT || err == ENOTDIR
            ? Outcome(TActionStatus::Changed, ENOENT, "its folder no longer exists")
            : Outcome(
                  TActionStatus::Failed, err, "Cannot open the folder of " + rec.Path() + ": " + SystemMessage(err));
        return false;
    }
    if (::fstatat(out.File.DirFd, out.File.Name.c_str(), &out.St, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        failure = err == ENOENT
            ? Outcome(TActionStatus::Changed, ENOENT, "the file no longer exists")
            : Outcome(TActionStatus::Failed, err, "Cannot examine " + rec.Path() + ": " + SystemMessage(err));
        return false;
    }
    if (!AsScanned(out.St, rec)) {
        failure = Outcome(TActionStatus::Changed, ESTALE);
        return false;
    }
    return true;
}

bool TActionBatch::FindKeptCopy(const TFileRecord& rec, const Checked& file, Checked& kept, TActionOutcome& failure)
{
    const auto it = FWhere.find(&rec);
    if (it == FWhere.end()) {
        failure = Outcome(TActionStatus::NoCopyLeft);
        return false;
    }
    const size_t group = it->second.Group;
    TActionOutcome ignored;
    auto proves = [&](TFileRecord* m) {
        // The same physical file under another name is no copy.
        return m != &rec && Check(*m, kept, ignored) &&
            !(kept.St.st_dev == file.St.st_dev && kept.St.st_ino == file.St.st_ino);
    };
    // The copy that served last time usually serves again: a huge group costs no more per file.
    if (TFileRecord* hint = FKeptHint[group]; hint && FWhere.count(hint) && proves(hint))
        return true;
    // Files that stay unmarked are the natural copies to keep; marked ones may go later.
    for (const bool marked : {false, true})
        for (TFileRecord* m : FMembers[group])
            if (m->Marked == marked && m != FKeptHint[group] && proves(m)) {
                FKeptHint[group] = m;
                return true;
            }
    failure = Outcome(TActionStatus::NoCopyLeft);
    return false;
}

void TActionBatch::Forget(const TFileRecord* rec)
{
    const auto it = FWhere.find(rec);
    if (it == FWhere.end())
        return;
    const Member where = it->second;
    std::vector<TFileRecord*>& files = FMembers[where.Group];
    files[where.Index] = files.back();
    FWhere[files[where.Index]].Index = where.Index;
    files.pop_back();
    FWhere.erase(rec);
    // A file left alone is no copy of anything: it stays, and leaves the result with its group.
    if (files.size() == 1) {
        FWhere.erase(files.front());
        files.clear();
    }
}

TActionOutcome TActionBatch::Act(TFileRecord* rec)
{
    FReleased.clear();
    FFolders->Trim();
    if (FLockError)
        return Outcome(TActionStatus::Failed, FLockError, "Cannot take the action lock: " + SystemMessage(FLockError));
    if (FLocks.LockedByText(rec->Path()))
        return Outcome(TActionStatus::Locked);
    const auto where = FWhere.find(rec);
    if (where == FWhere.end())
        return Outcome(TActionStatus::NoCopyLeft);

    Checked file;
    TActionOutcome failure;
    if (!Check(*rec, file, failure))
        return failure;
    // Where the folder is now, not when it was first opened: one moved into a locked folder
    // during the batch is still judged locked.
    if (std::string now = FolderPathOfFd(file.File.DirFd); !now.empty())
        file.File.RealFolder = std::move(now);
    const std::string realPath =
        (file.File.RealFolder == "/" ? std::string() : file.File.RealFolder) + "/" + file.File.Name;
    if (FLocks.LockedByLocation(realPath))
        return Outcome(TActionStatus::Locked);
    Checked kept;
    if (!FindKeptCopy(*rec, file, kept, failure))
        return failure;

    if (!FConfirmed[where->second.Group]) {
        // Only a hash said these are copies: read both before one goes.
        const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
        OwnedFd a(::openat(file.File.DirFd, file.File.Name.c_str(), flags));
        OwnedFd b(::openat(kept.File.DirFd, kept.File.Name.c_str(), flags));
        struct stat sa {
        }, sb {};
        if (a.Get() < 0 || b.Get() < 0)
            return Outcome(TActionStatus::Failed, errno, "Cannot open for comparison: " + SystemMessage(errno));
        if (::fstat(a.Get(), &sa) != 0 || ::fstat(b.Get(), &sb) != 0 || sa.st_ino != file.St.st_ino ||
            sa.st_dev != file.St.st_dev || sb.st_ino != kept.St.st_ino || sb.st_dev != kept.St.st_dev ||
            !SameState(sa, file.St) || !SameState(sb, kept.St))
            return Outcome(TActionStatus::Changed, ESTALE);
        ::posix_fadvise(a.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        ::posix_fadvise(b.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        const int same = SameBytes(a.Get(), b.Get());
        if (same < 0)
            return Outcome(TActionStatus::Failed, errno, "Cannot read for comparison: " + SystemMessage(errno));
        if (same == 0)
            return Outcome(TActionStatus::ContentDiffers);
        // Written to while it was read: what was compared is not what would go.
        struct stat ea {
        }, eb {};
        if (::fstat(a.Get(), &ea) != 0 || ::fstat(b.Get(), &eb) != 0 || !SameState(ea, sa) || !SameState(eb, sb))
            return Outcome(TActionStatus::Changed, ESTALE);
    }

    TActionOutcome done = Outcome(TActionStatus::Done);
    if (!FDryRun) {
        FileActionResult r;
        switch (FKind) {
        case TActionKind::Delete:
            r = DeleteAt(file.File);
            break;
        case TActionKind::Trash:
            r = RecycleAt(file.File, file.St);
            break;
        case TActionKind::Move:
            r = MoveToFolderAt(file.File, file.St, FDestFolder);
            break;
        }
        if (!r)
            return Outcome(r.Changed ? TActionStatus::Changed : TActionStatus::Failed, r.Error, r.Message);
        done.NewPath = r.NewPath;
        FReleased = FPruner->Remove(rec).Released;
    }
    Forget(rec);
    return done;
}

size_t MarkCopies(TDupFinder& result, const TLockRule& locks, TKeepRule keep)
{
    size_t marked = 0;
    std::vector<bool> locked;
    for (const auto& g : result.Groups()) {
        auto& files = g->Files;
        locked.assign(files.size(), false);
        bool anyLocked = false;
        for (size_t i = 0; i < files.size(); ++i)
            anyLocked |= locked[i] = locks.IsLocked(files[i]->Path());
        size_t keeper = files.size(); // none: the locked files stay
        if (!anyLocked && !files.empty()) {
            keeper = 0;
            for (size_t i = 1; i < files.size(); ++i) {
                const int64_t t = files[i]->ModTimeNs, best = files[keeper]->ModTimeNs;
                if ((keep == TKeepRule::Newest && t > best) || (keep == TKeepRule::Oldest && t < best))
                    keeper = i;
            }
        }
        for (size_t i = 0; i < files.size(); ++i) {
            files[i]->Marked = !locked[i] && i != keeper;
            marked += files[i]->Marked;
        }
    }
    return marked;
}
