#include "MainWindow.h"

#include "DupFinder.h"
#include "FlagScope.h"
#include "LogFiles.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <unordered_map>

void TForm1::BtnByteVerifyClick()
{
    if (FRows.empty() || FVerifying)
        return;
    // During a scan (and until its end is handled) there is no result to compare with.
    if (FScanThread || !FThreadFinderResult)
        return;
    TDupFinder& finder = *FThreadFinderResult;
    TFlagScope busy(FVerifying);

    // The later rows of each group in list order; the same pairs as walking every later row,
    // without a pass over the whole list for each marked file.
    std::unordered_map<int, std::vector<size_t>> rowsOfGroup;
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].FileRec)
            rowsOfGroup[FRows[i].GroupNo].push_back(i);

    int mismatches = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A header click would re-sort the rows under the loop's indexes.
    ListDups->horizontalHeader()->setSectionsClickable(false);
    struct TRestore {
        TForm1& Form;
        TDupFinder& Finder;
        ~TRestore()
        {
            Form.UpdateSelectedCount();
            Form.ListDupsModel->RowsChanged();
            QApplication::restoreOverrideCursor();
            Form.LblCurrentFileName->setText("...");
            Form.ListDups->horizontalHeader()->setSectionsClickable(true);
            // Up to 128 MiB of the last first file; nothing reuses it after the run.
            Finder.ClearCompareCache();
        }
    };
    {
        TRestore restore { *this, finder };
        for (size_t j = 0; j < FRows.size(); ++j) {
            if (!IsRowMarked(FRows[j]))
                continue;
            const std::vector<size_t>& group = rowsOfGroup[FRows[j].GroupNo];
            for (auto it = std::upper_bound(group.begin(), group.end(), j); it != group.end(); ++it) {
                const size_t k = *it;
                if (!IsRowMarked(FRows[k]))
                    continue;
                const std::string& path1 = FRows[j].FileRec->Path;
                const std::string& path2 = FRows[k].FileRec->Path;
                const std::string name = ExtractFileNameW(path1);
                LblCurrentFileName->setText(
                    "Verifying: " + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
                QApplication::processEvents();
                // The scan that made this result is over. A cancelled scan leaves the flag set,
                // and so does a file whose folder or device is gone; either would make every
                // later pair compare as different.
                finder.FCancelled.store(false, std::memory_order_relaxed);
                if (!finder.CompareFiles(path1, path2)) {
                    FRows[j].FileRec->Marked = false;
                    FRows[k].FileRec->Marked = false;
                    FRows[j].Status = kStatusMismatch;
                    FRows[k].Status = kStatusMismatch;
                    ++mismatches;
                }
            }
        }
    }
    if (mismatches == 0) {
        ShowDialog("Verification complete. All checked files in their respective groups are identical!");
    } else {
        char buf[120];
        std::snprintf(
            buf, sizeof buf, "Verification complete. Found and unchecked %d non-identical files.", mismatches);
        ShowDialog(buf);
    }
}
