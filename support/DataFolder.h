#pragma once
#include <string>

// Where the program's files live and what they are called. Paths are native byte strings and
// folders always end in '/'. Each value is worked out on first use and kept for the life of the
// process (a mutex guards the first computation, so any thread may ask). Nothing here reports or
// throws: a failure picks the fallback answer silently.

// Full path of the running executable (from /proc/self/exe); "" when the system cannot tell.
std::string GetExePath();
// Folder of the executable with a trailing '/'.
std::string GetExeFolder();
// File name of the executable without its last extension: "my.tool.exe" gives "my.tool". A
// leading dot does not start an extension.
std::string GetExeBaseName();

// True when a file can be created in `folder` (trailing '/' optional). Creates a missing folder
// with its parents first, then creates the probe file "~tswtest.tmp" exclusively and removes it
// at once. A probe file already there (another process probing, or a stale one) is left alone
// and the probe is made under a name of this process instead.
bool IsFolderWritable(const std::string& folder);

// The per-user folder: $XDG_DATA_HOME/<base name>/ when that holds an absolute path, else
// $HOME/.local/share/<base name>/ (the account's home from the user database when HOME is unset
// or not absolute). Created with its parents (mode 0700); a failure to create it is ignored.
std::string GetFallbackDataFolder();

// The per-user cache folder: $XDG_CACHE_HOME/<base name>/ when that holds an absolute path, else
// $HOME/.cache/<base name>/ (home as above). Created with its parents (mode 0700); "" when no
// home can be found.
std::string GetUserCacheFolder();

// The folder that holds every data file: the executable's folder when writable and not a
// system program folder, else the per-user folder. Cached.
std::string GetDataFolder();

// True for folders of installed programs (below /usr, /bin, /sbin, /opt, /snap), which never
// hold data files, whoever runs the program.
bool IsSystemProgramFolder(const std::string& folder);
// True when GetDataFolder() is not the executable's folder (the window prints a notice then).
bool IsDataFolderFallback();

// `text` with every '/', ':' and '\' replaced by '_'; same length, other bytes unchanged.
std::string PathToSafeName(const std::string& text);

// "" for the first running instance of this executable path, else "_" + this process's id.
// Decided once, at the first call, which also takes the process-lifetime instance lock (see
// InstanceLock.h). An instance that started second keeps its suffix after the first one ends.
std::string GetInstanceSuffix();

// Data folder + base name + ending; the ending carries its own leading "." or "_".
std::string GetSharedFilePath(const std::string& ending);
// Data folder + base name + instance suffix + ending.
std::string GetInstanceFilePath(const std::string& ending);

// Test-only: these replace what the running process would find by itself. Call them before the
// values are first used, or after ResetCachesForTesting(). An empty argument removes the override.
void SetExePathForTesting(const std::string& path);
void SetDataFolderForTesting(const std::string& folder);
// Test-only: forgets every cached value and override and releases the instance lock.
void ResetCachesForTesting();
