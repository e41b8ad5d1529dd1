#include "FileWrite.h"

#include "PathText.h"
#include "RenameNoReplace.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A temporary that is still `tmp` on disk once we hold its lock. A cleaner that removed the name
// before we locked it is noticed here, and the caller makes another.
bool LockedAndStillNamed(int fd, const std::string& tmp)
{
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR)
            return true; // no locks on this file system: nothing can be told apart, go on
    struct stat byName {
    }, byFd {};
    return ::lstat(tmp.c_str(), &byName) == 0 && ::fstat(fd, &byFd) == 0 && SameFile(byName, byFd);
}

// Creates the locked temporary for `target` with mode `mode`. Returns the descriptor or -errno.
int CreateTemporary(const std::string& target, mode_t mode, std::string& tmp)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = target + std::string(kTemporaryMark) + RandomNameText(kTemporaryRandomLength);
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -errno;
        }
        if (!LockedAndStillNamed(fd, tmp)) {
            ::close(fd);
            continue;
        }
        // The umask only takes bits away; the mode asked for is the mode given. A file system
        // without modes of its own (FAT) refuses this and keeps what it has.
        ::fchmod(fd, mode);
        return fd;
    }
    return -EEXIST;
}

void SyncFolderOf(const std::string& path)
{
    const int dir = ::open(ParentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

std::string ReadLinkText(const std::string& path, size_t sizeHint, int& err)
{
    std::vector<char> buf(sizeHint + 2);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) {
            err = errno;
            return {};
        }
        if (static_cast<size_t>(n) < buf.size())
            return std::string(buf.data(), static_cast<size_t>(n));
        if (buf.size() > (1u << 16)) {
            err = ENAMETOOLONG;
            return {};
        }
        buf.resize(buf.size() * 2);
    }
}

// Where a rewrite of `path` really goes and what is there now. A link is followed one level,
// and only between files of this user: a link planted by someone else, or one of ours pointing
// at someone else's file, must not turn our save into a write somewhere we did not mean.
int ResolveRewriteTarget(const std::string& path, std::string& target, struct stat& st, bool& exists)
{
    target = path;
    exists = false;
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISLNK(st.st_mode)) {
        if (st.st_uid != ::geteuid())
            return EPERM;
        int err = 0;
        const std::string link = ReadLinkText(path, static_cast<size_t>(st.st_size), err);
        if (err)
            return err;
        if (link.empty())
            return ENOENT;
        target = link.front() == '/' ? link : ParentFolder(path) + "/" + link;
        if (::lstat(target.c_str(), &st) != 0)
            return errno;
        if (S_ISLNK(st.st_mode))
            return ELOOP;
        if (st.st_uid != ::geteuid())
            return EPERM;
    }
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    exists = true;
    return 0;
}

// Writes `data` into a new temporary beside `target` and hands it to `publish`. The temporary
// is removed again on any failure.
template <typename Publish>
int WriteThroughTemporary(
    const std::string& target, std::string_view data, mode_t mode, const struct stat* keepOwner, Publish publish)
{
    std::string tmp;
    const int fd = CreateTemporary(target, mode, tmp);
    if (fd < 0)
        return -fd;
    int err = 0;
    if (keepOwner && (keepOwner->st_uid != ::geteuid() || keepOwner->st_gid != ::getegid())) {
        // Root saving a user's file leaves it the user's; changing the owner may clear the
        // set-id bits, so the mode is given again.
        if (::fchown(fd, keepOwner->st_uid, keepOwner->st_gid) == 0)
            ::fchmod(fd, mode);
    }
    if (!WriteAllToFd(fd, data) || ::fsync(fd) != 0)
        err = errno ? errno : EIO;
    if (!err)
        err = publish(tmp);
    // Closing drops the lock only now, when the temporary has its final name or is gone.
    if (err)
        ::unlink(tmp.c_str());
    if (::close(fd) != 0 && !err && errno != EINTR)
        err = errno;
    if (!err)
        SyncFolderOf(target);
    return err;
}
} // namespace

bool WriteAllToFd(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string RandomNameText(size_t length)
{
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::vector<unsigned char> bytes(length);
    if (::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) != static_cast<ssize_t>(bytes.size())) {
        // No entropy yet (early boot): the names only need to differ, not to be secret.
        static std::atomic<uint64_t> counter {0};
        uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (static_cast<uint64_t>(::getpid()) << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
        for (unsigned char& b : bytes) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            b = static_cast<unsigned char>(x);
        }
    }
    std::string out;
    for (unsigned char b : bytes)
        out += kChars[b % (sizeof kChars - 1)];
    return out;
}

int ReplaceFileContents(const std::string& path, std::string_view data, mode_t newFileMode)
{
    std::string target;
    struct stat st { };
    bool exists = false;
    if (const int err = ResolveRewriteTarget(path, target, st, exists))
        return err;
    const mode_t mode = exists ? (st.st_mode & 07777) : (newFileMode & 07777);
    return WriteThroughTemporary(target, data, mode, exists ? &st : nullptr,
        [&](const std::string& tmp) { return ::rename(tmp.c_str(), target.c_str()) == 0 ? 0 : errno; });
}

int CreateFileWithContents(const std::string& path, std::string_view data, mode_t mode)
{
    bool direct = false;
    const int err = WriteThroughTemporary(path, data, mode & 07777, nullptr, [&](const std::string& tmp) {
        bool linkFailed = false;
        const int e = RenameNoReplace(AT_FDCWD, tmp, AT_FDCWD, path, &linkFailed);
        direct = linkFailed && (e == EPERM || e == ENOSYS || e == EOPNOTSUPP);
        return e;
    });
    if (!direct)
        return err;
    // Neither (FAT through FUSE): the name itself is created exclusively and filled, and removed
    // again when that fails.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0)
        return errno;
    ::fchmod(fd, mode & 07777);
    int result = 0;
    if (!WriteAllToFd(fd, data) || ::fsync(fd) != 0)
        result = errno ? errno : EIO;
    struct stat mine {
    }, named {};
    const bool ours = ::fstat(fd, &mine) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(mine, named);
    if (::close(fd) != 0 && !result && errno != EINTR)
        result = errno;
    if (result && ours)
        ::unlink(path.c_str());
    return result;
}

size_t RemoveStaleTemporaries(const std::string& target)
{
    const std::string targetName = ExtractFileName(target);
    if (targetName.empty())
        return 0;
    const int dir = ::open(ParentFolder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 0;
    DIR* list = ::fdopendir(::dup(dir));
    if (!list) {
        ::close(dir);
        return 0;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(list))
        if (IsTemporaryNameOf(e->d_name, targetName))
            names.emplace_back(e->d_name);
    ::closedir(list);

    size_t removed = 0;
    for (const std::string& name : names) {
        struct stat st { };
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;
        // A save in progress holds its temporary locked; only an unheld one is debris. The name
        // must still be the file we locked, or it is no longer ours to remove.
        struct stat locked {
        }, now {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &locked) == 0 && SameFile(locked, st) &&
            ::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, locked) &&
            ::unlinkat(dir, name.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::close(dir);
    return removed;
}

int RemoveFileIfPresent(const std::string& path)
{
    // Looked at first: a read-only file system answers an unlink with EROFS before it would
    // say ENOENT.
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0 || ::unlink(path.c_str()) == 0 || errno == ENOENT)
        return 0;
    return errno;
}
