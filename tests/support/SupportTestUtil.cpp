/*
 * Gives the support tests real processes and filesystem states to work with. ScopedEnv changes one
 * environment variable and restores it on destruction. EnvWith builds a full environment list that
 * ChildProcess hands to a spawned program, whose standard input and output are pipes the test
 * drives line by line; ReadFields turns that output into key/value pairs. FrozenFolder makes a
 * folder that can be filled and then made unwritable, by a read-only tmpfs remount as root or by
 * permission bits otherwise.
 */
#include "SupportTestUtil.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ScopedEnv::ScopedEnv(const char* name, const char* value) : FName(name)
{
    // Whether the variable existed is kept apart from its value, so a variable that was absent
    // before is removed again instead of being set to an empty value.
    if (const char* old = std::getenv(name))
        FOld = old;
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (FOld)
        ::setenv(FName.c_str(), FOld->c_str(), 1);
    else
        ::unsetenv(FName.c_str());
}

namespace {
// Mounts made by the tests then vanish with the test process even if it dies half-way.
void EnterPrivateMountNamespaceOnce()
{
    static const bool done = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return false;
        // Marking every mount below the root private keeps the tmpfs mounts made later from
        // showing up outside this namespace.
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    (void)done;
}
} // namespace

FrozenFolder::FrozenFolder(const std::string& path) : FPath(path)
{
    ::mkdir(path.c_str(), 0755);
    if (::geteuid() != 0) {
        FAvailable = true;
        return;
    }
    EnterPrivateMountNamespaceOnce();
    FMounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=1m,mode=0755") == 0;
    FAvailable = FMounted;
}

FrozenFolder::~FrozenFolder()
{
    if (FMounted)
        ::umount2(FPath.c_str(), MNT_DETACH);
}

bool FrozenFolder::Freeze()
{
    if (FMounted)
        return ::mount(nullptr, FPath.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    // Only the direct entries lose their write bits; files inside subfolders keep theirs.
    for (const std::string& name : ListNames(FPath))
        ::chmod((FPath + "/" + name).c_str(), 0444);
    return ::chmod(FPath.c_str(), 0555) == 0;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    // A child that died early must fail the test, not kill it on the next write.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    // O_CLOEXEC keeps the spare pipe ends out of the child; the dup2 copies onto descriptors 0 and
    // 1 do not carry that flag, so the child still gets those.
    if (::pipe2(in, O_CLOEXEC) != 0)
        return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0)
        FPid = pid;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    FIn = in[1];
    FOut = out[0];
}

ChildProcess::~ChildProcess()
{
    // Closing input, killing and reaping leave no running or zombie child behind, even when the
    // test never called Wait.
    CloseInput();
    if (FPid > 0) {
        Kill();
        Wait();
    }
    if (FOut >= 0)
        ::close(FOut);
}

std::optional<std::string> ChildProcess::ReadLine()
{
    for (;;) {
        const size_t nl = FBuffer.find('\n');
        if (nl != std::string::npos) {
            std::string line = FBuffer.substr(0, nl);
            FBuffer.erase(0, nl + 1);
            return line;
        }
        if (FOut < 0)
            return std::nullopt;
        pollfd p {FOut, POLLIN, 0};
        // Each wait for more data is bounded by 30 seconds, so a silent child makes this return
        // nullopt instead of blocking the test.
        if (::poll(&p, 1, 30000) <= 0)
            return std::nullopt;
        char buf[4096];
        const ssize_t n = ::read(FOut, buf, sizeof buf);
        if (n <= 0)
            return std::nullopt;
        FBuffer.append(buf, static_cast<size_t>(n));
    }
}

void ChildProcess::WriteLine(const std::string& line)
{
    const std::string text = line + "\n";
    if (FIn >= 0 && ::write(FIn, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot write to child");
}

void ChildProcess::CloseInput()
{
    if (FIn >= 0)
        ::close(FIn);
    FIn = -1;
}

void ChildProcess::Kill()
{
    if (FPid > 0)
        ::kill(FPid, SIGKILL);
}

int ChildProcess::Wait()
{
    if (FPid <= 0)
        return -1;
    int status = 0;
    while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) { }
    // Clearing FPid makes later Kill, Wait and the destructor do nothing for this child.
    FPid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> EnvWith(const std::map<std::string, std::optional<std::string>>& changes)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The name is the text before the first '='; for example, with changes {HOME: "/x", TMP:
        // nullopt} both inherited entries are dropped here and only HOME=/x is added back below.
        if (!changes.count(entry.substr(0, entry.find('='))))
            env.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (value)
            env.push_back(name + "=" + *value);
    return env;
}

std::optional<std::vector<std::string>> UnprivilegedPrefix()
{
    if (::geteuid() != 0)
        return std::vector<std::string> {};
    std::vector<std::string> prefix {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    std::vector<std::string> probe = prefix;
    probe.push_back("true");
    // Running setpriv with true shows whether setpriv is found in PATH and this process may switch
    // users; a failed start or non-zero exit gives nullopt.
    ChildProcess child(probe, EnvWith({}));
    if (!child.Started() || child.Wait() != 0)
        return std::nullopt;
    return prefix;
}

void CopyExecutable(const std::string& from, const std::string& to)
{
    {
        // The streams live in an inner block so the copy is flushed and closed before the mode is
        // set.
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
        if (!in || !out)
            throw std::runtime_error("cannot copy " + from + " to " + to);
    }
    ::chmod(to.c_str(), 0755);
}

std::vector<std::string> ListNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(d);
    }
    return names;
}

std::map<std::string, std::string> ReadFields(ChildProcess& child, const std::string& stopKey)
{
    std::map<std::string, std::string> fields;
    while (auto line = child.ReadLine()) {
        const size_t eq = line->find('=');
        const std::string key = line->substr(0, eq);
        // A line without '=' is stored under its whole text with an empty value; a later line with
        // the same key overwrites the earlier one.
        fields[key] = eq == std::string::npos ? std::string() : line->substr(eq + 1);
        if (key == stopKey)
            break;
    }
    return fields;
}
