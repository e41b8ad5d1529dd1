/*
 * Builds the row of notification options and turns scan events into sounds and Telegram messages.
 * The constructor lays out four check boxes and a test button in a flow layout, and runs every
 * click and toggle handler through the log panel's RunHandler. ApplyOptions and StoreOptions copy
 * the boxes to and from the option settings, while ScanStarted, IoError, FatalError and
 * ScanSucceeded are called as a scan runs. FUpdatingOptions keeps the toggle handler quiet while
 * the code itself sets a box, and FErrorSent holds IoError to one message until the next
 * ScanStarted. Once Shutdown drops the alerter, config loads report false and Send does nothing.
 */
#include "Notifier.h"

#include "FlagScope.h"
#include "FlowLayout.h"
#include "LogPanel.h"
#include "TelegramConfig.h"
#include "Widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>

TNotifier::TNotifier(TLogPanel& log, TSoundPlayer& sound, const TTelegramEndpoint& telegram, QWidget* parent)
    : QWidget(parent), FLog(log), FSound(sound), FAlerter(std::make_unique<TTelegramAlerter>(telegram))
{
    setObjectName("Notifications");
    FTelegramError = MakeCheck(this, "ChkTelegramError", "Send Telegram on Error (once per scan)");
    FTelegramError->setToolTip("Sends at most one Telegram message per scan, even if many errors occur, so a bad "
                               "run cannot flood you with messages.");
    FSoundError = MakeCheck(this, "ChkPlaySoundError", "Play Sound on Error");
    FSoundError->setToolTip("Play a sound when a file cannot be read or a scan fails");
    FTelegramFinish = MakeCheck(this, "ChkTelegramFinish", "Send Telegram at Finish");
    FTelegramFinish->setToolTip("Send a Telegram message when a scan finishes");
    FSoundFinish = MakeCheck(this, "ChkPlaySoundFinish", "Play Sound at Finish");
    FSoundFinish->setToolTip("Play a sound when a scan finishes");
    auto* test = MakeButton(this, "BtnTelegramTest", "Tele&gram Test");
    test->setToolTip("Validate the Telegram settings and send a test message");
    // The options wrap to a second line in a narrow window.
    auto* row = new TFlowLayout(this, 16);
    row->setContentsMargins(0, 0, 0, 0);
    for (QCheckBox* c : {FTelegramError, FSoundError, FTelegramFinish, FSoundFinish})
        row->addWidget(c);
    row->addWidget(test);

    // Each handler is copied into the connection's lambda and run inside FLog.RunHandler, so
    // clicks and toggles all go through the log panel's handler wrapper.
    const auto on = [this](auto* sender, auto signal, std::function<void()> handler) {
        connect(sender, signal, this, [this, handler] { FLog.RunHandler(handler); });
    };
    on(test, &QPushButton::clicked, [this] { TestClick(); });
    on(FTelegramError, &QCheckBox::toggled, [this] { TelegramBoxChanged(FTelegramError); });
    on(FTelegramFinish, &QCheckBox::toggled, [this] { TelegramBoxChanged(FTelegramFinish); });
}

TNotifier::~TNotifier() = default;

void TNotifier::ApplyOptions(const TOptionSettings& o)
{
    // Quiet load: no file is created and no dialog is shown. A stored Telegram option only comes
    // back checked when this load succeeds.
    const bool telegramValid = LoadTelegramConfig(false, false);
    FSoundFinish->setChecked(o.PlaySoundOnFinish);
    // From here to the end of the scope, the setChecked calls below fire toggled, and
    // TelegramBoxChanged returns at once instead of loading the config with dialogs.
    TFlagScope updating(FUpdatingOptions);
    FTelegramFinish->setChecked(o.TelegramOnFinish && telegramValid);
    FSoundError->setChecked(o.PlaySoundOnError);
    FTelegramError->setChecked(o.TelegramOnError && telegramValid);
}

void TNotifier::StoreOptions(TOptionSettings& o) const
{
    o.PlaySoundOnFinish = FSoundFinish->isChecked();
    o.TelegramOnFinish = FTelegramFinish->isChecked();
    o.PlaySoundOnError = FSoundError->isChecked();
    o.TelegramOnError = FTelegramError->isChecked();
}

void TNotifier::ScanStarted() { FErrorSent = false; }

void TNotifier::IoError(const std::string& name, const std::string& reason)
{
    if (FSoundError->isChecked())
        FSound.Play(TSystemSound::Hand);
    // Unlike FatalError, which sends on every call, IoError sends only until FErrorSent is reset
    // by ScanStarted.
    if (FTelegramError->isChecked() && !FErrorSent) {
        FErrorSent = true;
        Send("Twinsift Warning! Error encountered on: " + name + " -> " + reason);
    }
}

void TNotifier::FatalError(const std::string& message)
{
    if (FSoundError->isChecked())
        FSound.Play(TSystemSound::Hand);
    if (FTelegramError->isChecked())
        Send("Twinsift FATAL ERROR: " + message);
}

void TNotifier::ScanSucceeded()
{
    if (FSoundFinish->isChecked())
        FSound.Play(TSystemSound::Asterisk);
    if (FTelegramFinish->isChecked())
        Send("Twinsift Notice: Scan Processing Finished successfully!");
}

void TNotifier::Shutdown() { FAlerter.reset(); }

bool TNotifier::LoadTelegramConfig(bool createIfMissing, bool showMessages)
{
    // After Shutdown there is no alerter, so every load reports an invalid config.
    if (!FAlerter)
        return false;
    return ::LoadTelegramConfig(
        FAlerter.get(), createIfMissing, showMessages, [this](const std::string& text) { FLog.ShowDialog(text); });
}

void TNotifier::Send(const std::string& text)
{
    if (FAlerter)
        FAlerter->Send(text);
}

void TNotifier::TelegramBoxChanged(QCheckBox* box)
{
    // Unchecking a box never needs the config.
    if (FUpdatingOptions || !box->isChecked())
        return;
    if (LoadTelegramConfig(true, true))
        return;
    // Unchecking the box emits toggled again; with the flag set, that nested handler call returns
    // without loading anything.
    TFlagScope updating(FUpdatingOptions);
    box->setChecked(false);
}

void TNotifier::TestClick()
{
    // The test creates the config file when it is missing and shows the reason on failure. It
    // sends nothing unless the load succeeds.
    if (!LoadTelegramConfig(true, true))
        return;
    Send("Twinsift Telegram test message.");
    // Send reports no delivery result, so the user is asked to confirm delivery in the chat.
    FLog.ShowDialog("Telegram test message queued. Check the configured chat shortly to confirm delivery.");
}
