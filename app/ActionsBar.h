#pragma once
#include <QFrame>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QPushButton;
class TActionBatch;
class TFileWorker;
class TLogPanel;
class TProgressPanel;
class TResultsTable;
class TSourceFolders;
struct TActionOutcome;
enum class TKeepRule;
struct TFileRecord;

// The three actions on marked files.
enum class TFileActionKind { Delete, Recycle, Move };

// The row of commands above the results: marking, the three file actions (through the action
// core, which proves each file a copy before it goes), Discard Session, and the byte comparison
// of the marked files. Comparisons and file actions run on one worker, with a button that stops
// them; meanwhile nothing that could change what the worker reads can be used. Main thread only.
class TActionsBar : public QFrame {
public:
    struct TParts {
        TLogPanel& Log;
        TSourceFolders& Folders;
        TResultsTable& Results;
        TProgressPanel& Progress;
    };
    TActionsBar(TParts parts, QWidget* parent);
    ~TActionsBar() override;

    // While a scan runs the file actions are off and nothing is compared.
    void SetScanRunning(bool running);
    // Delete, Recycle or Move the marked files, after the questions of each. The files are
    // acted on by the worker; Busy() until its end has been handled.
    void RunFileAction(TFileActionKind kind);
    bool Busy() const;
    // At close: stops the worker's job, hands what it did to the rows and the result, and ends
    // the worker (its verdicts and releases point into the result).
    void StopWork();

private:
    void MarkCopies(TKeepRule keep);
    void DiscardSessionClick();
    void ByteVerifyClick();
    void SetBusy(bool busy, const char* cancelCaption = nullptr);
    void VerifyFinished(int mismatches, bool cancelled);
    void Acted(size_t index, const TActionOutcome& outcome, const std::vector<TFileRecord*>& released);
    void ActionsFinished(bool cancelled);

    // One delete, recycle or move while the worker runs it.
    struct TActionRun {
        TFileActionKind Kind = TFileActionKind::Delete;
        std::unique_ptr<TActionBatch> Batch;
        std::vector<TFileRecord*> Records;
        std::unordered_map<const TFileRecord*, size_t> RowOf;
        int Seen = 0;
        int Done = 0;
        int64_t Bytes = 0;
        int NoCopyLeft = 0;
        ~TActionRun();
    };

    TParts FParts;
    QPushButton* FSelectAll;
    QPushButton* FDeselectAll;
    QPushButton* FInvert;
    QPushButton* FMarkCopies;
    QPushButton* FRecycle;
    QPushButton* FMove;
    QPushButton* FDelete;
    QPushButton* FDiscard;
    QPushButton* FByteVerify;
    QPushButton* FCancelVerify;
    TFileWorker* FWorker;
    std::unique_ptr<TActionRun> FRun;
    bool FScanRunning = false;
    bool FClosing = false;
    int FProgressBeforeBusy = 0;
};
