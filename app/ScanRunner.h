#pragma once
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QShortcut;
class QThread;
class QTimer;
class TDupFinder;
class TLogPanel;
class TNotifier;
class TProgressPanel;
class TResultsTable;
class TScanOptionsBox;
class TScanThread;
class TSourceFolders;
class TTaskbarProgress;
struct TDuplicateGroup;

// Runs a scan: checks the folders, starts the scan thread, shows its events in the progress
// panel, the log and the results, and ends the scan with its texts, sounds and messages. Owns
// the scan thread from the scan button's click until the end has been handled, then hands the
// finder to the results table. In the window F5 starts a scan like the button, Escape cancels
// the one that runs. Main thread only.
class TScanRunner : public QObject {
public:
    struct TParts {
        TLogPanel& Log;
        TNotifier& Notifier;
        TSourceFolders& Folders;
        TScanOptionsBox& Options;
        TResultsTable& Results;
        TProgressPanel& Progress;
    };
    TScanRunner(TParts parts, bool useTaskbar, QObject* parent);
    ~TScanRunner() override;

    // From the scan button's click until the end of the scan has been handled.
    bool Running() const { return FThread != nullptr; }
    // The running scan ended on an error (until the next scan starts).
    bool Fatal() const { return FFatal; }
    void OnRunningChanged(std::function<void(bool running)> handler) { FOnRunningChanged = std::move(handler); }
    // A scan has handed over a new result.
    void OnNewResult(std::function<void()> handler) { FOnNewResult = std::move(handler); }

    // The scan button: starts a scan, or cancels the one that runs.
    void ScanClick();
    // Replaces the status hand-over of the running scan (tests fail or slow a scan through it;
    // the handler may pass the text on to ScanStatus).
    void InterceptStatus(std::function<void(const std::string&)> handler);
    // At close: cuts every hand-over, cancels the scan and waits for its thread.
    void StopAtClose();
    // Waits for a thread that hands its events to this thread, keeping events flowing.
    static void WaitForThread(QThread* thread);

    // Elapsed time of the scan, as the panel shows it.
    std::string FormatElapsed() const;
    void TimerElapsedTimer();

    // The scan thread's events.
    void ScanStatus(const std::string& text);
    void ReportIoError(const std::string& path, uint32_t code);
    // A folder the walk could not list (errno): its files are missing from the result.
    void ReportFolderError(const std::string& path, int err);
    void ReportFatalError(const std::string& message);
    void ScanFileName(const std::string& text);
    void ScanOverallProgress(int percent);
    void ScanFileProgress(int percent);
    void ScanGroupsFound(const std::vector<TDuplicateGroup*>& groups, const std::vector<int>& numbers);
    void ScanEta(const std::string& text);
    void ScanRemaining(const std::string& text);
    void ScanNotice(const std::string& text);
    void ScanTerminated();
    // The end of a scan, run after the termination event has returned.
    void ScanFinished();

private:
    void StartScan();
    // Reported, and its row shows it.
    void FileUnreadable(const std::string& path, uint32_t code);
    void SetRunning(bool running);
    void ReportLongPaths();
    void ReportCounts(const TDupFinder& result);
    void StartKeyPressed();
    void CancelKeyPressed();

    TParts FParts;
    std::unique_ptr<TScanThread> FThread;
    std::unique_ptr<TTaskbarProgress> FTaskbar;
    QTimer* FElapsedTimer;
    QShortcut* FStartKey;
    QShortcut* FCancelKey;
    int FUnreadableFolders = 0;
    uint32_t FStartTick = 0;
    bool FFatal = false;
    bool FClosing = false;
    std::function<void(bool running)> FOnRunningChanged;
    std::function<void()> FOnNewResult;
};
