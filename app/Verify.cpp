#include "MainWindow.h"

#include "ByteVerifier.h"
#include "DupFinder.h"
#include "LogFiles.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

#include <cstdio>
#include <unordered_map>

namespace {
QString ToDisplay(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
} // namespace

void TForm1::SetupByteVerifier()
{
    FVerifier = new TByteVerifier(this);
    FVerifier->setObjectName("ByteVerifier");
    FVerifier->OnComparing = [this](const std::string& path) {
        LblCurrentFileName->setText("Verifying: " + ToDisplay(ExtractFileNameW(path)));
    };
    FVerifier->OnProgress = [this](size_t done, size_t total) {
        ProgCurrent->setValue(total ? static_cast<int>(done * 100 / total) : 0);
    };
    FVerifier->OnDiffers = [this](const TFileRecord* a, const TFileRecord* b) {
        RunHandler([this, a, b] { VerifiedDifferent(a, b); });
    };
    FVerifier->OnFinished = [this](int mismatches, bool cancelled) {
        RunHandler([this, mismatches, cancelled] { VerifyFinished(mismatches, cancelled); });
    };
}

void TForm1::SetVerifyingControls(bool verifying)
{
    // What could change the rows the run reports on, or free their records, waits for its end.
    for (QWidget* w : std::initializer_list<QWidget*>{BtnSelectAll, BtnDeselectAll, BtnInvertSelection, BtnDelete,
                                                      BtnRecycle, BtnMove, BtnDiscardSession, BtnScan, BtnByteVerify})
        w->setEnabled(!verifying);
    BtnCancelVerify->setVisible(verifying);
    // A header click would re-sort the rows under the run.
    ListDups->horizontalHeader()->setSectionsClickable(!verifying);
}

void TForm1::BtnByteVerifyClick()
{
    if (ListDupsModel->Rows().empty() || FVerifier->Running())
        return;
    // During a scan (and until its end is handled) there is no result to compare with.
    if (FScanThread || !FThreadFinderResult)
        return;
    std::vector<TVerifyFile> files;
    for (const TResultRow& row : ListDupsModel->Rows())
        if (IsRowMarked(row))
            files.push_back({row.FileRec, row.GroupNo, row.FileRec->Path});
    SetVerifyingControls(true);
    FProgressBeforeVerify = ProgCurrent->value();
    FVerifier->Start(std::move(files));
}

void TForm1::BtnCancelVerifyClick() { FVerifier->Cancel(); }

void TForm1::VerifiedDifferent(const TFileRecord* a, const TFileRecord* b)
{
    ListDupsModel->UpdateAll([a, b](TResultRow& row) {
        return (row.FileRec == a || row.FileRec == b) && SetVerdict(row, TRowState::Mismatch);
    });
}

void TForm1::VerifyFinished(int mismatches, bool cancelled)
{
    SetVerifyingControls(false);
    UpdateSelectedCount();
    LblCurrentFileName->setText("...");
    ProgCurrent->setValue(FProgressBeforeVerify);
    char buf[160];
    if (cancelled) {
        std::snprintf(buf, sizeof buf, "Verification cancelled. Found and unchecked %d non-identical files so far.",
                      mismatches);
        ShowDialog(buf);
    } else if (mismatches == 0) {
        ShowDialog("Verification complete. All checked files in their respective groups are identical!");
    } else {
        std::snprintf(buf, sizeof buf, "Verification complete. Found and unchecked %d non-identical files.",
                      mismatches);
        ShowDialog(buf);
    }
}
