/*
 * Tests for the main window's delete, move, recycle and discard commands, run against real files
 * written under a temporary tree. The fixture adds the unlocked root "r" to the folder list, and
 * Group writes files there with identical content. The tests scan, mark rows and queue dialog
 * answers in order, then run an action and wait for it to finish. Afterwards they check the disk,
 * the result rows, the result model, the dialog texts and the panel log. Parameterised suites
 * cover each way of refusing, deletes the system rejects inside a private mount namespace, and
 * copies meant to stay that change after the scan.
 */
#include "ActionTestSupport.h"

#include "DupFinder.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTableView>

#include <cstdlib>
#include <unistd.h>

namespace {
// Every panel line checked through PanelFrom or PanelLines starts with this prefix.
const std::string kT = "09:26:53  ";
// First warning of a delete, asked only while no listed folder is locked; the locked-folder test
// expects it to be absent.
const std::string kNoLockDelete =
    "No directory is currently marked as locked (read-only). Without a locked directory, it is possible to delete "
    "every copy of a file, leaving nothing behind. Are you sure you want to continue?";
const std::string kSureDelete = "Are you sure you want to permanently delete selected files?";
const std::string kSureRecycle = "Send selected files to the Recycle Bin?";
// The line a question adds: the marked files outside locked folders and their size.
std::string Acting(const std::string& question, int files, const std::string& size)
{
    // For example, Acting(kSureDelete, 3, "2.05 KB") appends an empty line and "3 file(s), 2.05
    // KB.", since three 700-byte files are 2100 B and 2100/1024 ≈ 2.05.
    return question + "\r\n\r\n" + std::to_string(files) + " file(s), " + size + ".";
}

class FileActionTest : public ActionWindowTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, because Form and TreeDir are needed by the next two lines.
        ActionWindowTest::SetUp();
        Root = TreeDir("r");
        Form->Folders().Append(Root, false);
    }
    // Files of one group of identical content under the root.
    std::vector<std::string> Group(const std::vector<std::string>& names, uint32_t seed = 1, size_t size = 700)
    {
        // Equal seed and size give equal bytes, so all names of one call form one group; another
        // seed gives a separate group.
        std::vector<std::string> paths;
        for (const std::string& n : names)
            paths.push_back(TreeFile("r/" + n, PatternBytes(size, seed)));
        return paths;
    }
    // Queued answers are consumed in order, one for each question the action asks.
    void Yes(int n)
    {
        for (int i = 0; i < n; ++i)
            Dialogs.Answers.push_back(TAnswer::Yes);
    }
    // The default of two answers covers the no-lock warning and the "sure" question; with a locked
    // folder only the second is asked, so callers pass 1.
    void Delete(int answers = 2)
    {
        Yes(answers);
        Find<QPushButton>(*Form, "BtnDelete")->click();
        WaitForActions(*Form);
    }

    std::string Root;
};

TEST_F(FileActionTest, AllThreeMarkedWithoutLocksDeletesTheFirstTwoAndKeepsTheThird)
{
    Group({"a1", "a2", "a3"});
    ScanToEnd();
    // Clearing the log leaves only the action's dialogs for the comparisons below.
    Dialogs.Log.clear();
    // Row order is captured before the delete because the rows disappear; the first two in list
    // order are deleted and the last is kept.
    const std::vector<std::string> order = RowPaths();
    ASSERT_EQ(order.size(), 3u);
    Find<QPushButton>(*Form, "BtnSelectAll")->click();
    Delete();
    EXPECT_EQ(Dialogs.Texts("warning"), (std::vector<std::string> {kNoLockDelete, Acting(kSureDelete, 3, "2.05 KB")}));
    // Two of the three 700-byte files go: 1400 B, shown as 1.37 KB.
    EXPECT_EQ(Dialogs.Texts("message"), std::vector<std::string> {"2 files deleted (1.37 KB freed)."});
    EXPECT_FALSE(Exists(order[0]));
    EXPECT_FALSE(Exists(order[1]));
    EXPECT_TRUE(Exists(order[2])) << "the last copy stays";
    EXPECT_TRUE(Rows().empty()) << "the group is gone from the list";
    EXPECT_TRUE(Form->Results().Result()->Groups().empty());
    EXPECT_TRUE(Form->Results().Result()->Files().empty());
    EXPECT_EQ(ResultsOf(*Form).rowCount(), 0);
    EXPECT_EQ(Find<QLabel>(*Form, "LblStatus")->text().toStdString(), "0 file(s) selected");
    EXPECT_FALSE(PanelFrom(kT + "Starting delete of 3 checked file(s)...").empty());
}

TEST_F(FileActionTest, OneMarkedOfTwoDissolvesTheGroupAndLeavesTheOtherOnDisk)
{
    const auto files = Group({"a", "b"});
    // The second group (seed 2, 500 B, numbered 2) must come through the delete untouched.
    Group({"c1", "c2", "c3"}, 2, 500);
    ScanToEnd();
    Mark(files[1]);
    Delete();
    EXPECT_EQ(Dialogs.Texts("message").back(), "1 files deleted (700 B freed).");
    EXPECT_FALSE(Exists(files[1]));
    EXPECT_TRUE(Exists(files[0]));
    EXPECT_EQ(RowOf(files[0]), -1) << "both rows of the dissolved group leave";
    // Only the three rows of the second group remain.
    EXPECT_EQ(Rows().size(), 3u);
    for (const TResultRow& r : Rows())
        EXPECT_EQ(r.GroupNo, 2) << "group numbers of the others stay";
    EXPECT_EQ(Form->Results().Result()->Groups().size(), 1u);
    EXPECT_EQ(Form->Results().Result()->Files().size(), 3u);
}

TEST_F(FileActionTest, WithALockedDirectoryOnlyTheSecondQuestionComesAndLockedFilesAreNeverTouched)
{
    const auto files = Group({"a"});
    // locked/a has the bytes of r/a, so it joins that group; locked/m and r/m form a second group
    // of 600-byte files.
    const std::string lockedDir = TreeDir("locked");
    const std::string lockedCopy = TreeFile("locked/a", PatternBytes(700, 1));
    const std::string lockedMarked = TreeFile("locked/m", PatternBytes(600, 5));
    const std::string freeCopy = TreeFile("r/m", PatternBytes(600, 5));
    Form->Folders().Append(lockedDir, false);
    ScanToEnd();
    Mark(files[0]);
    Mark(lockedMarked);
    // Locked after marking, without the list re-applying the lock: the action must catch it.
    Form->Folders().Append(Tmp / "tree/locked/", true);
    // One answer, because the no-lock warning is not asked once a folder is locked.
    Delete(1);
    // Only r/a counts as acting on: one file of 700 B; the 600-byte locked file is excluded.
    EXPECT_EQ(Dialogs.Texts("warning"), std::vector<std::string> {Acting(kSureDelete, 1, "700 B")})
        << "the locked marked file is not counted";
    EXPECT_EQ(Dialogs.Texts("message").back(), "1 files deleted (700 B freed).");
    EXPECT_FALSE(Exists(files[0]));
    EXPECT_TRUE(Exists(lockedCopy));
    EXPECT_TRUE(Exists(lockedMarked));
    EXPECT_FALSE(PanelFrom(kT + "Starting delete of 2 checked file(s)...").empty()) << "locked marks count here";
    ASSERT_GE(RowOf(lockedMarked), 0);
    // The action sets the late-locked row to locked status and drops its mark.
    EXPECT_EQ(StatusOf(Row(lockedMarked)), kStatusLocked);
    EXPECT_FALSE(Row(lockedMarked).FileRec->Marked);
    EXPECT_TRUE(Exists(freeCopy));
}

// Every way of saying no leaves files, rows and marks alone and logs only the questions.
struct RefusalCase {
    const char* Name;
    TFileActionKind Kind;
    std::vector<TAnswer> Answers;
    // Number of entries expected in Dialogs.Log; for Move this includes the folder picker, which
    // gets no folder queued and so is cancelled.
    int Questions;
};

class RefusalTest : public FileActionTest, public ::testing::WithParamInterface<RefusalCase> { };

TEST_P(RefusalTest, ChangesNothing)
{
    const auto files = Group({"a", "b"});
    ScanToEnd();
    Mark(files[0]);
    // Taken after marking, so only lines written by the action are counted.
    const size_t panelBefore = PanelLines(*Form).size();
    Dialogs.Log.clear();
    for (TAnswer a : GetParam().Answers)
        Dialogs.Answers.push_back(a);
    Form->Actions().RunFileAction(GetParam().Kind);
    WaitForActions(*Form);
    EXPECT_TRUE(Exists(files[0]));
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(StatusOf(Row(files[0])), kStatusMarked);
    EXPECT_TRUE(Dialogs.Texts("message").empty());
    EXPECT_EQ(static_cast<int>(Dialogs.Log.size()), GetParam().Questions);
    // Each question logs itself and its answer; a cancelled folder picker logs nothing. The
    // delete and recycle questions end with an empty line and the count line.
    const int asked = GetParam().Kind == TFileActionKind::Move ? 1 : GetParam().Questions;
    const size_t sureLines = GetParam().Kind != TFileActionKind::Move && GetParam().Questions == 2 ? 2 : 0;
    // For instance, NoToTheDeleteQuestion expects 2*2+2 = 6 new lines, NoToTheNoLockWarning 2*1+0
    // = 2 and CancelledFolderPicker 2*1+0 = 2.
    EXPECT_EQ(PanelLines(*Form).size(), panelBefore + 2 * static_cast<size_t>(asked) + sureLines);
}

INSTANTIATE_TEST_SUITE_P(Answers, RefusalTest,
    ::testing::Values(RefusalCase {"NoToTheNoLockWarning", TFileActionKind::Delete, {TAnswer::No}, 1},
        RefusalCase {"NoToTheDeleteQuestion", TFileActionKind::Delete, {TAnswer::Yes, TAnswer::No}, 2},
        RefusalCase {"ClosedRecycleQuestion", TFileActionKind::Recycle, {TAnswer::Yes, TAnswer::Closed}, 2},
        RefusalCase {"CancelledFolderPicker", TFileActionKind::Move, {TAnswer::Yes}, 2}),
    [](const auto& info) { return std::string(info.param.Name); });

// A delete the system refuses (a read-only mount; root ignores permission bits) keeps the row
// with its failure status and its mark. Run in a forked child so the mount stays private.
struct RefusedCase {
    const char* Name;
    bool BothMarked;
    // Layout of the summary the child builds: final message, then each row as name:status with +
    // or - for its mark, then whether each file still exists.
    std::string Expected;
};

class RefusedDeleteTest : public FileActionTest, public ::testing::WithParamInterface<RefusedCase> { };

TEST_P(RefusedDeleteTest, KeepsTheFileAndItsMarkedRow)
{
    // Two more roots, so that the read-only file comes first in list order.
    const std::string ro = TreeFile("ro/a", PatternBytes(900, 7));
    // Both files hold the same 900 bytes, so they form one group across the two roots.
    const std::string rw = TreeFile("rw/b", PatternBytes(900, 7));
    Form->Folders().Append(Tmp / "tree/ro", false);
    Form->Folders().Append(Tmp / "tree/rw", false);
    ScanToEnd();
    Mark(ro);
    if (GetParam().BothMarked)
        Mark(rw);
    // The read-only file must come first in list order, or the cases below test a different order.
    ASSERT_LT(RowOf(ro), RowOf(rw));
    Dialogs.Log.clear();
    std::string out;
    const ChildRun run = RunWithPrivateMounts(
        [&] {
            // If the mount cannot be made read-only, its error text is returned instead of the
            // summary, so the comparison at the end shows it.
            if (std::string e = MakeReadOnly(Tmp / "tree/ro"); !e.empty())
                return e;
            Delete();
            // The summary is built inside the child, because the read-only mount exists only
            // there.
            std::string s = Dialogs.Texts("message").back() + "|rows";
            for (const TResultRow& r : Rows())
                s += " " + ExtractFileName(r.FileRec->Path()) + ":" + StatusOf(r) + (r.FileRec->Marked ? "+" : "-");
            s += std::string("|ro ") + (Exists(ro) ? "kept" : "gone") + "|rw " + (Exists(rw) ? "kept" : "gone");
            return s;
        },
        out);
    if (run == ChildRun::Unsupported)
        GTEST_SKIP() << "no private mount namespace here (needs CAP_SYS_ADMIN)";
    ASSERT_EQ(run, ChildRun::Ran) << out;
    EXPECT_EQ(out, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedDeleteTest,
    ::testing::Values(RefusedCase {"OnlyTheRefusedFileMarked", false,
                          "0 files deleted (0 B freed).|rows a:FAILED TO DELETE+ b:Unmarked-|ro kept|rw kept"},
        // The second file goes; its group is then down to the refused file, which leaves the
        // list as well.
        RefusedCase {"TheOtherFileDeletedAfterwards", true, "1 files deleted (900 B freed).|rows|ro kept|rw gone"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FileActionTest, AFileReplacedSinceTheScanIsLeftInPlace)
{
    const auto files = Group({"a", "b"});
    ScanToEnd();
    Mark(files[1]);
    // New bytes (seed 9), so the marked file no longer matches what the scan found.
    Replace(files[1], PatternBytes(700, 9));
    Delete();
    EXPECT_EQ(Dialogs.Texts("message").back(), "0 files deleted (0 B freed).");
    EXPECT_EQ(ReadWholeFile(files[1]), PatternBytes(700, 9));
    EXPECT_EQ(StatusOf(Row(files[1])), kStatusFailedDelete);
    EXPECT_TRUE(Row(files[1]).FileRec->Marked);
    // The row is still marked and counted: 1 file of 700 B.
    EXPECT_EQ(Find<QLabel>(*Form, "LblStatus")->text().toStdString(), "1 file(s) selected, 700 B");
}

// The copy that is meant to stay has changed since the scan: removing the marked file would
// destroy the last copy, so it stays.
enum class KeptChange { Deleted, Replaced, MadeALink };

struct KeptCase {
    const char* Name;
    KeptChange Change;
    TFileActionKind Kind;
    // Status expected on the marked row; it depends on the action kind.
    const char* FailedStatus;
};

class KeptCopyTest : public FileActionTest, public ::testing::WithParamInterface<KeptCase> { };

TEST_P(KeptCopyTest, TheMarkedFileStays)
{
    // Points the Recycle case at a trash under the temporary tree; it is unset again right after
    // the action.
    setenv("XDG_DATA_HOME", (Tmp / "xdg").c_str(), 1);
    const auto files = Group({"keep", "marked"});
    ScanToEnd();
    Mark(files[1]);
    switch (GetParam().Change) {
    case KeptChange::Deleted:
        ASSERT_EQ(::unlink(files[0].c_str()), 0);
        break;
    case KeptChange::Replaced:
        // The same bytes are written back, so the action must notice the replacement by something
        // other than content.
        Replace(files[0], PatternBytes(700, 1));
        break;
    case KeptChange::MadeALink:
        ASSERT_EQ(::unlink(files[0].c_str()), 0);
        // The kept path becomes a link to the marked file itself, so the marked file would be the
        // only real copy.
        ASSERT_EQ(::symlink(files[1].c_str(), files[0].c_str()), 0);
        break;
    }
    const std::string dest = TreeDir("dest");
    // The folder is consumed only by the Move case; the two answers cover the delete and recycle
    // questions.
    Dialogs.Folders.push_back(dest);
    Yes(2);
    Form->Actions().RunFileAction(GetParam().Kind);
    WaitForActions(*Form);
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(ReadWholeFile(files[1]), PatternBytes(700, 1)) << "the marked file is where it was";
    EXPECT_EQ(StatusOf(Row(files[1])), GetParam().FailedStatus);
    EXPECT_TRUE(Row(files[1]).FileRec->Marked);
    EXPECT_FALSE(PanelFrom(kT +
        "1 marked file(s) left in place: no other copy of the file is on disk any more "
        "as the scan found it.")
                     .empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, KeptCopyTest,
    ::testing::Values(
        KeptCase {"DeletedBeforeADelete", KeptChange::Deleted, TFileActionKind::Delete, kStatusFailedDelete},
        KeptCase {"ReplacedBeforeADelete", KeptChange::Replaced, TFileActionKind::Delete, kStatusFailedDelete},
        KeptCase {"MadeALinkBeforeADelete", KeptChange::MadeALink, TFileActionKind::Delete, kStatusFailedDelete},
        KeptCase {"DeletedBeforeAMove", KeptChange::Deleted, TFileActionKind::Move, kStatusFailedMove},
        KeptCase {"DeletedBeforeARecycle", KeptChange::Deleted, TFileActionKind::Recycle, kStatusFailedRecycle}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FileActionTest, OfThreeMarkedWithTheLastGoneOutsideOnlyTheFirstIsDeleted)
{
    Group({"a1", "a2", "a3"});
    ScanToEnd();
    const std::vector<std::string> order = RowPaths();
    Find<QPushButton>(*Form, "BtnSelectAll")->click();
    // Removed after marking, so the list still holds a row for a file that no longer exists.
    ASSERT_EQ(::unlink(order[2].c_str()), 0);
    Delete();
    // Only order[0] goes: 700 B. order[1] stays because the scan's other copies are gone or have
    // failed.
    EXPECT_EQ(Dialogs.Texts("message").back(), "1 files deleted (700 B freed).");
    EXPECT_FALSE(Exists(order[0]));
    EXPECT_TRUE(Exists(order[1])) << "the only copy left on disk";
    EXPECT_EQ(StatusOf(Row(order[1])), kStatusFailedDelete);
    EXPECT_EQ(StatusOf(Row(order[2])), kStatusFailedDelete) << "a vanished file fails for itself only";
}

TEST_F(FileActionTest, MoveIntoAFolderHoldingTheNameUsesTheTickPrefix)
{
    const auto files = Group({"a.txt", "sub/a.txt"});
    const std::string dest = TreeDir("dest");
    // The destination already holds a different a.txt, forcing a renamed target.
    WriteFile(dest + "/a.txt", "already here");
    ScanToEnd();
    Mark(files[0]);
    // The fixed tick becomes the "4242_" prefix of the moved file's name.
    Clock.SetTick(4242);
    Dialogs.Folders.push_back(dest);
    // One answer, for the no-lock warning; a move asks for a folder instead of the sure question.
    Yes(1);
    Find<QPushButton>(*Form, "BtnMove")->click();
    WaitForActions(*Form);
    EXPECT_EQ(Dialogs.Texts("folder"), std::vector<std::string> {"Select Destination"});
    EXPECT_EQ(Dialogs.Texts("message").back(), "1 files moved (700 B).");
    EXPECT_EQ(ReadWholeFile(dest + "/4242_a.txt"), PatternBytes(700, 1));
    EXPECT_EQ(ReadWholeFile(dest + "/a.txt"), "already here");
    EXPECT_FALSE(Exists(files[0]));
    EXPECT_FALSE(PanelFrom(kT + "Starting move of 1 checked file(s) to " + dest + "/...").empty())
        << "the separator is added to the picked folder";
}

TEST_F(FileActionTest, MoveToAnotherFileSystemCopiesAndRemovesTheSource)
{
    struct stat tmpSt {
    }, shmSt {};
    // The move is only cross-device if /dev/shm lies on another device than the temporary tree.
    if (::stat(Tmp.Path().c_str(), &tmpSt) != 0 || ::stat("/dev/shm", &shmSt) != 0 || tmpSt.st_dev == shmSt.st_dev)
        GTEST_SKIP() << "/dev/shm is not another file system here";
    char tmpl[] = "/dev/shm/twinsift-move-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dest = tmpl;
    // 3 MiB plus 17 bytes, so the copy is not a whole number of MiB; the message still shows "3.00
    // MB".
    const auto files = Group({"big", "copy"}, 3, 3 * 1024 * 1024 + 17);
    ScanToEnd();
    Mark(files[0]);
    Dialogs.Folders.push_back(dest + "/");
    Yes(1);
    Find<QPushButton>(*Form, "BtnMove")->click();
    WaitForActions(*Form);
    EXPECT_EQ(Dialogs.Texts("message").back(), "1 files moved (3.00 MB).");
    EXPECT_FALSE(Exists(files[0]));
    EXPECT_EQ(ReadWholeFile(dest + "/big"), PatternBytes(3 * 1024 * 1024 + 17, 3));
    // Exactly one entry in dest: the moved file, with no partial or temporary file beside it.
    EXPECT_EQ(RunShell("test $(ls -A " + dest + " | wc -l) -eq 1"), 0) << "no temporary file left";
    // dest lies outside the temporary tree, so it is removed by hand.
    RemoveTree(dest);
}

TEST_F(FileActionTest, MoveToAFolderThatIsGoneLeavesEverySourceInPlace)
{
    const auto a = Group({"a1", "a2"});
    const auto b = Group({"b1", "b2"}, 2, 300);
    ScanToEnd();
    Mark(a[0]);
    Mark(b[1]);
    Dialogs.Folders.push_back(Tmp / "nowhere");
    Yes(1);
    Find<QPushButton>(*Form, "BtnMove")->click();
    WaitForActions(*Form);
    EXPECT_EQ(Dialogs.Texts("message").back(), "0 files moved (0 B).");
    for (const std::string& p : {a[0], a[1], b[0], b[1]})
        EXPECT_TRUE(Exists(p)) << p;
    EXPECT_EQ(StatusOf(Row(a[0])), kStatusFailedMove);
    EXPECT_EQ(StatusOf(Row(b[1])), kStatusFailedMove);
    // Both marks stay: 700 + 300 = 1000 B.
    EXPECT_EQ(Find<QLabel>(*Form, "LblStatus")->text().toStdString(), "2 file(s) selected, 1000 B");
}

TEST_F(FileActionTest, RecycleMovesTheFileIntoTheTrashOfTheDataHome)
{
    setenv("XDG_DATA_HOME", (Tmp / "xdg").c_str(), 1);
    const auto files = Group({"a.txt", "b.txt"});
    ScanToEnd();
    Mark(files[0]);
    Yes(2);
    Find<QPushButton>(*Form, "BtnRecycle")->click();
    WaitForActions(*Form);
    unsetenv("XDG_DATA_HOME");
    // Recycling asks its question as a confirmation, where deleting uses a warning.
    EXPECT_EQ(Dialogs.Texts("confirmation"), std::vector<std::string> {Acting(kSureRecycle, 1, "700 B")});
    EXPECT_EQ(Dialogs.Texts("message").back(), "1 files sent to the Recycle Bin (700 B).");
    EXPECT_FALSE(Exists(files[0]));
    EXPECT_EQ(ReadWholeFile(Tmp / "xdg/Trash/files/a.txt"), PatternBytes(700, 1));
    // The info file records the original path, as the freedesktop trash layout requires.
    EXPECT_NE(ReadWholeFile(Tmp / "xdg/Trash/info/a.txt.trashinfo").find("Path=" + files[0]), std::string::npos);
    EXPECT_FALSE(PanelFrom(kT + "Starting recycle of 1 checked file(s)...").empty());
}

TEST_F(FileActionTest, DiscardSessionAsksThenDropsTheResultAndTheLabels)
{
    Find<QPushButton>(*Form, "BtnDiscardSession")->click();
    EXPECT_EQ(Dialogs.Texts("message"), std::vector<std::string> {"There is no scan session to discard."});
    Group({"a", "b"});
    ScanToEnd();
    // No answer is queued, so the question is refused and the session stays.
    Find<QPushButton>(*Form, "BtnDiscardSession")->click();
    EXPECT_EQ(Rows().size(), 2u) << "No keeps everything";
    Dialogs.Answers.push_back(TAnswer::Yes);
    Find<QPushButton>(*Form, "BtnDiscardSession")->click();
    EXPECT_EQ(Dialogs.Texts("warning").back(), "Discard the current scan session and all found duplicate groups?");
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(ResultsOf(*Form).rowCount(), 0);
    EXPECT_FALSE(Form->Results().Result());
    EXPECT_EQ(Find<QProgressBar>(*Form, "ProgOverall")->value(), 0);
    EXPECT_EQ(Find<QLabel>(*Form, "LblElapsed")->text().toStdString(), "");
    EXPECT_EQ(PanelLines(*Form).back(), kT + "Session discarded.");
    const auto perf = PerfMessages();
    ASSERT_GE(perf.size(), 3u);
    // Only the last three performance messages belong to the discard.
    EXPECT_EQ(std::vector<std::string>(perf.end() - 3, perf.end()),
        (std::vector<std::string> {"BtnDiscardSessionClick: start",
            "BtnDiscardSessionClick: in-memory session data freed", "BtnDiscardSessionClick: ListView cleared, done"}));
}

TEST_F(FileActionTest, DiscardSessionDuringAScanRefuses)
{
    Group({"a", "b"});
    Find<QPushButton>(*Form, "BtnScan")->click();
    ASSERT_TRUE(Form->Scan().Running());
    Find<QPushButton>(*Form, "BtnDiscardSession")->click();
    EXPECT_EQ(Dialogs.Texts("message").back(), "Cancel or wait for the current scan to finish before discarding.");
    // Once the scan finishes, its two rows arrive, showing the refused discard removed nothing.
    WaitIdle();
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(FileActionTest, TheTwoMenuCommandsAskTheDesktopForTheSelectedRow)
{
    // The name holds a space and a byte that is not UTF-8, so the desktop calls must pass the
    // exact bytes.
    const auto files = Group({"a b\xff", "c"});
    ScanToEnd();
    Find<QAction>(*Form, "MnuOpenFolder")->trigger();
    EXPECT_TRUE(Desktop.Folders.empty()) << "no row selected";
    const int row = RowOf(files[0]);
    Find<QTableView>(*Form, "ListDups")
        ->selectionModel()
        ->setCurrentIndex(
            ResultsOf(*Form).index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Find<QAction>(*Form, "MnuOpenFolder")->trigger();
    Find<QAction>(*Form, "MnuShowInContainingFolder")->trigger();
    // Open Folder gets the folder with a trailing slash; Show In Containing Folder gets the file
    // itself.
    EXPECT_EQ(Desktop.Folders, std::vector<std::string> {Root + "/"});
    EXPECT_EQ(Desktop.Items, std::vector<std::string> {files[0]});
}

TEST(LocalFileUrl, KeepsTheExactBytesOfTheName)
{
    // The space becomes %20, the byte 0xff becomes %FF and a literal percent sign becomes %25; the
    // slashes stay as they are.
    EXPECT_EQ(LocalFileUrl("/data/a b\xff%.txt").toEncoded().toStdString(), "file:///data/a%20b%FF%25.txt");
    // A trailing slash is kept in the URL.
    EXPECT_EQ(LocalFileUrl("/data/").toEncoded().toStdString(), "file:///data/");
}
} // namespace
