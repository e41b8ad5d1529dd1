/*
 * Links the program to the desktop in three ways. The end of a suspend is caught through logind's
 * signal, or else by comparing the boot-time and monotonic clocks once a second. Launcher progress
 * is sent as a session-bus signal. Termination signals become a window close: the handler only
 * writes a byte to a socket pair, and a notifier on the event loop drains it and closes the window
 * on the main thread.
 */
#include "DesktopSignals.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int64_t ClockMs(clockid_t id)
{
    timespec ts {};
    clock_gettime(id, &ts);
    // Whole milliseconds: 2 s and 500000000 ns give 2500.
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Shared by the whole process: the signal handler writes to [1], the notifier reads [0]. Both are
// -1 until the first TCloseOnSignals creates the pair.
int gSignalFds[2] = {-1, -1};

void OnCloseSignal(int)
{
    // errno is restored because the handler may interrupt code that is about to read it. With the
    // socket non-blocking, a full buffer drops the byte instead of blocking, and one pending byte
    // is enough to wake the notifier.
    const int saved = errno;
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalFds[1], &b, 1);
    errno = saved;
}
} // namespace

TResumeWatcher::TResumeWatcher(bool useSystemBus, QObject* parent) : QObject(parent)
{
    if (useSystemBus) {
        QDBusConnection bus = QDBusConnection::systemBus();
        FLogind = bus.isConnected() &&
            bus.connect("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                "PrepareForSleep", this, SLOT(PrepareForSleep(bool)));
    }
    if (!FLogind) {
        // The first Feed only primes the detector with the starting clocks; its answer is ignored.
        FDetector.Feed(ClockMs(CLOCK_BOOTTIME), ClockMs(CLOCK_MONOTONIC));
        FTimer = new QTimer(this);
        FTimer->setInterval(1000);
        connect(FTimer, &QTimer::timeout, this, &TResumeWatcher::CheckClocks);
        FTimer->start();
    }
}

void TResumeWatcher::PrepareForSleep(bool starting)
{
    if (!starting)
        emit Resumed();
}

void TResumeWatcher::CheckClocks()
{
    if (FDetector.Feed(ClockMs(CLOCK_BOOTTIME), ClockMs(CLOCK_MONOTONIC)))
        emit Resumed();
}

std::unique_ptr<TTaskbarProgress> TTaskbarProgress::Create()
{
    if (!QDBusConnection::sessionBus().isConnected())
        return nullptr;
    return std::unique_ptr<TTaskbarProgress>(new TTaskbarProgress());
}

// Percent becomes a fraction: 45 is sent as 0.45.
void TTaskbarProgress::SetProgress(int percent) { Send(percent / 100.0, true); }

void TTaskbarProgress::Clear() { Send(0.0, false); }

void TTaskbarProgress::Send(double progress, bool visible)
{
    QDBusMessage msg = QDBusMessage::createSignal(
        "/com/canonical/unity/launcherentry/twinsift", "com.canonical.Unity.LauncherEntry", "Update");
    msg << QString("application://twinsift.desktop")
        << QVariantMap {{"progress", progress}, {"progress-visible", visible}};
    QDBusConnection::sessionBus().send(msg);
}

TCloseOnSignals::TCloseOnSignals(QWidget* window) : FWindow(window)
{
    // The pair is created only once. If creation fails, neither a notifier nor handlers are
    // installed. SA_RESTART resumes system calls that a signal interrupts.
    if (gSignalFds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalFds) != 0)
        return;
    FNotifier = new QSocketNotifier(gSignalFds[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TCloseOnSignals::SignalArrived);
    struct sigaction sa { };
    sa.sa_handler = OnCloseSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

// The handlers stay installed after this object goes: a second SIGTERM during the shut-down
// must not kill the process half-way through saving.
TCloseOnSignals::~TCloseOnSignals() = default;

void TCloseOnSignals::SignalArrived()
{
    char buf[64];
    // Reads until the non-blocking socket is empty, so several signals lead to one close. The
    // QPointer is null once the window is gone.
    while (::read(gSignalFds[0], buf, sizeof buf) > 0) { }
    if (FWindow)
        FWindow->close();
}
