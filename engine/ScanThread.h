#pragma once
#include "DupFinder.h"
#include "ScanJob.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Runs one scan (a TScanJob) on its own thread and hands every event to the thread that created
// it (the main thread), blocking until the handler there has run. Found groups are handed over
// in the job's batches. At the end the owner takes the finder with DetachFinder().
//
// The owner's thread must keep processing Qt events while the scan runs, or the scan thread
// stays blocked in its next hand-over.
class TScanThread : public QThread {
    Q_OBJECT
public:
    // Starts the scan at once. Handlers may be assigned right after construction, in the same
    // step of the owner's thread: none can run before that thread processes events again.
    TScanThread(const std::vector<std::string>& roots, bool trustHashOnly, int algorithm, bool readAhead = true);
    // Waits for the thread; frees the finder unless the owner took it.
    ~TScanThread() override;

    void Cancel();
    // Hands the finder over and cuts its events; nullptr once taken.
    std::unique_ptr<TDupFinder> DetachFinder();
    // The finder while the thread still holds it (for reading its flags on termination).
    TDupFinder* Finder() const { return FFinder.get(); }

    std::function<void(const std::string&)> OnStatus;
    std::function<void(const std::string&)> OnCurrentFile;
    std::function<void(int)> OnOverallProgress;
    std::function<void(int)> OnFileProgress;
    std::function<void(const std::vector<TDuplicateGroup*>&, const std::vector<int>&)> OnGroupsFound;
    std::function<void(const std::string&)> OnEta;
    std::function<void(const std::string&)> OnFilesLeft;
    std::function<void(const std::string&)> OnNotice;
    // A file that could not be opened (the record is the finder's, valid while it lives).
    std::function<void(const TIoError&)> OnIoError;
    // The scan ended on an error: its message ("Out of memory - ...", a type name and message).
    std::function<void(const std::string&)> OnFatalError;
    // A folder that could not be listed: path and errno.
    std::function<void(const std::string&, int)> OnFolderError;
    // Called on the owner's thread after the thread body has returned.
    std::function<void()> OnTerminate;

    // The job's fatal flag and message, set when the thread body has returned.
    bool FFatalError = false;
    std::string FErrorMessage;

protected:
    void run() override;
    bool event(QEvent* e) override;

private:
    // Runs `fn` on the owner's thread and waits until it has run (or its call was discarded);
    // an error raised there is raised again here.
    void Relay(const std::function<void()>& fn);
    // Stores `value` in `field` and has `handler` called with it on the owner's thread.
    template <class T, class Handler> void RelayValue(T& field, const T& value, const Handler& handler)
    {
        field = value;
        Relay([&field, &handler] {
            if (handler)
                handler(field);
        });
    }

    std::unique_ptr<TDupFinder> FFinder;
    TScanJob FJob;
    std::string FStatusText;
    std::string FCurrentFileText;
    int FOverallPercent = 0;
    bool FOverallSent = false;
    int FFilePercent = 0;
    std::string FEtaText;
    std::string FFilesLeftText;
    std::string FNoticeText;
    std::pair<std::string, int> FFolderError;
    TIoError FIoError;
    std::string FFatalText;
    // Set by the destructor: hand-overs stop calling handlers so that nothing waits on them.
    std::atomic<bool> FShuttingDown {false};
    std::mutex FEndMutex;
    std::mutex FRelayMutex;
};
