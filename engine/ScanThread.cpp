#include "ScanThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {
// One hand-over: the scan thread waits on it until the owner's thread has run the handler, or
// until the posted event is discarded unrun. A plain std::mutex keeps every write on either
// side visible to the other, and to ThreadSanitizer, which cannot see Qt's own locks.
struct Handshake {
    std::mutex M;
    std::condition_variable Cv;
    bool Done = false;
    std::exception_ptr Raised;
};

const QEvent::Type kRelayEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class RelayEvent : public QEvent {
public:
    RelayEvent(std::shared_ptr<Handshake> h, const std::function<void()>* fn)
        : QEvent(kRelayEvent), H(std::move(h)), Fn(fn)
    {
    }
    // Runs on the owner's thread after the event was handled, or when it is thrown away.
    ~RelayEvent() override
    {
        std::lock_guard<std::mutex> lock(H->M);
        H->Done = true;
        H->Cv.notify_all();
    }
    std::shared_ptr<Handshake> H;
    const std::function<void()>* Fn;
};
} // namespace

TScanThread::TScanThread(const std::vector<std::string>& roots, bool trustHashOnly, int algorithm, bool readAhead)
{
    FFinder = std::make_unique<TDupFinder>(TScanOptions {roots, algorithm, trustHashOnly, readAhead});
    // Each value is stored in its field, then handed to the owner's handler of the same event.
    auto text = [this](std::string& field, std::function<void(const std::string&)>& handler) {
        return [this, &field, &handler](const std::string& s) { RelayValue(field, s, handler); };
    };
    auto percent = [this](int& field, std::function<void(int)>& handler) {
        return [this, &field, &handler](int p) { RelayValue(field, p, handler); };
    };
    TFinderEvents& events = FFinder->Events();
    events.OnStatus = text(FStatusText, OnStatus);
    events.OnCurrentFile = text(FCurrentFileText, OnCurrentFile);
    events.OnOverallProgress = [this](int p) {
        // Between two speed refreshes the finder reports the percentage for every chunk read;
        // a value the window already shows is not worth a blocking hand-over.
        if (p == FOverallPercent && FOverallSent)
            return;
        FOverallSent = true;
        RelayValue(FOverallPercent, p, OnOverallProgress);
    };
    events.OnFileProgress = percent(FFilePercent, OnFileProgress);
    events.OnEta = text(FEtaText, OnEta);
    events.OnFilesLeft = text(FFilesLeftText, OnFilesLeft);
    events.OnNotice = text(FNoticeText, OnNotice);
    events.OnIoError = [this](const TIoError& e) { RelayValue(FIoError, e, OnIoError); };
    events.OnFolderError = [this](const std::string& path, int err) {
        const std::function<void(const std::pair<std::string, int>&)> handler = [this](const auto& v) {
            if (OnFolderError)
                OnFolderError(v.first, v.second);
        };
        RelayValue(FFolderError, std::make_pair(path, err), handler);
    };
    // The job's own events; it says "Finished." through the finder's status relayed above.
    FJob.OnGroupsFound = [this](const std::vector<TDuplicateGroup*>& groups, const std::vector<int>& numbers) {
        Relay([&] {
            if (OnGroupsFound)
                OnGroupsFound(groups, numbers);
        });
    };
    FJob.OnFatalError = text(FFatalText, OnFatalError);
    // finished() is emitted on the scan thread; this object lives on the owner's thread, so the
    // handler runs there, after run() has returned.
    connect(this, &QThread::finished, this, [this] {
        {
            std::lock_guard<std::mutex> lock(FEndMutex); // everything run() wrote is visible now
        }
        if (OnTerminate)
            OnTerminate();
    });
    start();
}

TScanThread::~TScanThread()
{
    FShuttingDown.store(true);
    if (FFinder)
        FFinder->Cancel();
    // A hand-over may be waiting for this thread right now: serve it (it calls nobody any
    // more) until the scan thread has ended.
    while (!wait(QDeadlineTimer(5)))
        QCoreApplication::sendPostedEvents(this, kRelayEvent);
    {
        std::lock_guard<std::mutex> lock(FEndMutex); // the scan thread's last writes are visible
    }
    FFinder.reset();
}

void TScanThread::Cancel()
{
    if (FFinder)
        FFinder->Cancel();
}

std::unique_ptr<TDupFinder> TScanThread::DetachFinder()
{
    if (FFinder)
        FFinder->ClearEvents();
    return std::move(FFinder);
}

bool TScanThread::event(QEvent* e)
{
    // Pairs with the lock taken before posting: the event and what the scan thread wrote
    // before it are visible here.
    std::unique_lock<std::mutex> published(FRelayMutex);
    if (e->type() != kRelayEvent) {
        published.unlock();
        return QThread::event(e);
    }
    published.unlock();
    auto* relay = static_cast<RelayEvent*>(e);
    std::lock_guard<std::mutex> lock(relay->H->M);
    if (!FShuttingDown.load()) {
        try {
            (*relay->Fn)();
        } catch (...) {
            relay->H->Raised = std::current_exception();
        }
    }
    return true;
}

void TScanThread::Relay(const std::function<void()>& fn)
{
    if (FShuttingDown.load())
        return;
    auto hs = std::make_shared<Handshake>();
    auto* ev = new RelayEvent(hs, &fn);
    {
        std::lock_guard<std::mutex> publish(FRelayMutex);
    }
    QCoreApplication::postEvent(this, ev);
    std::unique_lock<std::mutex> lock(hs->M);
    hs->Cv.wait(lock, [&] { return hs->Done; });
    if (hs->Raised)
        std::rethrow_exception(hs->Raised);
}

void TScanThread::run()
{
    FJob.Run(*FFinder);
    FFatalError = FJob.FatalError();
    FErrorMessage = FJob.ErrorMessage();
    std::lock_guard<std::mutex> lock(FEndMutex);
}
