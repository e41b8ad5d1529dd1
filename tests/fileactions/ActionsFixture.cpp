/*
 * Test helpers for the file-action tests. They read a file's size and inode as a FileExpectation
 * and list folders. They also make mounts that the mount-namespace cases need: a fresh tmpfs, a
 * read-only bind of a folder onto itself, or a read-only remount. Each mount helper returns "" on
 * success, else a reason text built from errno, so the result can cross from a child process back
 * to the test.
 */
#include "ActionsFixture.h"

#include <algorithm>
#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

FileExpectation ExpectationOf(const std::string& path)
{
    struct stat st { };
    if (lstat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot stat " + path);
    FileExpectation e;
    e.Size = st.st_size;
    // The 64-bit inode number is split into two 32-bit halves, for example 0x100000002 gives High
    // 1 and Low 2.
    e.FileIndexHigh = static_cast<uint32_t>(static_cast<uint64_t>(st.st_ino) >> 32);
    e.FileIndexLow = static_cast<uint32_t>(st.st_ino);
    return e;
}

bool PathExists(const std::string& path)
{
    struct stat st { };
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (!d)
        return {"<cannot list " + folder + ">"};
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string MountTmpfs(const std::string& folder, const std::string& options, bool readOnly)
{
    // The mount point is created first, so callers may pass a folder that does not exist yet.
    MakeDirs(folder);
    if (mount("tmpfs", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) != 0)
        return "mount tmpfs on " + folder + ": " + std::strerror(errno);
    return "";
}

std::string BindReadOnly(const std::string& folder)
{
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return "bind " + folder + ": " + std::strerror(errno);
    // A bind mount ignores MS_RDONLY when it is made, so the read-only flag needs this second
    // remount of the bind.
    if (mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return "remount ro " + folder + ": " + std::strerror(errno);
    return "";
}

std::string RemountReadOnly(const std::string& folder)
{
    // Only changes flags of an existing mount, so `folder` must already be a mount point.
    if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return "remount ro " + folder + ": " + std::strerror(errno);
    return "";
}
