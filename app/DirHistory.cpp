/*
 * Keeps the main window's recent-directories history. After a scan, the scanned directories move
 * to its front and the history is written to the shared .ini file. A popup menu offers the entries
 * not yet in the directory list. Saving and updating are skipped while FHaveDirHistory is false.
 */
#include "MainWindow.h"

#include "DataFolder.h"
#include "DirHistoryList.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

void TForm1::SaveDirHistory()
{
    if (!FHaveDirHistory)
        return;
    TIniFile ini(GetSharedFilePath(".ini"));
    WriteDirHistory(ini, FDirHistory);
    // A nonzero result from UpdateFile is reported together with the file's name.
    if (const int err = ini.UpdateFile())
        ReportSaveFailure(ini.FileName(), err);
}

void TForm1::UpdateDirHistory()
{
    if (!FHaveDirHistory)
        return;
    std::vector<std::string> scanned;
    for (const TDirSetting& d : DirEntries())
        scanned.push_back(d.Path);
    // The file is written only when the order or the length changed, so scanning the same first
    // directories again writes nothing.
    if (MoveScannedToFront(FDirHistory, scanned))
        SaveDirHistory();
}

void TForm1::BtnDirHistoryClick()
{
    PopupMenuDirHistory->clear();
    for (size_t i = 0; i < FDirHistory.size(); ++i) {
        const std::string& path = FDirHistory[i];
        if (DirListHolds(path))
            continue;
        const std::string caption = MenuCaption(path);
        QAction* item = PopupMenuDirHistory->addAction(
            QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
        // The item keeps its history index, not the path; DirHistoryItemClick checks the index
        // again because the history may be shorter by the time the item is clicked.
        connect(item, &QAction::triggered, this, [this, i] { RunHandler([this, i] { DirHistoryItemClick(i); }); });
    }
    if (PopupMenuDirHistory->isEmpty()) {
        QAction* none = PopupMenuDirHistory->addAction(FDirHistory.empty() ? "(no scan history yet)"
                                                                           : "(all recent directories already added)");
        none->setEnabled(false);
    }
    PopupMenuDirHistory->popup(BtnDirHistory->mapToGlobal(QPoint(0, BtnDirHistory->height())));
}

void TForm1::DirHistoryItemClick(size_t index)
{
    if (index >= FDirHistory.size())
        return;
    const std::string path = FDirHistory[index];
    if (!DirListHolds(path))
        AppendDir(path, false);
}
