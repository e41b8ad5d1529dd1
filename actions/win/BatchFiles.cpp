#include "BatchFiles.h"

#include "Clock.h"
#include "Errors.h"
#include "HeldFile.h"
#include "PathText.h"
#include "WidePath.h"

#include <cerrno>
#include <cstring>
#include <memory>

namespace {
// Win32 codes met below, by value: this file keeps <windows.h> (and its GetTickCount) out.
constexpr unsigned long kFileNotFound = 2;
constexpr unsigned long kPathNotFound = 3;
constexpr unsigned long kNotSameDevice = 17;
constexpr unsigned long kNotSupported = 50;
// The C library here has no ESTALE; a changed file carries the value it has elsewhere.
constexpr int kStale = 116;

TActionOutcome Failed(unsigned long code, const std::string& what)
{
    return MakeOutcome(TActionStatus::Failed, ErrnoOfWinError(code), what + ": " + Win32Message(code));
}

// The record as the scan saw it; times only when the record has them (an older session does
// not: its files are then compared byte by byte instead).
bool AsScanned(const THeldFileInfo& info, const TFileRecord& rec)
{
    if (!info.Regular || info.Size != rec.Size || info.FileIndexHigh != rec.FileIndexHigh ||
        info.FileIndexLow != rec.FileIndexLow)
        return false;
    return rec.ChangeTimeNs == 0 || (info.ModTimeNs == rec.ModTimeNs && info.ChangeTimeNs == rec.ChangeTimeNs);
}

bool SameIdentity(const THeldFileInfo& a, const THeldFileInfo& b)
{
    return a.VolumeSerial == b.VolumeSerial && a.FileIndexHigh == b.FileIndexHigh && a.FileIndexLow == b.FileIndexLow;
}
} // namespace

struct TCheckedFile::State {
    std::string Path; // as the result shows it
    THeldFile File;
    THeldFileInfo Info;
};

TCheckedFile::TCheckedFile() : FState(std::make_unique<State>()) { }
TCheckedFile::~TCheckedFile() = default;
TCheckedFile::TCheckedFile(TCheckedFile&&) noexcept = default;
TCheckedFile& TCheckedFile::operator=(TCheckedFile&&) noexcept = default;

struct TBatchFiles::Impl {
    void* Lock = nullptr;
    int LockError = 0;
};

TBatchFiles::TBatchFiles() : FImpl(std::make_unique<Impl>())
{
    if (const unsigned long code = TakeActionLockHandle(FImpl->Lock))
        FImpl->LockError = ErrnoOfWinError(code);
}

TBatchFiles::~TBatchFiles() { ReleaseActionLockHandle(FImpl->Lock); }

int TBatchFiles::LockError() const { return FImpl->LockError; }

// Every file holds its own handle; nothing is kept between files.
void TBatchFiles::Trim() { }

bool TBatchFiles::Check(const TFileRecord& rec, TCheckedFile& out, TActionOutcome& failure, bool toAct)
{
    TCheckedFile::State& s = *out.FState;
    s.Path = rec.Path();
    unsigned long code = s.File.Open(s.Path, toAct);
    if (code == kFileNotFound) {
        failure = MakeOutcome(TActionStatus::Changed, ENOENT, "the file no longer exists");
        return false;
    }
    if (code == kPathNotFound) {
        failure = MakeOutcome(TActionStatus::Changed, ENOENT, "its folder no longer exists");
        return false;
    }
    if (!code)
        code = s.File.Info(s.Info);
    if (code) {
        failure = Failed(code, "Cannot examine " + s.Path);
        return false;
    }
    if (!AsScanned(s.Info, rec)) {
        failure = MakeOutcome(TActionStatus::Changed, kStale);
        return false;
    }
    return true;
}

std::string TBatchFiles::RealPathNow(TCheckedFile& f)
{
    std::string real = f.FState->File.FinalPath();
    return real.empty() ? f.FState->Path : real;
}

bool TBatchFiles::SameFile(const TCheckedFile& a, const TCheckedFile& b) const
{
    return SameIdentity(a.FState->Info, b.FState->Info);
}

TActionOutcome TBatchFiles::CompareBytes(const TCheckedFile& fa, const TCheckedFile& fb)
{
    // Both are held with no one else allowed to write: what is read is what stays or goes.
    constexpr size_t kChunk = 1 << 20;
    std::unique_ptr<char[]> a(new char[kChunk]), b(new char[kChunk]);
    for (int64_t at = 0;;) {
        unsigned long code = 0;
        const int64_t na = fa.FState->File.ReadAt(a.get(), kChunk, at, code);
        const int64_t nb = na < 0 ? 0 : fb.FState->File.ReadAt(b.get(), kChunk, at, code);
        if (na < 0 || nb < 0)
            return Failed(code, "Cannot read for comparison");
        if (na != nb || std::memcmp(a.get(), b.get(), static_cast<size_t>(na)) != 0)
            return MakeOutcome(TActionStatus::ContentDiffers);
        if (na == 0)
            return MakeOutcome(TActionStatus::Done);
        at += na;
    }
}

TActionOutcome TBatchFiles::Act(TActionKind kind, TCheckedFile& f, const std::string& destFolder)
{
    TCheckedFile::State& s = *f.FState;
    TActionOutcome done = MakeOutcome(TActionStatus::Done);
    switch (kind) {
    case TActionKind::Delete:
        // Through the handle that was checked: a file put at the same name meanwhile is not it.
        if (const unsigned long code = s.File.MarkDeleted())
            return Failed(code, "Cannot delete " + s.Path);
        s.File.Close();
        return done;
    case TActionKind::Trash: {
        // The shell works by name, so the file is let go first; it is named by where it really
        // is, and afterwards it must have left that name.
        const std::string real = RealPathNow(f);
        s.File.Close();
        if (const unsigned long code = RecycleByShell(real)) {
            if (code == kNotSupported)
                return MakeOutcome(TActionStatus::Failed, ENOTSUP,
                    "Cannot move " + s.Path +
                        " to the Recycle Bin: this drive has none, so it would be deleted for good");
            return Failed(code, "Cannot move " + s.Path + " to the Recycle Bin");
        }
        THeldFile after;
        THeldFileInfo info;
        if (after.Open(real, false) == 0 && after.Info(info) == 0 && SameIdentity(info, s.Info))
            return MakeOutcome(
                TActionStatus::Failed, EIO, "Cannot move " + s.Path + " to the Recycle Bin: it is still there");
        return done;
    }
    case TActionKind::Move:
        break;
    }
    if (destFolder.empty())
        return MakeOutcome(
            TActionStatus::Failed, EINVAL, "No destination folder for " + s.Path + ": " + ErrnoText(EINVAL));
    std::string folder = destFolder;
    while (folder.size() > 1 && IsPathSeparator(folder.back()) && !IsRootFolder(folder))
        folder.pop_back();
    const std::string name = ExtractFileName(s.Path);
    const std::string base = IsPathSeparator(folder.back()) ? folder : folder + kPathSeparator;
    std::string target = base + name;
    if (NonFolderAt(target))
        target = base + std::to_string(GetTickCount()) + "_" + name;
    unsigned long code = s.File.RenameNoReplace(target);
    if (code == kNotSameDevice) {
        // Another volume: copied, then removed at its source by name. Nothing can be lost on
        // the way, whatever is at that name by then: it ends up at the target.
        const std::string real = RealPathNow(f);
        s.File.Close();
        code = MoveAcrossVolumes(real, target);
    }
    if (code)
        return Failed(code, "Cannot move to " + target);
    done.NewPath = target;
    return done;
}
