/*
 * Builds the command row above the results and sends every click through the log panel's
 * RunHandler. The marking commands work on the results table directly. Delete, recycle and move
 * collect the marked records outside the locked folders, build an action batch over the current
 * result and start the file worker. Its per-file callbacks reach Acted, and its end reaches
 * ActionsFinished, which commits the batch and compacts the rows. The byte comparison uses the
 * same worker. While FRun is held or the worker runs, Busy() is true and SetBusy keeps off
 * everything that could change rows, marks, locks or the scan.
 */
#include "ActionsBar.h"

#include "ActionCore.h"
#include "FileWorker.h"
#include "FlowLayout.h"
#include "DupFinder.h"
#include "LockedDirs.h"
#include "LogFiles.h"
#include "LogPanel.h"
#include "PathText.h"
#include "ProgressPanel.h"
#include "ResultsTable.h"
#include "SourceFolders.h"
#include "Widgets.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

#include <cstdio>
#include <optional>
#include <unordered_map>

namespace {
// The texts that differ between the three file actions: the question asked when no folder is
// locked, the row state a failed file gets, and the printf format of the closing summary.
struct TActionTexts {
    const char* NoLockWarning;
    TRowState FailedState;
    const char* Summary; // %d: the files acted on, %s: their size
};

// The texts are function-local statics, so the returned reference and its pointers stay valid for
// the life of the process. Any kind that is neither Delete nor Recycle gets the move texts, so the
// function returns a value on every path.
const TActionTexts& TextsOf(TFileActionKind kind)
{
    static const TActionTexts kDelete {
        "No directory is currently marked as locked (read-only). Without a locked directory, it is possible to delete "
        "every copy of a file, leaving nothing behind. Are you sure you want to continue?",
        TRowState::FailedDelete, "%d files deleted (%s freed)."};
    static const TActionTexts kRecycle {
        "No directory is currently marked as locked (read-only). Without a locked directory, it is possible to send "
        "every copy of a file to the Recycle Bin, leaving nothing in place. Are you sure you want to continue?",
        TRowState::FailedRecycle, "%d files sent to the Recycle Bin (%s)."};
    static const TActionTexts kMove {
        "No directory is currently marked as locked (read-only). Without a locked directory, it is possible to move "
        "every copy of a file, leaving nothing in the original locations. Are you sure you want to continue?",
        TRowState::FailedMove, "%d files moved (%s)."};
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

// Formats exactly one int into a 160-byte buffer, so the format must take one %d and nothing else;
// snprintf cuts longer output short rather than writing past the buffer.
std::string WithCount(const char* format, int n)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, format, n);
    return buf;
}

// The line the questions add: how many marked files outside the locked folders, and their size.
std::string MarkedTotalLine(const TResultsModel& model, const TLockedDirs& locks)
{
    int files = 0;
    int64_t bytes = 0;
    for (const TResultRow& row : model.Rows())
        if (IsRowMarked(row) && !locks.IsFileLocked(*row.FileRec)) {
            ++files;
            bytes += row.FileRec->Size;
        }
    // Counts only rows that show marked and whose file is outside the locked folders, since locked
    // files are never acted on. For example, three marked 1 MB files with one of them locked give
    // "2 file(s), " and the formatted 2 MB. The two leading line breaks set this line apart from
    // the question it is appended to.
    return "\r\n\r\n" + std::to_string(files) + " file(s), " + FormatSize(bytes) + ".";
}

// Maps the bar's kind to the action core's kind: Recycle becomes Trash, and anything that is
// neither Delete nor Recycle becomes Move.
TActionKind CoreKind(TFileActionKind kind)
{
    switch (kind) {
    case TFileActionKind::Delete:
        return TActionKind::Delete;
    case TFileActionKind::Recycle:
        return TActionKind::Trash;
    case TFileActionKind::Move:
        break;
    }
    return TActionKind::Move;
}
} // namespace

TActionsBar::TActionsBar(TParts parts, QWidget* parent) : QFrame(parent), FParts(parts)
{
    setObjectName("PanelListActions");
    FSelectAll = MakeButton(this, "BtnSelectAll", "Se&lect All");
    FDeselectAll = MakeButton(this, "BtnDeselectAll", "D&eselect All");
    FInvert = MakeButton(this, "BtnInvertSelection", "&Invert Selection");
    FMarkCopies = MakeButton(this, "BtnMarkCopies", "Mar&k Copies");
    FMarkCopies->setToolTip("Mark every file of each group but one: the one kept is the first in folder-list order, "
                            "the newest or the oldest. Files in locked folders are always kept.");
    // The menu is parented to the button and freed with it. Its actions are later looked up by
    // position, so the order of keeps must match the order of rules further down.
    auto* keepMenu = new QMenu(FMarkCopies);
    keepMenu->setObjectName("PopupMenuMarkCopies");
    const std::pair<const char*, const char*> keeps[] = {{"MnuKeepFirst", "Keep the First in Folder-List Order"},
        {"MnuKeepNewest", "Keep the Newest"}, {"MnuKeepOldest", "Keep the Oldest"}};
    for (const auto& [name, caption] : keeps)
        keepMenu->addAction(QString::fromLatin1(caption))->setObjectName(name);
    FMarkCopies->setMenu(keepMenu);
    FRecycle = MakeButton(this, "BtnRecycle", "Re&cycle Selected");
    FMove = MakeButton(this, "BtnMove", "&Move Selected...");
    FDelete = MakeButton(this, "BtnDelete", "&Delete Selected");
    FDiscard = MakeButton(this, "BtnDiscardSession", "Disca&rd Session");
    FByteVerify = MakeButton(this, "BtnByteVerify", "&Byte Comparison on Selected");
    FByteVerify->setToolTip("Verify checked files byte-by-byte");
    FCancelVerify = MakeButton(this, "BtnCancelVerify", "Cancel Com&parison");
    FCancelVerify->setVisible(false);
    const std::pair<QPushButton*, const char*> tips[] = {{FSelectAll, "Mark every file outside the locked folders"},
        {FDeselectAll, "Unmark every file"},
        {FInvert, "Mark the unmarked files and unmark the marked ones, outside the locked folders"},
        {FRecycle, "Send the marked files to the trash; the last copy of a group always stays"},
        {FMove, "Move the marked files to a folder you choose; the last copy of a group always stays"},
        {FDelete, "Delete the marked files for good; the last copy of a group always stays (Delete key in the list)"},
        {FDiscard, "Forget the current results; no file is touched"},
        {FCancelVerify, "Stop the running comparison, or the file action after the file it is on"}};
    for (const auto& [button, tip] : tips)
        button->setToolTip(QString::fromLatin1(tip));
    // The commands wrap to a second line in a narrow window.
    auto* row = new TFlowLayout(this, 6);
    row->setContentsMargins(0, 6, 0, 6);
    for (QPushButton* b : {FSelectAll, FDeselectAll, FInvert, FMarkCopies, FRecycle, FMove, FDelete, FDiscard,
             FByteVerify, FCancelVerify})
        row->addWidget(b);

    // Each click runs its handler through the log panel's RunHandler; the handler is copied into
    // the connection.
    const auto on = [this](QPushButton* b, std::function<void()> handler) {
        connect(b, &QPushButton::clicked, this, [this, handler] { FParts.Log.RunHandler(handler); });
    };
    TResultsTable& results = FParts.Results;
    on(FSelectAll, [&results] { results.MarkAll(); });
    on(FDeselectAll, [&results] { results.UnmarkAll(); });
    on(FInvert, [&results] { results.InvertMarks(); });
    // rules[i] belongs to the i-th menu action. For example, the second action, "Keep the Newest",
    // gets TKeepRule::Newest.
    const TKeepRule rules[] = {TKeepRule::First, TKeepRule::Newest, TKeepRule::Oldest};
    const QList<QAction*> keepActions = keepMenu->actions();
    for (size_t i = 0; i < std::size(rules); ++i)
        connect(keepActions[static_cast<qsizetype>(i)], &QAction::triggered, this,
            [this, keep = rules[i]] { FParts.Log.RunHandler([this, keep] { MarkCopies(keep); }); });
    on(FDelete, [this] { RunFileAction(TFileActionKind::Delete); });
    on(FRecycle, [this] { RunFileAction(TFileActionKind::Recycle); });
    on(FMove, [this] { RunFileAction(TFileActionKind::Move); });
    on(FDiscard, [this] { DiscardSessionClick(); });
    on(FByteVerify, [this] { ByteVerifyClick(); });
    on(FCancelVerify, [this] { FWorker->Cancel(); });

    // The worker is created after the buttons are connected, but no click can arrive before the
    // constructor ends. Every worker callback below runs its work through RunHandler, like the
    // clicks.
    FWorker = new TFileWorker(this);
    FWorker->setObjectName("FileWorker");
    FWorker->OnComparing = [this](const std::string& path) {
        FParts.Progress.ShowCurrentFile("Verifying: " + ExtractFileName(path));
    };
    FWorker->OnProgress = [this](size_t done, size_t total) {
        // Integer percent: 7 done of 9 gives 700 / 9 = 77. A total of zero shows 0 instead of
        // dividing by zero.
        FParts.Progress.SetFileProgress(total ? static_cast<int>(done * 100 / total) : 0);
    };
    FWorker->OnDiffers = [this](const TFileRecord* a, const TFileRecord* b) {
        FParts.Log.RunHandler([this, a, b] { FParts.Results.MarkDifferent(a, b); });
    };
    FWorker->OnFinished = [this](int mismatches, bool cancelled) {
        FParts.Log.RunHandler([this, mismatches, cancelled] { VerifyFinished(mismatches, cancelled); });
    };
    // The inner lambda captures outcome and released by reference, so it relies on RunHandler
    // running it before this callback returns.
    FWorker->OnActed = [this](size_t index, const TActionOutcome& outcome, const std::vector<TFileRecord*>& released) {
        FParts.Log.RunHandler([&] { Acted(index, outcome, released); });
    };
    FWorker->OnActionsFinished = [this](bool cancelled) {
        FParts.Log.RunHandler([this, cancelled] { ActionsFinished(cancelled); });
    };
}

TActionsBar::TActionRun::~TActionRun() = default;

// FRun is held from the start of a file action until ActionsFinished takes it. The worker's
// Running() covers the byte comparison.
bool TActionsBar::Busy() const { return FRun || (FWorker && FWorker->Running()); }

// Parts may be gone by now: what the worker still had to say is dropped with it.
TActionsBar::~TActionsBar() { delete FWorker; }

// FClosing is set before Finish, so end handlers that run from now on log their summary instead of
// opening a dialog. With FWorker null afterwards, RunFileAction and ByteVerifyClick refuse to
// start, and a second StopWork returns at once.
void TActionsBar::StopWork()
{
    if (!FWorker)
        return;
    FClosing = true;
    // The rows must learn what the worker did before the result is saved or freed.
    FWorker->Finish();
    delete FWorker;
    FWorker = nullptr;
}

// Only the three file actions are switched here; the byte comparison checks FScanRunning itself
// when clicked.
void TActionsBar::SetScanRunning(bool running)
{
    FScanRunning = running;
    for (QPushButton* b : {FDelete, FRecycle, FMove})
        b->setEnabled(!running);
}

void TActionsBar::RunFileAction(TFileActionKind kind)
{
    // The buttons are disabled during a scan and while the worker runs; the keys come here too.
    if (FScanRunning || !FWorker || Busy())
        return;
    TLogPanel& log = FParts.Log;
    TResultsModel& model = FParts.Results.Model();
    const TActionTexts& texts = TextsOf(kind);
    // Locks are rebuilt first, so that the warning, the marked total and the per-file lock test
    // all see the folder list as it is now.
    FParts.Folders.RebuildLocks();
    const TLockedDirs& locks = FParts.Folders.Locks();
    if (locks.Prefixes().empty() && !log.AskConfirm(texts.NoLockWarning, TConfirmKind::Warning))
        return;
    // folder stays empty for delete and recycle; it is passed to the batch whatever the kind.
    std::string folder;
    // Computed once and appended to the delete and recycle questions; the move path shows only the
    // folder picker.
    const std::string what = MarkedTotalLine(model, locks);
    switch (kind) {
    case TFileActionKind::Delete:
        if (!log.AskConfirm(
                "Are you sure you want to permanently delete selected files?" + what, TConfirmKind::Warning))
            return;
        break;
    case TFileActionKind::Recycle:
        if (!log.AskConfirm("Send selected files to the Recycle Bin?" + what, TConfirmKind::Confirmation))
            return;
        break;
    case TFileActionKind::Move:
        if (!log.PickFolder("Select Destination", folder))
            return;
        // A slash is appended so the destination reads as a directory prefix: "/home/u/dest"
        // becomes "/home/u/dest/". An empty pick stays empty.
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        break;
    }

    // Taken from the model before the locked rows below receive their Locked verdict.
    const int marked = model.MarkedCount();
    switch (kind) {
    case TFileActionKind::Delete:
        log.AddLogLine(WithCount("Starting delete of %d checked file(s)...", marked));
        break;
    case TFileActionKind::Recycle:
        log.AddLogLine(WithCount("Starting recycle of %d checked file(s)...", marked));
        break;
    case TFileActionKind::Move:
        log.AddLogLine(WithCount("Starting move of %d checked file(s) to ", marked) + OneLineText(folder) + "...");
        break;
    }

    // Keyed by the record itself; built before any row changes, so the indexes hold until the
    // rows are compacted at the end.
    TDupFinder* result = FParts.Results.Result();
    // RowOf maps the record of every row, marked or not, to its index, because the records Acted
    // receives as released may belong to unmarked rows.
    auto run = std::make_unique<TActionRun>();
    run->Kind = kind;
    const std::vector<TResultRow>& rows = model.Rows();
    run->RowOf.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        TFileRecord* rec = rows[i].FileRec;
        // A row whose record was cleared has nothing to act on and no index to keep.
        if (!rec)
            continue;
        run->RowOf.emplace(rec, i);
        if (!rec->Marked)
            continue;
        // A marked file inside a locked folder is never sent to the worker; its row shows Locked
        // at once.
        if (locks.IsFileLocked(*rec))
            model.UpdateRow(i, [](TResultRow& r) { return SetVerdict(r, TRowState::Locked); });
        else
            run->Records.push_back(rec);
    }
    // Without a result there is nothing to prove copies against. The record list is emptied, so
    // ActionsFinished, reached directly below, reports zero files and no files stopped.
    if (result)
        run->Batch = std::make_unique<TActionBatch>(*result, locks.Rule(), CoreKind(kind), folder);
    else
        run->Records.clear();
    // FRun is set before the worker starts, so Busy() holds and Acted finds the run from its first
    // callback.
    FRun = std::move(run);
    SetBusy(true, "Sto&p After This File");
    // Saved here and restored by ActionsFinished.
    FProgressBeforeBusy = FParts.Progress.FileProgress();
    if (FRun->Batch)
        FWorker->StartActions(*FRun->Batch, FRun->Records);
    else
        ActionsFinished(false);
}

// index is a position in run.Records, the vector handed to StartActions. Seen counts every
// outcome, done or not; the cancel message uses it.
void TActionsBar::Acted(size_t index, const TActionOutcome& outcome, const std::vector<TFileRecord*>& released)
{
    TActionRun& run = *FRun;
    ++run.Seen;
    TResultsModel& model = FParts.Results.Model();
    TFileRecord* rec = run.Records[index];
    const auto it = run.RowOf.find(rec);
    // A record without a row index is counted in Seen and nothing more.
    if (it == run.RowOf.end())
        return;
    const size_t row = it->second;
    const auto setVerdict = [&model, row](TRowState state) {
        model.UpdateRow(row, [state](TResultRow& r) { return SetVerdict(r, state); });
    };
    const TRowState failed = TextsOf(run.Kind).FailedState;
    switch (outcome.Status) {
    case TActionStatus::Done:
        break;
    case TActionStatus::Locked:
        setVerdict(TRowState::Locked);
        break;
    case TActionStatus::ContentDiffers:
        setVerdict(TRowState::Mismatch);
        break;
    // Counted apart for the closing note, then treated like Changed and Failed: the row gets the
    // failed state of this kind. Done sets no verdict, because its row leaves below.
    case TActionStatus::NoCopyLeft:
        ++run.NoCopyLeft;
        [[fallthrough]];
    case TActionStatus::Changed:
    case TActionStatus::Failed:
        model.UpdateRow(row, [failed](TResultRow& r) {
            r.State = failed;
            return true;
        });
        break;
    }
    // A file that was not acted on keeps the verdict set above and is logged with its reason. It
    // adds nothing to Done or Bytes.
    if (!outcome.Done()) {
        FParts.Log.AddLogLine(
            "Left in place: " + OneLineText(rec->Path()) + " (" + OneLineText(outcome.Reason()) + ")");
        return;
    }
    // These feed the summary. For example, files of 1 MB and 3 MB done give Done 2 and Bytes 4 MB.
    ++run.Done;
    run.Bytes += rec->Size;
    // A group left with one file is dissolved: its last file leaves the list and stays on disk.
    const auto drop = [&model](size_t i) {
        model.UpdateRow(i, [](TResultRow& r) {
            r.FileRec = nullptr;
            return true;
        });
    };
    drop(row);
    // Released records without a row index are skipped.
    for (TFileRecord* gone : released)
        if (const auto g = run.RowOf.find(gone); g != run.RowOf.end())
            drop(g->second);
}

// Runs once per file action, either from the worker's end or directly from RunFileAction. Moving
// FRun out ends Busy() for the run, and the run is freed when this returns.
void TActionsBar::ActionsFinished(bool cancelled)
{
    // The rows must be consistent with the result again however the run ended: the records
    // that left go now, with their rows.
    std::unique_ptr<TActionRun> run = std::move(FRun);
    // There is a batch only when a result existed at the start.
    if (run->Batch)
        run->Batch->Commit();
    FParts.Results.RemoveEmptyRows();
    SetBusy(false);
    FParts.Progress.SetFileProgress(FProgressBeforeBusy);
    TLogPanel& log = FParts.Log;
    // For example, 10 records of which 4 were seen gives "the last 6".
    if (cancelled)
        log.AddLogLine(WithCount("Stopped before the last %d marked file(s); they are left in place.",
            static_cast<int>(run->Records.size()) - run->Seen));
    if (run->NoCopyLeft > 0)
        log.AddLogLine(WithCount("%d marked file(s) left in place: no other copy of the file is on disk any more as "
                                 "the scan found it.",
            run->NoCopyLeft));
    // The kind's format takes the file count and the formatted size; snprintf cuts anything past
    // 192 bytes short.
    char summary[192];
    std::snprintf(summary, sizeof summary, TextsOf(run->Kind).Summary, run->Done, FormatSize(run->Bytes).c_str());
    // At close the summary goes only to the log, so no dialog holds up the shut-down.
    if (FClosing)
        log.AddLogLine(summary);
    else
        log.ShowDialog(summary);
}

// Does nothing while busy or without a result. Locks are rebuilt first, so files in locked folders
// are kept.
void TActionsBar::MarkCopies(TKeepRule keep)
{
    TDupFinder* result = FParts.Results.Result();
    if (Busy() || !result)
        return;
    FParts.Folders.RebuildLocks();
    const TLockedDirs& locks = FParts.Folders.Locks();
    ::MarkCopies(*result, locks.Rule(), keep);
    // The rows follow the marks the rule set: a marked file shows marked, the others unmarked
    // (or locked).
    const TLockTest locked = [&locks](const TFileRecord& file) { return locks.IsFileLocked(file); };
    // Rows without a record are left as they are. MarkRow receives the lock test, so a marked file
    // in a locked folder shows as locked.
    FParts.Results.Model().UpdateAll([&](TResultRow& row) {
        if (!row.FileRec)
            return false;
        return row.FileRec->Marked ? MarkRow(row, locked) : UnmarkRow(row);
    });
    // Reported after every row has been updated, so the count matches the list.
    FParts.Results.ReportMarks();
}

// Refuses during a scan, and when there is no result or it has no groups; otherwise it asks before
// anything is freed.
void TActionsBar::DiscardSessionClick()
{
    TLogPanel& log = FParts.Log;
    if (FScanRunning) {
        log.ShowDialog("Cancel or wait for the current scan to finish before discarding.");
        return;
    }
    const TDupFinder* result = FParts.Results.Result();
    if (!result || result->Groups().empty()) {
        log.ShowDialog("There is no scan session to discard.");
        return;
    }
    if (!log.AskConfirm("Discard the current scan session and all found duplicate groups?", TConfirmKind::Warning))
        return;
    // Restarts the timer, so the PerfLog lines that follow time this discard from its click.
    ResetPerfClock();
    PerfLog("BtnDiscardSessionClick: start");
    // The rows point into the result: they go in the same step, before anything repaints.
    FParts.Results.DiscardResult();
    PerfLog("BtnDiscardSessionClick: in-memory session data freed");
    PerfLog("BtnDiscardSessionClick: ListView cleared, done");
    // The progress panel is cleared once the result is gone.
    FParts.Progress.ClearAll();
    log.AddLogLine("Session discarded.");
}

// A null cancelCaption keeps the caption last set. VerifyFinished and ActionsFinished pass none
// and only hide the button.
void TActionsBar::SetBusy(bool busy, const char* cancelCaption)
{
    // What could change the rows or the marks the worker reads, or free their records, waits
    // for its end: the commands here, the scan, the locks, clicks and sorting in the list.
    for (QPushButton* b :
        {FSelectAll, FDeselectAll, FInvert, FMarkCopies, FDelete, FRecycle, FMove, FDiscard, FByteVerify})
        b->setEnabled(!busy);
    FParts.Progress.SetScanEnabled(!busy);
    FParts.Folders.SetEditable(!busy);
    FParts.Results.SetReadOnly(busy);
    if (cancelCaption)
        FCancelVerify->setText(QString::fromLatin1(cancelCaption));
    FCancelVerify->setVisible(busy);
}

void TActionsBar::ByteVerifyClick()
{
    if (FParts.Results.Empty() || !FWorker || FWorker->Running())
        return;
    // During a scan (and until its end is handled) there is no result to compare with.
    if (FScanRunning || !FParts.Results.Result())
        return;
    // Every row that shows marked, in list order, with its record, group number and path.
    std::vector<TVerifyFile> files;
    for (const TResultRow& row : FParts.Results.Model().Rows())
        if (IsRowMarked(row))
            files.push_back({row.FileRec, row.GroupNo, row.FileRec->Path()});
    SetBusy(true, "Cancel Com&parison");
    // Saved here and restored by VerifyFinished.
    FProgressBeforeBusy = FParts.Progress.FileProgress();
    FWorker->Start(std::move(files));
}

// Marks are reported afresh because MarkDifferent may have changed them during the run.
void TActionsBar::VerifyFinished(int mismatches, bool cancelled)
{
    SetBusy(false);
    FParts.Results.ReportMarks();
    FParts.Progress.ShowCurrentFile("...");
    FParts.Progress.SetFileProgress(FProgressBeforeBusy);
    // Each of the three messages, with its number, fits in 160 bytes.
    char buf[160];
    if (cancelled)
        std::snprintf(
            buf, sizeof buf, "Verification cancelled. Found and unchecked %d non-identical files so far.", mismatches);
    else if (mismatches == 0)
        std::snprintf(buf, sizeof buf, "%s",
            "Verification complete. All checked files in their respective groups are identical!");
    else
        std::snprintf(
            buf, sizeof buf, "Verification complete. Found and unchecked %d non-identical files.", mismatches);
    // At close the verdicts still reach the rows and the log, but no box holds up the shut-down.
    if (FClosing)
        FParts.Log.AddLogLine(buf);
    else
        FParts.Log.ShowDialog(buf);
}
