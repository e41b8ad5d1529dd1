#include "MainWindow.h"

#include "ActionsBar.h"
#include "DataFolder.h"
#include "DesktopSignals.h"
#include "FileWrite.h"
#include "Hash.h"
#include "LogFiles.h"
#include "LogPanel.h"
#include "Notifier.h"
#include "ProgressPanel.h"
#include "ResultsTable.h"
#include "ScanOptionsBox.h"
#include "ScanRunner.h"
#include "SourceFolders.h"
#include "TelegramConfig.h"
#include "Widgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {
constexpr int kInnerBorder = 8;
constexpr int kMinWidth = 800;
constexpr int kMinHeight = 500;
constexpr int kMinPane = 60;
constexpr const char* kBuildMarker =
    "v45 (2026-08-22) - Telegram options require valid credentials before they can remain enabled";
} // namespace

TForm1::TForm1(TFormServices services, QWidget* parent) : QWidget(parent), FServices(std::move(services))
{
    if (!FServices.Dialogs) {
        FOwnDialogs = std::make_unique<TQtDialogProvider>();
        FServices.Dialogs = FOwnDialogs.get();
    }
    if (!FServices.Sound) {
        FOwnSound = std::make_unique<TDesktopSoundPlayer>();
        FServices.Sound = FOwnSound.get();
    }
    if (!FServices.Desktop) {
        FOwnDesktop = std::make_unique<TFreedesktopOpener>();
        FServices.Desktop = FOwnDesktop.get();
    }
    if (!FServices.SelfCheck)
        FServices.SelfCheck = Crc32SelfCheck;
    BuildParts();
    WireParts();
    // An error during start-up ends the sequence there; the window still opens.
    FLog->RunHandler([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    if (!FDestroyed) {
        FDestroyed = true;
        FLog->RunHandler([this] { FormDestroy(); });
    }
}

void TForm1::BuildParts()
{
    setObjectName("Form1");
    setWindowTitle("Twinsift");
    setFont(QFont("Tahoma", 8));
    resize(1024, 768);
    // Small enough for a 1280x720 laptop and a 1600x1000 screen at scale factor 2.
    setMinimumSize(kMinWidth, kMinHeight);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The log panel comes first: every other part reports through it.
    auto* mid = MakePanel(this, "PanelMid");
    FLog = new TLogPanel(*FServices.Dialogs, mid);

    // Top: the source directories, the scan options and the notifications.
    auto* top = MakePanel(this, "PanelTop");
    top->setFixedHeight(145);
    FFolders = new TSourceFolders(*FLog, top);
    FOptions = new TScanOptionsBox(top);
    FNotifier = new TNotifier(*FLog, *FServices.Sound, FServices.Telegram, top);
    auto* topGrid = new QGridLayout(top);
    topGrid->setContentsMargins(kInnerBorder, kInnerBorder, kInnerBorder, kInnerBorder);
    topGrid->setHorizontalSpacing(8);
    topGrid->setVerticalSpacing(4);
    topGrid->addWidget(FFolders, 0, 0);
    topGrid->addWidget(FOptions, 0, 1);
    topGrid->addWidget(FNotifier, 1, 0, 1, 2);
    topGrid->setColumnStretch(0, 1);
    topGrid->setRowStretch(0, 1);

    // Middle: the list actions, the results and the log panel.
    FResults = new TResultsTable(*FLog, *FServices.Sound, *FServices.Desktop, FFolders->Locks(), mid);
    FProgress = new TProgressPanel(this);
    FActions = new TActionsBar({*FLog, *FFolders, *FResults, *FProgress}, mid);
    FSplitter = new QSplitter(Qt::Vertical, mid);
    FSplitter->setObjectName("SplitterLog");
    FSplitter->setHandleWidth(5);
    FSplitter->setChildrenCollapsible(false);
    FSplitter->addWidget(FResults);
    FSplitter->addWidget(FLog);
    // Extra height goes to the results; the log keeps the height the user gave it.
    FSplitter->setStretchFactor(0, 1);
    FSplitter->setStretchFactor(1, 0);
    auto* midColumn = new QVBoxLayout(mid);
    midColumn->setContentsMargins(kInnerBorder, 0, kInnerBorder, kInnerBorder);
    midColumn->setSpacing(0);
    midColumn->addWidget(FActions);
    midColumn->addWidget(FSplitter, 1);

    root->addWidget(top);
    root->addWidget(mid, 1);
    root->addWidget(FProgress);

    FScan =
        new TScanRunner({*FLog, *FNotifier, *FFolders, *FOptions, *FResults, *FProgress}, FServices.DesktopBus, this);
    FSaved = std::make_unique<TSavedState>(TSavedState::TParts {*FLog, *FFolders, *FOptions, *FNotifier, *FResults});
}

void TForm1::WireParts()
{
    TLogPanel& log = *FLog;
    FResults->SetShowGroupNumbers(FOptions->ShowGroupNumbers());
    FOptions->OnShowGroupNumbersChanged(
        [this, &log](bool show) { log.RunHandler([this, show] { FResults->SetShowGroupNumbers(show); }); });
    FResults->OnMarksChanged(
        [this] { FProgress->ShowSelectedCount(FResults->MarkedCount(), FResults->MarkedBytes()); });
    FFolders->OnLocksChanged([this] { FResults->ApplyLocks(); });
    FProgress->OnScanClicked([this, &log] { log.RunHandler([this] { FScan->ScanClick(); }); });
    FScan->OnRunningChanged([this](bool running) {
        FFolders->SetEditable(!running);
        FOptions->SetScanning(running);
        FActions->SetScanRunning(running);
    });
    FScan->OnNewResult([this] { FSaved->NewResult(); });

    // Delete in the results asks to delete the marked files, as the button does.
    auto* deleteKey = new QShortcut(QKeySequence::Delete, FResults, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    deleteKey->setObjectName("KeyDelete");
    connect(deleteKey, &QShortcut::activated, this,
        [this, &log] { log.RunHandler([this] { FActions->RunFileAction(TFileActionKind::Delete); }); });
    SetTabOrder();
}

void TForm1::SetTabOrder()
{
    // Reading order: folders, their buttons, options, notifications, commands, results, log, scan.
    static const char* const kOrder[] = {"ListDirs", "BtnAddDir", "BtnRemDir", "BtnDirHistory", "ChkTrustHash",
        "ChkShowGroupNumbers", "CmbHashAlgo", "ChkTelegramError", "ChkPlaySoundError", "ChkTelegramFinish",
        "ChkPlaySoundFinish", "BtnTelegramTest", "BtnSelectAll", "BtnDeselectAll", "BtnInvertSelection",
        "BtnMarkCopies", "BtnRecycle", "BtnMove", "BtnDelete", "BtnDiscardSession", "BtnByteVerify", "BtnCancelVerify",
        "ListDups", "MemoLog", "BtnScan"};
    QWidget* previous = nullptr;
    for (const char* name : kOrder) {
        QWidget* w = findChild<QWidget*>(QString::fromLatin1(name));
        if (!w)
            continue;
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
}

void TForm1::FormCreate()
{
    ResetPerfClock();
    PerfLog("FormCreate: start");

    resize(1024, 768);

    try {
        FServices.SelfCheck();
    } catch (const std::exception& e) {
        FLog->ShowDialog(std::string("FATAL: ") + e.what());
        // Nothing is saved: the hash code cannot be trusted, so neither can anything after it.
        std::_Exit(EXIT_FAILURE);
    }

    FLog->StartMirroring();
    ReportStart();

    // Saves killed half-way leave their temporaries beside the files; no save runs yet.
    for (const std::string& file : {GetSharedFilePath(".ini"), GetInstanceFilePath(".dupsession"), TelegramConfigPath(),
             GetInstanceFilePath("_longpaths.log")})
        RemoveStaleTemporaries(file);

    if (FServices.DesktopBus) {
        FResumeWatcher = new TResumeWatcher(true, this);
        connect(FResumeWatcher, &TResumeWatcher::Resumed, this,
            [this] { FLog->RunHandler([this] { FLog->SystemResumed(); }); });
    }

    FSaved->ReadSettings();
    RestoreLayout(FSaved->Layout());
    FSaved->LoadSession();

    FResults->ReportMarks();
    FResults->FitPathColumn();
    PerfLog("FormCreate: end (about to show main window)");
}

void TForm1::RestoreLayout(const TWindowLayout& layout)
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    TRect wanted {area.left(), area.top(), width(), height()};
    if (layout.Valid) {
        wanted = {layout.Left, layout.Top, layout.Width, layout.Height};
        FPlaced = true;
    }
    // Whatever was saved or is the default, the window opens within the screen it is on.
    const TRect r =
        FitWithin(wanted, {area.left(), area.top(), area.width(), area.height()}, minimumWidth(), minimumHeight());
    resize(r.Width, r.Height);
    if (FPlaced)
        move(r.Left, r.Top);
    if (layout.Valid && layout.Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    if (layout.Splitter.size() == 2 && layout.Splitter[0] > 0 && layout.Splitter[1] > 0) {
        FSplitter->setSizes({layout.Splitter[0], layout.Splitter[1]});
    } else {
        // The log panel's usual 150 pixels, but never more than a third of what a small window
        // leaves for the results and the log together.
        const int panes = std::max(2 * kMinPane, r.Height - 145 - 106 - 40 - 5 - 8);
        const int log = std::min(150, panes / 3);
        FSplitter->setSizes({panes - log, log});
    }
    if (!layout.Columns.empty())
        FResults->SetColumnWidths(layout.Columns);
}

TWindowLayout TForm1::CurrentLayout() const
{
    TWindowLayout l;
    l.Valid = true;
    // A maximized window keeps the place and size it returns to.
    // The frame's place (as move() takes it) and the inside's size (as resize() takes it).
    const QRect g = isMaximized() ? normalGeometry() : QRect(pos(), size());
    l.Left = g.left();
    l.Top = g.top();
    l.Width = g.width();
    l.Height = g.height();
    l.Maximized = isMaximized();
    for (int size : FSplitter->sizes())
        l.Splitter.push_back(size);
    l.Columns = FResults->ColumnWidths();
    return l;
}

void TForm1::ReportStart()
{
    FLog->AddPanelLine(TimeText(NowLocal()) + "  Build marker: " + kBuildMarker);
    const std::string dataFolder = GetDataFolder();
    if (dataFolder != GetExeFolder())
        FLog->AddPanelLine(TimeText(NowLocal()) + "  App folder is read-only - using " + dataFolder +
            " for settings/session/logs instead.");
    const std::string suffix = GetInstanceSuffix();
    if (!suffix.empty())
        FLog->AddPanelLine(TimeText(NowLocal()) +
            "  Another instance of this program is already running - this instance's "
            "session and log files are isolated with the suffix \"" +
            suffix + "\".");
}

void TForm1::FormDestroy()
{
    ResetPerfClock();
    PerfLog("FormDestroy: start");

    // A byte comparison ends first: its verdicts point into the result.
    FActions->StopWork();
    FSaved->SaveSettings(CurrentLayout());
    FSaved->SaveSession();
    PerfLog("FormDestroy: session save complete");

    if (FScan->Running()) {
        FScan->StopAtClose();
        PerfLog("FormDestroy: scan thread stopped/freed");
    }
    if (FResults->Result()) {
        FResults->DiscardResult();
        PerfLog("FormDestroy: in-memory session data (FThreadFinderResult) freed");
    }
    // Sends already started run on copies and are not waited for here; the program's exit
    // gives them a bounded moment (see main).
    FNotifier->Shutdown();
    FResults->ClearRows();
    PerfLog("FormDestroy: FRows freed");
    FFolders->CloseHistory();
    PerfLog("FormDestroy: end of explicit code (ListView/component teardown happens after this, outside "
            "FormDestroy, and is NOT captured by this log - compare this timestamp against when the process "
            "actually disappears from Task Manager to see how much time that costs)");
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Centred at the first showing only, unless a saved place was restored; afterwards the
    // user's placement stands.
    if (FCentred)
        return;
    FCentred = true;
    if (FPlaced)
        return;
    if (QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        const QRect frame = frameGeometry();
        move(area.left() + (area.width() - frame.width()) / 2, area.top() + (area.height() - frame.height()) / 2);
    }
}
