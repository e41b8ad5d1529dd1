#include "Interrupt.h"

#include "DupFinder.h"

#include <atomic>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace {
std::atomic<bool> gInterrupted {false};
std::atomic<TDupFinder*> gRunningFinder {nullptr};
// Handlers between reading gRunningFinder and cancelling it: the finder must outlive them.
std::atomic<int> gCancelling {0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<TDupFinder*>::is_always_lock_free &&
        std::atomic<int>::is_always_lock_free,
    "an interrupt handler may only touch lock-free atomics");

#ifdef _WIN32
// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI OnConsoleEvent(DWORD)
{
    RaiseInterrupt();
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE); // a second Ctrl-C ends the program at once
    return TRUE;
}
#else
void OnSignal(int)
{
    RaiseInterrupt();
    std::signal(SIGINT, SIG_DFL); // a second Ctrl-C ends the program at once
}
#endif
} // namespace

void RaiseInterrupt()
{
    gInterrupted.store(true);
    gCancelling.fetch_add(1);
    if (TDupFinder* f = gRunningFinder.load())
        f->Cancel(); // a lock-free atomic store
    gCancelling.fetch_sub(1);
}

bool Interrupted() { return gInterrupted.load(); }

void CatchInterrupts()
{
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
#endif
}

TCancelOnInterrupt::TCancelOnInterrupt(TDupFinder& finder)
{
    gRunningFinder.store(&finder);
    if (gInterrupted.load())
        finder.Cancel();
}

TCancelOnInterrupt::~TCancelOnInterrupt()
{
    gRunningFinder.store(nullptr);
    // A handler on another thread may have read the finder just before: let it finish. (A
    // signal handler on this thread has always finished by now.) Both sides use sequentially
    // consistent order, so a handler that saw the finder is counted here.
    while (gCancelling.load() != 0)
        std::this_thread::yield();
}
