#pragma once
#include <string>

// The file whose flock tells whether another instance of `exePath` runs:
// PathToSafeName(exePath) + "_SingleInstanceMutex" in $XDG_RUNTIME_DIR when that names an
// existing folder by an absolute path, else in /tmp with "-<uid>" added. A name longer than the
// folder's file system allows keeps its beginning and ends in a hash of the full name.
std::string InstanceLockPath(const std::string& exePath);

// Takes the instance lock for `exePath` and keeps it for the life of the process. Returns true
// when another process holds it already. Any failure (folder missing, file owned by someone
// else) counts as "no other instance". Called once by GetInstanceSuffix.
bool AcquireInstanceLock(const std::string& exePath);

// Test-only: closes the lock so that the next AcquireInstanceLock starts afresh.
void ReleaseInstanceLockForTesting();
