#pragma once
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TFileRecord;

// One marked file to verify: its record (only handed back, never read by the worker), its group
// and its path.
struct TVerifyFile {
    const TFileRecord* Record = nullptr;
    int Group = 0;
    std::string Path;
};

// Compares marked files of each group byte by byte on a thread of its own. Every file is
// compared with each later file of its group, in the order given; a file found different is
// left out of the comparisons that follow it, as it is no longer marked then.
//
// The events run on the thread that owns the object, queued, in this order: OnComparing and
// OnProgress as the run goes, OnDiffers for each pair that differs, OnFinished once at the end.
// Running() is true from Start until OnFinished has run. Destroying the object cancels the run
// and waits for the thread.
class TByteVerifier : public QObject {
    Q_OBJECT
public:
    explicit TByteVerifier(QObject* parent = nullptr);
    ~TByteVerifier() override;

    void Start(std::vector<TVerifyFile> files);
    // Asks the run to stop after the pair being compared; its verdict is dropped.
    void Cancel();
    bool Running() const { return FRunning; }

    std::function<void(const std::string& path)> OnComparing;
    // Files done (as first of their pairs) of the total.
    std::function<void(size_t done, size_t total)> OnProgress;
    std::function<void(const TFileRecord* first, const TFileRecord* second)> OnDiffers;
    std::function<void(int mismatches, bool cancelled)> OnFinished;

private:
    void Run(std::vector<TVerifyFile> files);
    void Join();
    // The worker's events wait in a locked queue; one queued call by name drains it on the
    // owner's thread, so no closure crosses threads through Qt's own (unchecked) locking.
    void Post(std::function<void()> event);
    Q_INVOKABLE void DrainEvents();

    std::mutex FEventsLock;
    std::vector<std::function<void()>> FEvents;

    std::thread FThread;
    // Shared with the worker: the run's cancel request and the comparison it may interrupt.
    struct TShared;
    std::shared_ptr<TShared> FShared;
    bool FRunning = false;
};
