#include "CopyInto.h"

#include "FileWrite.h"
#include "RenameNoReplace.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// How the copy gets its name. Each later way is taken only when the file system refuses the
// one before it.
enum class Way { Unnamed, Temporary, FinalName };

// File systems (by device) seen to refuse both hard links and renameat2(RENAME_NOREPLACE):
// further copies there go straight to the final name instead of being written twice.
std::mutex gFinalNameMutex;
std::set<dev_t> gFinalNameDevices;

bool NeedsFinalName(dev_t dev)
{
    std::lock_guard lock(gFinalNameMutex);
    return gFinalNameDevices.count(dev) != 0;
}

void RememberFinalName(dev_t dev)
{
    std::lock_guard lock(gFinalNameMutex);
    gFinalNameDevices.insert(dev);
}

bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
        name.find('\0') == std::string::npos;
}

// Errors that say "this file system does not do that", as opposed to a real failure.
bool Unsupported(int err) { return err == EOPNOTSUPP || err == ENOSYS || err == EINVAL || err == ENOTTY; }

// The outcome of one part of the copy: the errno, and which side failed.
struct Step {
    enum Side { None, Read, Write, Changed };
    int Err = 0;
    Side Where = None;
};

bool PWriteAll(int fd, const char* data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// Copies the whole of `src` into the empty file `dst` by explicit offsets, so the caller's file
// position is left alone. The kernel copies where it can; a refusal or an early end there is
// checked again with plain reads, which tell a read failure from a write failure.
Step CopyBytes(int src, int dst, const struct stat& st)
{
    const off_t expected = st.st_size;
    off_t done = 0;
    bool kernelCopy = true;
    std::vector<char> buf;
    for (;;) {
        if (kernelCopy) {
            loff_t in = done, out = done;
            const ssize_t n = ::copy_file_range(src, &in, dst, &out, size_t {8} << 20, 0);
            if (n > 0) {
                done += n;
                if (done > expected)
                    return {ESTALE, Step::Changed};
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            kernelCopy = false;
        }
        if (buf.empty())
            buf.resize(size_t {1} << 20);
        const ssize_t n = ::pread(src, buf.data(), buf.size(), done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return {errno, Step::Read};
        }
        if (n == 0)
            break;
        if (!PWriteAll(dst, buf.data(), static_cast<size_t>(n), done))
            return {errno, Step::Write};
        done += n;
        if (done > expected)
            return {ESTALE, Step::Changed};
    }
    struct stat now { };
    if (done != expected || ::fstat(src, &now) != 0 || now.st_size != st.st_size ||
        now.st_mtim.tv_sec != st.st_mtim.tv_sec || now.st_mtim.tv_nsec != st.st_mtim.tv_nsec)
        return {ESTALE, Step::Changed};
    return {};
}

// Owner first, since changing it clears set-user-id; then the mode, then the times (after the
// last write, which sets the modification time). A file system that cannot store a part keeps
// what it can: these failures never fail the copy.
void KeepAttributes(int fd, const struct stat& st)
{
    mode_t mode = st.st_mode & 07777;
    if (::fchown(fd, st.st_uid, st.st_gid) != 0)
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID); // never set-id under someone else's name
    (void)::fchmod(fd, mode);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    (void)::futimens(fd, times);
}

// Whether `name` in `dir` is still the file open as `fd` (so that a cleanup never removes a
// file that someone else put there).
bool NameIsFile(int dir, const std::string& name, int fd)
{
    struct stat a {
    }, b {};
    return ::fstatat(dir, name.c_str(), &a, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino;
}

class Copier {
public:
    Copier(int src, const struct stat& st, int dir, const std::string& folder, const std::string& name)
        : FSrc(src), FSt(st), FDir(dir), FFolder(folder), FName(name)
    {
    }

    int Run(std::string& what)
    {
        struct stat dirSt { };
        if (::fstat(FDir, &dirSt) != 0)
            return Fail(errno, "Cannot move to " + FFolder, what);
        Way way = NeedsFinalName(dirSt.st_dev) ? Way::FinalName : Way::Unnamed;
        for (;;) {
            // Taken already: refuse before copying anything (the publish refuses again later).
            struct stat existing { };
            if (::fstatat(FDir, FName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
                return Fail(EEXIST, "Cannot move to " + Target(), what);
            bool tryNext = false;
            const int err = Attempt(way, tryNext, what);
            if (!tryNext)
                return err;
            if (way == Way::Temporary)
                RememberFinalName(dirSt.st_dev);
            way = way == Way::Unnamed ? Way::Temporary : Way::FinalName;
        }
    }

private:
    std::string Target() const
    {
        return FFolder.empty() || FFolder.back() == '/' ? FFolder + FName : FFolder + "/" + FName;
    }

    static int Fail(int err, const std::string& text, std::string& what)
    {
        what = text;
        return err;
    }

    int StepFailure(const Step& step, std::string& what) const
    {
        if (step.Where == Step::Changed)
            return Fail(ESTALE, "The file changed while it was copied to " + FFolder, what);
        if (step.Where == Step::Read)
            return Fail(step.Err, "Cannot read the file to copy it to " + FFolder, what);
        return Fail(step.Err, "Cannot write to " + FFolder, what);
    }

    // Copies, keeps the attributes and flushes the data of the open new file `fd`.
    Step Fill(int fd) const
    {
        Step step = CopyBytes(FSrc, fd, FSt);
        if (step.Err)
            return step;
        KeepAttributes(fd, FSt);
        if (::fsync(fd) != 0)
            return {errno, Step::Write};
        return {};
    }

    // Makes the new name durable before the caller removes the original. A folder that cannot
    // be synced by this file system is taken as it is.
    int SyncFolder() const
    {
        if (::fsync(FDir) == 0)
            return 0;
        const int err = errno;
        return Unsupported(err) || err == EROFS || err == EBADF ? 0 : err;
    }

    int Attempt(Way way, bool& tryNext, std::string& what)
    {
        switch (way) {
        case Way::Unnamed:
            return ViaUnnamed(tryNext, what);
        case Way::Temporary:
            return ViaTemporary(tryNext, what);
        case Way::FinalName:
            break;
        }
        return ViaFinalName(what);
    }

    // After a name was published: sync the folder, or take the name back.
    int Published(int fd, std::string& what) const
    {
        if (const int err = SyncFolder()) {
            if (NameIsFile(FDir, FName, fd))
                ::unlinkat(FDir, FName.c_str(), 0);
            return Fail(err, "Cannot write to " + FFolder, what);
        }
        return 0;
    }

    int ViaUnnamed(bool& tryNext, std::string& what)
    {
        const int fd = ::openat(FDir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            // Old kernels without O_TMPFILE take it for a plain open of a folder (EISDIR).
            if (Unsupported(err) || err == EISDIR) {
                tryNext = true;
                return 0;
            }
            return Fail(err, "Cannot create a file in " + FFolder, what);
        }
        if (const Step step = Fill(fd); step.Err) {
            ::close(fd);
            return StepFailure(step, what);
        }
        // Linking by descriptor needs CAP_DAC_READ_SEARCH; /proc's name of it does not.
        int err = 0;
        if (::linkat(fd, "", FDir, FName.c_str(), AT_EMPTY_PATH) != 0 && (err = errno) != EEXIST) {
            err = 0;
            const std::string proc = "/proc/self/fd/" + std::to_string(fd);
            if (::linkat(AT_FDCWD, proc.c_str(), FDir, FName.c_str(), AT_SYMLINK_FOLLOW) != 0)
                err = errno;
        }
        if (err) {
            ::close(fd);
            // No /proc, or a file system with unnamed files but without links: copy again the
            // next way (the unnamed file vanishes with its descriptor).
            if (err == ENOENT || err == EPERM || Unsupported(err)) {
                tryNext = true;
                return 0;
            }
            return Fail(err, "Cannot move to " + Target(), what);
        }
        err = Published(fd, what);
        ::close(fd);
        return err;
    }

    int ViaTemporary(bool& tryNext, std::string& what)
    {
        std::string tmp;
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            tmp = ".twinsift-" + RandomNameText(8) + ".tmp";
            fd = ::openat(FDir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST)
                return Fail(errno, "Cannot create a file in " + FFolder, what);
        }
        if (fd < 0)
            return Fail(EEXIST, "Cannot create a file in " + FFolder, what);
        const auto dropTemporary = [&] {
            if (NameIsFile(FDir, tmp, fd))
                ::unlinkat(FDir, tmp.c_str(), 0);
            ::close(fd);
        };
        if (const Step step = Fill(fd); step.Err) {
            dropTemporary();
            return StepFailure(step, what);
        }
        bool linkFailed = false;
        int err = RenameNoReplace(FDir, tmp, FDir, FName, &linkFailed);
        if (err == 0) {
            err = Published(fd, what);
            ::close(fd);
            return err;
        }
        // Neither a rename that refuses to replace nor a hard link here: the next way.
        if (linkFailed && (err == EPERM || err == EMLINK || Unsupported(err))) {
            dropTemporary();
            tryNext = true;
            return 0;
        }
        dropTemporary();
        return Fail(err, "Cannot move to " + Target(), what);
    }

    // The last way: the name is visible while the copy is written, and goes again on failure.
    int ViaFinalName(std::string& what)
    {
        const int fd = ::openat(FDir, FName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            return Fail(
                err, (err == EEXIST ? "Cannot move to " + Target() : "Cannot create a file in " + FFolder), what);
        }
        Step step = Fill(fd);
        if (!step.Err) {
            if (const int err = SyncFolder())
                step = {err, Step::Write};
        }
        if (step.Err) {
            if (NameIsFile(FDir, FName, fd))
                ::unlinkat(FDir, FName.c_str(), 0);
            ::close(fd);
            return StepFailure(step, what);
        }
        const bool ours = NameIsFile(FDir, FName, fd);
        if (::close(fd) != 0 && errno != EINTR) {
            const int err = errno;
            if (ours)
                ::unlinkat(FDir, FName.c_str(), 0);
            return Fail(err, "Cannot write to " + FFolder, what);
        }
        return 0;
    }

    int FSrc;
    const struct stat& FSt;
    int FDir;
    const std::string& FFolder;
    const std::string& FName;
};
} // namespace

int CopyFileInto(int srcFd, const struct stat& st, int dstDirFd, const std::string& dstFolderPath,
    const std::string& name, std::string& what)
{
    what.clear();
    if (!IsPlainName(name)) {
        what = "Cannot move to " + dstFolderPath;
        return EINVAL;
    }
    if (!S_ISREG(st.st_mode)) {
        what = "Cannot read the file to copy it to " + dstFolderPath;
        return EINVAL;
    }
    return Copier(srcFd, st, dstDirFd, dstFolderPath, name).Run(what);
}
