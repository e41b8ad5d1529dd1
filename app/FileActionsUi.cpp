/*
 * Carries out delete, recycle and move on the marked files of the result list, on the main thread.
 * RunFileAction rebuilds the locked prefixes and asks the needed confirmations. It then walks the
 * rows in order, hands each unlocked marked record to a TActionBatch built on the finder result,
 * and turns each outcome into a row verdict or a dropped row. A scope guard commits the batch,
 * compacts the rows and refreshes the selected count on every way out of the loop. The file also
 * discards the whole session and opens the folder of a selected file.
 */
#include "MainWindow.h"

#include "ActionCore.h"
#include "DupFinder.h"
#include "FileActions.h"
#include "LogFiles.h"
#include "LongPath.h"
#include "SessionFile.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QTableView>

#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <unordered_map>

namespace {
// Per-action texts: the warning shown when no directory is locked, the row state a failed file
// gets, and the printf format of the closing summary.
struct TActionTexts {
    const char* NoLockWarning;
    TRowState FailedState;
    const char* Summary; // %d: the files acted on, %s: their size
};

const TActionTexts& TextsOf(TFileActionKind kind)
{
    static const TActionTexts kDelete {
        "No directory is currently marked as locked (read-only). Without a locked directory, it is possible to delete "
        "every copy of a file, leaving nothing behind. Are you sure you want to continue?",
        TRowState::FailedDelete, "%d files deleted (%s freed)."
    };
    static const TActionTexts kRecycle {
        "No directory is currently marked as locked (read-only). Without a locked directory, it is possible to send "
        "every copy of a file to the Recycle Bin, leaving nothing in place. Are you sure you want to continue?",
        TRowState::FailedRecycle, "%d files sent to the Recycle Bin (%s)."
    };
    static const TActionTexts kMove {
        "No directory is currently marked as locked (read-only). Without a locked directory, it is possible to move "
        "every copy of a file, leaving nothing in the original locations. Are you sure you want to continue?",
        TRowState::FailedMove, "%d files moved (%s)."
    };
    // Move is also the answer for any value outside the three enumerators, so a reference to one
    // of the statics is always returned.
    switch (kind) {
    case TFileActionKind::Delete:
        return kDelete;
    case TFileActionKind::Recycle:
        return kRecycle;
    case TFileActionKind::Move:
        break;
    }
    return kMove;
}

std::string WithCount(const char* format, int n)
{
    // snprintf cuts output that is longer than the buffer to 159 characters.
    char buf[160];
    std::snprintf(buf, sizeof buf, format, n);
    return buf;
}

TActionKind CoreKind(TFileActionKind kind)
{
    switch (kind) {
    case TFileActionKind::Delete:
        return TActionKind::Delete;
    case TFileActionKind::Recycle:
        // Recycle is what the action core calls Trash.
        return TActionKind::Trash;
    case TFileActionKind::Move:
        break;
    }
    return TActionKind::Move;
}
} // namespace

void TForm1::BtnDeleteClick()
{
    RunFileAction(TFileActionKind::Delete);
}

void TForm1::BtnRecycleClick()
{
    RunFileAction(TFileActionKind::Recycle);
}

void TForm1::BtnMoveClick()
{
    RunFileAction(TFileActionKind::Move);
}

void TForm1::RunFileAction(TFileActionKind kind)
{
    // The buttons are disabled during a scan and a byte verification.
    if (FScanThread)
        return;
    const TActionTexts& texts = TextsOf(kind);
    // The prefixes are rebuilt from the current check boxes first, so the no-lock warning and the
    // per-row IsPathLocked test below see the same prefixes.
    RebuildLockedDirs();
    if (FLockedDirs.Prefixes().empty() && !AskConfirm(texts.NoLockWarning, TConfirmKind::Warning))
        return;
    std::string folder;
    switch (kind) {
    case TFileActionKind::Delete:
        if (!AskConfirm("Are you sure you want to permanently delete selected files?", TConfirmKind::Warning))
            return;
        break;
    case TFileActionKind::Recycle:
        if (!AskConfirm("Send selected files to the Recycle Bin?", TConfirmKind::Confirmation))
            return;
        break;
    case TFileActionKind::Move:
        if (!PickFolder("Select Destination", folder))
            return;
        // The destination always ends in '/': a chosen "/mnt/b" is passed on as "/mnt/b/", and "/"
        // stays as it is.
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        break;
    }

    // Only the log line uses this count; the loop below checks each record's Marked flag itself.
    const int marked = ListDupsModel->MarkedCount();
    switch (kind) {
    case TFileActionKind::Delete:
        AddLogLine(WithCount("Starting delete of %d checked file(s)...", marked));
        break;
    case TFileActionKind::Recycle:
        AddLogLine(WithCount("Starting recycle of %d checked file(s)...", marked));
        break;
    case TFileActionKind::Move:
        AddLogLine(WithCount("Starting move of %d checked file(s) to ", marked) + OneLineText(folder) + "...");
        break;
    }

    // Keyed by the record itself; built before any row changes, so the indexes hold until the
    // rows are compacted.
    const std::vector<TResultRow>& rows = ListDupsModel->Rows();
    // Maps each record to its row, so that the records a batch releases along with an acted file
    // can have their rows dropped too.
    std::unordered_map<const TFileRecord*, size_t> rowOf;
    rowOf.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].FileRec)
            rowOf.emplace(rows[i].FileRec, i);
    std::optional<TActionBatch> batch;
    // Without a finder result there is no batch, and every marked unlocked file ends as NoCopyLeft
    // below.
    if (FThreadFinderResult)
        batch.emplace(*FThreadFinderResult, FLockedDirs.Rule(), CoreKind(kind), folder);

    int done = 0;
    int64_t bytes = 0;
    int noCopyLeft = 0;
    // The rows must be consistent with the result again however the loop ends.
    struct TFinish {
        TForm1& Form;
        std::optional<TActionBatch>& Batch;
        // This also runs when an exception leaves the loop, so records already acted on are
        // committed and their rows compacted.
        ~TFinish()
        {
            if (Batch)
                Batch->Commit();
            Form.ListDupsModel->RemoveEmptyRows();
            Form.UpdateSelectedCount();
        }
    };
    {
        TFinish finish { *this, batch };
        const auto setVerdict = [this](size_t i, TRowState state) {
            ListDupsModel->UpdateRow(i, [state](TResultRow& r) { return SetVerdict(r, state); });
        };
        const auto setFailed = [this, &texts](size_t i) {
            ListDupsModel->UpdateRow(i, [&texts](TResultRow& r) {
                r.State = texts.FailedState;
                return true;
            });
        };
        const auto dropRecord = [this](size_t i) {
            ListDupsModel->UpdateRow(i, [](TResultRow& r) {
                r.FileRec = nullptr;
                return true;
            });
        };
        for (size_t i = 0; i < rows.size(); ++i) {
            TFileRecord* rec = rows[i].FileRec;
            if (!rec || !rec->Marked)
                continue;
            // A file under a locked directory is never passed to the batch; its row only gets the
            // Locked verdict.
            if (IsPathLocked(rec->Path)) {
                setVerdict(i, TRowState::Locked);
                continue;
            }
            TActionOutcome outcome;
            // This default stands when there is no batch.
            outcome.Status = TActionStatus::NoCopyLeft;
            if (batch)
                outcome = batch->Act(rec);
            switch (outcome.Status) {
            case TActionStatus::Done:
                break;
            case TActionStatus::Locked:
                setVerdict(i, TRowState::Locked);
                break;
            case TActionStatus::ContentDiffers:
                setVerdict(i, TRowState::Mismatch);
                break;
            case TActionStatus::NoCopyLeft:
                // These files are counted for one explanatory line after the loop, in addition to
                // the per-file line below.
                ++noCopyLeft;
                setFailed(i);
                break;
            case TActionStatus::Changed:
            case TActionStatus::Failed:
                setFailed(i);
                break;
            }
            // Any outcome that is not done leaves the file and its row in place, and the reason is
            // logged.
            if (!outcome.Done()) {
                AddLogLine("Left in place: " + OneLineText(rec->Path) + " (" + OneLineText(outcome.Reason()) + ")");
                continue;
            }
            ++done;
            bytes += rec->Size;
            // A group left with one file is dissolved: its last file leaves the list and stays
            // on disk.
            dropRecord(i);
            // The batch's Released list is read right after the Act call that produced it.
            for (TFileRecord* gone : batch->Released())
                if (const auto it = rowOf.find(gone); it != rowOf.end())
                    dropRecord(it->second);
        }
    }
    if (noCopyLeft > 0)
        AddLogLine(WithCount("%d marked file(s) left in place: no other copy of the file is on disk any more as the "
                             "scan found it.",
            noCopyLeft));
    char summary[192];
    // With 3 files and a FormatSize text X, a delete shows "3 files deleted (X freed)."; done and
    // bytes count only the files actually acted on.
    std::snprintf(summary, sizeof summary, texts.Summary, done, FormatSize(bytes).c_str());
    ShowDialog(summary);
}

void TForm1::BtnDiscardSessionClick()
{
    // Discarding is refused while a scan thread exists, and also when the result is missing or has
    // no groups.
    if (FScanThread) {
        ShowDialog("Cancel or wait for the current scan to finish before discarding.");
        return;
    }
    if (!FThreadFinderResult || FThreadFinderResult->Groups().empty()) {
        ShowDialog("There is no scan session to discard.");
        return;
    }
    if (!AskConfirm("Discard the current scan session and all found duplicate groups?", TConfirmKind::Warning))
        return;
    ResetPerfClock();
    PerfLog("BtnDiscardSessionClick: start");
    // The rows point into the result: they go in the same step, before anything repaints.
    ListDupsModel->Clear();
    FThreadFinderResult.reset();
    PerfLog("BtnDiscardSessionClick: in-memory session data freed");
    ClearResults();
    PerfLog("BtnDiscardSessionClick: ListView cleared, done");
    ProgOverall->setValue(0);
    ProgCurrent->setValue(0);
    LblETA->clear();
    LblElapsed->clear();
    LblRemaining->clear();
    AddLogLine("Session discarded.");
}

const TResultRow* TForm1::SelectedFileRow() const
{
    // Only the first selected row counts; a row without a file record gives nullptr, so callers
    // may use FileRec without a check.
    const QModelIndexList selected = ListDups->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return nullptr;
    const int row = selected.front().row();
    const TResultRow* r = ListDupsModel->RowAt(row);
    return r && r->FileRec ? r : nullptr;
}

void TForm1::MnuOpenFolderClick()
{
    const TResultRow* row = SelectedFileRow();
    if (!row)
        return;
    const std::string folder = FolderOf(row->FileRec->Path);
    // When FolderOf returns an empty string, nothing is opened.
    if (!folder.empty())
        FServices.Desktop->OpenFolder(folder);
}

void TForm1::MnuShowInContainingFolderClick()
{
    if (const TResultRow* row = SelectedFileRow())
        FServices.Desktop->ShowItem(row->FileRec->Path);
}
