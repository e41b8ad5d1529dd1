#include "Clock.h"
#include "Errors.h"
#include "Hash.h"
#include "ScanJob.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
class QuotaError : public TwinsiftError {
public:
    using TwinsiftError::TwinsiftError;
    const char* TypeName() const noexcept override { return "QuotaError"; }
};

// A tree of `pairs` duplicate pairs, each pair of its own size, and a finder over it whose
// events, and the job's, are recorded in order as one line each. The clock stands still.
class ScanJobTest : public ::testing::Test {
protected:
    void SetUp() override { Crc32SelfCheck(); }

    void MakePairs(int pairs)
    {
        for (int i = 0; i < pairs; ++i)
            for (const char* copy : {"a", "b"})
                WriteFile(Tmp / ("g" + std::to_string(i) + copy), std::string(static_cast<size_t>(10 + i), 'q'));
    }
    void Run()
    {
        Finder = std::make_unique<TDupFinder>(TScanOptions {{Tmp.Path()}});
        TFinderEvents& events = Finder->Events();
        events.OnStatus = [this](const std::string& s) {
            Events.push_back("status " + s);
            if (OnStatus)
                OnStatus(s);
        };
        events.OnCurrentFile = [this](const std::string& s) {
            if (s.empty())
                Events.push_back("file <none>");
        };
        events.OnOverallProgress = [this](int) { Clock.Advance(AdvancePerProgress); };
        Job.OnGroupsFound = [this](const std::vector<TDuplicateGroup*>& g, const std::vector<int>& n) {
            ASSERT_EQ(g.size(), n.size());
            Batches.push_back(g.size());
            Delivered.insert(Delivered.end(), g.begin(), g.end());
            Events.push_back("groups " + std::to_string(g.size()));
            if (OnBatch)
                OnBatch();
        };
        Job.OnFatalError = [this](const std::string& s) { Events.push_back("fatal " + s); };
        Job.Run(*Finder);
    }
    size_t Count(const std::string& event) const { return std::count(Events.begin(), Events.end(), event); }

    TempDir Tmp;
    ManualClock Clock;
    ScopedClock UseClock {Clock};
    uint32_t AdvancePerProgress = 0;
    std::unique_ptr<TDupFinder> Finder;
    TScanJob Job;
    std::vector<std::string> Events;
    std::vector<size_t> Batches;
    std::vector<TDuplicateGroup*> Delivered;
    std::function<void()> OnBatch;
    std::function<void(const std::string&)> OnStatus;
};

struct BatchCase {
    const char* Name;
    uint32_t AdvancePerProgress; // ms the clock moves with each progress report
    std::vector<size_t> Batches;
    std::vector<std::string> Tail; // the last events
};
void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.Name; }

class ScanJobBatches : public ScanJobTest, public ::testing::WithParamInterface<BatchCase> { };

// The first group goes out at once; later ones wait until the flush interval has passed since
// the last batch, and what is left goes out at the very end, after "Finished." and the cleared
// current file. Every group arrives once, in found order.
TEST_P(ScanJobBatches, GroupsComeInBatchesAndFinishedAfterThem)
{
    MakePairs(4);
    AdvancePerProgress = GetParam().AdvancePerProgress;
    Run();
    EXPECT_EQ(Batches, GetParam().Batches);
    EXPECT_FALSE(Job.FatalError());
    EXPECT_EQ(Job.ErrorMessage(), "");
    ASSERT_EQ(Finder->Groups().size(), 4u);
    std::vector<TDuplicateGroup*> found;
    for (const auto& g : Finder->Groups())
        found.push_back(g.get());
    EXPECT_EQ(Delivered, found);
    const std::vector<std::string>& tail = GetParam().Tail;
    ASSERT_GE(Events.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(Events.end() - static_cast<long>(tail.size()), Events.end()), tail);
    EXPECT_FALSE(Finder->Events().OnGroupFound) << "the finder outlives the job: its hook must go";
}

INSTANTIATE_TEST_SUITE_P(Clock, ScanJobBatches,
    ::testing::Values(BatchCase {"time stands still", 0, {1, 3}, {"status Finished.", "file <none>", "groups 3"}},
        BatchCase {"interval passes before each group", TScanJob::kFlushIntervalMs, {1, 1, 1, 1},
            {"groups 1", "status Finished.", "file <none>"}}));

TEST_F(ScanJobTest, CancelledScanKeepsItsGroupsButSaysNoFinished)
{
    MakePairs(5);
    OnBatch = [this] { Finder->Cancel(); };
    Run();
    EXPECT_FALSE(Job.FatalError());
    EXPECT_EQ(Count("status Finished."), 0u);
    EXPECT_EQ(Events.back(), "file <none>");
    EXPECT_EQ(Delivered.size(), Finder->Groups().size());
    EXPECT_LT(Finder->Groups().size(), 5u);
}

struct FatalCase {
    const char* Name;
    std::function<void()> Raise;
    std::string Text;
};
void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.Name; }

const std::vector<FatalCase> kFatalCases {
    {"own error", [] { throw QuotaError("disk quota"); }, "QuotaError: disk quota"},
    {"out of memory", [] { throw std::bad_alloc(); }, "Out of memory - std::bad_alloc"},
    {"library error", [] { throw std::out_of_range("index 7"); }, "std::out_of_range: index 7"},
    {"not an exception", [] { throw 42; }, "Unknown fatal error during scan."},
};

class ScanJobFatal : public ScanJobTest, public ::testing::WithParamInterface<FatalCase> { };

// An error raised by a handler of the job ends the scan as fatal: the flag is set, the message
// is the fatal text and the user hears of it once, with no "Finished.".
TEST_P(ScanJobFatal, ErrorInAGroupHandlerEndsTheScanAsFatal)
{
    MakePairs(4);
    int batches = 0;
    OnBatch = [&] {
        if (++batches == 1)
            GetParam().Raise();
    };
    Run();
    EXPECT_TRUE(Job.FatalError());
    EXPECT_EQ(Job.ErrorMessage(), GetParam().Text);
    EXPECT_EQ(Count("fatal " + GetParam().Text), 1u);
    EXPECT_EQ(Count("status Finished."), 0u);
}

// The same for an error raised by one of the finder's own handlers, before any group is found.
TEST_P(ScanJobFatal, ErrorInAFinderHandlerEndsTheScanAsFatal)
{
    MakePairs(2);
    OnStatus = [](const std::string& s) {
        if (s.rfind("Mapped", 0) == 0)
            GetParam().Raise();
    };
    Run();
    EXPECT_TRUE(Job.FatalError());
    EXPECT_EQ(Job.ErrorMessage(), GetParam().Text);
    EXPECT_EQ(Count("fatal " + GetParam().Text), 1u);
    EXPECT_TRUE(Batches.empty());
    EXPECT_EQ(Count("status Finished."), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ScanJobFatal, ::testing::ValuesIn(kFatalCases));
} // namespace
