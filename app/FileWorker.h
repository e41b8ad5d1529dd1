#pragma once
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TActionBatch;
struct TActionOutcome;
struct TFileRecord;

// One marked file to verify: its record (only handed back, never read by the worker), its group
// and its path.
struct TVerifyFile {
    const TFileRecord* Record = nullptr;
    int Group = 0;
    std::string Path;
};

// Reads and acts on files on a thread of its own, one job at a time, so that the window stays
// responsive and the job can be cancelled between files:
//  - a comparison of marked files: every file is compared byte by byte with each later file of
//    its group, in the order given; a file found different is left out of the comparisons that
//    follow it, as it is no longer marked then;
//  - an action batch: each record in turn through the action core, which proves it a copy
//    (comparing bytes where the scan did not) before it removes or moves it.
//
// The events run on the thread that owns the object, queued, in order: for a comparison
// OnComparing and OnProgress as the run goes, OnDiffers for each pair that differs, OnFinished
// once at the end; for actions OnProgress and OnActed per record, OnActionsFinished at the end.
// Running() is true from a start until the end event has run. Destroying the object cancels the
// job and waits for the thread; its undelivered events are dropped.
class TFileWorker : public QObject {
    Q_OBJECT
public:
    explicit TFileWorker(QObject* parent = nullptr);
    ~TFileWorker() override;

    void Start(std::vector<TVerifyFile> files);
    // Acts on the records in order through `batch`, which must outlive the job (until
    // OnActionsFinished has run, or this object is gone). Only the worker uses the batch and
    // reads the result meanwhile; the owner changes neither until the end.
    void StartActions(TActionBatch& batch, std::vector<TFileRecord*> records);
    // Asks the job to stop: a comparison after the pair being compared (its verdict is
    // dropped), actions before the next record.
    void Cancel();
    bool Running() const { return FRunning; }
    // Cancels the job, waits for the thread and delivers the events it still had posted (the
    // end event included) before returning.
    void Finish();

    std::function<void(const std::string& path)> OnComparing;
    // Files done (as first of their pairs) of the total.
    std::function<void(size_t done, size_t total)> OnProgress;
    std::function<void(const TFileRecord* first, const TFileRecord* second)> OnDiffers;
    std::function<void(int mismatches, bool cancelled)> OnFinished;
    // What became of records[index]; `released` are the records that left the result with it.
    std::function<void(size_t index, const TActionOutcome& outcome, const std::vector<TFileRecord*>& released)> OnActed;
    std::function<void(bool cancelled)> OnActionsFinished;

private:
    void Run(std::vector<TVerifyFile> files);
    void RunActions(TActionBatch& batch, const std::vector<TFileRecord*>& records);
    void Launch(std::function<void()> job);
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
