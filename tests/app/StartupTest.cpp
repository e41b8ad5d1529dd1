/*
 * Tests the main window's start and close: the timing lines in the perf log and its file, the
 * build line in the log panel and the daily log, the notices for a fallback data folder and a
 * second instance, a failed self-check that exits before anything is saved, waiting on a worker
 * thread that calls back into the window, and closing by a signal or during a scan. Most tests
 * open the window through the WindowTest fixture and let it close when the owning pointer leaves
 * an inner block, so close behaviour is checked after that block.
 */
#include "AppTestSupport.h"

#include "DataFolder.h"
#include "InstanceLock.h"
#include "LogFiles.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Perf messages of a start with no session file, in order; tests compare whole lists against this.
const std::vector<std::string> kStartMessages = {"FormCreate: start", "FormCreate: directories/options loaded from ini",
    "LoadSessionFromFile: start", "LoadSessionFromFile: no session file, done",
    "FormCreate: end (about to show main window)"};
// Perf messages of a close with nothing to save; the close-during-scan test splices one extra line
// in after the first five entries.
const std::vector<std::string> kCloseMessages = {"FormDestroy: start", "FormDestroy: directories/options saved to ini",
    "SaveSessionToFile: start", "SaveSessionToFile: nothing to save, done", "FormDestroy: session save complete",
    "FormDestroy: FRows freed",
    "FormDestroy: end of explicit code (ListView/component teardown happens after this, outside FormDestroy, and is "
    "NOT captured by this log - compare this timestamp against when the process actually disappears from Task "
    "Manager to see how much time that costs)"};

TEST_F(WindowTest, StartAndCloseWriteTheirTimingLinesInOrder)
{
    {
        auto form = Open();
        EXPECT_EQ(PerfMessages(), kStartMessages);
        // The test clock moves 1234 ms before close, yet the close's first line must read 0ms and
        // total 0ms, which shows the close starts its own timing.
        Clock.Advance(1234);
    }
    std::vector<std::string> expected = kStartMessages;
    expected.insert(expected.end(), kCloseMessages.begin(), kCloseMessages.end());
    EXPECT_EQ(PerfMessages(), expected);
    const auto lines = FileLines(DataFile(".perf.log"));
    ASSERT_EQ(lines.size(), expected.size());
    EXPECT_EQ(lines[0], "09:26:53.000 | +     0ms | total      0ms | FormCreate: start");
    // kStartMessages.size() indexes the first close line; its first 41 characters cover the time,
    // step and total columns but not the message.
    EXPECT_EQ(lines[kStartMessages.size()].substr(0, 41), "09:26:53.000 | +     0ms | total      0ms")
        << "the close restarts the clock";
}

TEST_F(WindowTest, StartShowsTheBuildLineAndMirrorsItToTheDailyLog)
{
    auto form = Open();
    const std::vector<std::string> expected = {
        "09:26:53  Build marker: v45 (2026-08-22) - Telegram options require valid credentials before they can "
        "remain enabled"};
    EXPECT_EQ(PanelLines(*form), expected);
    // The daily log holds exactly the panel lines, so a plain start writes nothing else there.
    EXPECT_EQ(FileLines(DailyLogPath()), expected);
    EXPECT_EQ(Find<QLabel>(*form, "LblStatus")->text().toStdString(), "0 file(s) selected");
}

TEST_F(WindowTest, StartNamesTheFallbackFolderAndTheInstanceSuffix)
{
    const std::string data = Tmp.Path() + "/elsewhere/";
    MakeDirs(data);
    // Points the data folder at a separate directory; the window must report it as the folder used
    // in place of a read-only app folder, naming this path.
    SetDataFolderForTesting(data);
    // Another instance of the same program path holds the lock.
    const int fd = ::open(InstanceLockPath(AppDir() + "twinsift").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // LOCK_NB makes flock fail instead of block if the lock is taken; holding it here makes Open
    // see another instance.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    auto form = Open();
    // The suffix is this test process's pid because the window runs in this same process.
    const std::string pid = std::to_string(::getpid());
    const auto lines = PanelLines(*form);
    // Three lines: the first is not checked here, the second names the fallback folder and the
    // third the instance suffix.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "09:26:53  App folder is read-only - using " + data + " for settings/session/logs instead.");
    EXPECT_EQ(lines[2],
        "09:26:53  Another instance of this program is already running - this instance's session and "
        "log files are isolated with the suffix \"_" +
            pid + "\".");
    // The suffixed daily log goes into the fallback folder and holds the same lines as the panel.
    EXPECT_EQ(FileLines(data + "twinsift_" + pid + "_2026-03-14.log"), lines);
    // Closing writes the settings; the ini keeps its plain name even though session and logs carry
    // the suffix.
    form.reset();
    EXPECT_TRUE(FileExistsLong(data + "twinsift.ini")) << "the settings file is shared, without suffix";
    ::close(fd);
}

TEST_F(WindowTest, AFailedSelfCheckShowsFatalAndEndsWithoutSaving)
{
    WriteIni("[Directories]\r\nCount=1\r\nDir0=/kept\r\n");
    // Copy of the ini taken so the test can show a failed start left it byte for byte unchanged.
    const std::string before = ReadWholeFile(IniPath());
    // The self-check hook throws; its message must reach the fatal dialog word for word.
    SelfCheck = [] { throw std::runtime_error("CRC-32 self-check failed: got 0x00000000"); };
    // Dialog text is echoed to stderr so EXPECT_EXIT can match it; the regex escapes the brackets.
    Dialogs.EchoToStderr = true;
    GTEST_FLAG_SET(death_test_style, "fast");
    // Open must end the child process with exit code 1; the checks after it find no save, no later
    // start step and no daily log.
    EXPECT_EXIT(Open(), ::testing::ExitedWithCode(1), "\\[message\\] FATAL: CRC-32 self-check failed: got 0x00000000");
    EXPECT_EQ(ReadWholeFile(IniPath()), before);
    EXPECT_EQ(PerfMessages(), std::vector<std::string> {"FormCreate: start"});
    EXPECT_FALSE(FileExistsLong(DailyLogPath()));
}

TEST_F(WindowTest, WaitingForTheScanThreadKeepsItsCallsIntoTheWindowFlowing)
{
    auto form = Open();
    int delivered = 0;
    // The worker posts 20 lambdas with BlockingQueuedConnection, so each post waits until the
    // window's thread runs it; if WaitForThread stopped the event loop, the first post would never
    // return and the thread would never finish.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        // Like the scan thread: every event waits until the window has handled it.
        for (int i = 0; i < 20; ++i)
            QMetaObject::invokeMethod(
                form.get(),
                [&] {
                    form->Log().AddLogLine("event");
                    ++delivered;
                },
                Qt::BlockingQueuedConnection);
    }));
    thread->start();
    // WaitForThread must keep handling events while it waits, so the queued calls run here on the
    // test's thread.
    TScanRunner::WaitForThread(thread.get());
    EXPECT_TRUE(thread->isFinished());
    EXPECT_EQ(delivered, 20);
    TScanRunner::WaitForThread(thread.get()) /* already finished: returns at once */;
    // A null thread is accepted and returns without waiting.
    TScanRunner::WaitForThread(nullptr);
}

// Parameterised by the signal number sent to the child process.
class CloseSignalTest : public ::testing::TestWithParam<int> { };

// The real program, in a folder of its own (its data folder), closed by a signal.
TEST_P(CloseSignalTest, ASignalClosesTheWindowAndRunsTheShutDown)
{
    TempDir tmp;
    const std::string exe = tmp / "twinsift";
    // The program is copied into a temp folder so that folder becomes its data folder, where the
    // test then reads the perf log and ini.
    ASSERT_EQ(RunShell("cp '" + std::string(TWINSIFT_EXE) + "' '" + exe + "'"), 0);
    // The [Mine] section is not one the program writes; the test checks it survives the save on
    // close.
    WriteFile(tmp / "twinsift.ini", "[Directories]\r\nCount=1\r\nDir0=/from-before\r\n[Mine]\r\nX=1\r\n");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child runs the program on the offscreen platform so no display is needed; _exit(127) is
    // reached only if execl fails.
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Wait (bounded) until the window is up, then signal it.
    bool up = false;
    // Polls the perf log up to 400 times at 50 ms, about 20 seconds, for the line written just
    // before the window shows.
    for (int i = 0; i < 400 && !up; ++i) {
        up = ReadWholeFile(tmp / "twinsift.perf.log").find("FormCreate: end") != std::string::npos;
        if (!up)
            ::usleep(50000);
    }
    ASSERT_TRUE(up);
    // Exit status 0 and the close's last perf line show that the signal led to the normal shutdown
    // instead of killing the process.
    ASSERT_EQ(::kill(pid, GetParam()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string perf = ReadWholeFile(tmp / "twinsift.perf.log");
    EXPECT_NE(perf.find("FormDestroy: end of explicit code"), std::string::npos) << perf;
    const std::string ini = ReadWholeFile(tmp / "twinsift.ini");
    // Dir0 is kept and now followed by Locked0=0, so the directory list was written out again on
    // close.
    EXPECT_NE(ini.find("Dir0=/from-before\r\nLocked0=0\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[Mine]\r\nX=1\r\n"), std::string::npos) << ini;
    // An [Options] section appears only if the program saved its options on close.
    EXPECT_NE(ini.find("[Options]\r\n"), std::string::npos) << ini;
}

// sigabbrev_np gives the signal's short name, such as TERM, to name each case.
INSTANTIATE_TEST_SUITE_P(Signals, CloseSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
    [](const auto& info) { return std::string(sigabbrev_np(info.param)); });
} // namespace

namespace {
TEST_F(WindowTest, ClosingDuringAScanSavesFirstThenCancelsAndWaitsForTheThread)
{
    // Fifty 4096-byte files in 5 folders, with 7 byte patterns, give the scan enough work to still
    // be running when the window closes.
    for (int i = 0; i < 50; ++i)
        WriteFile(Tmp / ("tree/d" + std::to_string(i % 5) + "/f" + std::to_string(i)), PatternBytes(4096, i % 7));
    {
        auto form = Open();
        form->Folders().Append(Tmp / "tree", false);
        Find<QPushButton>(*form, "BtnScan")->click();
        // The inner block ends while the scan runs, so the window closes mid-scan.
        ASSERT_TRUE(form->Scan().Running());
    }
    // The end-of-scan handling does not run at close.
    for (const std::string& line : FileLines(DailyLogPath()))
        EXPECT_TRUE(
            line.find("Scan Complete.") == std::string::npos && line.find("Scan Cancelled.") == std::string::npos)
            << line;
    // The close messages are split after the fifth, the session save, with the thread-stop line
    // between: settings and session are saved before the scan is stopped and waited for.
    std::vector<std::string> expected = kStartMessages;
    expected.insert(expected.end(), kCloseMessages.begin(), kCloseMessages.begin() + 5);
    expected.push_back("FormDestroy: scan thread stopped/freed");
    expected.insert(expected.end(), kCloseMessages.begin() + 5, kCloseMessages.end());
    EXPECT_EQ(PerfMessages(), expected);
    // The folder added before the scan was still saved at close.
    EXPECT_NE(ReadWholeFile(IniPath()).find("Dir0=" + Tmp / "tree"), std::string::npos);
}
} // namespace
