#include "CliRun.h"
#include "PathText.h"
#include "ProgressLine.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
// Why the terminal tests cannot run here, or "" when they can: they need a pseudo-terminal and
// `script` to run the program on one.
std::string NoPseudoTerminal()
{
    const int fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0)
        return std::string("no pseudo-terminal can be opened: ") + std::strerror(errno);
    const bool usable = grantpt(fd) == 0 && unlockpt(fd) == 0 && ptsname(fd) != nullptr;
    close(fd);
    if (!usable)
        return "the pseudo-terminal cannot be unlocked";
    if (RunShell("script -qec true /dev/null </dev/null >/dev/null 2>&1") != 0)
        return "'script' is missing or cannot run a program on a pseudo-terminal";
    return "";
}

// Runs twinsift-cli on a pseudo-terminal that is both its stdout and its stderr, behind
// `wrapper` (a command and its arguments, or nothing); returns what the terminal received.
Outcome RunCliOnTerminal(const std::vector<std::string>& args, const std::string& wrapper = "")
{
    std::string cmd = wrapper.empty() ? TS_CLI_PATH : wrapper + " " + TS_CLI_PATH;
    for (const std::string& a : args)
        cmd += " '" + a + "'";
    // The program's own path, which RunCli appends, lands in $1 and is not used.
    return RunCli({}, nullptr, {"sh", "-c", "exec script -qec \"$0\" /dev/null", cmd});
}

// The lines as a terminal would show them: a carriage return goes back to the first column and
// ESC [ K erases from the cursor to the end of the line.
std::vector<std::string> RenderedLines(const std::string& raw)
{
    std::vector<std::string> lines;
    std::string row;
    size_t col = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\n') {
            lines.push_back(row);
            row.clear();
            col = 0;
        } else if (c == '\r') {
            col = 0;
        } else if (c == '\033' && raw.compare(i, 3, "\033[K") == 0) {
            row.resize(std::min(row.size(), col));
            i += 2;
        } else {
            if (col < row.size())
                row[col] = c;
            else
                row += c;
            ++col;
        }
    }
    if (!row.empty())
        lines.push_back(row);
    return lines;
}

// Runs the program as the unprivileged user nobody when the test runs as root, so that
// permission bits really stop it.
std::vector<std::string> AsNobody()
{
    if (!RunningAsRoot())
        return {};
    return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

void MakeSparse(const std::string& path, off_t size)
{
    MakeDirs(ParentFolder(path));
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
        ++n;
    return n;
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

class CliUsage : public ::testing::TestWithParam<UsageCase> { };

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
    ::testing::Values(UsageCase {{}, 2}, UsageCase {{"--bogus", "/tmp"}, 2}, UsageCase {{"--algo", "md5", "/tmp"}, 2},
        UsageCase {{"--algo"}, 2}, UsageCase {{"--trust-hash"}, 2}, UsageCase {{"--help"}, 0}));

// The terminal front end is built where no Qt is at hand: it must not need a Qt library, even
// by way of an engine or action library it links.
TEST(CliLinks, NoQtLibrary)
{
    std::FILE* p = popen((std::string("ldd '") + TS_CLI_PATH + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string listed;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        listed.append(buf, n);
    if (pclose(p) != 0 || listed.empty())
        GTEST_SKIP() << "'ldd' cannot list the program's libraries";
    std::string lower = listed;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(lower.find("libqt"), std::string::npos) << listed;
}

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
    // Reading one file at a time finds the same.
    for (const bool ahead : {true, false}) {
        const Outcome o =
            ahead ? RunCli({Tmp / "one", Tmp / "two"}) : RunCli({"--no-read-ahead", Tmp / "one", Tmp / "two"});
        EXPECT_EQ(o.Status, 0);
        EXPECT_EQ(o.Out, Tmp / "one/big\n" + Tmp / "two/big\n\n" + Tmp / "one/small\n" + Tmp / "two/sm\nall\n\n");
        EXPECT_NE(o.Err.find("Finished."), std::string::npos);
        EXPECT_EQ(o.Err.find('\r'), std::string::npos) << "no status line when stderr is not a terminal";
    }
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
    if (const std::string why = NoPseudoTerminal(); !why.empty())
        GTEST_SKIP() << why;
    WriteFile(Tmp / "a", PatternBytes(100000, 2));
    WriteFile(Tmp / "b", PatternBytes(100000, 2));
    const std::string cmd = std::string("script -qec '") + TS_CLI_PATH + " " + Tmp.Path() + "' /dev/null";
    const Outcome o = RunCli({}, nullptr, {"sh", "-c", cmd, "--"});
    // Under script both streams share the terminal; the overall percent is drawn in place.
    EXPECT_NE(o.Out.find("\r\033[K0%"), std::string::npos) << o.Out;
    EXPECT_NE(o.Out.find("Finished."), std::string::npos);
}

// A root that is no folder gets one line naming it and why; the roots around it are scanned and
// the result is reported incomplete. An empty name must never be taken for "/".
struct BadRootCase {
    const char* Label;
    const char* Rel; // below the temporary folder; nullptr for the empty string
    bool IsFile; // made as a regular file holding the same bytes as the good pair
    int Err;
    const char* Shown; // how the name appears in the line
};
void PrintTo(const BadRootCase& c, std::ostream* os) { *os << c.Label; }

class CliBadRoot : public ::testing::TestWithParam<BadRootCase> {
protected:
    void SetUp() override { ASSERT_EQ(chmod(Tmp.Path().c_str(), 0755), 0); }
    TempDir Tmp;
};

TEST_P(CliBadRoot, IsNamedOnceAndTheOtherRootsAreScanned)
{
    const BadRootCase& c = GetParam();
    WriteFile(Tmp / "first/x", "same bytes");
    WriteFile(Tmp / "last/x", "same bytes");
    const std::string bad = c.Rel ? Tmp / c.Rel : "";
    if (c.IsFile)
        WriteFile(bad, "same bytes");
    const Outcome o = RunCli({Tmp / "first", bad, Tmp / "last"});
    EXPECT_EQ(o.Status, 3) << o.Err;
    EXPECT_EQ(o.Out, Tmp / "first/x\n" + Tmp / "last/x\n\n");
    const std::string shown = c.Rel ? Tmp / c.Shown : "";
    const std::string line = "twinsift-cli: cannot scan '" + shown + "': " + std::strerror(c.Err) + "\n";
    EXPECT_EQ(Count(o.Err, line), 1u) << o.Err;
    EXPECT_EQ(Count(o.Err, "cannot scan"), 1u) << o.Err;
    EXPECT_NE(o.Err.find("Finished."), std::string::npos) << o.Err;
}

INSTANTIATE_TEST_SUITE_P(Table, CliBadRoot,
    ::testing::Values(BadRootCase {"empty", nullptr, false, ENOENT, nullptr},
        BadRootCase {"missing", "gone", false, ENOENT, "gone"}, BadRootCase {"file", "plain", true, ENOTDIR, "plain"},
        BadRootCase {"below a file", "first/x/sub", false, ENOTDIR, "first/x/sub"},
        BadRootCase {"control characters", "gone\n\x1b[2J", false, ENOENT, "gone??[2J"}));

TEST(CliBadRoots, OnlyBadRootsScanNothingAndExitThree)
{
    const Outcome o = RunCli({"", "/nonexistent-twinsift-root"});
    EXPECT_EQ(o.Status, 3);
    EXPECT_TRUE(o.Out.empty()) << o.Out;
    EXPECT_EQ(o.Err,
        "twinsift-cli: cannot scan '': No such file or directory\n"
        "twinsift-cli: cannot scan '/nonexistent-twinsift-root': No such file or directory\n");
}

// Root bypasses permission bits, so the program runs as nobody; the tree is open to it except
// for one folder inside it and one folder given as a root.
TEST_F(CliScan, UnreadableFoldersAreNamedOnceAndTheScanGoesOn)
{
    if (RunningAsRoot() && RunShell("setpriv --reuid=65534 --regid=65534 --clear-groups true") != 0)
        GTEST_SKIP() << "setpriv cannot drop to the user nobody here";
    WriteFile(Tmp / "tree/one/x", "same bytes");
    WriteFile(Tmp / "tree/two/x", "same bytes");
    WriteFile(Tmp / "tree/locked/y", "hidden pair");
    WriteFile(Tmp / "tree/locked/z", "hidden pair");
    WriteFile(Tmp / "lockedroot/y", "same bytes");
    const mode_t closed = RunningAsRoot() ? 0700 : 0;
    ASSERT_EQ(chmod((Tmp / "tree/locked").c_str(), closed), 0);
    ASSERT_EQ(chmod((Tmp / "lockedroot").c_str(), closed), 0);

    const Outcome o = RunCli({Tmp / "tree", Tmp / "lockedroot"}, nullptr, AsNobody());
    EXPECT_EQ(o.Status, 3) << o.Err;
    const std::string one = Tmp / "tree/one/x\n", two = Tmp / "tree/two/x\n";
    EXPECT_TRUE(o.Out == one + two + "\n" || o.Out == two + one + "\n") << o.Out;
    for (const char* folder : {"tree/locked", "lockedroot"})
        EXPECT_EQ(Count(o.Err, "twinsift-cli: cannot scan '" + (Tmp / folder) + "': Permission denied\n"), 1u)
            << folder << "\n"
            << o.Err;
    EXPECT_EQ(Count(o.Err, "cannot scan"), 2u) << o.Err;
    EXPECT_NE(o.Err.find("Finished."), std::string::npos) << o.Err;
}

// The engine stops by itself when a folder vanishes under it. The second root is removed while
// the larger pair of the first is still being read, so the engine finds it gone when it gets there.
TEST_F(CliScan, AScanThatStopsByItselfSaysTheResultsAreIncomplete)
{
    // Large enough to be still read when the removal lands, small enough for a sanitizer build
    // to finish reading well within the runner's 30 s of silence.
    MakeSparse(Tmp / "big/h1", off_t(1) << 28);
    MakeSparse(Tmp / "big/h2", off_t(1) << 28);
    WriteFile(Tmp / "lost/a", "small pair");
    WriteFile(Tmp / "lost/b", "small pair");
    bool removed = false;
    const Outcome o = RunCli({Tmp / "big", Tmp / "lost"}, [&](pid_t, const std::string&, const std::string& err) {
        if (!removed && err.find("Mapped 4 files") != std::string::npos) {
            removed = true;
            RemoveTree(Tmp / "lost");
        }
    });
    ASSERT_TRUE(removed) << o.Err;
    EXPECT_EQ(o.Out.find("lost"), std::string::npos) << "the small pair was read before it was removed";
    EXPECT_EQ(o.Status, 3) << o.Err;
    EXPECT_NE(o.Err.find("twinsift-cli: the scan stopped early; the results are incomplete\n"), std::string::npos)
        << o.Err;
    EXPECT_EQ(o.Err.find("Finished."), std::string::npos) << o.Err;
    const std::string h1 = Tmp / "big/h1\n", h2 = Tmp / "big/h2\n";
    EXPECT_TRUE(o.Out == h1 + h2 + "\n" || o.Out == h2 + h1 + "\n") << o.Out;
}

// With -0 no byte of a name can pass for a separator: a name holding a newline stays one record.
struct NullCase {
    std::vector<std::string> Args;
    bool WithHash;
};
void PrintTo(const NullCase& c, std::ostream* os)
{
    for (const auto& a : c.Args)
        *os << "[" << a << "]";
}

class CliNull : public ::testing::TestWithParam<NullCase> {
protected:
    void SetUp() override { ASSERT_EQ(chmod(Tmp.Path().c_str(), 0755), 0); }
    TempDir Tmp;
};

TEST_P(CliNull, EveryPathEndsWithNulAndEveryGroupWithOneMore)
{
    WriteFile(Tmp / "one/nine", "123456789");
    WriteFile(Tmp / "two/nine\nlines", "123456789");
    WriteFile(Tmp / "one/ab", "ab");
    WriteFile(Tmp / "two/ab", "ab");
    WriteFile(Tmp / "one/unique", "xyz");
    std::vector<std::string> args = GetParam().Args;
    args.push_back(Tmp / "one");
    args.push_back(Tmp / "two");
    const Outcome o = RunCli(args);
    EXPECT_EQ(o.Status, 0) << o.Err;
    const std::string nul(1, '\0');
    const bool hash = GetParam().WithHash;
    auto rec = [&](const std::string& prefix, const std::string& rel) {
        return (hash ? prefix : "") + (Tmp / rel) + nul;
    };
    const std::string expected = rec("CBF43926\t9\t", "one/nine") + rec("CBF43926\t9\t", "two/nine\nlines") + nul +
        rec("9E83486D\t2\t", "one/ab") + rec("9E83486D\t2\t", "two/ab") + nul;
    EXPECT_EQ(o.Out, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, CliNull,
    ::testing::Values(NullCase {{"-0"}, false}, NullCase {{"--null"}, false}, NullCase {{"--show-hash", "-0"}, true},
        NullCase {{"--null", "--show-hash", "--algo", "crc32"}, true}));

// Stdout and stderr on one terminal, as in an interactive shell. Thousands of pairs of different
// sizes give a steady stream of groups while the status line is up; the engine's notice about the
// window's Current File bar comes after three seconds of comparing, so the run is interrupted
// only after six, with most of the work still to do.
TEST_F(CliScan, OnATerminalEveryPathIsAWholeLineAndNoNoticeIsShown)
{
    if (const std::string why = NoPseudoTerminal(); !why.empty())
        GTEST_SKIP() << why;
    if (RunShell("timeout --preserve-status -s INT 5 true") != 0)
        GTEST_SKIP() << "no 'timeout' to interrupt the run";
    constexpr int kPairs = 2000;
    std::set<std::string> paths;
    for (int i = 0; i < kPairs; ++i) {
        const std::string name = "p" + std::to_string(i);
        for (const char* side : {"one/", "two/"}) {
            MakeSparse(Tmp / (side + name), (off_t(16) << 20) + i);
            paths.insert(Tmp / (side + name));
        }
    }
    const auto start = std::chrono::steady_clock::now();
    const Outcome o = RunCliOnTerminal({Tmp / "one", Tmp / "two"}, "timeout --preserve-status -s INT 6");
    const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(o.Status, 130) << "the run should still be going after six seconds (" << ran.count() << " ms)";
    EXPECT_NE(o.Out.find("\r\033[K"), std::string::npos) << "the status line was never drawn";
    std::set<std::string> seen;
    for (const std::string& line : RenderedLines(o.Out)) {
        if (line.find(Tmp.Path()) == std::string::npos)
            continue;
        EXPECT_EQ(paths.count(line), 1u) << "a path shares its line: [" << Printable(line) << "]";
        seen.insert(line);
    }
    EXPECT_GE(seen.size(), 20u) << "too few groups to show anything";
    EXPECT_EQ(o.Out.find("too small"), std::string::npos);
    EXPECT_EQ(o.Out.find("Current File"), std::string::npos);
}
} // namespace
