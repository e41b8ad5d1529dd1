// twinsift-cli.exe as a Windows user runs it: a scan of a folder, its groups on stdout.
#include "ScanOutcome.h"
#include "TestUtil.h"
#include "WidePath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <windows.h>

namespace {
struct CliRun {
    DWORD Exit = 0xFFFFFFFF;
    std::string Out, Err;
};

// The program as built. A cross build names it by its host path, which Wine reaches on Z:.
std::string CliPath()
{
    std::string path = TS_CLI_PATH;
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
    return path;
}

HANDLE InheritableFile(const std::string& path)
{
    SECURITY_ATTRIBUTES sa {sizeof sa, nullptr, TRUE};
    return CreateFileW(LongWidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

CliRun RunCli(const TempDir& tmp, const std::vector<std::string>& args)
{
    std::wstring line = L"\"" + WideText(CliPath()) + L"\"";
    for (const std::string& a : args)
        line += L" \"" + WideText(a) + L"\"";
    const HANDLE out = InheritableFile(tmp / "stdout.txt");
    const HANDLE err = InheritableFile(tmp / "stderr.txt");
    STARTUPINFOW si {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = INVALID_HANDLE_VALUE;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi {};
    CliRun run;
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        WaitForSingleObject(pi.hProcess, 120000);
        GetExitCodeProcess(pi.hProcess, &run.Exit);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(out);
    CloseHandle(err);
    run.Out = ReadWholeFile(tmp / "stdout.txt");
    run.Err = ReadWholeFile(tmp / "stderr.txt");
    return run;
}

TEST(WinCliTest, ScanPrintsEachGroupWithBackslashPaths)
{
    TempDir tmp;
    const std::string data = PatternBytes(200000, 3);
    WriteFile(tmp / "r/a/one.bin", data);
    WriteFile(tmp / "r/b/\xc3\xa9t\xc3\xa9.bin", data);
    WriteFile(tmp / "r/other.bin", PatternBytes(200000, 4));
    WriteFile(tmp / "r/small1", "same");
    WriteFile(tmp / "r/small2", "same");

    const CliRun run = RunCli(tmp, {tmp / "r"});
    EXPECT_EQ(run.Exit, static_cast<DWORD>(kExitComplete)) << run.Err;
    const std::string want1 = tmp / "r/a/one.bin" + "\n" + tmp / "r/b/\xc3\xa9t\xc3\xa9.bin" + "\n\n";
    const std::string want2 = tmp / "r/small1" + "\n" + tmp / "r/small2" + "\n\n";
    EXPECT_NE(run.Out.find(want1), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find(want2), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.size(), want1.size() + want2.size()) << run.Out;
    EXPECT_NE(run.Err.find("Finished."), std::string::npos) << run.Err;
}

TEST(WinCliTest, AMissingFolderGetsItsLineAndTheOthersAreScanned)
{
    TempDir tmp;
    WriteFile(tmp / "r/x", "dup");
    WriteFile(tmp / "r/y", "dup");
    const CliRun run = RunCli(tmp, {tmp / "missing", tmp / "r"});
    EXPECT_NE(run.Err.find("twinsift-cli: cannot scan '" + tmp / "missing" + "': "), std::string::npos) << run.Err;
    EXPECT_NE(run.Out.find(tmp / "r/x" + "\n" + tmp / "r/y" + "\n\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Exit, static_cast<DWORD>(kExitComplete));
}

TEST(WinCliTest, FileActionsAndSessionsAreRefusedBeforeAnyScan)
{
    TempDir tmp;
    WriteFile(tmp / "r/x", "dup");
    WriteFile(tmp / "r/y", "dup");
    for (const std::vector<std::string>& args : {std::vector<std::string> {"--delete", tmp / "r"},
             std::vector<std::string> {"--save-session", tmp / "s.txt", tmp / "r"}}) {
        const CliRun run = RunCli(tmp, args);
        EXPECT_EQ(run.Exit, static_cast<DWORD>(kExitUsage)) << args[0];
        EXPECT_NE(run.Err.find("not available on this system"), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
    EXPECT_EQ(ReadWholeFile(tmp / "r/x"), "dup");
}
} // namespace
