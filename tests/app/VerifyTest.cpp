/*
 * Tests byte-by-byte verification of the marked files in each duplicate group after a scan: which
 * files are compared, how differing, deleted or vanished files are unmarked and flagged,
 * cancelling, and that row-changing commands and scans are ignored while it runs. The fixture
 * opens the window with one folder added; each test builds groups with PatternBytes, scans, marks
 * rows and changes files on disk, then Verify clicks the button, waits and returns the last
 * message dialog. Row state is read back as status plus a mark sign in list order.
 */
#include "ActionTestSupport.h"

#include "DupFinder.h"

#include <QLabel>
#include <QTimer>

#include <unistd.h>

namespace {
// Message when no compared pair differed, which is also what is shown when nothing was compared.
const std::string kAllIdentical = "Verification complete. All checked files in their respective groups are identical!";

// Message for n files unmarked as differing; one differing pair counts as 1 in the damaged-pair
// test.
std::string FoundText(int n)
{
    return "Verification complete. Found and unchecked " + std::to_string(n) + " non-identical files.";
}

class VerifyTest : public ActionWindowTest {
protected:
    void SetUp() override
    {
        ActionWindowTest::SetUp();
        Form->Folders().Append(TreeDir("r"), false);
    }
    // Makes n files with the same seed and size so they form one group; names prefix0 to
    // prefix(n-1) keep groups apart.
    std::vector<std::string> Group(const std::string& prefix, int n, uint32_t seed, size_t size)
    {
        std::vector<std::string> paths;
        for (int i = 0; i < n; ++i)
            paths.push_back(TreeFile("r/" + prefix + std::to_string(i), PatternBytes(size, seed)));
        return paths;
    }
    // Rewrites the file in place: same inode and size, other bytes.
    static void Scribble(const std::string& path)
    {
        std::string data = ReadWholeFile(path);
        // XOR with 0x5A always changes the last byte while the size stays the same, so the file
        // stays in its group and only a full byte compare can tell.
        data.back() = static_cast<char>(data.back() ^ 0x5A);
        WriteFile(path, data);
    }
    std::string Verify()
    {
        Dialogs.Log.clear();
        Find<QPushButton>(*Form, "BtnByteVerify")->click();
        WaitVerified();
        const auto messages = Dialogs.Texts("message");
        return messages.empty() ? "<none>" : messages.back();
    }
    // Status and mark of each row in list order, as "status+" or "status-".
    std::vector<std::string> States() const
    {
        std::vector<std::string> s;
        for (const TResultRow& r : Rows())
            s.push_back(StatusOf(r) + (r.FileRec->Marked ? "+" : "-"));
        return s;
    }
};

TEST_F(VerifyTest, WithoutRowsNothingHappens)
{
    EXPECT_EQ(Verify(), "<none>");
    EXPECT_TRUE(PanelFrom("[Dialog]").empty());
}

TEST_F(VerifyTest, WithoutMarksNothingIsComparedAndAllIsIdentical)
{
    const auto a = Group("a", 2, 1, 800);
    ScanToEnd();
    // The file changes after the scan, but with no marks nothing is compared and the result is
    // still all identical.
    Scribble(a[1]);
    EXPECT_EQ(Verify(), kAllIdentical);
    EXPECT_EQ(States(), (std::vector<std::string> {"Unmarked-", "Unmarked-"}));
    // The current-file label goes back to "..." when the run ends.
    EXPECT_EQ(Find<QLabel>(*Form, "LblCurrentFileName")->text().toStdString(), "...");
}

TEST_F(VerifyTest, OneMarkedAndOneUnmarkedFileAreNotCompared)
{
    const auto a = Group("a", 2, 1, 800);
    ScanToEnd();
    // Only one file of the pair is marked, so there is no pair to compare.
    Mark(a[0]);
    Scribble(a[1]);
    EXPECT_EQ(Verify(), kAllIdentical);
}

TEST_F(VerifyTest, OfThreeMarkedWhereTheLastDiffersTheFirstAndLastAreFlagged)
{
    Group("a", 3, 1, 800);
    ScanToEnd();
    // Row order is taken from the list, so the third row is the file that gets changed.
    const std::vector<std::string> order = RowPaths();
    Find<QPushButton>(*Form, "BtnSelectAll")->click();
    Scribble(order[2]);
    // With the last of three marked rows different, the first and last rows are flagged and
    // unmarked while the middle stays marked, yet the count is 1.
    EXPECT_EQ(Verify(), FoundText(1));
    EXPECT_EQ(States(),
        (std::vector<std::string> {
            kStatusMismatch + std::string("-"), kStatusMarked + std::string("+"), kStatusMismatch + std::string("-")}));
    // Only the middle 800-byte file is still selected.
    EXPECT_EQ(Find<QLabel>(*Form, "LblStatus")->text().toStdString(), "1 file(s) selected, 800 B");
}

// Pairs that differ on disk: both files unmarked and flagged, one count per pair.
enum class Damage { OtherBytes, Deleted, FolderGone };

// Parameterised by the kind of damage done to one file of a pair.
class DamagedPairTest : public VerifyTest, public ::testing::WithParamInterface<Damage> { };

TEST_P(DamagedPairTest, FlagsThePairAndStillComparesTheOtherGroupsForReal)
{
    // The damaged group is larger, so it comes first; the identical group after it must still
    // compare equal, even when the damage was of the kind that cancels a scan.
    const std::string damaged = TreeFile("r/sub/x0", PatternBytes(5000, 2));
    // Same 5000 bytes and seed as sub/x0, so the two form the larger group, listed before the
    // 800-byte y group.
    TreeFile("r/x1", PatternBytes(5000, 2));
    Group("y", 2, 3, 800);
    ScanToEnd();
    Find<QPushButton>(*Form, "BtnSelectAll")->click();
    switch (GetParam()) {
    case Damage::OtherBytes:
        Scribble(damaged);
        break;
    case Damage::Deleted:
        ASSERT_EQ(::unlink(damaged.c_str()), 0);
        break;
    case Damage::FolderGone:
        RemoveTree(Tmp / "tree/r/sub");
        break;
    }
    // One pair differs, so the count is 1; the y pair, compared after it, stays marked.
    EXPECT_EQ(Verify(), FoundText(1));
    EXPECT_EQ(States(),
        (std::vector<std::string> {kStatusMismatch + std::string("-"), kStatusMismatch + std::string("-"),
            kStatusMarked + std::string("+"), kStatusMarked + std::string("+")}));
}

// Names each case after its damage kind for readable test names.
INSTANTIATE_TEST_SUITE_P(Kinds, DamagedPairTest,
    ::testing::Values(Damage::OtherBytes, Damage::Deleted, Damage::FolderGone), [](const auto& info) {
        switch (info.param) {
        case Damage::OtherBytes:
            return "OtherBytes";
        case Damage::Deleted:
            return "Deleted";
        case Damage::FolderGone:
            return "FolderGone";
        }
        // Reached only for a value outside the enum.
        return "";
    });

TEST_F(VerifyTest, AfterACancelledScanFilesAreComparedForReal)
{
    Group("a", 2, 1, 800);
    ScanToEnd();
    // As a cancel leaves it on the kept result.
    Form->Results().Result()->Cancel();
    Find<QPushButton>(*Form, "BtnSelectAll")->click();
    EXPECT_EQ(Verify(), kAllIdentical);
    EXPECT_EQ(
        States(), (std::vector<std::string> {kStatusMarked + std::string("+"), kStatusMarked + std::string("+")}));
}

TEST_F(VerifyTest, WhileItRunsTheCommandsThatChangeRowsDoNothing)
{
    Group("a", 3, 1, 800);
    Group("b", 2, 2, 600);
    ScanToEnd();
    Find<QPushButton>(*Form, "BtnSelectAll")->click();
    // Yes answers for any question the commands might ask, so a command that did run would show in
    // the dialog log instead of stalling.
    Dialogs.Answers.assign(8, TAnswer::Yes);
    bool ran = false;
    // Fires inside the first pause of the run for events.
    QTimer::singleShot(0, Form.get(), [&] {
        ran = true;
        Find<QPushButton>(*Form, "BtnDeselectAll")->click();
        Find<QPushButton>(*Form, "BtnInvertSelection")->click();
        Find<QPushButton>(*Form, "BtnDelete")->click();
        Find<QPushButton>(*Form, "BtnRecycle")->click();
        Find<QPushButton>(*Form, "BtnMove")->click();
        Find<QPushButton>(*Form, "BtnDiscardSession")->click();
        Find<QPushButton>(*Form, "BtnScan")->click();
        Find<QPushButton>(*Form, "BtnByteVerify")->click();
    });
    EXPECT_EQ(Verify(), kAllIdentical);
    EXPECT_TRUE(ran);
    // Only the result message was shown: every click made during the run was ignored.
    EXPECT_EQ(Dialogs.Log.size(), 1u) << "no question, picker or message but the result";
    EXPECT_FALSE(Form->Scan().Running());
    // All five rows remain and stay marked, so no selection change, delete, recycle, move, discard
    // or new scan took effect.
    EXPECT_EQ(Rows().size(), 5u);
    for (const std::string& s : States())
        EXPECT_EQ(s, kStatusMarked + std::string("+"));
    EXPECT_FALSE(Verifier()->Running());
    EXPECT_TRUE(Find<QPushButton>(*Form, "BtnDelete")->isEnabled()) << "the controls come back";
    // The cancel button is hidden again once the run ends.
    EXPECT_FALSE(Find<QPushButton>(*Form, "BtnCancelVerify")->isVisibleTo(Form.get()));
}

// The window answers while files are compared, and a cancel ends the run after the pair in hand
// without taking an interrupted comparison for a difference.
TEST_F(VerifyTest, ARunCanBeCancelledAndTheWindowAnswersMeanwhile)
{
    // Four 24 MiB files make the comparison long enough for timer ticks and a cancel to happen
    // during it.
    Group("big", 4, 4, 24u << 20);
    ScanToEnd();
    Find<QPushButton>(*Form, "BtnSelectAll")->click();
    Dialogs.Log.clear();
    Find<QPushButton>(*Form, "BtnByteVerify")->click();
    ASSERT_TRUE(Verifier()->Running());
    EXPECT_TRUE(Find<QPushButton>(*Form, "BtnCancelVerify")->isVisibleTo(Form.get()));
    EXPECT_FALSE(Find<QPushButton>(*Form, "BtnScan")->isEnabled());
    int ticks = 0;
    QTimer ticker;
    // On the third tick of a 1 ms timer the cancel button is clicked.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks == 3)
            Find<QPushButton>(*Form, "BtnCancelVerify")->click();
    });
    ticker.start(1);
    WaitVerified();
    EXPECT_GE(ticks, 3) << "timers run during the comparison";
    ASSERT_EQ(Dialogs.Texts("message").size(), 1u);
    // The pair being compared at the cancel is not counted as differing, so the count is 0 and
    // every row stays marked.
    EXPECT_EQ(
        Dialogs.Texts("message").back(), "Verification cancelled. Found and unchecked 0 non-identical files so far.");
    for (const std::string& s : States())
        EXPECT_EQ(s, kStatusMarked + std::string("+"));
    EXPECT_EQ(Find<QLabel>(*Form, "LblCurrentFileName")->text().toStdString(), "...");
}

TEST_F(VerifyTest, DuringAScanNothingIsCompared)
{
    Group("a", 2, 1, 800);
    // Rows of files that differ, present while the scan runs.
    auto one = TFileRecord::FromPath(Tmp / "nowhere/1");
    auto two = TFileRecord::FromPath(Tmp / "nowhere/2");
    for (TFileRecord* r : {one.get(), two.get()}) {
        r->Size = 10;
        r->Marked = true;
    }
    Find<QPushButton>(*Form, "BtnScan")->click();
    ASSERT_TRUE(Form->Scan().Running());
    TDuplicateGroup g;
    g.Files = {one.get(), two.get()};
    // The made-up pair is added as a group while the scan is running.
    Form->Results().AddGroup(g, 99);
    // Verify is refused during a scan: no message, and the rows stay marked.
    EXPECT_EQ(Verify(), "<none>");
    EXPECT_EQ(StatusOf(Rows()[0]), kStatusMarked);
    EXPECT_TRUE(one->Marked);
    // Waits for the scan to end, then clears the rows so none point at the local records once
    // these are freed.
    WaitIdle();
    Form->Results().ClearRows();
}
} // namespace
