#include "Clock.h"
#include "EngineFixture.h"

namespace {
struct SizeText {
    int64_t Bytes;
    std::string Text;
};
void PrintTo(const SizeText& c, std::ostream* os) { *os << c.Bytes; }

class FormatSizeTable : public ::testing::TestWithParam<SizeText> {};

TEST_P(FormatSizeTable, Text) { EXPECT_EQ(FormatSize(GetParam().Bytes), GetParam().Text); }

INSTANTIATE_TEST_SUITE_P(Thresholds, FormatSizeTable,
    ::testing::Values(SizeText{0, "0 B"}, SizeText{-5, "-5 B"}, SizeText{1024, "1024 B"}, SizeText{1025, "1.00 KB"},
        SizeText{1536, "1.50 KB"}, SizeText{1048576, "1024.00 KB"}, SizeText{1048577, "1.00 MB"},
        SizeText{1073741824, "1024.00 MB"}, SizeText{1073741825, "1.00 GB"},
        SizeText{5LL * 1073741824 + 536870912, "5.50 GB"},
        // An exact half of a hundredth rounds away from zero.
        SizeText{1152, "1.13 KB"}, SizeText{1179648, "1.13 MB"}, SizeText{1174405120, "1.09 GB"}));

TEST(FormatSize, UsesTheUsersDecimalSeparator)
{
    SetDecimalSeparatorForTesting(',');
    EXPECT_EQ(FormatSize(1536), "1,50 KB");
    EXPECT_EQ(FormatSize(1000), "1000 B");
    SetDecimalSeparatorForTesting('\0');
}

// A finder with its progress events recorded and time in the test's hands.
class ProgressTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        F = std::make_unique<TDupFinder>(0);
        F->OnOverallProgress = [this](int p) { Overall.push_back(p); };
        F->OnFileProgress = [this](int p) { FileProgress.push_back(p); };
        F->OnCurrentFile = [this](const std::string& s) { Current.push_back(s); };
        F->OnEta = [this](const std::string& s) { Eta.push_back(s); };
        F->OnFilesLeft = [this](const std::string& s) { FilesLeft.push_back(s); };
        F->OnNotice = [this](const std::string& s) { Notice.push_back(s); };
    }
    // Speed refresh state: comparison started `sinceStart` ms ago, last refresh `dt` ms ago.
    void Prime(uint32_t sinceStart, uint32_t dt)
    {
        const uint32_t now = Clock.TickMs();
        F->FStartTick = now - sinceStart;
        F->FLastTick = now - dt;
    }

    ManualClock Clock;
    ScopedClock Use{Clock};
    std::unique_ptr<TDupFinder> F;
    std::vector<int> Overall, FileProgress;
    std::vector<std::string> Current, Eta, FilesLeft, Notice;
};

struct EtaCase {
    int64_t Seconds;
    std::string Text;
};
void PrintTo(const EtaCase& c, std::ostream* os) { *os << c.Seconds << " s"; }

class EtaTexts : public ProgressTest, public ::testing::WithParamInterface<EtaCase> {};

// One second of reading at 1 MB/s with half the budget done: the rest takes `Seconds`.
TEST_P(EtaTexts, Text)
{
    const int64_t rate = 1000000;
    F->FTotalBytes = 2 * GetParam().Seconds * rate;
    F->FTotalBytesRead = rate;
    Prime(5000, 1000);
    F->UpdateEta(GetParam().Seconds == 0 ? 1.0 : 0.5);
    ASSERT_EQ(Eta.size(), 1u);
    EXPECT_EQ(Eta[0], GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Table, EtaTexts,
    ::testing::Values(EtaCase{3725, "ETA: 1h 2m 5s"}, EtaCase{3600, "ETA: 1h 0m 0s"}, EtaCase{125, "ETA: 2m 5s"},
        EtaCase{59, "ETA: 59s"}, EtaCase{0, "ETA: 0s"}));

TEST_F(ProgressTest, FullFractionIsTreatedAsNearlyDone)
{
    F->FTotalBytes = 1000000000;
    F->FTotalBytesRead = 1000000;
    Prime(5000, 1000);
    F->UpdateEta(1.5);
    // 0.1% of 1 GB left at 1 MB/s.
    EXPECT_EQ(Eta, (std::vector<std::string>{"ETA: 1s"}));
}

TEST_F(ProgressTest, CurrentFileAndFileProgressShareTheEightyMillisecondGate)
{
    F->FLastUiTick = Clock.TickMs();
    Clock.Advance(79);
    F->ReportCurrentFile("a");
    F->ReportFileProgress(1, 2);
    EXPECT_TRUE(Current.empty());
    EXPECT_TRUE(FileProgress.empty());
    Clock.Advance(1);
    F->ReportCurrentFile("b");
    F->ReportFileProgress(1, 2);
    EXPECT_EQ(Current, (std::vector<std::string>{"b"}));
    EXPECT_TRUE(FileProgress.empty()) << "the same 80 ms window";
    Clock.Advance(80);
    F->ReportFileProgress(1, 8); // 12.5 rounds to the even 12
    F->ReportFileProgress(1, 0);
    EXPECT_EQ(FileProgress, (std::vector<int>{12}));
}

TEST_F(ProgressTest, OverallPercentDuringReadsWaitsTwoHundredFiftyMilliseconds)
{
    F->FTotalBytes = 1000;
    F->FGroupBudget = 1000;
    Prime(0, 249);
    F->AccountBytes(100);
    EXPECT_TRUE(Overall.empty());
    Prime(0, 250);
    F->AccountBytes(150);
    EXPECT_EQ(Overall, (std::vector<int>{25}));
    EXPECT_TRUE(FilesLeft.empty()) << "the speed refresh still waits for its second";
    F->AccountBytes(5000);
    EXPECT_EQ(F->FGroupBytesDone, 1000) << "never more than the run's budget";
    EXPECT_EQ(F->FTotalBytesRead, 5250);
}

TEST_F(ProgressTest, SpeedRefreshWaitsOneSecondAndEtaTwoSeconds)
{
    F->FTotalBytes = 1000000;
    F->FTotalFiles = 10;
    F->FProcessedFiles = 4;
    F->FProcessedBytes = 400000;
    F->FTotalBytesRead = 400000;
    Prime(1999, 999);
    F->UpdateEta(0.4);
    EXPECT_TRUE(FilesLeft.empty());
    Prime(1999, 1000);
    F->UpdateEta(0.4);
    EXPECT_EQ(FilesLeft, (std::vector<std::string>{"6 files / 585.94 KB left (~4 files/sec)"}));
    EXPECT_TRUE(Eta.empty()) << "no ETA in the first 2000 ms";
    F->FTotalBytesRead += 100000;
    F->FProcessedFiles = 10;
    Prime(2000, 1000);
    F->UpdateEta(0.5);
    EXPECT_EQ(FilesLeft.back(), "") << "all files done";
    EXPECT_EQ(Eta.size(), 1u);
}

TEST_F(ProgressTest, NoEtaInASecondWithoutReads)
{
    F->FTotalBytes = 1000;
    F->FTotalFiles = 2;
    Prime(5000, 1000);
    F->UpdateEta(0.5);
    EXPECT_EQ(FilesLeft, (std::vector<std::string>{"2 files / 1000 B left"}));
    EXPECT_TRUE(Eta.empty());
}

TEST_F(ProgressTest, NoticeComesOnceAfterThreeSecondsAboveOneFilePerSecond)
{
    F->FTotalFiles = 100;
    F->FProcessedFiles = 5;
    Prime(3000, 1000);
    F->UpdateEta(0.1);
    EXPECT_TRUE(Notice.empty()) << "3000 ms is not yet more than 3000";
    F->FProcessedFiles = 10;
    Prime(3001, 1000);
    F->UpdateEta(0.2);
    ASSERT_EQ(Notice.size(), 1u);
    EXPECT_EQ(Notice[0], "Files are now too small for the Current File progress bar to show anything meaningful.\t"
                         "(processing faster than 1 file/sec, ~5 files/sec)");
    F->FProcessedFiles = 20;
    Prime(9000, 1000);
    F->UpdateEta(0.3);
    EXPECT_EQ(Notice.size(), 1u);
}

TEST_F(ProgressTest, BudgetDoublesWithoutTrustAndTheRunEndFillsTheGap)
{
    const std::string data = PatternBytes(100000, 3);
    for (const char* n : {"r/a", "r/b", "r/c"})
        Put(n, data);
    for (bool trust : {false, true}) {
        TDupFinder f(TScanOptions{{}, 0, trust});
        int64_t doneAtGroup = -1;
        std::vector<int> overall;
        f.OnGroupFound = [&](TDuplicateGroup*, int) { doneAtGroup = f.FGroupBytesDone; };
        f.OnOverallProgress = [&](int p) { overall.push_back(p); };
        f.MapFiles({P("r")});
        f.FindDuplicates();
        EXPECT_EQ(f.FTotalBytes, (trust ? 3 : 6) * 100000);
        // Hashing reads each file once; the byte check reads the anchor into memory (not
        // counted) and each candidate once: (2n - 1) * size.
        EXPECT_EQ(doneAtGroup, (trust ? 3 : 5) * 100000);
        EXPECT_EQ(overall.front(), 0);
        EXPECT_EQ(overall.back(), 100);
    }
}

TEST_F(ProgressTest, EmptyFilesOnlyGiveTheInitialZeroPercent)
{
    for (const char* n : {"r/a", "r/b", "r/c"})
        Put(n, "");
    F->OnGroupFound = [this](TDuplicateGroup*, int) { Clock.Advance(5000); };
    F->MapFiles({P("r")});
    F->FindDuplicates();
    EXPECT_EQ(F->FTotalBytes, 0);
    EXPECT_EQ(Overall, (std::vector<int>{0}));
    EXPECT_TRUE(Eta.empty());
    EXPECT_TRUE(FilesLeft.empty());
    EXPECT_EQ(F->FGroups.size(), 1u);
}
} // namespace
