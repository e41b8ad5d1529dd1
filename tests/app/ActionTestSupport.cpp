#include "ActionTestSupport.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

ChildRun RunWithPrivateMounts(const std::function<std::string()>& body, std::string& out)
{
    int fds[2];
    if (pipe(fds) != 0)
        return ChildRun::Failed;
    const pid_t pid = fork();
    if (pid < 0)
        return ChildRun::Failed;
    if (pid == 0) {
        close(fds[0]);
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(77);
        std::string result;
        try {
            result = body();
        } catch (const std::exception& e) {
            result = std::string("exception: ") + e.what();
        }
        size_t done = 0;
        while (done < result.size()) {
            const ssize_t n = write(fds[1], result.data() + done, result.size() - done);
            if (n <= 0)
                _exit(4);
            done += static_cast<size_t>(n);
        }
        // No destructors: the window and the test objects belong to the parent.
        _exit(0);
    }
    close(fds[1]);
    out.clear();
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    if (WIFEXITED(st) && WEXITSTATUS(st) == 77)
        return ChildRun::Unsupported;
    return WIFEXITED(st) && WEXITSTATUS(st) == 0 ? ChildRun::Ran : ChildRun::Failed;
}

std::string MakeReadOnly(const std::string& folder)
{
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return "bind " + folder + ": " + std::strerror(errno);
    if (mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return "remount ro " + folder + ": " + std::strerror(errno);
    return "";
}
