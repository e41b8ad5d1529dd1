#include "ScanThread.h"

#include "Clock.h"
#include "Errors.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>

#include <cxxabi.h>
#include <memory>
#include <new>
#include <typeinfo>

namespace {
std::string TypeNameOf(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const TwinsiftError*>(&e))
        return own->TypeName();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? demangled.get() : typeid(e).name();
}
} // namespace

std::string FatalErrorText(const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return std::string("Out of memory - ") + e.what();
    return TypeNameOf(e) + ": " + e.what();
}

TScanThread::TScanThread(const std::vector<std::string>& roots, bool trustHashOnly, int algorithm)
    : FRoots(roots)
{
    FFinder = new TDupFinder(0);
    FFinder->FTrustHashOnly = trustHashOnly;
    FFinder->FAlgorithm = algorithm;
    FFinder->OnStatus = [this](const std::string& s) {
        FStatusText = s;
        Relay([this] { if (OnStatus) OnStatus(FStatusText); });
    };
    FFinder->OnCurrentFile = [this](const std::string& s) {
        FCurrentFileText = s;
        Relay([this] { if (OnCurrentFile) OnCurrentFile(FCurrentFileText); });
    };
    FFinder->OnOverallProgress = [this](int p) {
        FOverallPercent = p;
        Relay([this] { if (OnOverallProgress) OnOverallProgress(FOverallPercent); });
    };
    FFinder->OnFileProgress = [this](int p) {
        FFilePercent = p;
        Relay([this] { if (OnFileProgress) OnFileProgress(FFilePercent); });
    };
    FFinder->OnGroupFound = [this](TDuplicateGroup* g, int n) { GroupFound(g, n); };
    FFinder->OnEta = [this](const std::string& s) {
        FEtaText = s;
        Relay([this] { if (OnEta) OnEta(FEtaText); });
    };
    FFinder->OnFilesLeft = [this](const std::string& s) {
        FFilesLeftText = s;
        Relay([this] { if (OnFilesLeft) OnFilesLeft(FFilesLeftText); });
    };
    FFinder->OnNotice = [this](const std::string& s) {
        FNoticeText = s;
        Relay([this] { if (OnNotice) OnNotice(FNoticeText); });
    };
    // finished() is emitted on the scan thread; this object lives on the owner's thread, so the
    // handler runs there, after run() has returned.
    connect(this, &QThread::finished, this, [this] {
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
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    delete FFinder;
}

void TScanThread::Cancel()
{
    if (FFinder)
        FFinder->Cancel();
}

TDupFinder* TScanThread::DetachFinder()
{
    TDupFinder* f = FFinder;
    if (f)
        f->ClearEvents();
    FFinder = nullptr;
    return f;
}

void TScanThread::Relay(const std::function<void()>& fn)
{
    if (FShuttingDown.load())
        return;
    std::exception_ptr raised;
    QMetaObject::invokeMethod(
        this,
        [&] {
            if (FShuttingDown.load())
                return;
            try {
                fn();
            } catch (...) {
                raised = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (raised)
        std::rethrow_exception(raised);
}

void TScanThread::GroupFound(TDuplicateGroup* group, int number)
{
    FPendingGroups.push_back(group);
    FPendingCounts.push_back(number);
    if (GetTickCount() - FLastFlushTick >= kFlushIntervalMs || FPendingGroups.size() >= kFlushCount)
        FlushGroups();
}

void TScanThread::FlushGroups()
{
    if (FPendingGroups.empty())
        return;
    Relay([this] {
        if (OnGroupsFound)
            OnGroupsFound(FPendingGroups, FPendingCounts);
    });
    FPendingGroups.clear();
    FPendingCounts.clear();
    FLastFlushTick = GetTickCount();
}

void TScanThread::ReportFatal(const std::string& message)
{
    FFatalError = true;
    FErrorMessage = message;
    FStatusText = "FATAL_ERROR:" + FErrorMessage;
    Relay([this] { if (OnStatus) OnStatus(FStatusText); });
}

void TScanThread::run()
{
    try {
        try {
            FFinder->MapFiles(FRoots);
            FFinder->FindDuplicates();
            if (!FFinder->Cancelled()) {
                FStatusText = "Finished.";
                Relay([this] { if (OnStatus) OnStatus(FStatusText); });
            }
            FCurrentFileText.clear();
            Relay([this] { if (OnCurrentFile) OnCurrentFile(FCurrentFileText); });
        } catch (const std::exception& e) {
            ReportFatal(FatalErrorText(e));
        }
        FlushGroups();
    } catch (...) {
        // Raised while reporting or delivering, or not an exception type at all: the scan is
        // over, and the user still hears of it, once.
        FFatalError = true;
        if (FErrorMessage.empty())
            FErrorMessage = "Unknown fatal error during scan.";
        try {
            FStatusText = "FATAL_ERROR:" + FErrorMessage;
            Relay([this] { if (OnStatus) OnStatus(FStatusText); });
        } catch (...) {
        }
    }
}
