// The window's delete loop over real files: what stays on disk and in the result.
#include "ActionsFixture.h"

#include "SessionFile.h"

#include <chrono>
#include <unistd.h>

namespace {

// Builds duplicate groups from real files and runs the delete-then-prune loop against FFinder, so
// each test can check both the disk and what remains in the result.
class PruneTest : public ActionsTest {
protected:
    // A group of files with the same content; `marks` says which are marked.
    TDuplicateGroup* AddGroup(const std::string& name, const std::vector<bool>& marks)
    {
        auto group = std::make_unique<TDuplicateGroup>();
        for (size_t i = 0; i < marks.size(); ++i) {
            // Every file in a group gets the same 64 bytes with seed 11, so the group is a true
            // duplicate set.
            const std::string p = MakeFile(name + "/" + std::to_string(i) + ".bin", 64, 11);
            auto rec = TFileRecord::FromPath(p);
            const FileExpectation e = ExpectationOf(p);
            // The record takes size and file index from the file on disk, so RecordExpectation
            // later matches the scanned file.
            rec->Size = e.Size;
            rec->FileIndexHigh = e.FileIndexHigh;
            rec->FileIndexLow = e.FileIndexLow;
            rec->Marked = marks[i];
            group->Files.push_back(rec.get());
            // The group keeps the raw pointer, while ownership of the record passes to FFinder.
            FFinder.AdoptRecord(std::move(rec));
        }
        return &FFinder.AdoptGroup(std::move(group));
    }

    struct Outcome {
        int Deleted = 0;
        std::vector<std::string> Failed;
        std::vector<std::string> RowsGone;
    };

    // What the window's Delete does: every marked file still in the result, in list order;
    // a success takes it (and a dissolved group's last file) out of the result.
    Outcome DeleteMarked()
    {
        // Flattens all groups into one row list in group order, which is the order the deletes
        // happen in.
        std::vector<TFileRecord*> rows;
        for (const auto& g : FFinder.Groups())
            rows.insert(rows.end(), g->Files.begin(), g->Files.end());
        std::vector<bool> gone(rows.size(), false);
        Outcome o;
        TResultPruner pruner(FFinder);
        for (size_t i = 0; i < rows.size(); ++i) {
            // Rows already released by an earlier removal are skipped even when marked; this is
            // how the last copy of a fully marked group survives.
            if (gone[i] || !rows[i]->Marked)
                continue;
            const FileActionResult r = DeleteFilePermanently(rows[i]->Path(), RecordExpectation(*rows[i]));
            if (!r) {
                o.Failed.push_back(rows[i]->Path());
                continue;
            }
            ++o.Deleted;
            // Remove returns each record taken out of the result, and a group falling to one file
            // releases that file too. With three marked files, deleting row 0 releases g/0.bin,
            // and deleting row 1 releases g/1.bin and g/2.bin, so row 2 is never deleted.
            for (TFileRecord* rec : pruner.Remove(rows[i]).Released) {
                // Finds each released record's row so the loop will not act on it later.
                const size_t row = static_cast<size_t>(std::find(rows.begin(), rows.end(), rec) - rows.begin());
                gone[row] = true;
                o.RowsGone.push_back(rec->Path().substr(FDir.Path().size() + 1));
            }
        }
        pruner.Commit();
        return o;
    }

    size_t FilesInResult() const { return FFinder.Files().size(); }

    TDupFinder FFinder;
};

TEST_F(PruneTest, AllThreeMarkedWithoutLocksKeepsTheLastCopy)
{
    AddGroup("g", {true, true, true});
    const Outcome o = DeleteMarked();
    EXPECT_EQ(o.Deleted, 2);
    EXPECT_EQ(o.RowsGone, (std::vector<std::string> {"g/0.bin", "g/1.bin", "g/2.bin"}));
    EXPECT_FALSE(PathExists(Path("g/0.bin")));
    EXPECT_FALSE(PathExists(Path("g/1.bin")));
    EXPECT_TRUE(PathExists(Path("g/2.bin")));
    EXPECT_TRUE(FFinder.Groups().empty());
    EXPECT_EQ(FilesInResult(), 0u);
}

TEST_F(PruneTest, DeletingOneOfTwoDissolvesTheGroupAndKeepsTheOther)
{
    AddGroup("g", {false, true});
    const Outcome o = DeleteMarked();
    EXPECT_EQ(o.Deleted, 1);
    // The unmarked g/0.bin is released right after g/1.bin because its group falls to one file.
    EXPECT_EQ(o.RowsGone, (std::vector<std::string> {"g/1.bin", "g/0.bin"}));
    EXPECT_TRUE(PathExists(Path("g/0.bin")));
    EXPECT_TRUE(FFinder.Groups().empty());
    EXPECT_EQ(FilesInResult(), 0u);
}

TEST_F(PruneTest, AFailedFirstAndADeletedSecondDissolveTheGroupWithTheFailedRow)
{
    AddGroup("g", {true, true});
    // The first file was replaced since the scan: its delete fails.
    WriteFile(Path("g/tmp"), PatternBytes(64, 11));
    // Renaming a fresh file over 0.bin gives it a new inode with the same content, so its recorded
    // identity no longer matches.
    ASSERT_EQ(rename(Path("g/tmp").c_str(), Path("g/0.bin").c_str()), 0);
    const Outcome o = DeleteMarked();
    EXPECT_EQ(o.Deleted, 1);
    EXPECT_EQ(o.Failed, (std::vector<std::string> {Path("g/0.bin")}));
    // The failed row is still released when its partner's delete dissolves the group.
    EXPECT_EQ(o.RowsGone, (std::vector<std::string> {"g/1.bin", "g/0.bin"}));
    EXPECT_TRUE(PathExists(Path("g/0.bin")));
    EXPECT_TRUE(FFinder.Groups().empty());
}

TEST_F(PruneTest, AGroupThatKeepsTwoOrMoreStaysInOrderAndOthersAreUntouched)
{
    TDuplicateGroup* first = AddGroup("a", {false, true, false, false});
    TDuplicateGroup* second = AddGroup("b", {false, false});
    // A record outside any group stays in Files and keeps its place at the end.
    auto loose = TFileRecord::FromPath("/not/grouped");
    FFinder.AdoptRecord(std::move(loose));

    const Outcome o = DeleteMarked();
    EXPECT_EQ(o.Deleted, 1);
    ASSERT_EQ(FFinder.Groups().size(), 2u);
    EXPECT_EQ(FFinder.Groups()[0].get(), first);
    EXPECT_EQ(FFinder.Groups()[1].get(), second);
    ASSERT_EQ(first->Files.size(), 3u);
    EXPECT_EQ(first->Files[0]->Path(), Path("a/0.bin"));
    EXPECT_EQ(first->Files[1]->Path(), Path("a/2.bin"));
    EXPECT_EQ(first->Files[2]->Path(), Path("a/3.bin"));
    // Four plus two grouped files plus the loose one make seven; one deletion leaves six.
    EXPECT_EQ(FilesInResult(), 6u);
    EXPECT_EQ(FFinder.Files().back()->Path(), "/not/grouped");
}

TEST_F(PruneTest, RemovingARecordTwiceOrOneOutsideAnyGroupDoesNothing)
{
    AddGroup("g", {false, false, false});
    TFileRecord* rec = FFinder.Groups()[0]->Files[0];
    auto outside = TFileRecord::FromPath("/elsewhere/x");
    TResultPruner pruner(FFinder);
    EXPECT_EQ(pruner.Remove(rec).Released.size(), 1u);
    // A second Remove of the same record, and one never adopted, both release nothing.
    EXPECT_TRUE(pruner.Remove(rec).Released.empty());
    EXPECT_TRUE(pruner.Remove(outside.get()).Released.empty());
    pruner.Commit();
    EXPECT_EQ(FFinder.Groups()[0]->Files.size(), 2u);
    EXPECT_EQ(FilesInResult(), 2u);
}

// Half of 200,000 rows removed: a quadratic removal would take minutes here.
TEST(PruneScaleTest, RemovingHalfOfTwoHundredThousandFilesTakesSeconds)
{
    TDupFinder finder;
    std::vector<TFileRecord*> marked;
    for (int g = 0; g < 50000; ++g) {
        auto group = std::make_unique<TDuplicateGroup>();
        for (int i = 0; i < 4; ++i) {
            auto rec = TFileRecord::FromPath("/x/" + std::to_string(g) + "/" + std::to_string(i));
            group->Files.push_back(rec.get());
            // The first two of each group are marked, so every group keeps two files and none
            // dissolves: 100,000 removed, 100,000 files and all 50,000 groups left.
            if (i < 2)
                marked.push_back(rec.get());
            finder.AdoptRecord(std::move(rec));
        }
        finder.AdoptGroup(std::move(group));
    }
    const auto start = std::chrono::steady_clock::now();
    {
        // The pruner lives only in this block, and the checks after it expect the removals in the
        // finder without Commit being called.
        TResultPruner pruner(finder);
        for (TFileRecord* rec : marked)
            pruner.Remove(rec);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(finder.Files().size(), 100000u);
    EXPECT_EQ(finder.Groups().size(), 50000u);
    EXPECT_LT(seconds, 10.0);
    RecordProperty("seconds", std::to_string(seconds));
}

} // namespace
