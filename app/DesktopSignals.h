#pragma once
#include "Reporting.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QSocketNotifier;
class QTimer;
class QWidget;

// Reports the end of a suspend: logind's PrepareForSleep(false) on the system bus, or, where
// there is no system bus, a jump between the boot-time and monotonic clocks.
class TResumeWatcher : public QObject {
    Q_OBJECT
public:
    explicit TResumeWatcher(bool useSystemBus, QObject* parent = nullptr);
    bool UsesLogind() const { return FLogind; }

signals:
    void Resumed();

private slots:
    void PrepareForSleep(bool starting);
    void CheckClocks();

private:
    bool FLogind = false;
    QTimer* FTimer = nullptr;
    TSleepJumpDetector FDetector;
};

// Progress on the launcher icon through the launcher-entry signal of the session bus. Desktops
// that do not listen simply ignore it.
class TTaskbarProgress {
public:
    // Nothing when there is no session bus; the caller then keeps no taskbar object.
    static std::unique_ptr<TTaskbarProgress> Create();
    void SetProgress(int percent);
    void Clear();

private:
    TTaskbarProgress() = default;
    void Send(double progress, bool visible);
};

// Turns SIGTERM, SIGINT and SIGHUP into a close of the window, as its close box does, so that
// logging out or kill runs the normal shut-down and loses nothing. One per process.
class TCloseOnSignals : public QObject {
    Q_OBJECT
public:
    explicit TCloseOnSignals(QWidget* window);
    ~TCloseOnSignals() override;

private slots:
    void SignalArrived();

private:
    QPointer<QWidget> FWindow;
    QSocketNotifier* FNotifier = nullptr;
};
