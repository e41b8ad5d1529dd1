#pragma once
#include "DesktopOpener.h"
#include "Dialogs.h"
#include "SavedState.h"
#include "Sound.h"
#include "TelegramAlerter.h"

#include <QWidget>

#include <functional>
#include <memory>

class QSplitter;
class TActionsBar;
class TLogPanel;
class TNotifier;
class TProgressPanel;
class TResultsTable;
class TResumeWatcher;
class TScanOptionsBox;
class TScanRunner;
class TSourceFolders;

// What the window uses of the outside world. Tests hand in their own dialog provider, sound
// player and self-check; left empty, the real ones are used.
struct TFormServices {
    TDialogProvider* Dialogs = nullptr;
    TSoundPlayer* Sound = nullptr;
    std::function<void()> SelfCheck;
    // Listen to logind and the session bus (resume notice, launcher progress).
    bool DesktopBus = true;
    // Where Telegram messages go; tests point it at a loopback server.
    TTelegramEndpoint Telegram;
    // Opens folders in the file manager; tests record the requests instead.
    TDesktopOpener* Desktop = nullptr;
};

// The main window: builds its parts, wires them together, and runs the start-up sequence on
// construction and the shut-down sequence on destruction. It holds no state of its own beyond
// its parts; each part owns what its header says. Main thread only.
class TForm1 : public QWidget {
public:
    explicit TForm1(TFormServices services = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    TLogPanel& Log() const { return *FLog; }
    TSourceFolders& Folders() const { return *FFolders; }
    TNotifier& Notifier() const { return *FNotifier; }
    TResultsTable& Results() const { return *FResults; }
    TActionsBar& Actions() const { return *FActions; }
    TScanRunner& Scan() const { return *FScan; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildParts();
    void WireParts();
    void FormCreate();
    void FormDestroy();
    void ReportStart();
    void SetTabOrder();
    void RestoreLayout(const TWindowLayout& layout);
    TWindowLayout CurrentLayout() const;

    TFormServices FServices;
    std::unique_ptr<TDialogProvider> FOwnDialogs;
    std::unique_ptr<TSoundPlayer> FOwnSound;
    std::unique_ptr<TDesktopOpener> FOwnDesktop;
    // The parts are children of the window (Qt frees them); the pointers only name them.
    TLogPanel* FLog = nullptr;
    TSourceFolders* FFolders = nullptr;
    TScanOptionsBox* FOptions = nullptr;
    TNotifier* FNotifier = nullptr;
    TResultsTable* FResults = nullptr;
    TProgressPanel* FProgress = nullptr;
    TActionsBar* FActions = nullptr;
    TScanRunner* FScan = nullptr;
    QSplitter* FSplitter = nullptr;
    TResumeWatcher* FResumeWatcher = nullptr;
    std::unique_ptr<TSavedState> FSaved;
    bool FCentred = false;
    // A saved place was restored: the first showing does not centre the window.
    bool FPlaced = false;
    bool FDestroyed = false;
};
