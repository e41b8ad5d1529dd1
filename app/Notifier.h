#pragma once
#include "Settings.h"
#include "Sound.h"
#include "TelegramAlerter.h"

#include <QWidget>

#include <memory>
#include <string>

class QCheckBox;
class TLogPanel;

// The row of notification options (sound and Telegram, on error and at the end of a scan), the
// Telegram test button, and the sender behind them. A Telegram option stays checked only with
// valid credentials; an error sends at most one message per scan. Main thread only.
class TNotifier : public QWidget {
public:
    TNotifier(TLogPanel& log, TSoundPlayer& sound, const TTelegramEndpoint& telegram, QWidget* parent);
    ~TNotifier() override;

    // Reads the Telegram configuration quietly and sets the boxes from the stored options; a
    // Telegram box is checked only when the configuration is valid.
    void ApplyOptions(const TOptionSettings& options);
    void StoreOptions(TOptionSettings& options) const;

    // A new scan: its first error may send a message again.
    void ScanStarted();
    // A file could not be read: sound and, once per scan, a message.
    void IoError(const std::string& name, const std::string& reason);
    void FatalError(const std::string& message);
    void ScanSucceeded();
    // Sends queued before this still finish on their own copies; nothing new is sent.
    void Shutdown();

private:
    bool LoadTelegramConfig(bool createIfMissing, bool showMessages);
    void Send(const std::string& text);
    void TelegramBoxChanged(QCheckBox* box);
    void TestClick();

    TLogPanel& FLog;
    TSoundPlayer& FSound;
    std::unique_ptr<TTelegramAlerter> FAlerter;
    QCheckBox* FTelegramError;
    QCheckBox* FSoundError;
    QCheckBox* FTelegramFinish;
    QCheckBox* FSoundFinish;
    bool FUpdatingOptions = false;
    bool FErrorSent = false;
};
