/*
 * Drives the results list of a window set up by the RowsTest fixture. Rows are added as duplicate
 * groups, then the tests check the model's texts, roles, signals, sort order, group banding,
 * check-box clicks and context menu against tables of cases. Each TEST_P reads one case struct
 * through GetParam, and the PrintTo overloads name each case by its Name in test output. Records
 * added through Add stay reachable in Records, so a test can change a record after its row exists
 * and read the changed text or status back.
 */
#include "ResultsTestSupport.h"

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

#include <ctime>
#include <iterator>
#include <utility>

namespace {
// One case: a record, whether group numbers are shown, and the expected text of every column in
// column order.
struct TextCase {
    Rec R;
    bool ShowNumbers;
    std::vector<const char*> Texts; // every column
};

class ColumnTextTest : public RowsTest, public ::testing::WithParamInterface<TextCase> { };

TEST_P(ColumnTextTest, CellsShowTheColumnTexts)
{
    // The check box is set before the row is added, so the first read of the cells already follows
    // it.
    Find<QCheckBox>(*Form, "ChkShowGroupNumbers")->setChecked(GetParam().ShowNumbers);
    Add({GetParam().R});
    for (int c = 0; c < TResultsModel::ColumnCount; ++c)
        EXPECT_EQ(Text(0, c), GetParam().Texts[static_cast<size_t>(c)]) << "column " << c;
}

// Worked values: 1536 bytes is 1.50 KB while 1024 bytes stays 1024 B; hash 43981 is 0000ABCD,
// eight upper-case hex digits, and hash 0 shows nothing; hidden numbers leave six spaces. A path
// is split at its last '/', so a bare name has an empty path, a trailing slash an empty name, and
// backslashes or colons stay in the name.
INSTANTIATE_TEST_SUITE_P(Table, ColumnTextTest,
    ::testing::Values(TextCase {{"/data/a.txt", 1536, 43981, 12}, true,
                          {"      12", "a.txt", "/data/", "1.50 KB", "Unmarked", "0000ABCD", ""}},
        TextCase {{"/data/a.txt", 1024, 0, 12}, false, {"      ", "a.txt", "/data/", "1024 B", "Unmarked", "", ""}},
        TextCase {{"plain", 0, 0xFFFFFFFFu, 1}, true, {"      1", "plain", "", "0 B", "Unmarked", "FFFFFFFF", ""}},
        TextCase {{"/x/C:\\odd:name", 1073741825, 1, 3}, true,
            {"      3", "C:\\odd:name", "/x/", "1.00 GB", "Unmarked", "00000001", ""}},
        TextCase {{"/top/dir/", 5, 1, 2}, true, {"      2", "", "/top/dir/", "5 B", "Unmarked", "00000001", ""}}));

// The group text changes with the check box alone; the rows are not added again.
TEST_F(RowsTest, ShowGroupNumbersSwitchesTheGroupTextOnRepaint)
{
    Add({{"/a/x", 1, 1, 12}});
    EXPECT_EQ(Text(0, 0), "      ");
    Find<QCheckBox>(*Form, "ChkShowGroupNumbers")->setChecked(true);
    EXPECT_EQ(Text(0, 0), "      12");
    Find<QCheckBox>(*Form, "ChkShowGroupNumbers")->setChecked(false);
    EXPECT_EQ(Text(0, 0), "      ");
}

// The lock is on /locked but the record is under /LOCKED, so lock matching here ignores case, and
// the locked record loses its Marked flag as it arrives.
TEST_F(RowsTest, RowsArriveLockedMarkedOrUnmarkedAndTheViewHearsOfExactlyTheRowsThatChanged)
{
    Form->Folders().Append("/locked", true);
    Form->Folders().RebuildLocks();
    auto marked = TFileRecord::FromPath("/free/m");
    marked->Marked = true;
    auto lockedMarked = TFileRecord::FromPath("/LOCKED/l");
    lockedMarked->Marked = true;
    auto plain = TFileRecord::FromPath("/free/p");
    auto other = TFileRecord::FromPath("/free/o");
    TDuplicateGroup g;
    g.Files = {marked.get(), lockedMarked.get(), plain.get(), other.get()};
    QSignalSpy inserted(&Results(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&Results(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&Results(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&Results(), &QAbstractItemModel::modelReset);
    Form->Results().AddGroup(g, 4);
    ASSERT_EQ(inserted.size(), 1) << "one insertion for the group";
    // rowsInserted carries parent, first and last, so rows 0 to 3 arrive in one signal.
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
    // One dataChanged spans rows 2 to 3, the only rows whose mark changed.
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
    // A row whose FileRec is null has no display data in any column.
    EXPECT_FALSE(Results().data(Results().index(1, 1), Qt::DisplayRole).isValid());
    Results().RemoveEmptyRows();
    ASSERT_EQ(removed.size(), 2);
    // Rows 1 and 3 are not adjacent, so they are two removals, made from the bottom up: 3 first,
    // then 1, so the first removal does not shift the second's index.
    EXPECT_EQ(removed[0][1].toInt(), 3);
    EXPECT_EQ(removed[1][1].toInt(), 1);
    EXPECT_EQ(reset.size(), 0) << "no change above is a reset";
    EXPECT_EQ(Results().rowCount(), 2);
    // After the removals the former row 2 is row 1.
    EXPECT_EQ(Rows()[1].FileRec, plain.get());
    EXPECT_FALSE(Results().data(Results().index(5, 1), Qt::DisplayRole).isValid());
    Form->Results().ClearRows();
    EXPECT_EQ(Results().rowCount(), 0);
    // Clearing the rows also resets the selection count in the status label.
    EXPECT_EQ(Find<QLabel>(*Form, "LblStatus")->text().toStdString(), "0 file(s) selected");
}

// Clicks lists header columns clicked in order; Order is the expected filename order afterwards.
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

// Ties keep discovery order in both directions: descending by group gives group 3 (gamma, beta0),
// then 2, then 1 (Beta, alpha); size 100 keeps alpha before gamma both ways. Hashes are compared
// unsigned, so 0, 5, 7, 0x80000000, 0xFFFFFFFF runs ascending. A click on another column restarts
// ascending.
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

// Nanoseconds since the epoch of a local time, plus `extraNs`.
int64_t LocalNs(int year, int month, int day, int hour, int minute, int second, int64_t extraNs = 0)
{
    // tm_isdst -1 leaves daylight saving to mktime, so the local time given is taken as the clock
    // showed it.
    std::tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t)) * 1000000000 + extraNs;
}

TEST_F(RowsTest, TheModifiedColumnShowsTheLocalMinuteAndIsEmptyWhenUnknown)
{
    EXPECT_EQ(Results().headerData(TResultsModel::ColModified, Qt::Horizontal, Qt::DisplayRole).toString(), "Modified");
    // The minute is truncated, not rounded: 09:26:59.999999999 still shows 09:26, and a time of 0
    // shows nothing.
    const std::pair<int64_t, const char*> cases[] = {{LocalNs(2026, 3, 14, 9, 26, 53), "2026-03-14 09:26"},
        {LocalNs(2026, 3, 14, 9, 26, 59, 999999999), "2026-03-14 09:26"}, {0, ""},
        // Before 1970 the seconds are rounded down too, not toward zero.
        {LocalNs(1969, 12, 31, 23, 59, 59, 500000000), "1969-12-31 23:59"},
        {LocalNs(2001, 1, 2, 3, 4, 5), "2001-01-02 03:04"}};
    // Each pass adds one row, so row i holds case i; its time is set after Add and read back
    // through the cell.
    for (size_t i = 0; i < std::size(cases); ++i) {
        Add({{"/a/f", 1, 1, 1}});
        Records.back()->ModTimeNs = cases[i].first;
        EXPECT_EQ(Text(static_cast<int>(i), TResultsModel::ColModified), cases[i].second) << cases[i].first;
    }
}

TEST_F(RowsTest, TheModifiedColumnSortsByTheTimeNotTheText)
{
    // Within one minute the texts are equal but the times are not.
    Add({{"/a/late", 1, 1, 1}, {"/a/unknown", 1, 1, 1}, {"/a/early", 1, 1, 2}, {"/a/lastyear", 1, 1, 2}});
    Records[0]->ModTimeNs = LocalNs(2026, 3, 14, 9, 26, 50);
    Records[2]->ModTimeNs = LocalNs(2026, 3, 14, 9, 26, 10);
    Records[3]->ModTimeNs = LocalNs(2025, 12, 31, 23, 0, 0);
    ClickHeader(TResultsModel::ColModified);
    // The unknown time (0) sorts first ascending, then last year, then 09:26:10 before 09:26:50.
    EXPECT_EQ(Names(), (std::vector<std::string> {"unknown", "lastyear", "early", "late"}));
    EXPECT_FALSE(Band(0).has_value()) << "the groups are scattered";
    ClickHeader(TResultsModel::ColModified);
    EXPECT_EQ(Names(), (std::vector<std::string> {"late", "early", "lastyear", "unknown"}));
    // CompareRows returns 1 or -1 and flips the sign when ascending is false.
    EXPECT_EQ(CompareRows(Rows()[0], Rows()[1], TResultsModel::ColModified, true), 1);
    EXPECT_EQ(CompareRows(Rows()[0], Rows()[1], TResultsModel::ColModified, false), -1);
}

TEST_F(RowsTest, CompareRowsGivesSignsAndNegatesWhenDescending)
{
    Add({{"/a/x.TXT", 10, 1, 1}, {"/b/X.txt", 20, 2, 2}});
    const TResultRow& a = Rows()[0];
    const TResultRow& b = Rows()[1];
    // Both names read x.txt ignoring case, so they compare equal.
    EXPECT_EQ(CompareRows(a, b, TResultsModel::ColFilename, true), 0) << "case is ignored";
    EXPECT_EQ(CompareRows(a, b, TResultsModel::ColPath, true), -1);
    EXPECT_EQ(CompareRows(a, b, TResultsModel::ColSize, true), -1);
    EXPECT_EQ(CompareRows(a, b, TResultsModel::ColSize, false), 1);
    EXPECT_EQ(CompareRows(b, a, TResultsModel::ColGroup, true), 1);
    EXPECT_EQ(CompareRows(a, b, TResultsModel::ColStatus, true), 0);
    // A column number beyond the known columns compares as equal.
    EXPECT_EQ(CompareRows(a, b, 9, true), 0);
}

// Clearing rows keeps the remembered sort; new rows are not sorted as they arrive, and the next
// click on the same column inverts it to descending.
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

// SortColumn -1 means no header is clicked.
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
    // Banding is read from column 2's background role; when not banded the role holds no colour,
    // so the list's own colour shows.
    for (int row = 0; row < 3; ++row) {
        const int group = Rows()[static_cast<size_t>(row)].GroupNo;
        const QVariant bg = Results().data(Results().index(row, 2), Qt::BackgroundRole);
        if (!GetParam().Banded) {
            EXPECT_FALSE(bg.isValid()) << "window colour";
            EXPECT_FALSE(Band(row).has_value());
            continue;
        }
        // Odd groups on the list's base colour, even groups on a band of their own.
        const uint32_t base = List()->palette().color(QPalette::Base).rgb() & 0xFFFFFFu;
        EXPECT_EQ(bg.value<QColor>().rgb() & 0xFFFFFFu, Band(row));
        if (group % 2)
            EXPECT_EQ(Band(row), base) << "row " << row;
        else
            EXPECT_NE(Band(row), base) << "row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BandTest,
    ::testing::Values(BandCase {"Unsorted", -1, true}, BandCase {"Group", 0, true}, BandCase {"Filename", 1, false},
        BandCase {"Path", 2, false}, BandCase {"Size", 3, true}, BandCase {"Status", 4, false},
        BandCase {"Hash", 5, false}, BandCase {"Modified", 6, false}));

// Sorting by filename drops the banding, and sorting by size brings it back.
TEST_F(RowsTest, BandingComesBackWhenSortedBySizeAgain)
{
    Add({{"/a/1", 1, 1, 1}, {"/a/2", 1, 1, 2}});
    ClickHeader(1);
    EXPECT_FALSE(Band(0).has_value());
    ClickHeader(3);
    EXPECT_TRUE(Band(0).has_value());
    EXPECT_FALSE(Band(7).has_value()) << "the table has no such row";
    EXPECT_EQ(RowBand(Results().SortColumn(), Results().RowAt(7)), TBand::Even)
        << "a row outside the list counts as group 0";
}

TEST_F(RowsTest, TheCheckBoxAndPadlockFollowTheStatus)
{
    Add({{"/a/1", 1, 1, 1}, {"/a/2", 1, 1, 1}});
    // Row 1 is locked and row 0's record is marked after Add; the roles follow both.
    SetState(1, TRowState::Locked);
    Records[0]->Marked = true;
    const auto data = [&](int row, int col, int role) { return Results().data(Results().index(row, col), role); };
    EXPECT_EQ(data(0, 0, TResultsModel::CheckBoxRole), QVariant(true));
    EXPECT_FALSE(data(1, 0, TResultsModel::CheckBoxRole).isValid()) << "no check box for a locked row";
    EXPECT_FALSE(data(0, 4, TResultsModel::PadlockRole).toBool());
    EXPECT_TRUE(data(1, 4, TResultsModel::PadlockRole).toBool());
}

// One click: X goes to CellPoint for row 0, Before and MarkedBefore set the row first, InLockedDir
// puts the file under /locked, and After, MarkedAfter and Beeps are the expected status, mark and
// asterisk count.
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

// The strip takes x from 0 to 20 inclusive, so 21 misses; the right button does nothing. A FAILED
// TO DELETE row unmarks to Unmarked. A locked, unmarked row only beeps once, while a locked,
// marked row loses its mark silently and stays locked. The record's size of 1 gives "1 B" in the
// label.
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
        (c.MarkedAfter ? "1 file(s) selected, 1 B" : "0 file(s) selected"));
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
    // x 5 lies in the strip, but 40 pixels below the last row no row is hit.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, QPoint(5, r.bottom() + 40));
    EXPECT_EQ(StatusOf(Rows()[0]), "Unmarked");
}

// One right-click position and which menu items it should show.
struct MenuCase {
    const char* Name;
    int Column; // -1: below the rows
    bool OpenFolder, ShowInFolder, NoAction;
    bool FileItems; // Open File, Copy Path, Mark and Unmark All in This Folder
    bool Emptied; // the row's file has left the result
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.Name; }

class ContextMenuTest : public RowsTest, public ::testing::WithParamInterface<MenuCase> { };

// Row 1 may first lose its file; the column is scrolled into view and the point set 5 pixels
// inside it on row 1's middle, or 40 pixels below row 1 for -1.
TEST_P(ContextMenuTest, TheMenuOffersTheItemOfTheColumnUnderTheMouseAndTheFilesItems)
{
    Show();
    Add({{"/a/1", 1, 1, 1}, {"/a/2", 1, 1, 1}});
    if (GetParam().Emptied)
        Results().UpdateRow(1, [](TResultRow& r) {
            r.FileRec = nullptr;
            return true;
        });
    const QRect row1 = List()->visualRect(Results().index(1, 0));
    QPoint p(0, GetParam().Column < 0 ? row1.bottom() + 40 : row1.center().y());
    if (GetParam().Column >= 0) {
        List()->scrollTo(Results().index(1, GetParam().Column));
        p.setX(List()->columnViewportPosition(GetParam().Column) + 5);
    }
    Form->Results().PrepareContextMenu(p);
    EXPECT_EQ(Find<QAction>(*Form, "MnuOpenFolder")->isVisible(), GetParam().OpenFolder);
    EXPECT_EQ(Find<QAction>(*Form, "MnuShowInContainingFolder")->isVisible(), GetParam().ShowInFolder);
    EXPECT_EQ(Find<QAction>(*Form, "MnuNoFileAction")->isVisible(), GetParam().NoAction);
    EXPECT_FALSE(Find<QAction>(*Form, "MnuNoFileAction")->isEnabled());
    for (const char* item : {"MnuOpenFile", "MnuCopyPath", "MnuMarkFolder", "MnuUnmarkFolder"}) {
        EXPECT_EQ(Find<QAction>(*Form, item)->isVisible(), GetParam().FileItems) << item;
        // (A hidden action is disabled too.)
        EXPECT_EQ(Find<QAction>(*Form, item)->isEnabled(), GetParam().FileItems) << item;
    }
    if (GetParam().Column >= 0) {
        EXPECT_EQ(List()->currentIndex().row(), 1) << "the row under the mouse is selected";
    }
}

// Path offers Open Folder, Filename offers Show in Containing Folder, and every other column and
// the space below the rows show the disabled No Action item. The file's own items appear only on a
// row that still has its file, yet an emptied row's Path still offers Open Folder.
INSTANTIATE_TEST_SUITE_P(Table, ContextMenuTest,
    ::testing::Values(MenuCase {"Group", 0, false, false, true, true, false},
        MenuCase {"Filename", 1, false, true, false, true, false},
        MenuCase {"Path", 2, true, false, false, true, false}, MenuCase {"Size", 3, false, false, true, true, false},
        MenuCase {"Status", 4, false, false, true, true, false}, MenuCase {"Hash", 5, false, false, true, true, false},
        MenuCase {"Modified", 6, false, false, true, true, false},
        MenuCase {"BelowTheRows", -1, false, false, true, false, false},
        MenuCase {"PathOfARowWithoutAFile", 2, true, false, false, false, true}));
} // namespace
