#pragma once
#include <string>

// The file whose flock tells whether another instance of `exePath` runs:
// PathToSafeName(exePath) + "_SingleInstanceMutex" in $XDG_RUNTIME_DIR when that names an
// existing folder by an absolute path, else in /tmp with "-<uid>" added. A name longer than the
// folder's file system allows keeps its beginning and ends in a hash of the full name.
std::string InstanceLockPath(const std::string& exePath);

// Takes the instance lock for `exePath` and keeps it for the life of the process. Returns true
// when another process holds it already. The lock file must be a regular file of this user
// (never a link followed). When the file at InstanceLockPath cannot be used (in /tmp another
// user may have taken the name), the lock is taken under the same name in a folder of this user
// instead: /run/user/<uid>, the cache folder (GetUserCacheFolder), then the data folder. Only
// when none can be used does it count as "no other instance". Called once by GetInstanceSuffix.
bool AcquireInstanceLock(const std::string& exePath);

// The file whose lock this process holds ("" when none).
std::string HeldInstanceLockPath();

// Test-only: closes the lock so that the next AcquireInstanceLock starts afresh.
void ReleaseInstanceLockForTesting();
