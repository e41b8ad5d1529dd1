#include "ActionTestSupport.h"

#include "DupFinder.h"

#include <QKeyEvent>
#include <QListWidget>

namespace {

// Pairs of identical files, scanned with Trust Hash Only, so that every removal first compares
// the two copies byte by byte on the worker.
class ActionWorkerTest : public ActionWindowTest {
protected:
    void SetUp() override
    {
        ActionWindowTest::SetUp();
        Form->Folders().Append(TreeDir("r"), false);
        for (int i = 0; i < kPairs; ++i) {
            const std::string data = PatternBytes(1 << 20, static_cast<uint32_t>(i + 1));
            Pairs.push_back({TreeFile("r/a/" + std::to_string(i), data), TreeFile("r/b/" + std::to_string(i), data)});
        }
        ScanToEnd();
        Dialogs.Log.clear();
        Find<QPushButton>(*Form, "BtnSelectAll")->click();
        // No lock, and sure.
        Dialogs.Answers = {TAnswer::Yes, TAnswer::Yes};
    }
    // Whatever became of the run, no pair lost both copies and every row names a file on disk.
    void ExpectNothingLost() const
    {
        for (const auto& [a, b] : Pairs)
            EXPECT_TRUE(Exists(a) || Exists(b)) << a;
        for (const TResultRow& r : Rows())
            EXPECT_TRUE(r.FileRec && Exists(r.FileRec->Path()));
    }

    static constexpr int kPairs = 24;
    std::vector<std::pair<std::string, std::string>> Pairs;
};

TEST_F(ActionWorkerTest, ADeleteRunsOnTheWorkerWithTheCommandsOffAndStopsBeforeTheNextFile)
{
    Find<QPushButton>(*Form, "BtnDelete")->click();
    // The click has returned with the files still to be done: the window answers meanwhile.
    ASSERT_TRUE(Form->Actions().Busy());
    for (const char* name : {"BtnSelectAll", "BtnDelete", "BtnDiscardSession", "BtnByteVerify", "BtnScan"})
        EXPECT_FALSE(Find<QPushButton>(*Form, name)->isEnabled()) << name;
    EXPECT_FALSE(Find<QListWidget>(*Form, "ListDirs")->isEnabled()) << "the locks the worker obeys stay as they are";
    QPushButton* stop = Find<QPushButton>(*Form, "BtnCancelVerify");
    EXPECT_TRUE(stop->isVisibleTo(Form.get()));
    EXPECT_EQ(Caption(stop), "Stop After This File");
    // The worker reads the marks: neither Space nor a click on a check box may change one now.
    QTableView* list = Find<QTableView>(*Form, "ListDups");
    list->selectRow(0);
    const int marked = ResultsOf(*Form).MarkedCount();
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(list, &space);
    Form->Results().MouseDown(Qt::LeftButton, QPoint(list->columnViewportPosition(0) + 8, 5));
    EXPECT_EQ(ResultsOf(*Form).MarkedCount(), marked);
    stop->click();
    WaitForActions(*Form);

    ExpectNothingLost();
    EXPECT_TRUE(Find<QPushButton>(*Form, "BtnDelete")->isEnabled());
    EXPECT_FALSE(stop->isVisibleTo(Form.get()));
    int gone = 0;
    for (const auto& [a, b] : Pairs)
        gone += !Exists(a) + !Exists(b);
    ASSERT_EQ(Dialogs.Texts("message").size(), 1u);
    EXPECT_EQ(Dialogs.Texts("message")[0].rfind(std::to_string(gone) + " files deleted", 0), 0u)
        << Dialogs.Texts("message")[0];
    // Each deleted file took its pair's row with it (the group dissolved).
    EXPECT_EQ(Rows().size(), static_cast<size_t>(2 * (kPairs - gone)));
    if (gone < kPairs) {
        EXPECT_FALSE(PanelFrom("09:26:53  Stopped before the last ").empty());
    }
}

TEST_F(ActionWorkerTest, ClosingDuringADeleteKeepsTheSessionTrueToTheDisk)
{
    Find<QPushButton>(*Form, "BtnDelete")->click();
    ASSERT_TRUE(Form->Actions().Busy());
    // The window closes with the worker in the middle: what it did reaches the saved session.
    Reopen();
    ExpectNothingLost();
    int left = 0;
    for (const auto& [a, b] : Pairs)
        left += Exists(a) && Exists(b);
    EXPECT_EQ(Rows().size(), static_cast<size_t>(2 * left)) << "exactly the pairs still whole are listed";
}
} // namespace

namespace {
TEST_F(ActionWorkerTest, ClosingDuringAComparisonShowsNoBoxAndLosesNoVerdict)
{
    Find<QPushButton>(*Form, "BtnByteVerify")->click();
    ASSERT_TRUE(Form->Actions().Busy());
    Dialogs.Log.clear();
    Form.reset();
    EXPECT_TRUE(Dialogs.Log.empty()) << "no message box holds up the shut-down";
    // The stopped comparison (or, if it just made it, the finished one) still says what it found,
    // in the log.
    bool said = false;
    for (const std::string& line : FileLines(DailyLogPath()))
        said |= line.find("  Verification c") != std::string::npos;
    EXPECT_TRUE(said);
}
} // namespace
