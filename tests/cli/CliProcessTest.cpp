#include "TestUtil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
struct Outcome {
    int Status = -1;
    std::string Out, Err;
};

// Runs twinsift-cli with `args`; `onStderr` sees stderr as it grows and may act on the process.
Outcome RunCli(const std::vector<std::string>& args,
               const std::function<void(pid_t, const std::string& out, const std::string& err)>& watch = nullptr,
               const std::vector<std::string>& prefix = {})
{
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        std::vector<std::string> all = prefix;
        all.push_back(TS_CLI_PATH);
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Outcome o;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, 30000) <= 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[65536];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? o.Out : o.Err).append(buf, static_cast<size_t>(n));
            if (watch)
                watch(pid, o.Out, o.Err);
        }
    }
    int st = 0;
    waitpid(pid, &st, 0);
    o.Status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return o;
}

struct UsageCase {
    std::vector<std::string> Args;
    int Status;
};
void PrintTo(const UsageCase& c, std::ostream* os)
{
    for (const auto& a : c.Args)
        *os << "[" << a << "]";
}

class CliUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsage, BadUsagePrintsUsageToStderrAndExitsTwo)
{
    const Outcome o = RunCli(GetParam().Args);
    EXPECT_EQ(o.Status, GetParam().Status);
    if (o.Status == 2) {
        EXPECT_TRUE(o.Out.empty());
        EXPECT_NE(o.Err.find("Usage: twinsift-cli"), std::string::npos);
    } else {
        EXPECT_NE(o.Out.find("Usage: twinsift-cli"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CliUsage,
    ::testing::Values(UsageCase{{}, 2}, UsageCase{{"--bogus", "/tmp"}, 2}, UsageCase{{"--algo", "md5", "/tmp"}, 2},
        UsageCase{{"--algo"}, 2}, UsageCase{{"--trust-hash"}, 2}, UsageCase{{"--help"}, 0}));

class CliScan : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(chmod(Tmp.Path().c_str(), 0755), 0); }
    TempDir Tmp;
};

TEST_F(CliScan, PrintsGroupsLargestFirstWithAnEmptyLineAfterEach)
{
    WriteFile(Tmp / "one/big", PatternBytes(5000, 1));
    WriteFile(Tmp / "two/big", PatternBytes(5000, 1));
    WriteFile(Tmp / "one/small", "ab");
    WriteFile(Tmp / "two/sm\nall", "ab");
    WriteFile(Tmp / "one/unique", "xyz");
    const Outcome o = RunCli({Tmp / "one", Tmp / "two"});
    EXPECT_EQ(o.Status, 0);
    EXPECT_EQ(o.Out, Tmp / "one/big\n" + Tmp / "two/big\n\n" + Tmp / "one/small\n" + Tmp / "two/sm\nall\n\n");
    EXPECT_NE(o.Err.find("Finished."), std::string::npos);
    EXPECT_EQ(o.Err.find('\r'), std::string::npos) << "no status line when stderr is not a terminal";
}

TEST_F(CliScan, ShowHashPrintsHashSizeAndPath)
{
    WriteFile(Tmp / "a", "123456789");
    WriteFile(Tmp / "b", "123456789");
    for (const char* algo : {"crc32", "murmur3"}) {
        const Outcome o = RunCli({"--show-hash", "--algo", algo, Tmp.Path()});
        EXPECT_EQ(o.Status, 0);
        const std::string hash = std::string(algo) == "crc32" ? "CBF43926" : "B4FEF382";
        const std::string a = hash + "\t9\t" + (Tmp / "a") + "\n", b = hash + "\t9\t" + (Tmp / "b") + "\n";
        EXPECT_TRUE(o.Out == a + b + "\n" || o.Out == b + a + "\n") << o.Out;
    }
}

TEST_F(CliScan, UnreadableFileIsReportedReadablyAndTheScanFinishes)
{
    WriteFile(Tmp / "a", "same");
    WriteFile(Tmp / "b", "same");
    WriteFile(Tmp / "locked", "same");
    ASSERT_EQ(chmod((Tmp / "locked").c_str(), 0), 0);
    std::vector<std::string> prefix;
    if (RunningAsRoot())
        prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    const Outcome o = RunCli({Tmp.Path()}, nullptr, prefix);
    EXPECT_EQ(o.Status, 0) << o.Err;
    EXPECT_NE(o.Err.find("cannot read " + (Tmp / "locked") + ": Access Denied / Locked by another process."),
              std::string::npos)
        << o.Err;
    EXPECT_EQ(std::count(o.Out.begin(), o.Out.end(), '\n'), 3);
}

TEST_F(CliScan, MissingRootsAreNotAnError)
{
    const Outcome o = RunCli({Tmp / "nothing-here"});
    EXPECT_EQ(o.Status, 0);
    EXPECT_TRUE(o.Out.empty());
}

// Sparse files: large enough that the second pair is still being read when the signal comes.
TEST_F(CliScan, InterruptPrintsTheGroupsSoFarAndExitsWith130)
{
    auto sparse = [&](const std::string& name, off_t size) {
        const int fd = open((Tmp / name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
    };
    sparse("big1", 8 << 20);
    sparse("big2", 8 << 20);
    sparse("huge1", off_t(6) << 30);
    sparse("huge2", off_t(6) << 30);
    bool sent = false;
    const Outcome o = RunCli({Tmp.Path()}, [&](pid_t pid, const std::string&, const std::string& err) {
        if (!sent && err.find("Mapped 4 files") != std::string::npos) {
            sent = true;
            kill(pid, SIGINT);
        }
    });
    EXPECT_TRUE(sent);
    EXPECT_EQ(o.Status, 130) << o.Err;
    EXPECT_EQ(o.Err.find("Finished."), std::string::npos);
    EXPECT_EQ(o.Out.find("big1"), std::string::npos) << "cancelled before the smaller pair";
}

TEST_F(CliScan, OnATerminalTheStatusLineIsDrawnAndClearedAtTheEnd)
{
    WriteFile(Tmp / "a", PatternBytes(100000, 2));
    WriteFile(Tmp / "b", PatternBytes(100000, 2));
    const std::string cmd = std::string("script -qec '") + TS_CLI_PATH + " " + Tmp.Path() + "' /dev/null";
    const Outcome o = RunCli({}, nullptr, {"sh", "-c", cmd, "--"});
    // Under script both streams share the terminal; the overall percent is drawn in place.
    EXPECT_NE(o.Out.find("\r\033[K0%"), std::string::npos) << o.Out;
    EXPECT_NE(o.Out.find("Finished."), std::string::npos);
}
} // namespace
