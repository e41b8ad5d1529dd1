#pragma once
#include <string>
#include <sys/stat.h>

// The kernel refuses a path argument of PATH_MAX (4,096) bytes or more. These calls take a path
// of any length: a long one is opened a piece at a time, each piece under that limit and
// relative to the folder the previous piece reached. Symbolic links in the path are resolved as
// the kernel would resolve them in a short path.

// open(2) for any length. Returns the descriptor, or -1 with errno set.
int OpenLongPath(const std::string& path, int flags, int mode = 0);

// Opens the folder that holds the last component of `path` (O_PATH, close-on-exec) and sets
// `name` to that component. Returns -1 with errno set on failure. A bare name gives AT_FDCWD's
// own folder (the descriptor is then a real one for ".").
int OpenParentLongPath(const std::string& path, std::string& name);

// lstat(2) (followLast false) or stat(2) for any length. Returns 0 or -1 with errno set.
int StatLongPath(const std::string& path, struct stat& st, bool followLast);
