/*
 * Drives the results list from the keyboard and checks what marking does to rows, records, the
 * status label and the beep count. SpaceTest runs a table of single-row cases. KeysTest covers
 * multi-row selections, Tab focus moves, and the check state that the model and the accessibility
 * layer report for the Group cell. Each test shows the window, adds rows, forces starting states
 * with SetState and the records' Marked flags, then acts through key events sent to the list.
 */
#include "ResultsTestSupport.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {
// Space on a selected row, as a click on its check box.
struct SpaceCase {
    const char* Name;
    // Status text passed to StateNamed to give the row its starting state.
    const char* Before;
    // Set on the record apart from the state, so a case can start both locked and marked.
    bool MarkedBefore;
    // Puts the file under /locked, which the test registers as a locked folder.
    bool InLockedDir;
    const char* After;
    bool MarkedAfter;
    // The count expected in Sound.Asterisk after the press.
    int Beeps;
};

void PrintTo(const SpaceCase& c, std::ostream* os) { *os << c.Name; }

class SpaceTest : public RowsTest, public ::testing::WithParamInterface<SpaceCase> { };

TEST_P(SpaceTest, SpaceTogglesTheMarkOfTheSelectedRow)
{
    const SpaceCase& c = GetParam();
    Form->Folders().Append("/locked", true);
    Form->Folders().RebuildLocks();
    Show();
    Add({{"/free/other", 1, 1, 1}, {c.InLockedDir ? "/locked/f" : "/free/f", 1, 1, 1}});
    // The starting point is forced directly: the state comes from the table, then the record's
    // flag is set.
    SetState(1, StateNamed(c.Before));
    Records[1]->Marked = c.MarkedBefore;
    List()->selectionModel()->select(
        Results().index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(List(), Qt::Key_Space);
    EXPECT_EQ(StatusOf(Rows()[1]), c.After);
    EXPECT_EQ(Records[1]->Marked, c.MarkedAfter);
    EXPECT_EQ(StatusOf(Rows()[0]), "Unmarked") << "a row not selected stays as it was";
    EXPECT_EQ(Sound.Asterisk, c.Beeps);
    // Each file is 1 byte, so one mark reads 1 B; with no marks the size part is left off.
    EXPECT_EQ(Find<QLabel>(*Form, "LblStatus")->text().toStdString(),
        (c.MarkedAfter ? "1 file(s) selected, 1 B" : "0 file(s) selected"));
    EXPECT_EQ(List()->selectionModel()->selectedRows().size(), 1) << "the selection stays";
}

// A locked row beeps when Space would mark it. A locked row that is already marked is unmarked
// silently and keeps its LOCKED status.
INSTANTIATE_TEST_SUITE_P(Table, SpaceTest,
    ::testing::Values(SpaceCase {"UnmarkedMarks", "Unmarked", false, false, "Marked for Action", true, 0},
        SpaceCase {"MarkedUnmarks", "Marked for Action", true, false, "Unmarked", false, 0},
        SpaceCase {"MismatchMarks", "MISMATCH (Unchecked)", false, false, "Marked for Action", true, 0},
        SpaceCase {"LockedUnmarkedBeeps", "LOCKED (Read-Only)", false, true, "LOCKED (Read-Only)", false, 1},
        SpaceCase {
            "LockedMarkedUnmarksAndStaysLocked", "LOCKED (Read-Only)", true, true, "LOCKED (Read-Only)", false, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

class KeysTest : public RowsTest {
protected:
    void SelectRows(int first, int last) const
    {
        // Selects whole rows from first to last, replacing any earlier selection.
        List()->selectionModel()->select(
            QItemSelection(Results().index(first, 0), Results().index(last, TResultsModel::ColumnCount - 1)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    std::vector<bool> Marks() const
    {
        std::vector<bool> marks;
        for (const auto& r : Records)
            marks.push_back(r->Marked);
        return marks;
    }
    // A key press as the keyboard delivers it to the focused list (Shift+Tab arrives as Backtab
    // with Shift held).
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        // The events go straight to the list through sendEvent, so the key and modifiers arrive
        // exactly as given.
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(List(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(List(), &release);
    }
};

TEST_F(KeysTest, SpaceMarksTheSelectedRowsOrUnmarksThemWhenAllAreMarked)
{
    Form->Folders().Append("/locked", true);
    Form->Folders().RebuildLocks();
    Show();
    // The files are 10, 20, 40, 5000000000 and 160 bytes. Row 2 is locked and row 1 starts marked.
    Add({{"/free/a", 10, 1, 1}, {"/free/b", 20, 1, 1}, {"/locked/c", 40, 1, 2}, {"/free/d", 5000000000, 1, 2},
        {"/free/e", 160, 1, 3}});
    Form->Results().ApplyLocks();
    Records[1]->Marked = true;
    SetState(1, TRowState::Marked);

    SelectRows(0, 3);
    // Rows 0-3 are not all marked, so Space marks each markable row: rows 0, 1 and 3 end marked,
    // and the locked row 2 beeps once instead. The marked bytes are 10 + 20 + 5000000000 =
    // 5000000030, shown as 4.66 GB because 5000000030 / 1024^3 ≈ 4.657.
    Press(Qt::Key_Space);
    EXPECT_EQ(Marks(), (std::vector<bool> {true, true, false, true, false})) << "a mixed selection is marked";
    EXPECT_EQ(StatusOf(Rows()[2]), "LOCKED (Read-Only)");
    EXPECT_EQ(Sound.Asterisk, 1) << "one beep for the locked row";
    EXPECT_EQ(Find<QLabel>(*Form, "LblStatus")->text().toStdString(), "3 file(s) selected, 4.66 GB");
    EXPECT_EQ(Form->Results().MarkedBytes(), 10 + 20 + int64_t {5000000000}) << "beyond 32 bits";

    SelectRows(0, 1);
    // Rows 0 and 1 are now both marked, so Space unmarks both. Row 3 stays marked and keeps the
    // label at 4.66 GB.
    Press(Qt::Key_Space);
    EXPECT_EQ(Marks(), (std::vector<bool> {false, false, false, true, false})) << "all marked: unmarked";
    EXPECT_EQ(Sound.Asterisk, 1);
    EXPECT_EQ(Find<QLabel>(*Form, "LblStatus")->text().toStdString(), "1 file(s) selected, 4.66 GB");

    // Ctrl+Space is the view's: it changes the selection, never a mark.
    Press(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(Marks(), (std::vector<bool> {false, false, false, true, false}));
    List()->clearSelection();
    // With no selection, Space finds no rows to act on.
    Press(Qt::Key_Space);
    EXPECT_EQ(Marks(), (std::vector<bool> {false, false, false, true, false})) << "nothing selected, nothing marked";
}

TEST_F(KeysTest, TabAndShiftTabLeaveTheListWithOnePress)
{
    Show();
    Add({{"/a/1", 1, 1, 1}, {"/a/2", 1, 1, 1}});
    Form->activateWindow();
    // Waits until the window is active, because focus set on the list only takes hold in the
    // active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    for (const auto& [key, modifiers] : {std::pair {Qt::Key_Tab, Qt::KeyboardModifiers()},
             std::pair {Qt::Key_Backtab, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        List()->setFocus();
        // The current cell is in column 0, so the test can tell whether Tab moved along the row
        // instead of leaving the list.
        List()->setCurrentIndex(Results().index(0, 0));
        ASSERT_TRUE(List()->hasFocus());
        Press(key, modifiers);
        EXPECT_FALSE(List()->hasFocus()) << "key " << key;
        EXPECT_EQ(List()->currentIndex().column(), 0) << "the cell did not move";
    }
}

TEST_F(KeysTest, TheMarkIsTheGroupCellsCheckStateForAssistiveTools)
{
    Show();
    Add({{"/a/1", 1, 1, 1}, {"/a/2", 1, 1, 1}, {"/a/3", 1, 1, 1}});
    Records[0]->Marked = true;
    SetState(0, TRowState::Marked);
    SetState(2, TRowState::Locked);
    // Clearing FileRec turns row 1 into a row without a file.
    Results().UpdateRow(1, [](TResultRow& r) {
        r.FileRec = nullptr;
        return true;
    });
    const auto state = [&](int row, int column) {
        return Results().data(Results().index(row, column), Qt::CheckStateRole);
    };
    EXPECT_EQ(state(0, 0), QVariant(Qt::Checked));
    EXPECT_FALSE(state(1, 0).isValid()) << "a row without a file has no check state";
    EXPECT_EQ(state(2, 0), QVariant(Qt::Unchecked)) << "a locked file is unmarked";
    EXPECT_FALSE(state(0, TResultsModel::ColFilename).isValid()) << "only the Group cell";
    // Only the Group cell of a row that has a file is user-checkable, which matches where a check
    // state is reported.
    EXPECT_TRUE(Results().flags(Results().index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(Results().flags(Results().index(1, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(Results().flags(Results().index(0, 1)) & Qt::ItemIsUserCheckable);

    // What an assistive tool reads of the cell, before and after Space.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(List());
    // The table's accessible interface reads the same check state that the model gives for
    // CheckStateRole, before and after Space.
    ASSERT_TRUE(table && table->tableInterface());
    const auto cellState = [&](int row) { return table->tableInterface()->cellAt(row, 0)->state(); };
    EXPECT_TRUE(cellState(0).checkable);
    EXPECT_TRUE(cellState(0).checked);
    SelectRows(0, 0);
    Press(Qt::Key_Space);
    EXPECT_FALSE(cellState(0).checked);
    EXPECT_EQ(StatusOf(Rows()[0]), "Unmarked");
}
} // namespace
