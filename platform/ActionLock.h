#pragma once

// The user's lock for file actions: every instance, window or terminal, takes it for a whole
// batch, so checks and removals of two instances never interleave. The lock file lives in the
// user's runtime folder (/run/user/<uid>, else $XDG_RUNTIME_DIR), else /tmp with the user id
// in its name, else (when that name is taken by someone else) the user's cache folder; a lock file that is not a
// regular file owned by the user is never used. Blocks until the lock is free. Returns the
// descriptor (closing it lets go) or -1 with errno set.
int TakeActionLock();
