/*
 * Tests FormatSize's unit thresholds and decimal separator, and the timing gates of TScanProgress.
 * The ProgressTest fixture drives TScanProgress with a manual clock and records every event it
 * raises in order. The tests check the ETA text, the 80 ms window that the current file name and
 * the file percent share, and the 250 ms wait for the overall percent during reads. They also
 * check the one-second files-left refresh, the two-second ETA delay and the one-time small-files
 * notice. Two full TDupFinder scans show that each byte is budgeted once and the bar runs from 0
 * to 100.
 */
#include "Clock.h"
#include "EngineFixture.h"
#include "ScanProgress.h"

namespace {
struct SizeText {
    int64_t Bytes;
    std::string Text;
};
void PrintTo(const SizeText& c, std::ostream* os) { *os << c.Bytes; }

class FormatSizeTable : public ::testing::TestWithParam<SizeText> { };

TEST_P(FormatSizeTable, Text) { EXPECT_EQ(FormatSize(GetParam().Bytes), GetParam().Text); }

// A unit is kept while the value is at most 1024 of it: 1024 stays "1024 B" and 1048576 is
// "1024.00 KB", and one byte more moves up a unit, as 1025/1024 gives "1.00 KB".
INSTANTIATE_TEST_SUITE_P(Thresholds, FormatSizeTable,
    ::testing::Values(SizeText {0, "0 B"}, SizeText {-5, "-5 B"}, SizeText {1024, "1024 B"}, SizeText {1025, "1.00 KB"},
        SizeText {1536, "1.50 KB"}, SizeText {1048576, "1024.00 KB"}, SizeText {1048577, "1.00 MB"},
        SizeText {1073741824, "1024.00 MB"}, SizeText {1073741825, "1.00 GB"},
        SizeText {5LL * 1073741824 + 536870912, "5.50 GB"},
        // An exact half of a hundredth rounds away from zero.
        SizeText {1152, "1.13 KB"}, SizeText {1179648, "1.13 MB"}, SizeText {1174405120, "1.09 GB"}));

TEST(FormatSize, UsesTheUsersDecimalSeparator)
{
    SetDecimalSeparatorForTesting(',');
    EXPECT_EQ(FormatSize(1536), "1,50 KB");
    // A whole byte count has no decimals, so the separator does not show.
    EXPECT_EQ(FormatSize(1000), "1000 B");
    // '\0' ends the comma override, so later cases in the same process, which expect '.', are
    // unaffected.
    SetDecimalSeparatorForTesting('\0');
}

// The progress accounting alone, its events recorded and time in the test's hands. Every
// state is reached through the calls a scan makes, in the order it makes them.
class ProgressTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Events.OnOverallProgress = [this](int p) { Overall.push_back(p); };
        Events.OnFileProgress = [this](int p) { FileProgress.push_back(p); };
        Events.OnCurrentFile = [this](const std::string& s) { Current.push_back(s); };
        Events.OnEta = [this](const std::string& s) { Eta.push_back(s); };
        Events.OnFilesLeft = [this](const std::string& s) { FilesLeft.push_back(s); };
        Events.OnNotice = [this](const std::string& s) { Notice.push_back(s); };
    }
    // A run of `files` files worth `bytes`, read completely at this moment.
    void Run(int32_t files, int64_t bytes)
    {
        // BeginRun sets the run's byte budget, AccountBytes credits all of it, and EndRun counts
        // the files; as SpeedRefresh shows, EndRun reports the overall percent without waiting.
        Progress.BeginRun(bytes);
        Progress.AccountBytes(bytes);
        Progress.EndRun(files);
    }

    ManualClock Clock;
    // Installs the manual clock for the fixture's lifetime, so time moves only through
    // Clock.Advance.
    ScopedClock Use {Clock};
    TFinderEvents Events;
    // Declared after Events because members are built in declaration order and Progress is
    // constructed from Events.
    TScanProgress Progress {Events};
    std::vector<int> Overall, FileProgress;
    std::vector<std::string> Current, Eta, FilesLeft, Notice;
};

struct EtaCase {
    int64_t Seconds;
    std::string Text;
};
void PrintTo(const EtaCase& c, std::ostream* os) { *os << c.Seconds << " s"; }

class EtaTexts : public ProgressTest, public ::testing::WithParamInterface<EtaCase> { };

// Two seconds of reading at 1 MB/s with half the budget done: the rest takes `Seconds`.
TEST_P(EtaTexts, Text)
{
    const int64_t rate = 1000000;
    // For 125 s the budget is 250,000,000 bytes and 2,000,000 are read in 2000 ms, so 1 MB/s; half
    // of the budget, 125,000,000 bytes, remains: 125 s, "ETA: 2m 5s".
    Progress.Start(2 * GetParam().Seconds * rate, 0);
    Progress.CountRead(2 * rate);
    Clock.Advance(2000);
    // With 0 seconds the budget is 0, and a fraction of 1.0 marks the work as done.
    Progress.UpdateEta(GetParam().Seconds == 0 ? 1.0 : 0.5);
    ASSERT_EQ(Eta.size(), 1u);
    EXPECT_EQ(Eta[0], GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Table, EtaTexts,
    ::testing::Values(EtaCase {3725, "ETA: 1h 2m 5s"}, EtaCase {3600, "ETA: 1h 0m 0s"}, EtaCase {125, "ETA: 2m 5s"},
        EtaCase {59, "ETA: 59s"}, EtaCase {0, "ETA: 0s"}));

TEST_F(ProgressTest, FullFractionIsTreatedAsNearlyDone)
{
    Progress.Start(1000000000, 0);
    Progress.CountRead(2000000);
    Clock.Advance(2000);
    Progress.UpdateEta(1.5);
    // 0.1% of 1 GB left at 1 MB/s.
    EXPECT_EQ(Eta, (std::vector<std::string> {"ETA: 1s"}));
}

TEST_F(ProgressTest, CurrentFileAndFileProgressShareTheEightyMillisecondGate)
{
    // Shown at once; then everything in the next 79 ms is dropped: the name "b", the 50% and
    // "Comparing: /x/c".
    Progress.ReportCurrentFile("a");
    Clock.Advance(79);
    Progress.ReportCurrentFile("b");
    Progress.ReportFileProgress(1, 2);
    Progress.ReportCurrentFile("Comparing: ", "/x/c");
    EXPECT_EQ(Current, (std::vector<std::string> {"a"}));
    EXPECT_TRUE(FileProgress.empty());
    Clock.Advance(1);
    // At exactly 80 ms the window opens again; the two-argument form puts the prefix before the
    // path's last component only, giving "Comparing: d".
    Progress.ReportCurrentFile("Comparing: ", "/x/d");
    Progress.ReportFileProgress(1, 2);
    EXPECT_EQ(Current, (std::vector<std::string> {"a", "Comparing: d"}));
    EXPECT_TRUE(FileProgress.empty()) << "the same 80 ms window";
    Clock.Advance(80);
    Progress.ReportFileProgress(1, 8); // 12.5 rounds to the even 12
    Progress.ReportFileProgress(1, 0);
    Progress.ReportFileProgress(1, 4);
    Progress.ReportCurrentFile("e");
    EXPECT_EQ(FileProgress, (std::vector<int> {12}));
    EXPECT_EQ(Current.size(), 2u) << "a file percent closes the gate for the name too";
}

TEST_F(ProgressTest, OverallPercentDuringReadsWaitsTwoHundredFiftyMilliseconds)
{
    // Start reports 0% at once; this run's budget is 1000 bytes.
    Progress.Start(1000, 1);
    Progress.BeginRun(1000);
    Clock.Advance(249);
    Progress.AccountBytes(100);
    EXPECT_EQ(Overall, (std::vector<int> {0})) << "only the start's 0";
    Clock.Advance(1);
    // At 250 ms, 100 + 150 = 250 of 1000 bytes gives 25%.
    Progress.AccountBytes(150);
    EXPECT_EQ(Overall, (std::vector<int> {0, 25}));
    EXPECT_TRUE(FilesLeft.empty()) << "the speed refresh still waits for its second";
    // More bytes than the budget: the run's count stops at 1000, while the total read keeps all
    // 5250.
    Progress.AccountBytes(5000);
    EXPECT_EQ(Progress.RunBytesDone(), 1000) << "never more than the run's budget";
    EXPECT_EQ(Progress.TotalBytesRead(), 5250);
    EXPECT_EQ(Overall.back(), 100);
}

TEST_F(ProgressTest, SpeedRefreshWaitsOneSecondAndEtaTwoSeconds)
{
    Progress.Start(1000000, 10);
    Run(4, 400000);
    EXPECT_EQ(Overall, (std::vector<int> {0, 40})) << "the end of a run reports at once";
    Clock.Advance(999);
    Progress.UpdateEta(0.4);
    EXPECT_TRUE(FilesLeft.empty());
    Clock.Advance(1);
    Progress.UpdateEta(0.4);
    // 10 - 4 = 6 files; 1,000,000 - 400,000 = 600,000 bytes, and 600,000 / 1024 = 585.94 KB; the 4
    // files done in the first second give ~4 files/sec.
    EXPECT_EQ(FilesLeft, (std::vector<std::string> {"6 files / 585.94 KB left (~4 files/sec)"}));
    EXPECT_TRUE(Eta.empty()) << "no ETA in the first 2000 ms";
    Run(6, 100000);
    Clock.Advance(1000);
    // At 2000 ms, with all 10 files counted, the files-left text is cleared and the ETA is shown
    // for the first time.
    Progress.UpdateEta(0.5);
    EXPECT_EQ(FilesLeft.back(), "") << "all files done";
    // 400,000 then 100,000 bytes a second, smoothed: 364,000 B/s for the 500,000 left.
    EXPECT_EQ(Eta, (std::vector<std::string> {"ETA: 1s"}));
}

TEST_F(ProgressTest, NoEtaInASecondWithoutReads)
{
    Progress.Start(1000, 2);
    Clock.Advance(5000);
    Progress.UpdateEta(0.5);
    // With no reads the rate is left out of the text, and no ETA is shown.
    EXPECT_EQ(FilesLeft, (std::vector<std::string> {"2 files / 1000 B left"}));
    EXPECT_TRUE(Eta.empty());
}

TEST_F(ProgressTest, NoticeComesOnceAfterThreeSecondsAboveOneFilePerSecond)
{
    // Five files done in the second before a refresh `at` ms after the start.
    auto fiveFilesBy = [this](uint32_t at) {
        Progress.Start(0, 100);
        // The first refresh comes a second before `at` with no files done, so the five files that
        // follow give 5 per second at `at`.
        Clock.Advance(at - 1000);
        Progress.UpdateEta(0.05);
        Run(5, 0);
        Clock.Advance(1000);
        Progress.UpdateEta(0.1);
    };
    fiveFilesBy(3000);
    EXPECT_TRUE(Notice.empty()) << "3000 ms is not yet more than 3000";
    fiveFilesBy(3001);
    ASSERT_EQ(Notice.size(), 1u);
    EXPECT_EQ(Notice[0],
        "Files are now too small for the Current File progress bar to show anything meaningful.\t"
        "(processing faster than 1 file/sec, ~5 files/sec)");
    Run(10, 0);
    Clock.Advance(6000);
    Progress.UpdateEta(0.3);
    EXPECT_EQ(Notice.size(), 1u);
    // 100 - 5 - 10 = 85 files left, and no second notice in this pass.
    EXPECT_EQ(FilesLeft.back(), "85 files / 0 B left (~5 files/sec)");
    // A fresh Start begins a new pass, which may give the notice again.
    fiveFilesBy(3001);
    EXPECT_EQ(Notice.size(), 2u) << "a new pass may say it again";
}

TEST_F(ProgressTest, EachByteIsReadOnceInBothModesAndTheBarEndsAtAHundred)
{
    const std::string data = PatternBytes(100000, 3);
    for (const char* n : {"r/a", "r/b", "r/c"})
        Put(n, data);
    for (bool trust : {false, true}) {
        // The third option is the trust flag: ReadPlanTest shows that groups are byte-confirmed
        // only when it is false.
        TDupFinder f(TScanOptions {{}, 0, trust});
        int64_t doneAtGroup = -1;
        std::vector<int> overall;
        // Records the run's counted bytes at the moment the group is announced.
        f.Events().OnGroupFound = [&](TDuplicateGroup*, int) { doneAtGroup = f.Progress().RunBytesDone(); };
        f.Events().OnOverallProgress = [&](int p) { overall.push_back(p); };
        f.MapFiles({P("r")});
        f.FindDuplicates();
        EXPECT_EQ(f.Progress().TotalBytes(), 3 * 100000);
        // Hashing, or the byte check in lockstep, reads each file once.
        EXPECT_EQ(doneAtGroup, 3 * 100000);
        // Besides: the quick hash's 64 KiB and the last 4 KiB of each file.
        EXPECT_EQ(f.Progress().TotalBytesRead(), 3 * (100000 + 65536 + 4096));
        EXPECT_EQ(overall.front(), 0);
        EXPECT_EQ(overall.back(), 100);
    }
}

TEST_F(ProgressTest, EmptyFilesOnlyGiveTheInitialZeroPercent)
{
    for (const char* n : {"r/a", "r/b", "r/c"})
        Put(n, "");
    TDupFinder f(0);
    // Copies the fixture's recording handlers into the finder, so the vectors collect its events.
    f.Events() = Events;
    // Each group found moves time 5 s, past every gate, so the empty results below cannot come
    // from a closed window.
    f.Events().OnGroupFound = [this](TDuplicateGroup*, int) { Clock.Advance(5000); };
    f.MapFiles({P("r")});
    f.FindDuplicates();
    EXPECT_EQ(f.Progress().TotalBytes(), 0);
    EXPECT_EQ(Overall, (std::vector<int> {0}));
    EXPECT_TRUE(Eta.empty());
    EXPECT_TRUE(FilesLeft.empty());
    // The three empty files have equal content and form one group.
    EXPECT_EQ(f.Groups().size(), 1u);
}
} // namespace
