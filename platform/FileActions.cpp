#include "FileActions.h"

#include "CopyInto.h"
#include "Errors.h"
#include "FileWrite.h"
#include "FolderAccess.h"
#include "LongPath.h"
#include "PathText.h"
#include "RenameNoReplace.h"

#include "Clock.h"
#include "IoErrors.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// `what` names the step and the place ("Cannot write to /media/usb").
FileActionResult Failure(int err, const std::string& what)
{
    FileActionResult r;
    r.Error = err ? err : EIO;
    r.Message = what + ": " + ErrnoText(r.Error);
    return r;
}

FileActionResult Failure(int err, const std::string& what, const std::string& path)
{
    return Failure(err, what + " " + path);
}

FileActionResult ChangedFailure(int err, const std::string& path, const char* why)
{
    FileActionResult r;
    r.Error = err;
    r.Changed = true;
    r.Message = path + ": " + why;
    return r;
}

bool Matches(const struct stat& st, const FileExpectation& expect)
{
    const uint64_t ino = static_cast<uint64_t>(st.st_ino);
    return static_cast<int64_t>(st.st_size) == expect.Size &&
        static_cast<uint32_t>(ino >> 32) == expect.FileIndexHigh && static_cast<uint32_t>(ino) == expect.FileIndexLow;
}

// The check every action makes first, so that a file replaced since the scan is never removed
// on the strength of an old result.
bool VerifyAt(const FileInFolder& f, const FileExpectation& expect, struct stat& st, FileActionResult& failure)
{
    if (::fstatat(f.DirFd, f.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        failure = err == ENOENT || err == ENOTDIR ? ChangedFailure(ENOENT, f.Path, "the file no longer exists")
                                                  : Failure(err, "Cannot examine", f.Path);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        failure = ChangedFailure(ESTALE, f.Path, "no longer a regular file");
        return false;
    }
    if (!Matches(st, expect)) {
        failure = ChangedFailure(ESTALE, f.Path, "the file was replaced or changed since the scan");
        return false;
    }
    return true;
}

class Fd {
public:
    explicit Fd(int fd = -1) : FFd(fd) { }
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return FFd; }
    // Returns the errno of close, 0 when it went well.
    int Close()
    {
        int err = 0;
        if (FFd >= 0 && ::close(FFd) != 0)
            err = errno;
        FFd = -1;
        return err;
    }

private:
    int FFd;
};

FileActionResult CopyAcrossAt(const FileInFolder& f, const struct stat& checked, int destDir,
    const std::string& destFolder, const std::string& target)
{
    const std::string targetPath = (destFolder == "/" ? std::string() : destFolder) + "/" + target;
    // EXDEV comes before EEXIST in the kernel's checks, so look for the target ourselves.
    struct stat there { };
    if (::fstatat(destDir, target.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
        return Failure(EEXIST, "Cannot move to", targetPath);

    Fd src(::openat(f.DirFd, f.Name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (src.Get() < 0) {
        const int err = errno;
        if (err == ENOENT)
            return ChangedFailure(ENOENT, f.Path, "the file no longer exists");
        if (err == ELOOP)
            return ChangedFailure(ESTALE, f.Path, "no longer a regular file");
        return Failure(err, "Cannot open", f.Path);
    }
    struct stat st { };
    if (::fstat(src.Get(), &st) != 0)
        return Failure(errno, "Cannot examine", f.Path);
    if (!S_ISREG(st.st_mode) || st.st_ino != checked.st_ino || st.st_dev != checked.st_dev)
        return ChangedFailure(ESTALE, f.Path, "the file was replaced or changed since the scan");

    std::string what;
    if (const int err = CopyFileInto(src.Get(), st, destDir, destFolder, target, what))
        return err == ESTALE ? ChangedFailure(ESTALE, f.Path, "the file changed while it was copied")
                             : Failure(err, what);

    // The copy is safe on disk; remove the source only if it is still the file we copied.
    struct stat now { };
    int err = 0;
    if (::fstatat(f.DirFd, f.Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        err = errno;
    else if (now.st_ino != st.st_ino || now.st_dev != st.st_dev)
        err = ESTALE;
    else if (::unlinkat(f.DirFd, f.Name.c_str(), 0) != 0)
        err = errno;
    if (err) {
        ::unlinkat(destDir, target.c_str(), 0);
        if (err == ESTALE || err == ENOENT)
            return ChangedFailure(err, f.Path, "the file was replaced while it was copied");
        return Failure(err, "Cannot remove", f.Path);
    }
    FileActionResult ok;
    ok.NewPath = targetPath;
    return ok;
}

// Percent-encoding of the trash info's Path= key: everything but unreserved URI characters
// and '/' is escaped, so any byte sequence survives.
std::string PercentEncode(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A folder of our own: created 0700 when missing; an existing one must be a real folder (not a
// link) owned by us. Returns 0 or an errno.
int OwnFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    struct stat st { };
    if (::lstat(folder.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    if (st.st_uid != ::geteuid())
        return EACCES;
    return 0;
}

int MakeFolders(const std::string& folder)
{
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/')
            continue;
        const std::string part = folder.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    struct stat st { };
    if (::stat(folder.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// files/ and info/ inside a trash folder that already exists.
int PrepareTrash(const std::string& trash)
{
    if (const int err = OwnFolder(trash + "/files"))
        return err;
    return OwnFolder(trash + "/info");
}

// Candidate names in the trash: the file's own name, then "stem.2.ext", "stem.3.ext", ...
// Cut so that name + ".trashinfo" fits a file name, at a UTF-8 character boundary.
std::string TrashName(const std::string& name, int n)
{
    const std::string suffix = n == 1 ? std::string() : "." + std::to_string(n);
    size_t dot = name.find_last_of('.');
    if (dot == 0 || dot == std::string::npos || name.size() - dot > 16)
        dot = name.size();
    std::string stem = name.substr(0, dot);
    const std::string ext = name.substr(dot);
    const size_t limit = NAME_MAX - 10; // strlen(".trashinfo")
    const size_t room = limit > suffix.size() + ext.size() ? limit - suffix.size() - ext.size() : 0;
    if (stem.size() > room) {
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.resize(cut);
    }
    return stem + suffix + ext;
}

// Puts the file into one trash folder: the info file first (its exclusive creation reserves the
// name), then the file itself, as the trash layout asks.
FileActionResult TrashInto(const std::string& trash, const FileInFolder& f, const std::string& infoPath)
{
    const LocalTime t = NowLocal();
    char date[64];
    std::snprintf(
        date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
    const std::string info = "[Trash Info]\nPath=" + PercentEncode(infoPath) + "\nDeletionDate=" + date + "\n";
    const std::string& name = f.Name;

    for (int n = 1; n <= 100000; ++n) {
        const std::string entry = TrashName(name, n);
        const std::string infoFile = trash + "/info/" + entry + ".trashinfo";
        Fd fd(::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.Get() < 0) {
            if (errno == EEXIST)
                continue;
            return Failure(errno, "Cannot write the trash entry", infoFile);
        }
        int err = WriteAllToFd(fd.Get(), info) ? 0 : errno;
        if (const int closeErr = fd.Close(); !err)
            err = closeErr;
        if (err) {
            ::unlink(infoFile.c_str());
            return Failure(err, "Cannot write the trash entry", infoFile);
        }
        const std::string dest = trash + "/files/" + entry;
        err = RenameNoReplace(f.DirFd, f.Name, AT_FDCWD, dest);
        if (err == 0) {
            FileActionResult ok;
            ok.NewPath = dest;
            return ok;
        }
        ::unlink(infoFile.c_str());
        if (err != EEXIST)
            return Failure(err, "Cannot move to the trash", f.Path);
    }
    return Failure(EEXIST, "No free name in the trash for", f.Path);
}

// Mount identity of a folder: the mount id where the kernel gives it (bind mounts of one file
// system differ there, and rename refuses to cross them), else the device.
bool MountKey(const std::string& folder, uint64_t& key)
{
    struct statx stx { };
    if (::statx(AT_FDCWD, folder.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &stx) == 0) {
        if (stx.stx_mask & STATX_MNT_ID) {
            key = stx.stx_mnt_id;
            return true;
        }
        key = (static_cast<uint64_t>(stx.stx_dev_major) << 32) | stx.stx_dev_minor;
        return true;
    }
    return false;
}

// The top folder of the mount that holds `folder` (a path without links).
std::string MountTop(const std::string& folder)
{
    std::string dir = folder;
    uint64_t key = 0;
    if (!MountKey(dir, key))
        return {};
    while (dir != "/") {
        const std::string parent = ParentFolder(dir);
        uint64_t parentKey = 0;
        if (!MountKey(parent, parentKey) || parentKey != key)
            break;
        dir = parent;
    }
    return dir;
}

// $topdir/.Trash/$uid when .Trash is a real sticky folder, else $topdir/.Trash-$uid.
FileActionResult RecycleOnMount(const FileInFolder& f, const struct stat& st)
{
    const std::string& realParent = f.RealFolder;
    const std::string top = MountTop(realParent);
    if (top.empty())
        return Failure(errno, "Cannot find the mount of", f.Path);

    // Relative to the top folder, as the trash layout wants inside a mount's own trash.
    const std::string full = (realParent == "/" ? std::string() : realParent) + "/" + f.Name;
    const std::string relative = top == "/" ? full.substr(1) : full.substr(top.size() + 1);
    const std::string base = top == "/" ? std::string() : top;
    const std::string uid = std::to_string(::geteuid());

    std::vector<std::string> candidates;
    struct stat shared { };
    if (::lstat((base + "/.Trash").c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX))
        candidates.push_back(base + "/.Trash/" + uid);
    candidates.push_back(base + "/.Trash-" + uid);

    int lastErr = 0;
    std::string lastTrash;
    for (const std::string& trash : candidates) {
        int err = OwnFolder(trash);
        if (!err)
            err = PrepareTrash(trash);
        struct stat ts { };
        if (!err && ::stat((trash + "/files").c_str(), &ts) == 0 && ts.st_dev != st.st_dev)
            err = EXDEV;
        if (!err) {
            FileActionResult r = TrashInto(trash, f, relative);
            if (r || r.Error != EXDEV)
                return r;
            err = r.Error;
        }
        lastErr = err;
        lastTrash = trash;
    }
    return Failure(lastErr, "No trash can be used on the file system of " + f.Path + "; tried", lastTrash);
}

} // namespace

std::string HomeTrashFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return std::string(data) + "/Trash";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
        home = h;
    } else {
        struct passwd pw { };
        struct passwd* found = nullptr;
        std::vector<char> buf(16384);
        if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
            found->pw_dir[0] == '/')
            home = found->pw_dir;
    }
    if (home.empty())
        return {};
    return (home == "/" ? std::string() : home) + "/.local/share/Trash";
}

FileActionResult DeleteAt(const FileInFolder& f)
{
    FileActionResult r;
    if (::unlinkat(f.DirFd, f.Name.c_str(), 0) != 0)
        return Failure(errno, "Cannot delete", f.Path);
    return r;
}

FileActionResult RecycleAt(const FileInFolder& f, const struct stat& st)
{
    FileActionResult r;
    const std::string absolute = (f.RealFolder == "/" ? std::string() : f.RealFolder) + "/" + f.Name;
    // The home trash serves files on its own file system; it is made on first use, data home
    // included, so a missing ~/.local/share never sends the file anywhere else.
    const std::string home = HomeTrashFolder();
    if (!home.empty() && MakeFolders(home) == 0 && PrepareTrash(home) == 0) {
        struct stat hs { };
        if (::stat((home + "/files").c_str(), &hs) == 0 && hs.st_dev == st.st_dev) {
            r = TrashInto(home, f, absolute);
            // A bind mount of the home file system still refuses the rename: try the mount's own.
            if (r || r.Error != EXDEV)
                return r;
        }
    }
    return RecycleOnMount(f, st);
}

FileActionResult MoveNoReplaceAt(
    const FileInFolder& f, const struct stat& st, int destDir, const std::string& destFolder, const std::string& target)
{
    const int err = RenameNoReplace(f.DirFd, f.Name, destDir, target);
    if (err == EXDEV)
        return CopyAcrossAt(f, st, destDir, destFolder, target);
    const std::string targetPath = (destFolder == "/" ? std::string() : destFolder) + "/" + target;
    if (err)
        return Failure(err, "Cannot move to", targetPath);
    FileActionResult r;
    r.NewPath = targetPath;
    return r;
}

FileActionResult MoveToFolderAt(const FileInFolder& f, const struct stat& st, const std::string& folderIn)
{
    if (folderIn.empty())
        return Failure(EINVAL, "No destination folder for", f.Path);
    std::string folder = folderIn;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // The user chose the destination: a link to a folder there is followed.
    Fd dest(OpenLongPath(folder, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dest.Get() < 0)
        return Failure(errno, "Cannot open the destination folder", folder);
    std::string target = f.Name;
    struct stat there { };
    if (::fstatat(dest.Get(), target.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(there.st_mode))
        target = std::to_string(GetTickCount()) + "_" + f.Name;
    return MoveNoReplaceAt(f, st, dest.Get(), folder, target);
}

namespace {
// The path-based actions: the folder is reached without links and held, then checked.
template <class Act>
FileActionResult CheckedAction(const std::string& path, const FileExpectation& expect, const Act& act)
{
    std::string folder;
    FileInFolder f;
    f.Path = path;
    SplitFolderAndName(path, folder, f.Name);
    Fd dir(OpenRealFolder(folder, f.RealFolder));
    if (dir.Get() < 0) {
        const int err = errno;
        return err == ENOENT || err == ENOTDIR ? ChangedFailure(ENOENT, path, "the file no longer exists")
                                               : Failure(err, "Cannot open the folder of", path);
    }
    f.DirFd = dir.Get();
    struct stat st { };
    FileActionResult r;
    if (!VerifyAt(f, expect, st, r))
        return r;
    return act(f, st);
}
} // namespace

FileActionResult DeleteFilePermanently(const std::string& path, const FileExpectation& expect)
{
    return CheckedAction(path, expect, [](const FileInFolder& f, const struct stat&) { return DeleteAt(f); });
}

FileActionResult RecycleFile(const std::string& path, const FileExpectation& expect)
{
    return CheckedAction(path, expect, [](const FileInFolder& f, const struct stat& st) { return RecycleAt(f, st); });
}

FileActionResult MoveFileNoReplace(const std::string& path, const std::string& target, const FileExpectation& expect)
{
    return CheckedAction(path, expect, [&](const FileInFolder& f, const struct stat& st) {
        std::string folder, name;
        SplitFolderAndName(target, folder, name);
        Fd dest(OpenLongPath(folder, O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (dest.Get() < 0)
            return Failure(errno, "Cannot move to", target);
        return MoveNoReplaceAt(f, st, dest.Get(), folder, name);
    });
}

FileActionResult MoveFileToFolder(const std::string& path, const std::string& folder, const FileExpectation& expect)
{
    return CheckedAction(
        path, expect, [&](const FileInFolder& f, const struct stat& st) { return MoveToFolderAt(f, st, folder); });
}
