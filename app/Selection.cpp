#include "MainWindow.h"

#include "DupFinder.h"

// The three use the locked prefixes as they stand; the list is rebuilt before every action.

void TForm1::BtnSelectAllClick()
{
    if (FVerifying)
        return;
    for (TResultRow& row : FRows) {
        if (!row.FileRec || IsPathLocked(row.FileRec->Path))
            continue;
        row.FileRec->Marked = true;
        row.Status = kStatusMarked;
    }
    UpdateSelectedCount();
    ListDupsModel->RowsChanged();
}

void TForm1::BtnDeselectAllClick()
{
    if (FVerifying)
        return;
    for (TResultRow& row : FRows) {
        if (!row.FileRec)
            continue;
        row.FileRec->Marked = false;
        if (!IsLockedStatus(row.Status))
            row.Status = kStatusUnmarked;
    }
    UpdateSelectedCount();
    ListDupsModel->RowsChanged();
}

void TForm1::BtnInvertSelectionClick()
{
    if (FVerifying)
        return;
    for (TResultRow& row : FRows) {
        if (!row.FileRec || IsPathLocked(row.FileRec->Path))
            continue;
        row.FileRec->Marked = !row.FileRec->Marked;
        row.Status = row.FileRec->Marked ? kStatusMarked : kStatusUnmarked;
    }
    UpdateSelectedCount();
    ListDupsModel->RowsChanged();
}
