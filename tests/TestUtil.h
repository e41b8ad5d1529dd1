#pragma once
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// A temporary folder made for one test and removed with everything in it afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return FPath; }
    // Path of a child, written with the system's separator (on Windows '/' in `rel` becomes '\\',
    // as the walk writes it).
    std::string operator/(const std::string& rel) const;

private:
    std::string FPath;
};

// Writes `data` to `path`, creating missing parent folders.
void WriteFile(const std::string& path, const std::string& data);
// Content of `size` bytes drawn from `seed`, the same for the same arguments.
std::string PatternBytes(size_t size, uint32_t seed);
void MakeDirs(const std::string& path);
void RemoveTree(const std::string& path);
std::string ReadWholeFile(const std::string& path);
// Something (a file, a folder, a link, which is not followed) is at `path`.
bool EntryExists(const std::string& path);
// Writes `data` over the start of the existing file at `path`, in place: same file, new bytes.
void OverwriteInPlace(const std::string& path, const std::string& data);
// Runs a shell command; returns its exit status (-1 when it could not run).
int RunShell(const std::string& command);
// True when the test runs as root, so permission bits alone cannot make a file unreadable.
bool RunningAsRoot();

#ifdef _WIN32
// True under Wine, whose file system ends at the host's: it hands the whole path to the host
// kernel (which refuses 4,096 bytes or more).
bool RunningUnderWine();
#else
#include <functional>
// Runs `body` in a forked child and hands back what it returned (an escaping exception becomes
// "exception: <what>"). `prepare` runs first in the child; when it returns false the child
// ends with kChildUnsupported. Returns the child's exit status, -1 when it could not run.
inline constexpr int kChildUnsupported = 77;
int RunInChild(const std::function<bool()>& prepare, const std::function<std::string()>& body, std::string& out);

// Runs `body` in a forked child with a private mount namespace: mounts it makes vanish with it
// and never reach the host. Unsupported where the namespace cannot be made (no CAP_SYS_ADMIN).
enum class ChildRun { Ran, Unsupported, Failed };
ChildRun RunWithPrivateMounts(const std::function<std::string()>& body, std::string& out);

// Runs `body` in a forked child that has dropped to the unprivileged user nobody (65534) when
// the test runs as root, so that permission bits really apply; without root it simply forks.
// Returns false when the child failed; `out` receives what the body returned.
// Runs `write` in a child whose file size limit is 64 KiB and which stops itself (SIGSTOP) when
// a write crosses it: a writer caught half-way, for real. Returns the child's pid once it has
// stopped, or -1 when it ended without stopping (it is then reaped). The caller kills it.
pid_t StopHalfWay(const std::function<void()>& write);

bool RunAsNobody(const std::function<std::string()>& body, std::string& out);
#endif
