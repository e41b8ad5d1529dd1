#pragma once
#include <string>
#include <sys/stat.h>

// Copies the open regular file `srcFd` (whose fstat is `st`) into the folder `dstDirFd` under
// `name`, never replacing anything there. Keeps the owner where allowed, then the mode (without
// set-user/group-id when the owner could not be kept) and the access and modification times
// where the file system can store them; a file system that cannot (FAT) does not fail the copy.
// The data is flushed (fsync) before the name appears, and the folder after it.
//
// The copy is written into an unnamed file (O_TMPFILE) and linked in where the file system has
// those, so a kill leaves nothing visible. Elsewhere it goes into a temporary ".twinsift-*.tmp"
// file that is renamed to `name` without replacing (RenameNoReplace: renameat2, or a hard link
// where that flag is missing). Where neither works (FAT and some FUSE file systems refuse hard
// links) the final name itself is created exclusively and filled, and removed again on failure.
//
// Returns 0, or the errno of the failing step with `what` set to a short text naming the step
// and the place ("Cannot write to /media/usb", "Cannot move to /media/usb/x.jpg"); the caller
// adds the reason. ESTALE means the file changed while it was copied (its byte count, size or
// modification time no longer match `st`); EEXIST that `name` is taken. On failure nothing new
// is left at the destination. `dstFolderPath` is only used in `what`.
int CopyFileInto(int srcFd, const struct stat& st, int dstDirFd, const std::string& dstFolderPath,
    const std::string& name, std::string& what);
