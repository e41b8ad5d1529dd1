#include "MainWindow.h"

// The three use the locked prefixes as they stand; the list is rebuilt before every action.

void TForm1::BtnSelectAllClick()
{
    const TLockTest locked = LockTest();
    ListDupsModel->UpdateAll([&](TResultRow& row) { return MarkRow(row, locked); });
    UpdateSelectedCount();
}

void TForm1::BtnDeselectAllClick()
{
    ListDupsModel->UpdateAll([](TResultRow& row) { return UnmarkRow(row); });
    UpdateSelectedCount();
}

void TForm1::BtnInvertSelectionClick()
{
    const TLockTest locked = LockTest();
    ListDupsModel->UpdateAll([&](TResultRow& row) { return InvertRow(row, locked); });
    UpdateSelectedCount();
}
