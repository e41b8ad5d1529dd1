#include "MainWindow.h"

#include "DupFinder.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTableView>

void TForm1::AddGroupRows(const TDuplicateGroup& group, int groupNo)
{
    for (TFileRecord* r : group.Files) {
        TResultRow row{r, groupNo, {}};
        if (IsPathLocked(r->Path)) {
            r->Marked = false;
            row.Status = kStatusLocked;
        } else {
            row.Status = r->Marked ? kStatusMarked : kStatusUnmarked;
        }
        FRows.push_back(std::move(row));
    }
}

void TForm1::FreeAllRows()
{
    FRows.clear();
    FRows.shrink_to_fit();
    ListDupsModel->RowsReset();
}

void TForm1::ClearResults()
{
    FreeAllRows();
    SyncListCount();
    UpdateSelectedCount();
}

void TForm1::CompactRows()
{
    std::erase_if(FRows, [](const TResultRow& r) { return r.FileRec == nullptr; });
}

void TForm1::SyncListCount() { ListDupsModel->SyncCount(); }

void TForm1::ListDupsColumnClick(int column)
{
    if (column == FSortColumn) {
        FSortAscending = !FSortAscending;
    } else {
        FSortColumn = column;
        FSortAscending = true;
    }
    SortRows(FRows, FSortColumn, FSortAscending);
    ListDupsModel->SetSortColumn(FSortColumn);
    ListDupsModel->RowsChanged();
}

void TForm1::ListDupsMouseDown(Qt::MouseButton button, const QPoint& pos)
{
    if (button != Qt::LeftButton)
        return;
    const int row = ListDups->rowAt(pos.y());
    if (row < 0 || static_cast<size_t>(row) >= FRows.size() || row >= ListDupsModel->rowCount())
        return;
    // The check box strip: the first 21 pixels of the row, wherever the row starts after a
    // horizontal scroll.
    const int left = ListDups->columnViewportPosition(TResultsModel::ColGroup);
    if (pos.x() < left || pos.x() > left + 20)
        return;
    TResultRow& r = FRows[static_cast<size_t>(row)];
    if (!r.FileRec)
        return;
    if (!r.FileRec->Marked && IsPathLocked(r.FileRec->Path)) {
        FServices.Sound->Play(TSystemSound::Asterisk);
        return;
    }
    r.FileRec->Marked = !r.FileRec->Marked;
    if (r.FileRec->Marked)
        r.Status = kStatusMarked;
    else if (!IsLockedStatus(r.Status))
        r.Status = kStatusUnmarked;
    UpdateSelectedCount();
    ListDupsModel->RowsChanged();
}

void TForm1::ChkShowGroupNumbersClick()
{
    ListDupsModel->SetShowGroupNumbers(ChkShowGroupNumbers->isChecked());
    ListDupsModel->RowsChanged();
}
