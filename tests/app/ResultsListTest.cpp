#include "AppTestSupport.h"

#include "DupFinder.h"
#include "LogFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
struct Rec {
    const char* Path;
    int64_t Size;
    uint32_t Hash;
    int Group;
};

// A window with rows added to its results table from records that a test describes.
class RowsTest : public WindowTest {
protected:
    void SetUp() override { Form = Open(); }
    void TearDown() override { Form.reset(); }

    void Add(const std::vector<Rec>& recs)
    {
        for (const Rec& r : recs) {
            auto rec = std::make_unique<TFileRecord>();
            rec->Path = r.Path;
            rec->Size = r.Size;
            rec->FullHash = r.Hash;
            TDuplicateGroup g;
            g.Files.push_back(rec.get());
            Results().AddGroup(g, r.Group, [](const std::string&) { return false; });
            Records.push_back(std::move(rec));
        }
    }
    TResultsModel& Results() const { return ResultsOf(*Form); }
    const std::vector<TResultRow>& Rows() const { return Results().Rows(); }
    QTableView* List() const { return Find<QTableView>(*Form, "ListDups"); }
    // A click on a column's header.
    void ClickHeader(int column) const { emit List()->horizontalHeader()->sectionClicked(column); }
    // The band colour a row is drawn with, or nothing for the window colour.
    std::optional<uint32_t> Band(int row) const
    {
        const QVariant v = Results().data(Results().index(row, 0), Qt::BackgroundRole);
        if (!v.isValid())
            return std::nullopt;
        return v.value<QColor>().rgb() & 0xFFFFFFu;
    }
    void SetState(size_t row, TRowState state)
    {
        Results().UpdateRow(row, [state](TResultRow& r) {
            r.State = state;
            return true;
        });
    }
    std::string Text(int row, int column) const
    {
        return Results().data(Results().index(row, column), Qt::DisplayRole).toString().toStdString();
    }
    // The file names of the rows, top to bottom.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const TResultRow& r : Rows())
            names.push_back(ExtractFileName(r.FileRec->Path));
        return names;
    }
    // Shows the window so that the list has its real geometry.
    void Show()
    {
        Form->show();
        QApplication::processEvents();
    }
    QPoint CellPoint(int row, int xFromRowStart) const
    {
        const QRect r = List()->visualRect(Results().index(row, 0));
        return {List()->columnViewportPosition(0) + xFromRowStart, r.center().y()};
    }

    std::vector<std::unique_ptr<TFileRecord>> Records;
    std::unique_ptr<TForm1> Form;
};

struct TextCase {
    Rec R;
    bool ShowNumbers;
    std::vector<const char*> Texts; // the six columns
};

class ColumnTextTest : public RowsTest, public ::testing::WithParamInterface<TextCase> { };

TEST_P(ColumnTextTest, CellsShowTheSixColumnTexts)
{
    Find<QCheckBox>(*Form, "ChkShowGroupNumbers")->setChecked(GetParam().ShowNumbers);
    Add({GetParam().R});
    for (int c = 0; c < TResultsModel::ColumnCount; ++c)
        EXPECT_EQ(Text(0, c), GetParam().Texts[static_cast<size_t>(c)]) << "column " << c;
}

INSTANTIATE_TEST_SUITE_P(Table, ColumnTextTest,
    ::testing::Values(TextCase {{"/data/a.txt", 1536, 43981, 12}, true,
                          {"      12", "a.txt", "/data/", "1.50 KB", "Unmarked", "0000ABCD"}},
        TextCase {{"/data/a.txt", 1024, 0, 12}, false, {"      ", "a.txt", "/data/", "1024 B", "Unmarked", ""}},
        TextCase {{"plain", 0, 0xFFFFFFFFu, 1}, true, {"      1", "plain", "", "0 B", "Unmarked", "FFFFFFFF"}},
        TextCase {{"/x/C:\\odd:name", 1073741825, 1, 3}, true,
            {"      3", "C:\\odd:name", "/x/", "1.00 GB", "Unmarked", "00000001"}},
        TextCase {{"/top/dir/", 5, 1, 2}, true, {"      2", "", "/top/dir/", "5 B", "Unmarked", "00000001"}}));

TEST_F(RowsTest, ShowGroupNumbersSwitchesTheGroupTextOnRepaint)
{
    Add({{"/a/x", 1, 1, 12}});
    EXPECT_EQ(Text(0, 0), "      ");
    Find<QCheckBox>(*Form, "ChkShowGroupNumbers")->setChecked(true);
    EXPECT_EQ(Text(0, 0), "      12");
    Find<QCheckBox>(*Form, "ChkShowGroupNumbers")->setChecked(false);
    EXPECT_EQ(Text(0, 0), "      ");
}

TEST_F(RowsTest, RowsArriveLockedMarkedOrUnmarkedAndTheViewHearsOfExactlyTheRowsThatChanged)
{
    Form->Folders().Append("/locked", true);
    Form->Folders().RebuildLocks();
    auto marked = std::make_unique<TFileRecord>();
    marked->Path = "/free/m";
    marked->Marked = true;
    auto lockedMarked = std::make_unique<TFileRecord>();
    lockedMarked->Path = "/LOCKED/l";
    lockedMarked->Marked = true;
    auto plain = std::make_unique<TFileRecord>();
    plain->Path = "/free/p";
    auto other = std::make_unique<TFileRecord>();
    other->Path = "/free/o";
    TDuplicateGroup g;
    g.Files = {marked.get(), lockedMarked.get(), plain.get(), other.get()};
    QSignalSpy inserted(&Results(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&Results(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&Results(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&Results(), &QAbstractItemModel::modelReset);
    Form->Results().AddGroup(g, 4);
    ASSERT_EQ(inserted.size(), 1) << "one insertion for the group";
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 3);
    EXPECT_EQ(Results().rowCount(), 4);
    ASSERT_EQ(Rows().size(), 4u);
    EXPECT_EQ(StatusOf(Rows()[0]), "Marked for Action");
    EXPECT_EQ(StatusOf(Rows()[1]), "LOCKED (Read-Only)");
    EXPECT_FALSE(lockedMarked->Marked);
    EXPECT_EQ(StatusOf(Rows()[2]), "Unmarked");
    for (const TResultRow& r : Rows())
        EXPECT_EQ(r.GroupNo, 4);

    // Select All changes rows 2 and 3 only (0 is marked already, 1 is locked).
    Find<QPushButton>(*Form, "BtnSelectAll")->click();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 2);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 3);
    changed.clear();
    Find<QPushButton>(*Form, "BtnSelectAll")->click();
    EXPECT_EQ(changed.size(), 0) << "nothing changed, nothing to repaint";

    // Emptied rows (inside a file action) show nothing and are removed, each run at once.
    for (size_t row : {size_t {1}, size_t {3}})
        Results().UpdateRow(row, [](TResultRow& r) {
            r.FileRec = nullptr;
            return true;
        });
    EXPECT_FALSE(Results().data(Results().index(1, 1), Qt::DisplayRole).isValid());
    Results().RemoveEmptyRows();
    ASSERT_EQ(removed.size(), 2);
    EXPECT_EQ(removed[0][1].toInt(), 3);
    EXPECT_EQ(removed[1][1].toInt(), 1);
    EXPECT_EQ(reset.size(), 0) << "no change above is a reset";
    EXPECT_EQ(Results().rowCount(), 2);
    EXPECT_EQ(Rows()[1].FileRec, plain.get());
    EXPECT_FALSE(Results().data(Results().index(5, 1), Qt::DisplayRole).isValid());
    Form->Results().ClearRows();
    EXPECT_EQ(Results().rowCount(), 0);
    EXPECT_EQ(Find<QLabel>(*Form, "LblStatus")->text().toStdString(), "0 file(s) selected");
}

struct SortCase {
    const char* Name;
    std::vector<int> Clicks;
    std::vector<const char*> Order;
};

void PrintTo(const SortCase& c, std::ostream* os) { *os << c.Name; }

class SortTest : public RowsTest, public ::testing::WithParamInterface<SortCase> {
protected:
    void SetUp() override
    {
        RowsTest::SetUp();
        // name, size, hash, group
        Add({{"/b/Beta", 300, 0xFFFFFFFFu, 1}, {"/a/alpha", 100, 5, 1}, {"/c/ALPHA2", 200, 0x80000000u, 2},
            {"/a/gamma", 100, 7, 3}, {"/B/beta0", 50, 0, 3}});
    }
};

TEST_P(SortTest, HeaderClicksSortAsTheTableSays)
{
    for (int c : GetParam().Clicks)
        ClickHeader(c);
    std::vector<std::string> expected(GetParam().Order.begin(), GetParam().Order.end());
    EXPECT_EQ(Names(), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SortTest,
    ::testing::Values(SortCase {"NeverSortedKeepsDiscoveryOrder", {}, {"Beta", "alpha", "ALPHA2", "gamma", "beta0"}},
        SortCase {"GroupAscending", {0}, {"Beta", "alpha", "ALPHA2", "gamma", "beta0"}},
        SortCase {"GroupDescendingPutsTheHighestFirst", {0, 0}, {"gamma", "beta0", "ALPHA2", "Beta", "alpha"}},
        SortCase {"FilenameIgnoresCase", {1}, {"alpha", "ALPHA2", "Beta", "beta0", "gamma"}},
        SortCase {"FilenameDescending", {1, 1}, {"gamma", "beta0", "Beta", "ALPHA2", "alpha"}},
        SortCase {"PathIgnoresCase", {2}, {"alpha", "gamma", "Beta", "beta0", "ALPHA2"}},
        SortCase {"SizeAscending", {3}, {"beta0", "alpha", "gamma", "ALPHA2", "Beta"}},
        SortCase {"SizeTwiceIsDescending", {3, 3}, {"Beta", "ALPHA2", "alpha", "gamma", "beta0"}},
        SortCase {"AnotherColumnAfterSizeStartsAscending", {3, 3, 1}, {"alpha", "ALPHA2", "Beta", "beta0", "gamma"}},
        SortCase {"HashIsUnsignedSoAllBitsSetIsLast", {5}, {"beta0", "alpha", "gamma", "ALPHA2", "Beta"}}));

TEST_F(RowsTest, CompareRowsGivesSignsAndNegatesWhenDescending)
{
    Add({{"/a/x.TXT", 10, 1, 1}, {"/b/X.txt", 20, 2, 2}});
    const TResultRow& a = Rows()[0];
    const TResultRow& b = Rows()[1];
    EXPECT_EQ(CompareRows(a, b, TResultsModel::ColFilename, true), 0) << "case is ignored";
    EXPECT_EQ(CompareRows(a, b, TResultsModel::ColPath, true), -1);
    EXPECT_EQ(CompareRows(a, b, TResultsModel::ColSize, true), -1);
    EXPECT_EQ(CompareRows(a, b, TResultsModel::ColSize, false), 1);
    EXPECT_EQ(CompareRows(b, a, TResultsModel::ColGroup, true), 1);
    EXPECT_EQ(CompareRows(a, b, TResultsModel::ColStatus, true), 0);
    EXPECT_EQ(CompareRows(a, b, 9, true), 0);
}

TEST_F(RowsTest, ANewScansRowsStayInDiscoveryOrderAndTheNextClickInvertsTheRememberedSort)
{
    Add({{"/a/b", 2, 1, 1}, {"/a/a", 1, 1, 2}});
    ClickHeader(TResultsModel::ColSize);
    Form->Results().ClearRows();
    Add({{"/a/big", 9, 1, 1}, {"/a/small", 1, 1, 2}});
    EXPECT_EQ(Names(), (std::vector<std::string> {"big", "small"}));
    ClickHeader(TResultsModel::ColSize);
    EXPECT_FALSE(Results().SortAscending());
    EXPECT_EQ(Names(), (std::vector<std::string> {"big", "small"}));
}

struct BandCase {
    const char* Name;
    int SortColumn;
    bool Banded;
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.Name; }

class BandTest : public RowsTest, public ::testing::WithParamInterface<BandCase> { };

TEST_P(BandTest, GroupsAreBandedOnlyWhileTheyStayTogether)
{
    Add({{"/a/1", 1, 1, 1}, {"/a/2", 1, 1, 2}, {"/a/3", 1, 1, 3}});
    if (GetParam().SortColumn >= 0)
        ClickHeader(GetParam().SortColumn);
    for (int row = 0; row < 3; ++row) {
        const int group = Rows()[static_cast<size_t>(row)].GroupNo;
        const QVariant bg = Results().data(Results().index(row, 2), Qt::BackgroundRole);
        if (!GetParam().Banded) {
            EXPECT_FALSE(bg.isValid()) << "window colour";
            EXPECT_FALSE(Band(row).has_value());
            continue;
        }
        const QColor expected = group % 2 ? QColor(251, 251, 251) : QColor(187, 187, 187);
        EXPECT_EQ(bg.value<QColor>(), expected) << "row " << row;
        EXPECT_EQ(Band(row), group % 2 ? 0xFBFBFBu : 0xBBBBBBu);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BandTest,
    ::testing::Values(BandCase {"Unsorted", -1, true}, BandCase {"Group", 0, true}, BandCase {"Filename", 1, false},
        BandCase {"Path", 2, false}, BandCase {"Size", 3, true}, BandCase {"Status", 4, false},
        BandCase {"Hash", 5, false}));

TEST_F(RowsTest, BandingComesBackWhenSortedBySizeAgain)
{
    Add({{"/a/1", 1, 1, 1}, {"/a/2", 1, 1, 2}});
    ClickHeader(1);
    EXPECT_FALSE(Band(0).has_value());
    ClickHeader(3);
    EXPECT_TRUE(Band(0).has_value());
    EXPECT_FALSE(Band(7).has_value()) << "the table has no such row";
    EXPECT_EQ(RowBandRgb(Results().SortColumn(), Results().RowAt(7)), 0xBBBBBBu)
        << "a row outside the list counts as group 0";
}

TEST_F(RowsTest, TheCheckBoxAndPadlockFollowTheStatus)
{
    Add({{"/a/1", 1, 1, 1}, {"/a/2", 1, 1, 1}});
    SetState(1, TRowState::Locked);
    Records[0]->Marked = true;
    const auto data = [&](int row, int col, int role) { return Results().data(Results().index(row, col), role); };
    EXPECT_EQ(data(0, 0, TResultsModel::CheckBoxRole), QVariant(true));
    EXPECT_FALSE(data(1, 0, TResultsModel::CheckBoxRole).isValid()) << "no check box for a locked row";
    EXPECT_FALSE(data(0, 4, TResultsModel::PadlockRole).toBool());
    EXPECT_TRUE(data(1, 4, TResultsModel::PadlockRole).toBool());
}

struct ClickCase {
    const char* Name;
    int X;
    Qt::MouseButton Button;
    const char* Before;
    bool MarkedBefore;
    bool InLockedDir;
    const char* After;
    bool MarkedAfter;
    int Beeps;
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.Name; }

class MarkClickTest : public RowsTest, public ::testing::WithParamInterface<ClickCase> { };

TEST_P(MarkClickTest, AClickInTheCheckBoxStripTogglesTheMark)
{
    const ClickCase& c = GetParam();
    Form->Folders().Append("/locked", true);
    Form->Folders().RebuildLocks();
    Show();
    Add({{c.InLockedDir ? "/locked/f" : "/free/f", 1, 1, 1}});
    SetState(0, StateNamed(c.Before));
    Records[0]->Marked = c.MarkedBefore;
    QTest::mouseClick(List()->viewport(), c.Button, {}, CellPoint(0, c.X));
    EXPECT_EQ(StatusOf(Rows()[0]), c.After);
    EXPECT_EQ(Records[0]->Marked, c.MarkedAfter);
    EXPECT_EQ(Sound.Asterisk, c.Beeps);
    EXPECT_EQ(Find<QLabel>(*Form, "LblStatus")->text().toStdString(),
        std::to_string(c.MarkedAfter ? 1 : 0) + " file(s) selected");
}

INSTANTIATE_TEST_SUITE_P(Table, MarkClickTest,
    ::testing::Values(
        ClickCase {"AtTheLeftEdgeMarks", 0, Qt::LeftButton, "Unmarked", false, false, "Marked for Action", true, 0},
        ClickCase {"AtTwentyMarks", 20, Qt::LeftButton, "Unmarked", false, false, "Marked for Action", true, 0},
        ClickCase {"AtTwentyOneDoesNot", 21, Qt::LeftButton, "Unmarked", false, false, "Unmarked", false, 0},
        ClickCase {"RightButtonDoesNot", 10, Qt::RightButton, "Unmarked", false, false, "Unmarked", false, 0},
        ClickCase {"MarkedUnmarks", 10, Qt::LeftButton, "Marked for Action", true, false, "Unmarked", false, 0},
        ClickCase {"FailedDeleteUnmarks", 10, Qt::LeftButton, "FAILED TO DELETE", true, false, "Unmarked", false, 0},
        ClickCase {"LockedUnmarkedBeeps", 10, Qt::LeftButton, "LOCKED (Read-Only)", false, true, "LOCKED (Read-Only)",
            false, 1},
        ClickCase {"LockedMarkedUnmarksAndStaysLocked", 10, Qt::LeftButton, "LOCKED (Read-Only)", true, true,
            "LOCKED (Read-Only)", false, 0}));

TEST_F(RowsTest, AClickBelowTheLastRowChangesNothing)
{
    Show();
    Add({{"/a/1", 1, 1, 1}});
    const QRect r = List()->visualRect(Results().index(0, 0));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, QPoint(5, r.bottom() + 40));
    EXPECT_EQ(StatusOf(Rows()[0]), "Unmarked");
}

struct MenuCase {
    const char* Name;
    int Column; // -1: below the rows
    bool OpenFolder, ShowInFolder, NoAction;
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.Name; }

class ContextMenuTest : public RowsTest, public ::testing::WithParamInterface<MenuCase> { };

TEST_P(ContextMenuTest, TheMenuOffersTheOneItemOfTheColumnUnderTheMouse)
{
    Show();
    Add({{"/a/1", 1, 1, 1}, {"/a/2", 1, 1, 1}});
    const QRect row1 = List()->visualRect(Results().index(1, 0));
    QPoint p(0, GetParam().Column < 0 ? row1.bottom() + 40 : row1.center().y());
    if (GetParam().Column >= 0)
        p.setX(List()->columnViewportPosition(GetParam().Column) + 5);
    Form->Results().PrepareContextMenu(p);
    EXPECT_EQ(Find<QAction>(*Form, "MnuOpenFolder")->isVisible(), GetParam().OpenFolder);
    EXPECT_EQ(Find<QAction>(*Form, "MnuShowInContainingFolder")->isVisible(), GetParam().ShowInFolder);
    EXPECT_EQ(Find<QAction>(*Form, "MnuNoFileAction")->isVisible(), GetParam().NoAction);
    EXPECT_FALSE(Find<QAction>(*Form, "MnuNoFileAction")->isEnabled());
    if (GetParam().Column >= 0) {
        EXPECT_EQ(List()->currentIndex().row(), 1) << "the row under the mouse is selected";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ContextMenuTest,
    ::testing::Values(MenuCase {"Group", 0, false, false, true}, MenuCase {"Filename", 1, false, true, false},
        MenuCase {"Path", 2, true, false, false}, MenuCase {"Size", 3, false, false, true},
        MenuCase {"Hash", 5, false, false, true}, MenuCase {"BelowTheRows", -1, false, false, true}));
} // namespace
