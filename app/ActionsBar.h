#pragma once
#include <QFrame>

#include <string>

class QPushButton;
class TByteVerifier;
class TLogPanel;
class TProgressPanel;
class TResultsTable;
class TSourceFolders;
struct TFileRecord;

// The three actions on marked files.
enum class TFileActionKind { Delete, Recycle, Move };

// The row of commands above the results: marking, the three file actions (through the action
// core, which proves each file a copy before it goes), Discard Session, and the byte comparison
// of the marked files on a worker with its cancel button. Main thread only.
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
    // Delete, Recycle or Move the marked files, after the questions of each.
    void RunFileAction(TFileActionKind kind);
    // Ends a running comparison and waits for its worker (at close: its verdicts point into the
    // result).
    void StopComparison();

private:
    void DiscardSessionClick();
    void ByteVerifyClick();
    void SetVerifying(bool verifying);
    void VerifyFinished(int mismatches, bool cancelled);

    TParts FParts;
    QPushButton* FSelectAll;
    QPushButton* FDeselectAll;
    QPushButton* FInvert;
    QPushButton* FRecycle;
    QPushButton* FMove;
    QPushButton* FDelete;
    QPushButton* FDiscard;
    QPushButton* FByteVerify;
    QPushButton* FCancelVerify;
    TByteVerifier* FVerifier;
    bool FScanRunning = false;
    int FProgressBeforeVerify = 0;
};
