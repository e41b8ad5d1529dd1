#pragma once
#include <string>

// Reaching the folder of a file that is about to be removed or moved. The folder is held by
// descriptor from the check to the act, so nothing swapped in on the way (a folder replaced by
// a symbolic link, a path renamed elsewhere) can make the act land on another file than the
// one checked.

// Opens `folder` (O_PATH, close-on-exec) without following any symbolic link on the way, for a
// path of any length. Returns the descriptor, or -1 with errno set (ELOOP or ENOTDIR when a
// component is a link or no folder).
int OpenFolderNoLinks(const std::string& folder);

// Opens the folder where `folder` really is: directly when no component is a link, otherwise
// through its resolved location (the user may list a folder reached through a link), which is
// then opened without links. `realFolder` receives that location without links, "." or ".."
// (or the path as given when it cannot be read back, which only happens past the kernel's
// path limit, where no link was involved). Returns the descriptor, or -1 with errno set.
int OpenRealFolder(const std::string& folder, std::string& realFolder);

// The location of an open folder as the kernel names it now, "" when it cannot tell.
std::string FolderPathOfFd(int fd);

// Where `folder` really is now (links on the way resolved; the user's choice of a folder
// reached through a link counts where it leads), "" when it cannot be opened. On every system.
std::string RealLocationOf(const std::string& folder);

// A folder (or a link to one: the user may choose either) is at `path`. On every system.
bool FolderExists(const std::string& path);
