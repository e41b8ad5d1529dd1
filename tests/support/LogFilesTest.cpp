/*
 * Checks the three logs the program appends to in its data folder (the perf log, the daily log and
 * the error log) by reading each file back byte for byte. The LogFiles fixture fixes the
 * executable path and the data folder, and installs a ManualClock, before each test. SetUp resets
 * cached values and the perf clock, so each test starts at 14:03:07.125 on 2026-12-06 with a perf
 * total of zero. Parameterized suites run the perf-line format through tick sequences and run four
 * kinds of unwritable log path. A last test runs a helper copy of the program as a separate
 * process and checks that read-only logs leave it running.
 */
#include "LogFiles.h"
#include "Clock.h"
#include "DataFolder.h"
#include "SupportTestUtil.h"
#include "TestUtil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Fills a LocalTime field by field. Nothing is checked or normalized here, so the values reach the
// clock exactly as given.
LocalTime At(int year, int month, int day, int hour, int minute, int second, int ms)
{
    LocalTime t;
    t.Year = year;
    t.Month = month;
    t.Day = day;
    t.Hour = hour;
    t.Minute = minute;
    t.Second = second;
    t.Millisecond = ms;
    return t;
}

// Logs of the executable "tool" go to a data folder whose name is not valid UTF-8; the clock is
// ours.
class LogFiles : public testing::Test {
protected:
    // Owns the temporary tree that holds both the data folder and the folder XDG_RUNTIME_DIR
    // points at.
    TempDir FTmp;
    std::string FData;
    ManualClock FClock;
    // Declared after FClock, so it is built after the clock it installs and destroyed before it,
    // because members are destroyed in reverse order.
    ScopedClock FClockInstalled {FClock};
    // Kept in an optional so it can be set in SetUp once FTmp's path is known; the variable is
    // restored when the fixture is destroyed.
    std::optional<ScopedEnv> FRuntime;

    void SetUp() override
    {
        // Cleared before anything is set, so values cached by an earlier test cannot carry over;
        // TearDown clears them again.
        ResetCachesForTesting();
        // Without this reset, the first PerfLog of a test would not report total 0ms.
        ResetPerfClock();
        FRuntime.emplace("XDG_RUNTIME_DIR", FTmp.Path().c_str());
        // The trailing slash matters, because the tests build log paths by plain concatenation, as
        // in FData + "tool.perf.log".
        FData = FTmp / "d\xff\xfe ata/";
        MakeDirs(FData);
        // The expected log names use "tool" with ".exe" dropped, as in tool.perf.log and
        // tool_2026-12-06.log.
        SetExePathForTesting(FTmp / "app/tool.exe");
        SetDataFolderForTesting(FData);
        // Every expected line stamped 14:03:07.125 takes its time from here unless the test sets
        // another one.
        FClock.SetNow(At(2026, 12, 6, 14, 3, 7, 125));
    }

    void TearDown() override { ResetCachesForTesting(); }
};

// One PerfLog call: the milliseconds to advance the tick counter first, the message, and the exact
// line expected without its CRLF.
struct PerfStep {
    uint32_t Advance;
    const char* Message;
    const char* Expected;
};

// StartTick is the raw counter value before the first step, and Name becomes the test's name
// suffix.
struct PerfCase {
    const char* Name;
    uint32_t StartTick;
    std::vector<PerfStep> Steps;
};

class PerfLines : public LogFiles, public testing::WithParamInterface<PerfCase> { };

TEST_P(PerfLines, ShowTimeSinceThePreviousLineAndSinceTheReset)
{
    // Setting the tick before the first line lets a case start near the 32-bit limit or at zero.
    FClock.SetTick(GetParam().StartTick);
    std::string expected;
    for (const PerfStep& step : GetParam().Steps) {
        FClock.Advance(step.Advance);
        PerfLog(step.Message);
        // Every line is expected to end in CRLF, not a bare newline.
        expected += std::string(step.Expected) + "\r\n";
    }
    EXPECT_EQ(ReadWholeFile(FData + "tool.perf.log"), expected);
}

// In TickCounterWrapsAround the counter starts at 0xFFFFFF00, so adding 0x100 wraps it to 0. The
// expected +256ms shows the difference is taken modulo 2^32, and the next 0x10 gives +16ms and a
// total of 256 + 16 = 272ms. In NumbersWiderThanSixDigitsAreNotCut, the numbers are padded to six
// characters, but 1234567 still prints whole.
INSTANTIATE_TEST_SUITE_P(Clock, PerfLines,
    testing::Values(PerfCase {"FirstLinesAfterStart", 1000000,
                        {{0, "FormCreate: start", "14:03:07.125 | +     0ms | total      0ms | FormCreate: start"},
                            {16, "FormCreate: a", "14:03:07.125 | +    16ms | total     16ms | FormCreate: a"},
                            {234, "FormCreate: b", "14:03:07.125 | +   234ms | total    250ms | FormCreate: b"}}},
        PerfCase {"TickCounterWrapsAround", 0xFFFFFF00u,
            {{0, "x: 1", "14:03:07.125 | +     0ms | total      0ms | x: 1"},
                {0x100, "x: 2", "14:03:07.125 | +   256ms | total    256ms | x: 2"},
                {0x10, "x: 3", "14:03:07.125 | +    16ms | total    272ms | x: 3"}}},
        PerfCase {"CounterReadingZeroStillStartsTheClock", 0,
            {{0, "x: 1", "14:03:07.125 | +     0ms | total      0ms | x: 1"},
                {5, "x: 2", "14:03:07.125 | +     5ms | total      5ms | x: 2"},
                {7, "x: 3", "14:03:07.125 | +     7ms | total     12ms | x: 3"}}},
        PerfCase {"NumbersWiderThanSixDigitsAreNotCut", 5,
            {{0, "x: 1", "14:03:07.125 | +     0ms | total      0ms | x: 1"},
                {1234567, "x: 2", "14:03:07.125 | +1234567ms | total 1234567ms | x: 2"}}}),
    [](const testing::TestParamInfo<PerfCase>& info) { return std::string(info.param.Name); });

// The wall time in each line follows SetNow, while both millisecond columns follow the tick
// counter. After ResetPerfClock both columns restart at 0.
TEST_F(LogFiles, ResetPerfClockStartsTheTotalAgain)
{
    PerfLog("FormCreate: start");
    FClock.Advance(40);
    // Moving the wall time back to 09:05 does not touch the tick counter, so this line still shows
    // +40ms.
    FClock.SetNow(At(2026, 12, 6, 9, 5, 1, 7));
    PerfLog("FormCreate: end");
    // These 1000ms pass before the reset, so they appear in no line.
    FClock.Advance(1000);
    ResetPerfClock();
    PerfLog("BtnDiscardSessionClick: start");
    FClock.Advance(3);
    PerfLog("BtnDiscardSessionClick: done");
    EXPECT_EQ(ReadWholeFile(FData + "tool.perf.log"),
        "14:03:07.125 | +     0ms | total      0ms | FormCreate: start\r\n"
        "09:05:01.007 | +    40ms | total     40ms | FormCreate: end\r\n"
        "09:05:01.007 | +     0ms | total      0ms | BtnDiscardSessionClick: start\r\n"
        "09:05:01.007 | +     3ms | total      3ms | BtnDiscardSessionClick: done\r\n");
}

// The file name takes its date from the clock at each call: the first call writes
// tool_2026-12-31.log and the second writes tool_2027-01-01.log.
TEST_F(LogFiles, DailyLogFollowsTheDateAcrossMidnight)
{
    FClock.SetNow(At(2026, 12, 31, 23, 59, 59, 900));
    AppendDailyLog({"23:59:59  before midnight"});
    FClock.SetNow(At(2027, 1, 1, 0, 0, 0, 100));
    AppendDailyLog({"00:00:00  after midnight", "00:00:00  path /x/\xff\xfe"});
    // An empty batch must add nothing, so the 2027 file holds just the two lines, with the
    // non-UTF-8 bytes kept unchanged.
    AppendDailyLog({});
    EXPECT_EQ(ReadWholeFile(FData + "tool_2026-12-31.log"), "23:59:59  before midnight\r\n");
    EXPECT_EQ(
        ReadWholeFile(FData + "tool_2027-01-01.log"), "00:00:00  after midnight\r\n00:00:00  path /x/\xff\xfe\r\n");
}

// Existing content stays in front. Each call adds one line stamped to the second: 03:04:05.999 is
// written as 03:04:05, not rounded up.
TEST_F(LogFiles, ErrorLogAppendsToWhatIsThere)
{
    WriteFile(FData + "tool.log", "old line\r\n");
    AppendErrorLog(FormatIoErrorLine("/src/\xff name", "Access denied"));
    FClock.SetNow(At(2027, 1, 2, 3, 4, 5, 999));
    AppendErrorLog(FormatFatalErrorLine("out of memory"));
    EXPECT_EQ(ReadWholeFile(FData + "tool.log"),
        "old line\r\n"
        "2026-12-06 14:03:07 | /src/\xff name | Access denied\r\n"
        "2027-01-02 03:04:05 | FATAL | out of memory\r\n");
}

// The four ways UnwritableLogs makes the log paths unusable.
enum class Obstacle { MissingFolder, DirectoryInPlace, FifoInPlace, ReadOnlyFile };

struct ObstacleCase {
    const char* Name;
    Obstacle Kind;
};

class UnwritableLogs : public LogFiles, public testing::WithParamInterface<ObstacleCase> { };

TEST_P(UnwritableLogs, AreSkippedSilentlyAndTheCallerGoesOn)
{
    // The daily log name uses the date set in SetUp.
    const std::vector<std::string> logs {"tool.log", "tool.perf.log", "tool_2026-12-06.log"};
    // Set only in the ReadOnlyFile case; it is declared outside the switch so it lives to the end
    // of the test.
    std::optional<FrozenFolder> frozen;
    switch (GetParam().Kind) {
    case Obstacle::MissingFolder:
        RemoveTree(FData);
        break;
    case Obstacle::DirectoryInPlace:
        for (const auto& name : logs)
            MakeDirs(FData + name);
        break;
    case Obstacle::FifoInPlace:
        for (const auto& name : logs)
            ASSERT_EQ(::mkfifo((FData + name).c_str(), 0600), 0);
        break;
    case Obstacle::ReadOnlyFile:
        RemoveTree(FData);
        // FData ends in '/', so cutting the last character gives the folder path itself.
        frozen.emplace(FData.substr(0, FData.size() - 1));
        if (!frozen->Available())
            GTEST_SKIP() << "no way to make a read-only folder here";
        for (const auto& name : logs)
            WriteFile(FData + name, "kept\r\n");
        ASSERT_TRUE(frozen->Freeze());
        break;
    }

    // Both streams are captured so the test can require that failed writes print nothing.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW({
        AppendErrorLog("error line");
        PerfLog("Step: one");
        AppendDailyLog({"14:03:07  panel line"});
    });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Reused for every stat call in the loop below.
    struct stat st { };
    for (const auto& name : logs) {
        SCOPED_TRACE(name);
        const std::string path = FData + name;
        switch (GetParam().Kind) {
        case Obstacle::MissingFolder:
            // The logging calls must not have recreated the removed data folder.
            EXPECT_NE(::stat(FData.c_str(), &st), 0);
            break;
        case Obstacle::DirectoryInPlace:
            // The directory standing in for a log must still be empty, so nothing was written
            // inside it.
            EXPECT_TRUE(ListNames(path).empty());
            break;
        case Obstacle::FifoInPlace:
            // The name must still be a FIFO, not replaced by a regular log file.
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
            break;
        case Obstacle::ReadOnlyFile:
            EXPECT_EQ(ReadWholeFile(path), "kept\r\n");
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Obstacles, UnwritableLogs,
    testing::Values(ObstacleCase {"DataFolderGone", Obstacle::MissingFolder},
        ObstacleCase {"DirectoryInPlaceOfTheLog", Obstacle::DirectoryInPlace},
        ObstacleCase {"FifoInPlaceOfTheLog", Obstacle::FifoInPlace},
        ObstacleCase {"ReadOnlyLogFile", Obstacle::ReadOnlyFile}),
    [](const testing::TestParamInfo<ObstacleCase>& info) { return std::string(info.param.Name); });

// UnprivilegedPrefix gives a command prefix for running as another user, or nothing, in which case
// the test is skipped. With an empty prefix, the data folder itself is also made read-only, so no
// new file can be created in it.
TEST(UnwritableLogsProcess, ReadOnlyLogFilesOfAnotherUserLeaveTheProgramRunning)
{
    const auto prefix = UnprivilegedPrefix();
    if (!prefix)
        GTEST_SKIP() << "cannot run a process as an unprivileged user here";
    // The temp folder is opened to 0755 so another user can enter it and run the copy.
    TempDir tmp;
    ::chmod(tmp.Path().c_str(), 0755);
    const std::string exe = tmp / "tool.exe";
    CopyExecutable(TS_SUPPORT_HELPER, exe);
    const std::string data = tmp / "data";
    for (const char* name : {"tool.log", "tool.perf.log"})
        WriteFile(data + "/" + name, "kept\r\n");
    // Mode 0444 leaves both logs readable but not writable.
    for (const auto& name : ListNames(data))
        ::chmod((data + "/" + name).c_str(), 0444);
    if (prefix->empty())
        ::chmod(data.c_str(), 0555);

    std::vector<std::string> argv = *prefix;
    // The helper gets the "logs" command and the data folder with its trailing slash.
    argv.insert(argv.end(), {exe, "logs", data + "/"});
    ChildProcess child(argv, EnvWith({{"XDG_RUNTIME_DIR", tmp.Path()}}));
    ASSERT_TRUE(child.Started());
    // Printing alive=1 and exiting with 0 show the helper carried on after its log writes failed.
    EXPECT_EQ(child.ReadLine(), "alive=1");
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(ReadWholeFile(data + "/tool.log"), "kept\r\n");
    EXPECT_EQ(ReadWholeFile(data + "/tool.perf.log"), "kept\r\n");
    // Two names mean that no daily log and no other file was created.
    EXPECT_EQ(ListNames(data).size(), 2u);
}
} // namespace
