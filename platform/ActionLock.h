#pragma once
#include <string>

// Opens (creating it 0600) a lock file at `path`, or -1 when it is not one we can trust: not a
// regular file (a folder, a FIFO, a link, which is never followed) or not ours (in /tmp another
// user can put a file of theirs under our name, and their lock must not decide for us).
int OpenOwnLockFile(const std::string& path);

// The user's lock for file actions: every instance, window or terminal, takes it for a whole
// batch, so checks and removals of two instances never interleave. The lock file lives in the
// user's runtime folder (/run/user/<uid>, else $XDG_RUNTIME_DIR), else /tmp with the user id
// in its name, else (when that name is taken by someone else) the user's cache folder; a lock file that is not a
// regular file owned by the user is never used. Blocks until the lock is free. Returns the
// descriptor (closing it lets go) or -1 with errno set.
int TakeActionLock();
