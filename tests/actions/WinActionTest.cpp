// The action core the Windows way: acts through the checked handle, other programs' handles
// respected, the Recycle Bin through the shell.
#include "ActionFixture.h"
#include "PathText.h"
#include "WidePath.h"

#include <cstdlib>
#include <windows.h>

namespace {
using S = TActionStatus;

HANDLE OpenForWriting(const std::string& path)
{
    return CreateFileW(LongWidePath(path).c_str(), GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Wine's Recycle Bin is the desktop trash of the Unix user; the test run points it into the
// build (XDG_DATA_HOME, a Unix path). "" when it is not known here.
std::string WineTrash()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    return RunningUnderWine() && data && data[0] == '/' ? "Z:" + std::string(data) + "/Trash" : std::string();
}

TEST_F(ActionTest, EveryActKeepsTheLastCopy)
{
    for (TActionKind kind : {TActionKind::Delete, TActionKind::Trash, TActionKind::Move}) {
        SCOPED_TRACE(static_cast<int>(kind));
        RemoveTree(P("d"));
        RemoveTree(P("dest"));
        MakeDirs(P("dest"));
        // A name of its own, so that what lands in a shared Recycle Bin is ours.
        const std::string a = "a-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
        Put("d/" + a, "same bytes");
        Put("d/b", "same bytes");
        Put("d/c", "same bytes");
        Scan({"d"});
        ASSERT_EQ(Result->Groups().size(), 1u);
        const auto out = Act({"d/" + a, "d/b", "d/c"}, kind, {}, P("dest"));
        EXPECT_EQ(Statuses(out), (std::vector<S> {S::Done, S::Done, S::NoCopyLeft}));
        EXPECT_FALSE(Exists("d/" + a));
        EXPECT_FALSE(Exists("d/b"));
        EXPECT_EQ(ReadWholeFile(P("d/c")), "same bytes");
        EXPECT_TRUE(Result->Groups().empty()) << "the group is dissolved";
        if (kind == TActionKind::Move) {
            EXPECT_EQ(out[0].NewPath, P("dest/" + a));
            EXPECT_EQ(ReadWholeFile(P("dest/" + a)), "same bytes");
        }
        if (const std::string bin = WineTrash(); kind == TActionKind::Trash && !bin.empty()) {
            EXPECT_EQ(ReadWholeFile(bin + "/files/" + a), "same bytes") << "recoverable from the bin";
            RemoveTree(bin + "/files/" + a);
            RemoveTree(bin + "/info/" + a + ".trashinfo");
        }
    }
}

// The shell would delete for good what it cannot recycle: on a drive without a Recycle Bin the
// file stays, and says why. Deleting there on purpose still works.
TEST_F(ActionTest, ADriveWithoutARecycleBinKeepsItsFiles)
{
    if (GetDriveTypeW(L"R:\\") != DRIVE_REMOVABLE)
        GTEST_SKIP() << "no removable drive R: here (scripts/test-windows maps one)";
    const std::string root = "R:\\twinsift-" + std::to_string(GetCurrentProcessId());
    RemoveTree(root);
    WriteFile(root + "\\a", "on a stick");
    WriteFile(root + "\\b", "on a stick");
    TDupFinder result(TScanOptions {{}, 0, false});
    result.MapFiles({root});
    result.FindDuplicates();
    ASSERT_EQ(result.Groups().size(), 1u);
    TFileRecord* first = result.Groups()[0]->Files[0];
    const std::string path = first->Path();
    {
        TActionBatch batch(result, TLockRule(), TActionKind::Trash);
        const TActionOutcome o = batch.Act(first);
        EXPECT_EQ(o.Status, S::Failed);
        EXPECT_NE(o.Reason().find("has none"), std::string::npos) << o.Reason();
    }
    EXPECT_EQ(ReadWholeFile(path), "on a stick");
    TActionBatch batch(result, TLockRule(), TActionKind::Delete);
    EXPECT_EQ(batch.Act(first).Status, S::Done);
    EXPECT_FALSE(EntryExists(path));
    RemoveTree(root);
}

// Another program writing to a file, or to the only copy that would stay, keeps both in place.
TEST_F(ActionTest, FilesOpenForWritingElsewhereAreNeitherRemovedNorProof)
{
    Put("d/a", "same");
    Put("d/b", "same");
    Scan({"d"});
    HANDLE writer = OpenForWriting(P("d/a"));
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    auto out = Act({"d/a"});
    EXPECT_EQ(Statuses(out), std::vector<S> {S::Failed});
    EXPECT_EQ(out[0].Error, EACCES) << out[0].Reason();
    CloseHandle(writer);

    writer = OpenForWriting(P("d/b"));
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Statuses(Act({"d/a"})), std::vector<S> {S::NoCopyLeft});
    CloseHandle(writer);
    EXPECT_TRUE(Exists("d/a"));
    EXPECT_TRUE(Exists("d/b"));
    EXPECT_EQ(Statuses(Act({"d/a"})), std::vector<S> {S::Done}) << "free again";
}

// An editor saves by writing a new file and renaming it over the old one. Done after the scan,
// the new file is not the one the scan found: it never goes, and the copy it replaced proves
// nothing.
TEST_F(ActionTest, FilesSavedOverAfterTheScanAreNeverRemoved)
{
    Put("d/a", "version 1");
    Put("d/b", "version 1");
    Put("new-a", "version 2");
    Put("new-b", "version 2");
    Scan({"d"});
    const auto saveOver = [&](const std::string& from, const std::string& to) {
        return MoveFileExW(LongWidePath(P(from)).c_str(), LongWidePath(P(to)).c_str(), MOVEFILE_REPLACE_EXISTING);
    };
    // The marked file saved over: it stays.
    ASSERT_TRUE(saveOver("new-a", "d/a"));
    EXPECT_EQ(Statuses(Act({"d/a"})), std::vector<S> {S::Changed});
    EXPECT_EQ(ReadWholeFile(P("d/a")), "version 2");
    // The only copy saved over: the unchanged file has no copy left, and stays.
    Put("e/x", "version 1");
    Put("e/y", "version 1");
    Scan({"e"});
    ASSERT_TRUE(saveOver("new-b", "e/y"));
    EXPECT_EQ(Statuses(Act({"e/x"})), std::vector<S> {S::NoCopyLeft});
    EXPECT_EQ(ReadWholeFile(P("e/x")), "version 1");
    EXPECT_EQ(ReadWholeFile(P("e/y")), "version 2");
}

// The destination's name is taken: the file goes in under a new name and nothing is replaced.
// A lock holds whatever the separators and letter case it was typed with.
TEST_F(ActionTest, MovesNeverReplaceAndLocksHoldInAnySpelling)
{
    Put("d/a", "twin");
    Put("d/b", "twin");
    Put("dest/a", "someone else's");
    Scan({"d"});
    const auto out = Act({"d/a"}, TActionKind::Move, {}, P("dest"));
    ASSERT_EQ(Statuses(out), std::vector<S> {S::Done}) << out[0].Reason();
    EXPECT_NE(out[0].NewPath, P("dest/a"));
    EXPECT_EQ(ReadWholeFile(out[0].NewPath), "twin");
    EXPECT_EQ(ReadWholeFile(P("dest/a")), "someone else's");

    Put("e/x", "locked twin");
    Put("e/y", "locked twin");
    Scan({"e"});
    EXPECT_EQ(Statuses(Act({"e/x", "e/y"}, TActionKind::Delete, {"E"})), (std::vector<S> {S::Locked, S::Locked}));
    std::string typed = AsciiLower(P("e"));
    for (char& c : typed)
        if (c == '\\')
            c = '/';
    const TLockRule rule({typed});
    EXPECT_TRUE(rule.LockedByText(P("e/x")));
    EXPECT_TRUE(rule.IsLocked(P("e/x")));
    EXPECT_FALSE(rule.IsLocked(P("ee/x"))) << "a lock on e does not cover ee";
}

// Another volume: the file is copied across and removed at its source. Under Wine, /dev/shm is
// another file system behind the same drive.
TEST_F(ActionTest, MoveOntoAnotherVolume)
{
    const std::string shm = "Z:\\dev\\shm";
    if (!RunningUnderWine() || !EntryExists(shm))
        GTEST_SKIP() << "no second volume here";
    const std::string dest = shm + "\\twinsift-move-" + std::to_string(GetCurrentProcessId());
    MakeDirs(dest);
    Put("d/a", PatternBytes(300000, 9));
    Put("d/b", PatternBytes(300000, 9));
    Scan({"d"});
    const auto out = Act({"d/a"}, TActionKind::Move, {}, dest);
    EXPECT_EQ(Statuses(out), std::vector<S> {S::Done}) << (out.empty() ? "" : out[0].Reason());
    EXPECT_EQ(ReadWholeFile(dest + "\\a"), PatternBytes(300000, 9));
    EXPECT_FALSE(Exists("d/a"));
    RemoveTree(dest);
}
} // namespace
