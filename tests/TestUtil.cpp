/*
 * Test helpers built on plain POSIX calls. TempDir makes a unique folder under TMPDIR or /tmp, and
 * on destruction RemoveTree deletes it, first giving permissions back. RunInChild forks and runs
 * an optional prepare step, then the body. The body's string comes back through a pipe, along with
 * the child's exit status. RunAsNobody and RunWithPrivateMounts supply prepare steps to it, and
 * StopHalfWay forks a writer that pauses itself at a file size limit.
 */
#include "TestUtil.h"

#include "PathText.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <fcntl.h>
#include <ftw.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // TMPDIR counts only when set and non-empty; mkdtemp replaces the six X's and creates the
    // folder 0700.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/twinsift-test-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    FPath = tmpl;
}

TempDir::~TempDir() { RemoveTree(FPath); }

std::string TempDir::operator/(const std::string& rel) const { return FPath + "/" + rel; }

void MakeDirs(const std::string& path)
{
    // Creates every prefix ending before a '/' plus the whole path: "/a/b" tries "/a", then
    // "/a/b". Starting at 1 skips an empty prefix for a leading '/', and errors such as an
    // existing folder are ignored.
    for (size_t pos = 1; pos <= path.size(); ++pos)
        if (pos == path.size() || path[pos] == '/')
            ::mkdir(path.substr(0, pos).c_str(), 0755);
}

void WriteFile(const std::string& path, const std::string& data)
{
    // A bare file name has no parent folder to create.
    if (path.find('/') != std::string::npos)
        MakeDirs(ParentFolder(path));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void RemoveTree(const std::string& path)
{
    // Make everything writable first so that a test that took permissions away cleans up too.
    nftw(
        path.c_str(),
        [](const char* p, const struct stat*, int type, FTW*) {
            // The first walk is pre-order, so each folder regains owner read, write and search
            // before its contents are read. A folder that could not be read is opened too, so the
            // second walk can enter it.
            if (type == FTW_D || type == FTW_DNR)
                ::chmod(p, 0755);
            return 0;
        },
        64, FTW_PHYS);
    // FTW_DEPTH reports a folder after its contents, so rmdir finds it empty; FTW_PHYS unlinks a
    // link instead of following it.
    nftw(
        path.c_str(),
        [](const char* p, const struct stat*, int type, FTW*) {
            if (type == FTW_DP || type == FTW_D || type == FTW_DNR)
                ::rmdir(p);
            else
                ::unlink(p);
            return 0;
        },
        64, FTW_DEPTH | FTW_PHYS);
    // Trees deeper than the kernel's path limit defeat nftw; rm walks them by descriptor.
    struct stat st { };
    if (::lstat(path.c_str(), &st) == 0) {
        // Each single quote becomes '\'' so the path stays one shell word: a'b becomes 'a'\''b'.
        std::string quoted = "'";
        for (char c : path)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        RunShell("chmod -R u+rwX " + quoted + "' 2>/dev/null; rm -rf " + quoted + "'");
    }
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool EntryExists(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0;
}

void OverwriteInPlace(const std::string& path, const std::string& data)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    // pwrite at offset 0 writes over the start without truncating; a short write counts as
    // failure.
    const bool ok = fd >= 0 && ::pwrite(fd, data.data(), data.size(), 0) == static_cast<ssize_t>(data.size());
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        throw std::runtime_error("cannot overwrite " + path);
}

int RunShell(const std::string& command)
{
    const int rc = std::system(command.c_str());
    // -1 when no shell could start or the shell was killed by a signal.
    if (rc == -1 || !WIFEXITED(rc))
        return -1;
    return WEXITSTATUS(rc);
}

bool RunningAsRoot() { return geteuid() == 0; }

int RunInChild(const std::function<bool()>& prepare, const std::function<std::string()>& body, std::string& out)
{
    out.clear();
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        close(fds[0]);
        if (prepare && !prepare())
            _exit(kChildUnsupported);
        std::string result;
        try {
            result = body();
        } catch (const std::exception& e) {
            result = std::string("exception: ") + e.what();
        }
        size_t done = 0;
        while (done < result.size()) {
            const ssize_t n = write(fds[1], result.data() + done, result.size() - done);
            // A failed write ends the child with 4, so the parent sees a nonzero status rather
            // than a silently shortened result.
            if (n <= 0)
                _exit(4);
            done += static_cast<size_t>(n);
        }
        // _exit skips the atexit handlers and stream flushes inherited from the test process.
        _exit(0);
    }
    // Without closing the parent's write end, read would never see end of file after the child
    // exits.
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    // A child killed by a signal also reports -1.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool RunAsNobody(const std::function<std::string()>& body, std::string& out)
{
    auto drop = [] {
        // Groups and group id are dropped before the user id, because once setuid leaves root the
        // other two calls would be refused.
        return geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0);
    };
    return RunInChild(drop, body, out) == 0;
}

ChildRun RunWithPrivateMounts(const std::function<std::string()>& body, std::string& out)
{
    auto privateMounts = [] {
        // After unshare the mounts still propagate to the host's; marking / recursively private
        // stops that.
        return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    };
    const int status = RunInChild(privateMounts, body, out);
    if (status == kChildUnsupported)
        return ChildRun::Unsupported;
    return status == 0 ? ChildRun::Ran : ChildRun::Failed;
}

pid_t StopHalfWay(const std::function<void()>& write)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        struct sigaction sa { };
        // Stopping instead of the default action for SIGXFSZ, which ends the process, leaves the
        // writer paused part-way.
        sa.sa_handler = [](int) { ::raise(SIGSTOP); };
        ::sigaction(SIGXFSZ, &sa, nullptr);
        const rlimit limit {64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        write();
        ::_exit(0);
    }
    int status = 0;
    // WUNTRACED makes waitpid also report a stop; anything else means the writer never reached the
    // limit.
    if (::waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) {
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return pid;
}
