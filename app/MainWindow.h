#pragma once
#include "TelegramAlerter.h"
#include "DesktopOpener.h"
#include "Dialogs.h"
#include "LockedDirs.h"
#include "Reporting.h"
#include "ResultRows.h"
#include "ScanThread.h"
#include "Settings.h"
#include "Sound.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QAction;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTableView;
class QThread;
class QPoint;
class QTimer;
class TByteVerifier;
class TDupFinder;
struct TFileRecord;
class TResumeWatcher;
class TTaskbarProgress;

// What the window uses of the outside world. Tests hand in their own dialog provider, sound
// player and self-check; left empty, the real ones are used.
struct TFormServices {
    TDialogProvider* Dialogs = nullptr;
    TSoundPlayer* Sound = nullptr;
    std::function<void()> SelfCheck;
    // Listen to logind and the session bus (resume notice, launcher progress).
    bool DesktopBus = true;
    // Where Telegram messages go; tests point it at a loopback server.
    TTelegramEndpoint Telegram;
    // Opens folders in the file manager; tests record the requests instead.
    TDesktopOpener* Desktop = nullptr;
};

// The three actions on marked files.
enum class TFileActionKind { Delete, Recycle, Move };

// The main window. Construction runs the start-up sequence, destruction the shut-down
// sequence; the parts of the window live in one source file each. Main thread only.
class TForm1 : public QWidget {
public:
    explicit TForm1(TFormServices services = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // Log panel and reporting.
    void AddLogLine(const std::string& text);
    // Adds a finished line (callers put the time prefix themselves, or none).
    void AddPanelLine(const std::string& line);
    void ShowDialog(const std::string& message);
    bool AskConfirm(const std::string& message, TConfirmKind kind);
    void ReportIoError(const std::string& path, uint32_t code);
    void ReportFatalError(const std::string& message);
    void BringToFrontForDialog();
    void UpdateSelectedCount();
    void MemoLogChange();
    // The resume-from-sleep notice, gated to one per 30 seconds.
    void SystemResumed();
    // Runs one event handler; an error escaping it is shown in the standard error box and ends
    // only that handler.
    void RunHandler(const std::function<void()>& handler);
    void ShowException(const std::string& message);

    // Source directory list and locks.
    void BtnAddDirClick();
    void BtnRemDirClick();
    void ListDirsClickCheck();
    void RebuildLockedDirs();
    bool IsPathLocked(const std::string& path) const;
    void SetScanControlsEnabled(bool enabled);
    bool PickFolder(const std::string& title, std::string& folder);
    std::vector<TDirSetting> DirEntries() const;
    bool DirListHolds(const std::string& path) const;
    void AppendDir(const std::string& path, bool locked);

    // Shut-down helpers.
    void WaitForScanThread(QThread* thread);
    void SaveDirHistory();
    void UpdateDirHistory();

    // Elapsed time since FScanStartTick.
    std::string FormatElapsed() const;

    // Steps of later parts, called at their places.
    bool LoadTelegramConfig(bool createIfMissing, bool showMessages);
    void SendTelegram(const std::string& text);
    void ChkTelegramClick(QCheckBox* box);
    void BtnTelegramTestClick();
    void LoadSessionFromFile();
    void SaveSessionToFile();
    void ListDupsResize();
    void TimerColWatchTimer();
    void TimerElapsedTimer();
    void BtnScanClick();
    void BtnDirHistoryClick();
    void DirHistoryItemClick(size_t index);
    void StopScanThreadAtClose();

    // Scan control and the scan thread's events (main thread, during a scan).
    void StartScan();
    void ScanStatus(const std::string& text);
    void ScanIoError(uint32_t code, const std::string& path);
    void ScanFileName(const std::string& text);
    void ScanOverallProgress(int percent);
    void ScanFileProgress(int percent);
    void ScanGroupsFound(const std::vector<TDuplicateGroup*>& groups, const std::vector<int>& numbers);
    void ScanEta(const std::string& text);
    void ScanRemaining(const std::string& text);
    void ScanNotice(const std::string& text);
    void SetCurrentProgressMarquee(bool on);

    // Scan completion.
    void ScanTerminated();
    // The end of a scan, run after the termination event has returned.
    void ScanFinished();
    void ReportLongPaths();
    void FlashTaskbarButton();

    // Results list.
    void AddGroupRows(const TDuplicateGroup& group, int groupNo);
    void ClearResults();
    void ListDupsColumnClick(int column);
    // A mouse button pressed at `pos` (viewport coordinates) over the list.
    void ListDupsMouseDown(Qt::MouseButton button, const QPoint& pos);
    void ChkShowGroupNumbersClick();
    // Chooses the one visible item of the context menu for a click at `pos` (viewport).
    void PopupMenu1Popup(const QPoint& pos);
    void SetupResultsList();

    // Selection and actions on the marked files.
    void BtnSelectAllClick();
    void BtnDeselectAllClick();
    void BtnInvertSelectionClick();
    void BtnDeleteClick();
    void BtnRecycleClick();
    void BtnMoveClick();
    void RunFileAction(TFileActionKind kind);
    void BtnDiscardSessionClick();
    void MnuOpenFolderClick();
    void MnuShowInContainingFolderClick();
    // Byte comparison of every pair of marked files of a group, on a worker; the cancel button
    // shows while it runs.
    void BtnByteVerifyClick();
    void BtnCancelVerifyClick();

    // Controls, named by kind and role.
    QFrame* PanelTop = nullptr;
    QLabel* LblSourceDirs = nullptr;
    QListWidget* ListDirs = nullptr;
    QPushButton* BtnAddDir = nullptr;
    QPushButton* BtnRemDir = nullptr;
    QPushButton* BtnDirHistory = nullptr;
    QCheckBox* ChkTrustHash = nullptr;
    QCheckBox* ChkShowGroupNumbers = nullptr;
    QComboBox* CmbHashAlgo = nullptr;
    QCheckBox* ChkTelegramError = nullptr;
    QCheckBox* ChkPlaySoundError = nullptr;
    QCheckBox* ChkTelegramFinish = nullptr;
    QCheckBox* ChkPlaySoundFinish = nullptr;
    QPushButton* BtnTelegramTest = nullptr;
    QMenu* PopupMenuDirHistory = nullptr;

    QFrame* PanelMid = nullptr;
    QFrame* PanelListActions = nullptr;
    QPushButton* BtnSelectAll = nullptr;
    QPushButton* BtnDeselectAll = nullptr;
    QPushButton* BtnInvertSelection = nullptr;
    QPushButton* BtnRecycle = nullptr;
    QPushButton* BtnMove = nullptr;
    QPushButton* BtnDelete = nullptr;
    QPushButton* BtnDiscardSession = nullptr;
    QPushButton* BtnByteVerify = nullptr;
    QPushButton* BtnCancelVerify = nullptr;
    QTableView* ListDups = nullptr;
    TResultsModel* ListDupsModel = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* MnuOpenFolder = nullptr;
    QAction* MnuShowInContainingFolder = nullptr;
    QAction* MnuNoFileAction = nullptr;
    QSplitter* SplitterLog = nullptr;
    QPlainTextEdit* MemoLog = nullptr;

    QFrame* PanelBottom = nullptr;
    QLabel* LblCurrentFile = nullptr;
    QLabel* LblCurrentFileName = nullptr;
    QLabel* LblStatus = nullptr;
    QLabel* LblETA = nullptr;
    QLabel* LblElapsed = nullptr;
    QLabel* LblRemaining = nullptr;
    QLabel* LblOverall = nullptr;
    QProgressBar* ProgOverall = nullptr;
    QLabel* LblCurrentProgress = nullptr;
    QProgressBar* ProgCurrent = nullptr;
    QPushButton* BtnScan = nullptr;

    QTimer* TimerElapsed = nullptr;
    QTimer* TimerColWatch = nullptr;

    // Runtime state.
    TLockedDirs FLockedDirs;
    std::unique_ptr<TScanThread> FScanThread;
    std::unique_ptr<TDupFinder> FThreadFinderResult;
    bool FScanFatal = false;
    bool FErrorTelegramSent = false;
    uint32_t FScanStartTick = 0;
    std::vector<std::string> FDirHistory;
    bool FHaveDirHistory = false;
    std::vector<int> FColWidths;
    std::unique_ptr<TTaskbarProgress> FTaskbarList;
    int FLogLinesWritten = 0;
    bool FUpdatingOptions = false;
    std::unique_ptr<TTelegramAlerter> FAlerter;
    TResumeGate FResumeGate;
    TUnreadAtStart FUnreadAtStart;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void ConnectHandlers();
    void FormCreate();
    void FormDestroy();
    void ReadSettingsAtStart();
    void SaveSettingsAtClose();
    void ReportSaveFailure(const std::string& path, int err);
    TOptionSettings CurrentOptions() const;
    int PanelLineCount() const;
    void ListDirsItemChanged(QListWidgetItem* item);
    // The row the context menu was opened on, when it shows a file.
    const TResultRow* SelectedFileRow() const;
    TLockTest LockTest() const;
    void SetupByteVerifier();
    void SetVerifyingControls(bool verifying);
    void VerifiedDifferent(const TFileRecord* a, const TFileRecord* b);
    void VerifyFinished(int mismatches, bool cancelled);

    TFormServices FServices;
    std::unique_ptr<TDialogProvider> FOwnDialogs;
    std::unique_ptr<TSoundPlayer> FOwnSound;
    std::unique_ptr<TDesktopOpener> FOwnDesktop;
    TResumeWatcher* FResumeWatcher = nullptr;
    bool FMirrorPanel = false;
    bool FFillingDirList = false;
    bool FCentred = false;
    bool FDestroyed = false;
    TByteVerifier* FVerifier = nullptr;
    int FProgressBeforeVerify = 0;
};
