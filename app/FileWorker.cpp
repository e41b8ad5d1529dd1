#include "FileWorker.h"

#include "ActionCore.h"
#include "DupFinder.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

struct TFileWorker::TShared {
    std::atomic<bool> Cancel {false};
    // Only the worker compares with it; Cancel() may interrupt a long comparison from here.
    TDupFinder Finder;
};

TFileWorker::TFileWorker(QObject* parent) : QObject(parent) { }

TFileWorker::~TFileWorker()
{
    Cancel();
    Join();
}

void TFileWorker::Join()
{
    if (FThread.joinable())
        FThread.join();
}

void TFileWorker::Launch(std::function<void()> job)
{
    // The last job has posted its end; its thread is done or about to be.
    Join();
    FShared = std::make_shared<TShared>();
    FRunning = true;
    FThread = std::thread(std::move(job));
}

void TFileWorker::Start(std::vector<TVerifyFile> files)
{
    if (FRunning)
        return;
    Launch([this, files = std::move(files)]() mutable { Run(std::move(files)); });
}

void TFileWorker::StartActions(TActionBatch& batch, std::vector<TFileRecord*> records)
{
    if (FRunning)
        return;
    Launch([this, &batch, records = std::move(records)] { RunActions(batch, records); });
}

void TFileWorker::RunActions(TActionBatch& batch, const std::vector<TFileRecord*>& records)
{
    // Outcomes go to the window in batches (every 512 files or 50 ms): a hand-over per file
    // would cost more than many deletes themselves.
    struct TActed {
        size_t Index;
        TActionOutcome Outcome;
        std::vector<TFileRecord*> Released;
    };
    std::vector<TActed> pending;
    auto lastFlush = std::chrono::steady_clock::now();
    const auto flush = [&] {
        if (!pending.empty())
            Post([this, acted = std::move(pending)] {
                for (const TActed& a : acted)
                    if (OnActed)
                        OnActed(a.Index, a.Outcome, a.Released);
            });
        pending.clear();
        lastFlush = std::chrono::steady_clock::now();
    };
    bool cancelled = false;
    size_t shownPercent = 101;
    for (size_t i = 0; i < records.size(); ++i) {
        if (FShared->Cancel.load()) {
            cancelled = true;
            break;
        }
        // The bar moves by whole percents: one event per step, not one per file.
        const size_t percent = i * 100 / records.size();
        if (percent != shownPercent) {
            shownPercent = percent;
            flush();
            Post([this, i, n = records.size()] {
                if (OnProgress)
                    OnProgress(i, n);
            });
        }
        TActionOutcome outcome = batch.Act(records[i]);
        pending.push_back({i, std::move(outcome), batch.Released()});
        if (pending.size() >= 512 || std::chrono::steady_clock::now() - lastFlush >= std::chrono::milliseconds(50))
            flush();
    }
    flush();
    Post([this, cancelled] {
        FRunning = false;
        if (OnActionsFinished)
            OnActionsFinished(cancelled);
    });
}

void TFileWorker::Finish()
{
    Cancel();
    Join();
    DrainEvents();
}

void TFileWorker::Cancel()
{
    if (!FShared)
        return;
    FShared->Cancel.store(true);
    FShared->Finder.Cancel();
}

void TFileWorker::Run(std::vector<TVerifyFile> files)
{
    TShared& shared = *FShared;
    const auto post = [this](std::function<void()> f) { Post(std::move(f)); };

    // The later files of each group in the given order: the same pairs as walking every later
    // file, without a pass over all files for each one.
    std::unordered_map<int, std::vector<size_t>> ofGroup;
    for (size_t i = 0; i < files.size(); ++i)
        ofGroup[files[i].Group].push_back(i);
    std::vector<bool> differs(files.size(), false);
    int mismatches = 0;
    bool cancelled = false;
    for (size_t j = 0; j < files.size() && !cancelled; ++j) {
        post([this, j, n = files.size()] {
            if (OnProgress)
                OnProgress(j, n);
        });
        if (differs[j])
            continue;
        const std::vector<size_t>& group = ofGroup[files[j].Group];
        for (auto it = std::upper_bound(group.begin(), group.end(), j); it != group.end(); ++it) {
            const size_t k = *it;
            if (differs[k])
                continue;
            post([this, path = files[j].Path] {
                if (OnComparing)
                    OnComparing(path);
            });
            // A file whose folder or device is gone leaves the finder cancelled, which would make
            // every later pair compare as different: each pair starts afresh.
            shared.Finder.ResetCancel();
            if (shared.Cancel.load()) {
                cancelled = true;
                break;
            }
            const bool same = shared.Finder.CompareFiles(files[j].Path, files[k].Path);
            // A comparison cut short by Cancel says nothing about the files.
            if (shared.Cancel.load()) {
                cancelled = true;
                break;
            }
            if (!same) {
                differs[j] = differs[k] = true;
                ++mismatches;
                post([this, a = files[j].Record, b = files[k].Record] {
                    if (OnDiffers)
                        OnDiffers(a, b);
                });
            }
        }
    }
    post([this, mismatches, cancelled] {
        FRunning = false;
        if (OnFinished)
            OnFinished(mismatches, cancelled);
    });
}

void TFileWorker::Post(std::function<void()> event)
{
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(FEventsLock);
        wake = FEvents.empty();
        FEvents.push_back(std::move(event));
    }
    if (wake)
        QMetaObject::invokeMethod(this, "DrainEvents", Qt::QueuedConnection);
}

void TFileWorker::DrainEvents()
{
    std::vector<std::function<void()>> events;
    {
        const std::lock_guard<std::mutex> lock(FEventsLock);
        events.swap(FEvents);
    }
    for (const std::function<void()>& event : events)
        event();
}
