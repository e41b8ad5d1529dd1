#include "MainWindow.h"

#include "DataFolder.h"

void TForm1::SaveDirHistory()
{
    if (!FHaveDirHistory)
        return;
    TIniFile ini(GetSharedFilePath(".ini"));
    WriteDirHistory(ini, FDirHistory);
    if (const int err = ini.UpdateFile())
        ReportSaveFailure(ini.FileName(), err);
}

void TForm1::UpdateDirHistory()
{
    // Moving the scanned directories to the front comes with the history feature.
}

void TForm1::BtnDirHistoryClick()
{
    // The menu of recent directories comes with the history feature.
}
