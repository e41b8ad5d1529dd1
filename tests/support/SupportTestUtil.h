#pragma once
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Sets or removes an environment variable for one test and puts the old value back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string FName;
    std::optional<std::string> FOld;
};

// A folder this process can fill and then no longer change. Permission bits do not stop root, so
// as root it is a tmpfs mount remounted read-only (in a mount namespace of the test process when
// one can be made); otherwise the bits are taken away.
class FrozenFolder {
public:
    explicit FrozenFolder(const std::string& path);
    ~FrozenFolder();
    FrozenFolder(const FrozenFolder&) = delete;
    FrozenFolder& operator=(const FrozenFolder&) = delete;
    bool Available() const { return FAvailable; }
    bool Freeze();

private:
    std::string FPath;
    bool FMounted = false;
    bool FAvailable = false;
};

// A real child process with a pipe to its standard input and one from its standard output.
class ChildProcess {
public:
    // env entries are "NAME=value"; the program is looked up in PATH when it has no '/'.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return FPid > 0; }
    pid_t Pid() const { return FPid; }
    // The next output line without its newline; nullopt at end of output (or after a generous
    // safety bound, so that a broken child fails the test instead of hanging it).
    std::optional<std::string> ReadLine();
    void WriteLine(const std::string& line);
    void CloseInput();
    void Kill();
    // Exit status, or -1 when the child did not exit normally.
    int Wait();

private:
    pid_t FPid = -1;
    int FIn = -1;
    int FOut = -1;
    std::string FBuffer;
};

// The environment of this process with `changes` applied (nullopt removes a variable).
std::vector<std::string> EnvWith(const std::map<std::string, std::optional<std::string>>& changes);

// Command prefix that runs a program as the unprivileged user 65534 when the tests run as root;
// empty otherwise. nullopt when running as root and the switch is not possible here.
std::optional<std::vector<std::string>> UnprivilegedPrefix();

// Copies the file `from` to `to` with mode 0755.
void CopyExecutable(const std::string& from, const std::string& to);
// Names in a folder, without "." and "..".
std::vector<std::string> ListNames(const std::string& folder);
// Reads "key=value" lines from a child until `stopKey` has been read (inclusive).
std::map<std::string, std::string> ReadFields(ChildProcess& child, const std::string& stopKey);
