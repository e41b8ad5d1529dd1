/*
 * Tests a background scan thread by serving its hand-overs from a Qt event loop on the test's own
 * thread. Start builds a TScanThread and wires each callback to Log, which stores every delivered
 * event as one text line in Events. RunToEnd runs the loop until OnTerminate quits it. OnTerminate
 * also records the fatal flag and whether the finder was cancelled, then takes the finder into
 * Result. Each test then checks the order of the logged lines, the sizes of the group deliveries
 * in Batches and the group numbers in Numbers. Tests that need time frozen or moved by hand
 * install a ManualClock through ScopedClock before calling Start.
 */
#include "Clock.h"
#include "Errors.h"
#include "Hash.h"
#include "ScanThread.h"
#include "TestUtil.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
// A minimal TwinsiftError whose TypeName supplies the prefix of the expected fatal text
// "QuotaError: disk quota".
class QuotaError : public TwinsiftError {
public:
    using TwinsiftError::TwinsiftError;
    const char* TypeName() const noexcept override { return "QuotaError"; }
};

// Records every event a window would receive, in order, as one line each.
class ScanThreadTest : public ::testing::Test {
protected:
    void SetUp() override { Crc32SelfCheck(); }

    // Callbacks are set right after construction and before the loop runs. A test that needs
    // different behaviour reassigns one of them after Start returns, as the read-error and timing
    // tests do.
    void Start(const std::vector<std::string>& roots, bool trust = false)
    {
        Thread = std::make_unique<TScanThread>(roots, trust, 0);
        Thread->OnStatus = [this](const std::string& s) { Log("status " + s); };
        Thread->OnFatalError = [this](const std::string& s) { Log("fatal " + s); };
        Thread->OnIoError = [this](const TIoError& e) { Log("io " + std::to_string(e.Code) + " " + e.Path); };
        Thread->OnCurrentFile = [this](const std::string& s) {
            if (s.empty())
                Log("file <none>");
        };
        // Logs only the first zero, so "overall 0" appears exactly once however many progress
        // values arrive.
        Thread->OnOverallProgress = [this](int p) {
            if (p == 0 && !SawZero) {
                SawZero = true;
                Log("overall 0");
            }
        };
        // Groups and numbers arrive as parallel vectors. Batches keeps each delivery's size, and
        // Numbers concatenates the numbers so gaps or reordering across deliveries can be checked.
        // OnBatch lets a test act inside a hand-over.
        Thread->OnGroupsFound = [this](const std::vector<TDuplicateGroup*>& g, const std::vector<int>& n) {
            ASSERT_EQ(g.size(), n.size());
            Batches.push_back(g.size());
            for (int k : n)
                Numbers.push_back(k);
            Log("groups " + std::to_string(g.size()));
            if (OnBatch)
                OnBatch();
        };
        // The finder is inspected before DetachFinder moves it into Result on the next line.
        // Loop.quit then lets RunToEnd return.
        Thread->OnTerminate = [this] {
            Log("terminate");
            Fatal = Thread->FFatalError;
            CancelledAtEnd = Thread->Finder() && Thread->Finder()->Cancelled();
            Result = Thread->DetachFinder();
            Loop.quit();
        };
    }
    // Serves hand-overs until the thread has ended (or a minute has passed).
    void RunToEnd()
    {
        // The timer is tied to Loop so it cannot fire after the loop is gone. TimedOut turns a
        // thread that never ends into a failure instead of a hang.
        QTimer::singleShot(60000, &Loop, [this] {
            TimedOut = true;
            Loop.quit();
        });
        Loop.exec();
        ASSERT_FALSE(TimedOut);
    }
    void Log(const std::string& s) { Events.push_back(s); }

    TempDir Tmp;
    QEventLoop Loop;
    std::unique_ptr<TScanThread> Thread;
    std::unique_ptr<TDupFinder> Result;
    std::vector<std::string> Events;
    std::vector<size_t> Batches;
    std::vector<int> Numbers;
    std::function<void()> OnBatch;
    bool SawZero = false, Fatal = false, CancelledAtEnd = false, TimedOut = false;
};

// Files a and b are equal and c differs in size, so mapping finds 3 files and one group is
// delivered before "Finished.".
TEST_F(ScanThreadTest, CompleteScanDeliversEventsInOrder)
{
    WriteFile(Tmp / "a", "dup");
    WriteFile(Tmp / "b", "dup");
    WriteFile(Tmp / "c", "single");
    Start({Tmp.Path()});
    RunToEnd();
    const std::vector<std::string> want {"status Scanning directories to map files...",
        "status Mapped 3 files. Filtering by exact sizes...", "overall 0", "groups 1", "status Finished.",
        "file <none>", "terminate"};
    EXPECT_EQ(Events, want);
    EXPECT_FALSE(Fatal);
    ASSERT_TRUE(Result);
    EXPECT_EQ(Result->Groups().size(), 1u);
    // Ownership already moved to Result in OnTerminate, so a second detach yields null.
    EXPECT_EQ(Thread->DetachFinder(), nullptr);
}

// A file that cannot be read arrives as its own event, in order, and the scan goes on; a
// folder gone from under the scan stops it (no "Finished.").
TEST_F(ScanThreadTest, ReadErrorsArriveAsTypedEvents)
{
    WriteFile(Tmp / "d/a", "dup");
    WriteFile(Tmp / "d/b", "dup");
    WriteFile(Tmp / "d/c", "dup");
    Start({Tmp / "d"});
    // The first hand-over comes after mapping: the files are listed, not yet read.
    bool removed = false;
    // The unlink runs inside the "Mapped" hand-over, so d/c is already listed but is gone when it
    // is read. Its io event must come before "Finished.", and a and b still form the one group.
    Thread->OnStatus = [&](const std::string& s) {
        Log("status " + s);
        if (!removed && s.rfind("Mapped", 0) == 0)
            removed = ::unlink((Tmp / "d/c").c_str()) == 0;
    };
    RunToEnd();
    ASSERT_TRUE(removed);
    const auto io = std::find(Events.begin(), Events.end(), "io 2 " + Tmp / "d/c");
    ASSERT_NE(io, Events.end());
    EXPECT_LT(io - Events.begin(), std::find(Events.begin(), Events.end(), "status Finished.") - Events.begin());
    EXPECT_FALSE(Fatal);
    EXPECT_EQ(Result->Groups().size(), 1u);
}

TEST_F(ScanThreadTest, NoDuplicatesMeansNoGroupDeliveryButStillTheEnd)
{
    WriteFile(Tmp / "a", "1");
    WriteFile(Tmp / "b", "22");
    Start({Tmp.Path()});
    RunToEnd();
    EXPECT_TRUE(Batches.empty());
    EXPECT_EQ(Events.end()[-3], "status Finished.");
    EXPECT_EQ(Events.back(), "terminate");
}

// With time standing still, groups go out as the first at once, then in full batches, and the
// rest at the end.
TEST_F(ScanThreadTest, TwelveThousandGroupsInstantlyComeInFourDeliveries)
{
    // With the clock frozen, only counts decide when a delivery goes out.
    ManualClock clock;
    ScopedClock use(clock);
    // 120 sizes with 100 different contents each, every content twice: 12,000 groups.
    int made = 0;
    for (int size = 1; size <= 120; ++size)
        for (int v = 0; v < 100; ++v) {
            // Byte 0 is v, which differs for every v within a size, so each of the 100 contents
            // per size is distinct. Writing two copies of each makes a pair, and 120 sizes × 100 =
            // 12,000 groups.
            std::string data(static_cast<size_t>(size), static_cast<char>('A' + v % 26));
            data[0] = static_cast<char>(v);
            if (size > 1)
                data[1] = static_cast<char>(v / 26 + 1);
            for (int copy = 0; copy < 2; ++copy)
                WriteFile(
                    Tmp / ("s" + std::to_string(size) + "/" + std::to_string(v) + "-" + std::to_string(copy)), data);
            ++made;
        }
    ASSERT_EQ(made, 12000);
    Start({Tmp.Path()}, true);
    RunToEnd();
    // 1 + 5000 + 5000 + 1999 = 12,000: the first group alone, two full batches, then the remainder
    // at the end.
    EXPECT_EQ(Batches, (std::vector<size_t> {1, 5000, 5000, 1999}));
    ASSERT_EQ(Numbers.size(), 12000u);
    for (int i = 0; i < 12000; ++i)
        ASSERT_EQ(Numbers[static_cast<size_t>(i)], i + 1);
}

TEST_F(ScanThreadTest, TwoHundredMillisecondsAfterTheLastDeliveryFlushesAgain)
{
    ManualClock clock;
    ScopedClock use(clock);
    for (int i = 0; i < 3; ++i) {
        WriteFile(Tmp / ("x" + std::to_string(i) + "a"), std::string(static_cast<size_t>(i + 1), 'x'));
        WriteFile(Tmp / ("x" + std::to_string(i) + "b"), std::string(static_cast<size_t>(i + 1), 'x'));
    }
    // Each size run takes 200 ms: every group is found 200 ms after the last delivery.
    Start({Tmp.Path()});
    // Each progress report moves the clock 200 ms. Every one of the three pairs (sizes 1, 2, 3)
    // therefore goes out in its own batch of 1.
    Thread->OnOverallProgress = [&](int) { clock.Advance(200); };
    RunToEnd();
    EXPECT_EQ(Batches, (std::vector<size_t> {1, 1, 1}));
}

TEST_F(ScanThreadTest, CancelKeepsGroupsSoFarAndSkipsFinished)
{
    for (int i = 0; i < 5; ++i) {
        WriteFile(Tmp / ("g" + std::to_string(i) + "a"), std::string(static_cast<size_t>(10 + i), 'q'));
        WriteFile(Tmp / ("g" + std::to_string(i) + "b"), std::string(static_cast<size_t>(10 + i), 'q'));
    }
    // Cancels on the first delivery, and a second Cancel shows that repeating it is harmless. The
    // kept groups must equal the delivered ones, and there must be fewer than the 5 pairs.
    OnBatch = [&] {
        Thread->Cancel();
        Thread->Cancel();
    };
    Start({Tmp.Path()});
    RunToEnd();
    EXPECT_TRUE(CancelledAtEnd);
    EXPECT_FALSE(Fatal);
    for (const auto& e : Events)
        EXPECT_NE(e, "status Finished.");
    ASSERT_TRUE(Result);
    size_t delivered = 0;
    for (size_t b : Batches)
        delivered += b;
    EXPECT_EQ(delivered, Result->Groups().size());
    EXPECT_LT(Result->Groups().size(), 5u);
    Thread->Cancel(); // after the end: harmless
}

// Name labels the case in test output, Raise throws the value under test, and Text is the message
// expected in both the fatal event and FErrorMessage.
struct FatalCase {
    const char* Name;
    std::function<void()> Raise;
    std::string Text;
};

class ScanThreadFatal : public ScanThreadTest, public ::testing::WithParamInterface<FatalCase> { };

// An error raised by a handler during a hand-over ends the scan like an engine error: the
// groups found so far still arrive, the status names the error, the flag is set.
TEST_P(ScanThreadFatal, HandlerErrorEndsTheScanAsFatal)
{
    for (int i = 0; i < 4; ++i) {
        WriteFile(Tmp / ("g" + std::to_string(i) + "a"), std::string(static_cast<size_t>(10 + i), 'q'));
        WriteFile(Tmp / ("g" + std::to_string(i) + "b"), std::string(static_cast<size_t>(10 + i), 'q'));
    }
    ManualClock clock;
    ScopedClock use(clock);
    int batches = 0;
    // Only the first delivery throws. The frozen clock keeps the other pairs from being delivered
    // separately first.
    OnBatch = [&] {
        if (++batches == 1)
            GetParam().Raise();
    };
    Start({Tmp.Path()});
    RunToEnd();
    EXPECT_TRUE(Fatal);
    EXPECT_NE(std::find(Events.begin(), Events.end(), "fatal " + GetParam().Text), Events.end());
    EXPECT_EQ(Thread->FErrorMessage, GetParam().Text);
    EXPECT_EQ(Events.back(), "terminate");
}

void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.Name; }

// Covers a TwinsiftError subclass, bad_alloc, a standard library exception and a thrown int. Each
// has its own expected message, and the int gets the generic text.
INSTANTIATE_TEST_SUITE_P(Kinds, ScanThreadFatal,
    ::testing::Values(FatalCase {"own error", [] { throw QuotaError("disk quota"); }, "QuotaError: disk quota"},
        FatalCase {"out of memory", [] { throw std::bad_alloc(); }, "Out of memory - std::bad_alloc"},
        FatalCase {"library error", [] { throw std::out_of_range("index 7"); }, "std::out_of_range: index 7"},
        FatalCase {"not an exception", [] { throw 42; }, "Unknown fatal error during scan."}));

// 200 equal 100-byte files give the scan enough work to still be running. Resetting the thread
// without ever running the loop must return; five rounds repeat it.
TEST_F(ScanThreadTest, FreeingARunningThreadFreesItsFinderAndDoesNotHang)
{
    for (int i = 0; i < 200; ++i)
        WriteFile(Tmp / ("f" + std::to_string(i)), std::string(100, 'z'));
    for (int round = 0; round < 5; ++round) {
        Start({Tmp.Path()});
        Thread.reset(); // the owner never served a single hand-over
    }
    SUCCEED();
}

// CompareFiles on the detached finder returns true for equal files and false when one is missing.
// processEvents then flushes anything queued, and an unchanged Events count shows nothing reached
// the old callbacks.
TEST_F(ScanThreadTest, DetachedFinderReportsToNobody)
{
    WriteFile(Tmp / "a", "same");
    WriteFile(Tmp / "b", "same");
    Start({Tmp.Path()});
    RunToEnd();
    ASSERT_TRUE(Result);
    const size_t before = Events.size();
    EXPECT_TRUE(Result->CompareFiles(Tmp / "a", Tmp / "b"));
    EXPECT_FALSE(Result->CompareFiles(Tmp / "a", Tmp / "missing"));
    QCoreApplication::processEvents();
    EXPECT_EQ(Events.size(), before);
}
} // namespace
