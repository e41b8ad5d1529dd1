// twinsift-cli.exe as a Windows user runs it: a scan of a folder, its groups on stdout.
#include "ScanOutcome.h"
#include "TestUtil.h"
#include "WidePath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <windows.h>

namespace {
// Exit stays 0xFFFFFFFF when CreateProcessW fails, because GetExitCodeProcess is then never
// called.
struct CliRun {
    DWORD Exit = 0xFFFFFFFF;
    std::string Out, Err;
};

// The program as built. A cross build names it by its host path, which Wine reaches on Z:.
std::string CliPath()
{
    std::string path = TS_CLI_PATH;
    // A host path such as "/b/cli.exe" becomes "Z:/b/cli.exe"; a path that does not start with a
    // slash is used as it is.
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
    return path;
}

HANDLE InheritableFile(const std::string& path)
{
    // The handle must be inheritable for the child to write to it. CREATE_ALWAYS empties any
    // output left by an earlier run in the same directory.
    SECURITY_ATTRIBUTES sa {sizeof sa, nullptr, TRUE};
    return CreateFileW(LongWidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

CliRun RunCli(const TempDir& tmp, const std::vector<std::string>& args)
{
    // Quoting every argument keeps a path that contains spaces as one argument.
    std::wstring line = L"\"" + WideText(CliPath()) + L"\"";
    for (const std::string& a : args)
        line += L" \"" + WideText(a) + L"\"";
    const HANDLE out = InheritableFile(tmp / "stdout.txt");
    const HANDLE err = InheritableFile(tmp / "stderr.txt");
    STARTUPINFOW si {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    // The child gets no standard input.
    si.hStdInput = INVALID_HANDLE_VALUE;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi {};
    CliRun run;
    // bInheritHandles TRUE is what passes the inheritable output handles on to the child.
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        // After 120 seconds the test stops waiting; a process still running then reports
        // STILL_ACTIVE as its exit code.
        WaitForSingleObject(pi.hProcess, 120000);
        GetExitCodeProcess(pi.hProcess, &run.Exit);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(out);
    CloseHandle(err);
    // Output is read back by path from the files, after the parent's handles are closed.
    run.Out = ReadWholeFile(tmp / "stdout.txt");
    run.Err = ReadWholeFile(tmp / "stderr.txt");
    return run;
}

TEST(WinCliTest, ScanPrintsEachGroupWithBackslashPaths)
{
    TempDir tmp;
    // Two 200000-byte copies of one pattern form a group, and so do the two small files. other.bin
    // uses a different pattern and has no twin.
    const std::string data = PatternBytes(200000, 3);
    WriteFile(tmp / "r/a/one.bin", data);
    WriteFile(tmp / "r/b/\xc3\xa9t\xc3\xa9.bin", data);
    WriteFile(tmp / "r/other.bin", PatternBytes(200000, 4));
    WriteFile(tmp / "r/small1", "same");
    WriteFile(tmp / "r/small2", "same");

    const CliRun run = RunCli(tmp, {tmp / "r"});
    EXPECT_EQ(run.Exit, static_cast<DWORD>(kExitComplete)) << run.Err;
    // Operator / binds tighter than +, so each path is joined before the newline is added. A blank
    // line ends each group.
    const std::string want1 = tmp / "r/a/one.bin" + "\n" + tmp / "r/b/\xc3\xa9t\xc3\xa9.bin" + "\n\n";
    const std::string want2 = tmp / "r/small1" + "\n" + tmp / "r/small2" + "\n\n";
    // find is used because the order of the groups is not fixed.
    EXPECT_NE(run.Out.find(want1), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find(want2), std::string::npos) << run.Out;
    // The size check proves stdout holds only these two groups, so other.bin is never printed.
    EXPECT_EQ(run.Out.size(), want1.size() + want2.size()) << run.Out;
    // Progress and the summary go to stderr, which keeps stdout to the groups.
    EXPECT_NE(run.Err.find("Finished."), std::string::npos) << run.Err;
}

TEST(WinCliTest, AMissingFolderGetsItsLineAndTheOthersAreScanned)
{
    TempDir tmp;
    WriteFile(tmp / "r/x", "dup");
    WriteFile(tmp / "r/y", "dup");
    const CliRun run = RunCli(tmp, {tmp / "missing", tmp / "r"});
    // The missing folder is reported on stderr, the scan goes on with the next folder, and the
    // exit status no longer reads complete.
    EXPECT_NE(run.Err.find("twinsift-cli: cannot scan '" + tmp / "missing" + "': "), std::string::npos) << run.Err;
    EXPECT_NE(run.Out.find(tmp / "r/x" + "\n" + tmp / "r/y" + "\n\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Exit, static_cast<DWORD>(kExitComplete));
}

// Marks saved by one run are acted on by the next, which keeps the locked copy and the last one.
TEST(WinCliTest, ASavedSessionIsActedOnAndTheLastCopyStays)
{
    TempDir tmp;
    WriteFile(tmp / "r/keep/x", "dup");
    WriteFile(tmp / "r/y", "dup");
    WriteFile(tmp / "r/z", "dup");
    WriteFile(tmp / "r/p", "pair");
    WriteFile(tmp / "r/q", "pair");
    // The literal is split so that the hex escape does not swallow the 'a' that follows it.
    const std::string session = tmp /
        "s\xc3\xa9"
        "ance.txt";
    // With r/keep locked, x is kept, while y, z and one of p and q are marked: 2 groups and 3
    // files.
    const CliRun save = RunCli(tmp, {"--save-session", session, "--lock", tmp / "r/keep", tmp / "r"});
    ASSERT_EQ(save.Exit, static_cast<DWORD>(kExitComplete)) << save.Err;
    EXPECT_NE(save.Err.find("session saved to '" + session + "': 2 groups, 3 files marked"), std::string::npos)
        << save.Err;

    // The second run scans nothing and acts on the marks saved in the session file.
    const CliRun act = RunCli(tmp, {"--session", session, "--delete"});
    EXPECT_EQ(act.Exit, static_cast<DWORD>(kExitComplete)) << act.Err;
    EXPECT_NE(act.Out.find("deleted " + tmp / "r/y" + "\n"), std::string::npos) << act.Out;
    EXPECT_NE(act.Out.find("deleted " + tmp / "r/z" + "\n"), std::string::npos) << act.Out;
    EXPECT_EQ(ReadWholeFile(tmp / "r/keep/x"), "dup");
    EXPECT_FALSE(EntryExists(tmp / "r/y"));
    EXPECT_FALSE(EntryExists(tmp / "r/z"));
    // Which of the pair stays is not fixed, so the sum checks that exactly one is left.
    EXPECT_EQ(EntryExists(tmp / "r/p") + EntryExists(tmp / "r/q"), 1) << "one of the pair stays";
}

// A scan that moves: the copies land in the destination, nothing there is replaced.
TEST(WinCliTest, MoveToNeverReplacesWhatIsThere)
{
    TempDir tmp;
    WriteFile(tmp / "r/a", "twin");
    WriteFile(tmp / "r/b", "twin");
    // A file already named b in the destination forces the moved copy to take another name.
    WriteFile(tmp / "dest/b", "someone else's");
    const CliRun run = RunCli(tmp, {"--move-to", tmp / "dest", tmp / "r"});
    EXPECT_EQ(run.Exit, static_cast<DWORD>(kExitComplete)) << run.Err;
    EXPECT_EQ(ReadWholeFile(tmp / "dest/b"), "someone else's");
    EXPECT_EQ(ReadWholeFile(tmp / "r/a"), "twin") << "the first is kept";
    EXPECT_FALSE(EntryExists(tmp / "r/b"));
    EXPECT_NE(run.Out.find("moved " + tmp / "r/b" + " -> " + tmp / "dest/"), std::string::npos) << run.Out;
    // No move may end at dest/b, the name that was already there.
    EXPECT_EQ(run.Out.find(" -> " + tmp / "dest/b" + "\n"), std::string::npos) << run.Out;
}
} // namespace
