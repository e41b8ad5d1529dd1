/*
 * Handles TForm1's results list. Groups go into the model with a lock test built on IsPathLocked,
 * and clearing also refreshes the selected count. Header clicks sort the list, and a left press in
 * the check-box strip toggles that row's mark, playing the asterisk sound when a locked row
 * refuses.
 */
#include "MainWindow.h"

#include "DupFinder.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTableView>

TLockTest TForm1::LockTest() const
{
    return [this](const std::string& path) { return IsPathLocked(path); };
}

void TForm1::AddGroupRows(const TDuplicateGroup& group, int groupNo)
{
    ListDupsModel->AddGroup(group, groupNo, LockTest());
}

void TForm1::ClearResults()
{
    ListDupsModel->Clear();
    UpdateSelectedCount();
}

void TForm1::ListDupsColumnClick(int column) { ListDupsModel->ClickColumn(column); }

void TForm1::ListDupsMouseDown(Qt::MouseButton button, const QPoint& pos)
{
    if (button != Qt::LeftButton)
        return;
    const int row = ListDups->rowAt(pos.y());
    if (row < 0 || row >= ListDupsModel->rowCount())
        return;
    // The check box strip: the first 21 pixels of the row, wherever the row starts after a
    // horizontal scroll.
    const int left = ListDups->columnViewportPosition(TResultsModel::ColGroup);
    // Example: with the Group column at viewport x 0, presses at x 0 to 20 toggle the mark, while
    // a press at x 21 is ignored here.
    if (pos.x() < left || pos.x() > left + 20)
        return;
    TToggleResult result = TToggleResult::NoFile;
    // Only a real toggle returns true, so the model repaints the row and the selected count
    // updates only then.
    ListDupsModel->UpdateRow(static_cast<size_t>(row), [&](TResultRow& r) {
        result = ToggleRow(r, LockTest());
        return result == TToggleResult::Toggled;
    });
    if (result == TToggleResult::RefusedLocked) {
        FServices.Sound->Play(TSystemSound::Asterisk);
        return;
    }
    if (result == TToggleResult::Toggled)
        UpdateSelectedCount();
}

void TForm1::ChkShowGroupNumbersClick() { ListDupsModel->SetShowGroupNumbers(ChkShowGroupNumbers->isChecked()); }
