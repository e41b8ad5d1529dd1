#pragma once
#include <string>

// Renames `from` in the folder `fromDir` to `to` in the folder `toDir` (descriptors, or
// AT_FDCWD for paths), never replacing anything that has the name `to`: a file, a link (even a
// dangling one) or an empty folder. Returns 0 or an errno: EEXIST when `to` is taken, EXDEV when
// the two are on different file systems.
//
// Where the file system refuses renameat2's RENAME_NOREPLACE as unsupported (EINVAL, ENOSYS,
// EOPNOTSUPP), `to` is made a hard link of `from` and `from` is removed; a link refuses a taken
// name just the same. Should `from` not go, the link is taken back and that errno returned.
//
// `linkFailed`, when given, is set when the errno is the hard link's: the file system has no
// RENAME_NOREPLACE and refused the link (FAT and many FUSE file systems answer EPERM), so a
// caller publishing a new file there can only create the name itself.
int RenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to, bool* linkFailed = nullptr);
