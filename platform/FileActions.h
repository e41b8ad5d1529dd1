#pragma once
#include <cstdint>
#include <string>
#include <sys/stat.h>

// What the result says about a file: an action goes ahead only while the file still matches.
// The device number is left out on purpose: it may differ after the volume is mounted again.
struct FileExpectation {
    int64_t Size = 0;
    uint32_t FileIndexHigh = 0;
    uint32_t FileIndexLow = 0;
};

// Outcome of one file action. A failure carries the errno of the call that failed and a
// readable message naming the path; the file is then where it was.
struct FileActionResult {
    int Error = 0;
    // The file is no longer the one the result describes (gone, replaced, resized, not a regular
    // file any more). Error is ENOENT when it is gone, ESTALE otherwise.
    bool Changed = false;
    std::string Message;
    // Where the file is now: the moved file, or the entry in the trash's files folder.
    std::string NewPath;

    bool Ok() const { return Error == 0; }
    explicit operator bool() const { return Ok(); }
};

// A file inside a folder held open (see FolderAccess.h): actions on it go through the
// descriptor, never through the path again.
struct FileInFolder {
    int DirFd = -1;
    std::string Name;
    // The path as the result shows it (for messages), and where its folder really is.
    std::string Path;
    std::string RealFolder;
};

// The acts alone, for a caller that has just checked the file through DirFd (`st` is that
// check's fstatat). Same results and messages as the path-based actions below.
FileActionResult DeleteAt(const FileInFolder& f);
FileActionResult RecycleAt(const FileInFolder& f, const struct stat& st);
FileActionResult MoveToFolderAt(const FileInFolder& f, const struct stat& st, const std::string& folder);

// Every action below first reaches the file's folder without following links (see
// FolderAccess.h), then checks that `path` (its final component not followed) is a regular
// file with the expected size and inode, and fails with Changed set otherwise. They run on the
// calling thread, block on the file system and never throw.

// Removes the file for good.
FileActionResult DeleteFilePermanently(const std::string& path, const FileExpectation& expect);

// Moves the file into the desktop's trash (freedesktop.org layout) with its .trashinfo entry:
// the home trash when the file lies on its file system, otherwise the trash at the top of the
// file's own mount ($topdir/.Trash/$uid when that is a proper sticky folder, else
// $topdir/.Trash-$uid). Never copies: when no trash on the file's mount can be used, the
// recycle fails and the file stays. The deletion date is taken from NowLocal().
FileActionResult RecycleFile(const std::string& path, const FileExpectation& expect);

// The home trash folder: $XDG_DATA_HOME/Trash when that variable holds an absolute path, else
// $HOME/.local/share/Trash (the home folder from the password database when HOME is unset).
// "" when neither is known.
std::string HomeTrashFolder();

// Moves the file to `target`, never replacing anything there. On another file system the file
// is copied to a temporary name beside the target (mode, owner where allowed, and times kept),
// flushed, published without replacing and only then removed at its source. A failure leaves
// the source as it was and nothing new at the destination.
FileActionResult MoveFileNoReplace(const std::string& path, const std::string& target, const FileExpectation& expect);

// The window's Move: into `folder` under the file's own name, or, when a non-folder entry of
// that name is already there, under GetTickCount() + "_" + name. A second collision fails.
// An empty folder fails with EINVAL rather than meaning the current folder.
FileActionResult MoveFileToFolder(const std::string& path, const std::string& folder, const FileExpectation& expect);
