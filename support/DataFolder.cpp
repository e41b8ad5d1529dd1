#include "DataFolder.h"

#include "FolderUtil.h"
#include "InstanceLock.h"
#include "PathText.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// A recursive mutex, because the cached values are built from one another.
std::recursive_mutex gMutex;
std::optional<std::string> gExePath;
std::optional<std::string> gDataFolder;
std::optional<std::string> gSuffix;

std::string ReadExeLink()
{
    std::vector<char> buf(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return {};
        if (static_cast<size_t>(n) < buf.size())
            return std::string(buf.data(), static_cast<size_t>(n));
        if (buf.size() >= (1u << 20))
            return {};
        buf.resize(buf.size() * 2);
    }
}

// Creates `file` exclusively and removes it again. Returns 0 or the errno of the create.
int ProbeCreate(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(file.c_str());
    return 0;
}

// HOME when it holds an absolute path; otherwise the account's home from the user database, so
// that a program started with a stripped environment still keeps its files in the user's home.
std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    std::vector<char> buf(16384);
    passwd pw {};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}
} // namespace

std::string GetExePath()
{
    std::lock_guard lock(gMutex);
    if (!gExePath)
        gExePath = ReadExeLink();
    return *gExePath;
}

std::string GetExeFolder() { return FolderOf(GetExePath()); }

std::string GetExeBaseName()
{
    std::string name = ExtractFileName(GetExePath());
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

bool IsFolderWritable(const std::string& folder)
{
    if (folder.empty())
        return false;
    const std::string dir = WithTrailingSlash(folder);
    if (!MakeFolders(dir))
        return false;
    const int err = ProbeCreate(dir + "~tswtest.tmp");
    if (err == 0)
        return true;
    // Someone else's probe (a second instance starting at the same moment) or a leftover: the
    // name says nothing about our own rights, so ask again under a name only we use.
    if (err == EEXIST)
        return ProbeCreate(dir + "~tswtest.tmp." + std::to_string(::getpid())) == 0;
    return false;
}

std::string GetFallbackDataFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const std::string root =
        (xdg && xdg[0] == '/') ? WithTrailingSlash(xdg) : WithTrailingSlash(HomeFolder()) + ".local/share/";
    const std::string folder = root + GetExeBaseName() + "/";
    MakeFolders(folder);
    return folder;
}

std::string GetUserCacheFolder()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    std::string root;
    if (xdg && xdg[0] == '/')
        root = WithTrailingSlash(xdg);
    else if (const std::string home = HomeFolder(); !home.empty())
        root = WithTrailingSlash(home) + ".cache/";
    else
        return {};
    const std::string folder = root + GetExeBaseName() + "/";
    MakeFolders(folder);
    return folder;
}

bool IsSystemProgramFolder(const std::string& folder)
{
    // An installed program's folder is shared by every user and managed by the package
    // system: settings and logs never go there, even when root could write them.
    for (const char* prefix : {"/usr/", "/bin/", "/sbin/", "/opt/", "/snap/"})
        if (folder.rfind(prefix, 0) == 0)
            return true;
    return false;
}

std::string GetDataFolder()
{
    std::lock_guard lock(gMutex);
    if (!gDataFolder) {
        const std::string exeFolder = GetExeFolder();
        gDataFolder =
            !IsSystemProgramFolder(exeFolder) && IsFolderWritable(exeFolder) ? exeFolder : GetFallbackDataFolder();
    }
    return *gDataFolder;
}

bool IsDataFolderFallback() { return GetDataFolder() != GetExeFolder(); }

std::string PathToSafeName(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c == '/' || c == ':' || c == '\\')
            c = '_';
    return out;
}

std::string GetInstanceSuffix()
{
    std::lock_guard lock(gMutex);
    if (!gSuffix) {
        const std::string exe = GetExePath();
        std::string suffix;
        if (!exe.empty() && AcquireInstanceLock(exe)) {
            suffix = '_';
            suffix += std::to_string(::getpid());
        }
        gSuffix = suffix;
    }
    return *gSuffix;
}

std::string GetSharedFilePath(const std::string& ending) { return GetDataFolder() + GetExeBaseName() + ending; }

std::string GetInstanceFilePath(const std::string& ending)
{
    return GetDataFolder() + GetExeBaseName() + GetInstanceSuffix() + ending;
}

void SetExePathForTesting(const std::string& path)
{
    std::lock_guard lock(gMutex);
    if (path.empty())
        gExePath.reset();
    else
        gExePath = path;
}

void SetDataFolderForTesting(const std::string& folder)
{
    std::lock_guard lock(gMutex);
    if (folder.empty())
        gDataFolder.reset();
    else
        gDataFolder = WithTrailingSlash(folder);
}

void ResetCachesForTesting()
{
    std::lock_guard lock(gMutex);
    gExePath.reset();
    gDataFolder.reset();
    gSuffix.reset();
    ReleaseInstanceLockForTesting();
}
