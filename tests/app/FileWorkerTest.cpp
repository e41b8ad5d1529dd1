#include "FileWorker.h"

#include "DupFinder.h"
#include "TestUtil.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

namespace {
// Files of a group are named by letter; the map holds their contents, a missing entry a file
// that is gone.
struct PairCase {
    const char* Name;
    std::vector<std::pair<int, std::string>> Files; // group and content ("" = gone)
    std::vector<std::string> Differs; // "AB": A and B reported different, in order
};

class ByteVerifierTest : public ::testing::TestWithParam<PairCase> {
protected:
    // Runs the verifier over the files and serves its events until it has finished.
    std::vector<std::string> Run(const std::vector<std::pair<int, std::string>>& files, int& mismatches)
    {
        std::vector<std::unique_ptr<TFileRecord>> records;
        std::vector<TVerifyFile> input;
        std::map<const TFileRecord*, char> letter;
        for (size_t i = 0; i < files.size(); ++i) {
            const char name = static_cast<char>('A' + i);
            auto rec = TFileRecord::FromPath(Tmp / std::string(1, name));
            if (!files[i].second.empty())
                WriteFile(rec->Path(), files[i].second);
            letter[rec.get()] = name;
            input.push_back({rec.get(), files[i].first, rec->Path()});
            records.push_back(std::move(rec));
        }
        TFileWorker verifier;
        std::vector<std::string> events;
        bool finished = false;
        verifier.OnDiffers = [&](const TFileRecord* a, const TFileRecord* b) {
            EXPECT_FALSE(finished) << "a verdict after the end";
            events.push_back(std::string {letter[a], letter[b]});
        };
        verifier.OnFinished = [&](int n, bool cancelled) {
            EXPECT_FALSE(cancelled);
            EXPECT_FALSE(verifier.Running()) << "the end is the end of Running";
            mismatches = n;
            finished = true;
        };
        verifier.Start(std::move(input));
        EXPECT_TRUE(verifier.Running());
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
        return events;
    }

    TempDir Tmp;
};

// Each file is compared with each later file of its group; a file found different takes no
// part in the comparisons that start after it, as the window has unmarked it by then.
TEST_P(ByteVerifierTest, ComparesLaterFilesOfTheGroupAndSkipsFilesFoundDifferent)
{
    int mismatches = -1;
    EXPECT_EQ(Run(GetParam().Files, mismatches), GetParam().Differs);
    EXPECT_EQ(mismatches, static_cast<int>(GetParam().Differs.size()));
}

const std::string kSame = PatternBytes(5000, 1);
const std::string kOther = PatternBytes(5000, 2);

INSTANTIATE_TEST_SUITE_P(Cases, ByteVerifierTest,
    ::testing::Values(PairCase {"AllIdentical", {{1, kSame}, {1, kSame}, {1, kSame}}, {}},
        PairCase {"LastDiffers", {{1, kSame}, {1, kSame}, {1, kOther}}, {"AC"}},
        // A differs from both: B and C, flagged by then, are not compared with each other.
        PairCase {"FirstDiffers", {{1, kOther}, {1, kSame}, {1, kSame}}, {"AB", "AC"}},
        // Groups are compared within themselves only, in any interleaving.
        PairCase {"GroupsApart", {{1, kSame}, {2, kOther}, {1, kSame}, {2, kOther}}, {}},
        // A vanished file (its folder is there) differs, and the next group still compares for real.
        PairCase {"GoneThenIdentical", {{1, kSame}, {1, ""}, {2, kOther}, {2, kOther}}, {"AB"}},
        PairCase {"SingleFile", {{1, kSame}}, {}}, PairCase {"NoFiles", {}, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ByteVerifierCancelTest, ACancelEndsTheRunWithoutAVerdictAndDestructionWaits)
{
    TempDir tmp;
    const std::string big = PatternBytes(16u << 20, 3);
    std::vector<std::unique_ptr<TFileRecord>> records;
    std::vector<TVerifyFile> files;
    for (int i = 0; i < 6; ++i) {
        auto rec = TFileRecord::FromPath(tmp / ("f" + std::to_string(i)));
        WriteFile(rec->Path(), big);
        files.push_back({rec.get(), 1, rec->Path()});
        records.push_back(std::move(rec));
    }
    {
        TFileWorker verifier;
        int differs = 0;
        bool finished = false, cancelled = false;
        verifier.OnDiffers = [&](const TFileRecord*, const TFileRecord*) { ++differs; };
        verifier.OnFinished = [&](int, bool c) {
            finished = true;
            cancelled = c;
        };
        verifier.Start(files);
        verifier.Cancel();
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(differs, 0) << "an interrupted comparison is no difference";
        // A second run after a cancelled one starts afresh.
        finished = false;
        verifier.Start(std::vector<TVerifyFile>(files.begin(), files.begin() + 2));
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
        EXPECT_FALSE(cancelled);
        EXPECT_EQ(differs, 0);
    }
    // Destroyed while it runs: no event arrives afterwards, and nothing is left running.
    auto verifier = std::make_unique<TFileWorker>();
    bool called = false;
    verifier->OnFinished = [&](int, bool) { called = true; };
    verifier->Start(files);
    verifier.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}
} // namespace
