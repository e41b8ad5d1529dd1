#include "MainWindow.h"

#include "DesktopSignals.h"
#include "DupFinder.h"
#include "Hash.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kInnerBorder = 8;

QFrame* MakePanel(QWidget* parent, const char* name)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    return panel;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(name);
    return b;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* caption)
{
    auto* c = new QCheckBox(QString::fromLatin1(caption), parent);
    c->setObjectName(name);
    return c;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, bool bold = false)
{
    auto* l = new QLabel(QString::fromLatin1(caption), parent);
    l->setObjectName(name);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}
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
    BuildControls();
    ConnectHandlers();
    // An error during start-up ends the sequence there; the window still opens.
    RunHandler([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    if (!FDestroyed) {
        FDestroyed = true;
        RunHandler([this] { FormDestroy(); });
    }
}

void TForm1::BuildControls()
{
    setObjectName("Form1");
    setWindowTitle("Twinsift");
    setFont(QFont("Tahoma", 8));
    resize(1024, 768);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Top: the source directories and the options.
    PanelTop = MakePanel(this, "PanelTop");
    PanelTop->setFixedHeight(145);
    auto* top = new QGridLayout(PanelTop);
    top->setContentsMargins(kInnerBorder, kInnerBorder, kInnerBorder, kInnerBorder);
    top->setHorizontalSpacing(8);
    top->setVerticalSpacing(4);
    LblSourceDirs = MakeLabel(PanelTop, "LblSourceDirs",
                              "Source Directories (Check the box to LOCK a directory as Read-Only)");
    ListDirs = new QListWidget(PanelTop);
    ListDirs->setObjectName("ListDirs");
    ListDirs->setSelectionMode(QAbstractItemView::SingleSelection);
    ListDirs->setSortingEnabled(false);
    BtnAddDir = MakeButton(PanelTop, "BtnAddDir", "Add Dir...");
    BtnRemDir = MakeButton(PanelTop, "BtnRemDir", "Remove Dir");
    BtnDirHistory = MakeButton(PanelTop, "BtnDirHistory", "Recent Dirs...");
    BtnDirHistory->setToolTip("Add a directory from a previously scanned set with one click");
    PopupMenuDirHistory = new QMenu(this);
    PopupMenuDirHistory->setObjectName("PopupMenuDirHistory");
    auto* dirButtons = new QVBoxLayout();
    dirButtons->setSpacing(4);
    for (QPushButton* b : {BtnAddDir, BtnRemDir, BtnDirHistory}) {
        b->setFixedWidth(100);
        dirButtons->addWidget(b);
    }
    dirButtons->addStretch(1);
    ChkTrustHash = MakeCheck(PanelTop, "ChkTrustHash", "Trust Hash Only (Fast on HDD)");
    ChkTrustHash->setChecked(true);
    ChkShowGroupNumbers = MakeCheck(PanelTop, "ChkShowGroupNumbers", "Show Group Numbers");
    CmbHashAlgo = new QComboBox(PanelTop);
    CmbHashAlgo->setObjectName("CmbHashAlgo");
    for (std::string_view caption : HashAlgorithmCaptions)
        CmbHashAlgo->addItem(QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size())));
    CmbHashAlgo->setCurrentIndex(0);
    auto* options = new QVBoxLayout();
    options->setSpacing(4);
    options->addWidget(ChkTrustHash);
    options->addWidget(ChkShowGroupNumbers);
    options->addWidget(CmbHashAlgo);
    options->addStretch(1);
    ChkTelegramError = MakeCheck(PanelTop, "ChkTelegramError", "Send Telegram on Error (once per scan)");
    ChkTelegramError->setToolTip("Sends at most one Telegram message per scan, even if many errors occur, so a bad "
                                 "run cannot flood you with messages.");
    ChkPlaySoundError = MakeCheck(PanelTop, "ChkPlaySoundError", "Play Sound on Error");
    ChkTelegramFinish = MakeCheck(PanelTop, "ChkTelegramFinish", "Send Telegram at Finish");
    ChkPlaySoundFinish = MakeCheck(PanelTop, "ChkPlaySoundFinish", "Play Sound at Finish");
    BtnTelegramTest = MakeButton(PanelTop, "BtnTelegramTest", "Telegram Test");
    BtnTelegramTest->setToolTip("Validate the Telegram settings and send a test message");
    auto* notify = new QHBoxLayout();
    notify->setSpacing(16);
    for (QCheckBox* c : {ChkTelegramError, ChkPlaySoundError, ChkTelegramFinish, ChkPlaySoundFinish})
        notify->addWidget(c);
    notify->addWidget(BtnTelegramTest);
    notify->addStretch(1);
    top->addWidget(LblSourceDirs, 0, 0, 1, 3);
    top->addWidget(ListDirs, 1, 0);
    top->addLayout(dirButtons, 1, 1);
    top->addLayout(options, 1, 2);
    top->addLayout(notify, 2, 0, 1, 3);
    top->setColumnStretch(0, 1);
    top->setRowStretch(1, 1);

    // Middle: the list actions, the results and the log panel.
    PanelMid = MakePanel(this, "PanelMid");
    auto* mid = new QVBoxLayout(PanelMid);
    mid->setContentsMargins(kInnerBorder, 0, kInnerBorder, kInnerBorder);
    mid->setSpacing(0);
    PanelListActions = MakePanel(PanelMid, "PanelListActions");
    PanelListActions->setFixedHeight(40);
    auto* actions = new QHBoxLayout(PanelListActions);
    actions->setContentsMargins(0, 6, 0, 6);
    actions->setSpacing(6);
    BtnSelectAll = MakeButton(PanelListActions, "BtnSelectAll", "Select All");
    BtnDeselectAll = MakeButton(PanelListActions, "BtnDeselectAll", "Deselect All");
    BtnInvertSelection = MakeButton(PanelListActions, "BtnInvertSelection", "Invert Selection");
    BtnRecycle = MakeButton(PanelListActions, "BtnRecycle", "Recycle Selected");
    BtnMove = MakeButton(PanelListActions, "BtnMove", "Move Selected...");
    BtnDelete = MakeButton(PanelListActions, "BtnDelete", "Delete Selected");
    BtnDiscardSession = MakeButton(PanelListActions, "BtnDiscardSession", "Discard Session");
    BtnByteVerify = MakeButton(PanelListActions, "BtnByteVerify", "Byte Comparison on Selected");
    BtnByteVerify->setToolTip("Verify checked files byte-by-byte");
    BtnCancelVerify = MakeButton(PanelListActions, "BtnCancelVerify", "Cancel Comparison");
    BtnCancelVerify->setVisible(false);
    for (QPushButton* b : {BtnSelectAll, BtnDeselectAll, BtnInvertSelection, BtnRecycle, BtnMove, BtnDelete,
                           BtnDiscardSession, BtnByteVerify, BtnCancelVerify})
        actions->addWidget(b);
    actions->addStretch(1);

    ListDupsModel = new TResultsModel(this);
    ListDupsModel->setObjectName("ListDupsModel");
    ListDups = new QTableView(PanelMid);
    ListDups->setObjectName("ListDups");
    ListDups->setModel(ListDupsModel);
    ListDups->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListDups->setSelectionMode(QAbstractItemView::SingleSelection);
    ListDups->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListDups->setShowGrid(true);
    ListDups->setWordWrap(false);
    ListDups->setContextMenuPolicy(Qt::CustomContextMenu);
    ListDups->verticalHeader()->hide();
    ListDups->verticalHeader()->setDefaultSectionSize(ListDups->fontMetrics().height() + 6);
    ListDups->horizontalHeader()->setSectionsClickable(true);
    ListDups->horizontalHeader()->setHighlightSections(false);
    ListDups->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = 0; c < TResultsModel::ColumnCount; ++c)
        ListDups->setColumnWidth(c, TResultsModel::InitialWidth(c));
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    MnuOpenFolder = PopupMenu1->addAction("Open Folder");
    MnuOpenFolder->setObjectName("MnuOpenFolder");
    MnuShowInContainingFolder = PopupMenu1->addAction("Show in Containing Folder");
    MnuShowInContainingFolder->setObjectName("MnuShowInContainingFolder");
    MnuNoFileAction = PopupMenu1->addAction("(No action for this column)");
    MnuNoFileAction->setObjectName("MnuNoFileAction");
    MnuNoFileAction->setEnabled(false);
    MnuNoFileAction->setVisible(false);

    MemoLog = new QPlainTextEdit(PanelMid);
    MemoLog->setObjectName("MemoLog");
    MemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoLog->setReadOnly(false);

    SplitterLog = new QSplitter(Qt::Vertical, PanelMid);
    SplitterLog->setObjectName("SplitterLog");
    SplitterLog->setHandleWidth(5);
    SplitterLog->setChildrenCollapsible(false);
    SplitterLog->addWidget(ListDups);
    SplitterLog->addWidget(MemoLog);
    ListDups->setMinimumHeight(100);
    MemoLog->setMinimumHeight(100);
    // Extra height goes to the results; the log keeps the height the user gave it.
    SplitterLog->setStretchFactor(0, 1);
    SplitterLog->setStretchFactor(1, 0);
    mid->addWidget(PanelListActions);
    mid->addWidget(SplitterLog, 1);

    // Bottom: progress and the scan button.
    PanelBottom = MakePanel(this, "PanelBottom");
    PanelBottom->setFixedHeight(106);
    auto* bottom = new QGridLayout(PanelBottom);
    bottom->setContentsMargins(kInnerBorder, kInnerBorder, kInnerBorder, kInnerBorder);
    bottom->setHorizontalSpacing(8);
    bottom->setVerticalSpacing(4);
    LblCurrentFile = MakeLabel(PanelBottom, "LblCurrentFile", "Current File:");
    LblCurrentFileName = MakeLabel(PanelBottom, "LblCurrentFileName", "...");
    // A long path must not widen the window.
    LblCurrentFileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    LblStatus = MakeLabel(PanelBottom, "LblStatus", "Ready...", true);
    LblETA = MakeLabel(PanelBottom, "LblETA", "ETA:", true);
    LblElapsed = MakeLabel(PanelBottom, "LblElapsed", "Elapsed: 0s", true);
    LblRemaining = MakeLabel(PanelBottom, "LblRemaining", "", true);
    LblRemaining->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    LblOverall = MakeLabel(PanelBottom, "LblOverall", "Overall Progress (size):");
    ProgOverall = new QProgressBar(PanelBottom);
    ProgOverall->setObjectName("ProgOverall");
    ProgOverall->setRange(0, 100);
    ProgOverall->setValue(0);
    LblCurrentProgress = MakeLabel(PanelBottom, "LblCurrentProgress", "Current File Progress:");
    ProgCurrent = new QProgressBar(PanelBottom);
    ProgCurrent->setObjectName("ProgCurrent");
    ProgCurrent->setRange(0, 100);
    ProgCurrent->setValue(0);
    for (QProgressBar* p : {ProgOverall, ProgCurrent}) {
        p->setTextVisible(false);
        p->setFixedHeight(14);
    }
    BtnScan = MakeButton(PanelBottom, "BtnScan", "SCAN FOR DUPLICATES");
    {
        QFont f = BtnScan->font();
        f.setBold(true);
        BtnScan->setFont(f);
    }
    BtnScan->setFixedSize(200, 72);
    auto* fileRow = new QHBoxLayout();
    fileRow->setSpacing(6);
    fileRow->addWidget(LblCurrentFile);
    fileRow->addWidget(LblCurrentFileName, 1);
    auto* statusRow = new QHBoxLayout();
    statusRow->setSpacing(24);
    statusRow->addWidget(LblStatus);
    statusRow->addWidget(LblETA);
    statusRow->addWidget(LblElapsed);
    statusRow->addWidget(LblRemaining, 1);
    bottom->addLayout(fileRow, 0, 0, 1, 2);
    bottom->addLayout(statusRow, 1, 0, 1, 2);
    bottom->addWidget(LblOverall, 2, 0);
    bottom->addWidget(ProgOverall, 2, 1);
    bottom->addWidget(LblCurrentProgress, 3, 0);
    bottom->addWidget(ProgCurrent, 3, 1);
    bottom->addWidget(BtnScan, 0, 2, 4, 1, Qt::AlignRight | Qt::AlignVCenter);
    bottom->setColumnStretch(1, 1);

    root->addWidget(PanelTop);
    root->addWidget(PanelMid, 1);
    root->addWidget(PanelBottom);

    TimerElapsed = new QTimer(this);
    TimerElapsed->setObjectName("TimerElapsed");
    TimerElapsed->setInterval(500);
    TimerColWatch = new QTimer(this);
    TimerColWatch->setObjectName("TimerColWatch");
    TimerColWatch->setInterval(200);
}

void TForm1::ConnectHandlers()
{
    const auto on = [this](auto* sender, auto signal, std::function<void()> handler) {
        connect(sender, signal, this, [this, handler] { RunHandler(handler); });
    };
    on(BtnAddDir, &QPushButton::clicked, [this] { BtnAddDirClick(); });
    on(BtnRemDir, &QPushButton::clicked, [this] { BtnRemDirClick(); });
    on(BtnDirHistory, &QPushButton::clicked, [this] { BtnDirHistoryClick(); });
    on(BtnTelegramTest, &QPushButton::clicked, [this] { BtnTelegramTestClick(); });
    on(ChkTelegramError, &QCheckBox::toggled, [this] { ChkTelegramClick(ChkTelegramError); });
    on(ChkTelegramFinish, &QCheckBox::toggled, [this] { ChkTelegramClick(ChkTelegramFinish); });
    on(BtnScan, &QPushButton::clicked, [this] { BtnScanClick(); });
    on(BtnSelectAll, &QPushButton::clicked, [this] { BtnSelectAllClick(); });
    on(BtnDeselectAll, &QPushButton::clicked, [this] { BtnDeselectAllClick(); });
    on(BtnInvertSelection, &QPushButton::clicked, [this] { BtnInvertSelectionClick(); });
    on(BtnDelete, &QPushButton::clicked, [this] { BtnDeleteClick(); });
    on(BtnRecycle, &QPushButton::clicked, [this] { BtnRecycleClick(); });
    on(BtnMove, &QPushButton::clicked, [this] { BtnMoveClick(); });
    on(BtnDiscardSession, &QPushButton::clicked, [this] { BtnDiscardSessionClick(); });
    on(BtnByteVerify, &QPushButton::clicked, [this] { BtnByteVerifyClick(); });
    on(BtnCancelVerify, &QPushButton::clicked, [this] { BtnCancelVerifyClick(); });
    on(TimerElapsed, &QTimer::timeout, [this] { TimerElapsedTimer(); });
    on(TimerColWatch, &QTimer::timeout, [this] { TimerColWatchTimer(); });
    connect(ListDirs, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { RunHandler([this, item] { ListDirsItemChanged(item); }); });
    on(MemoLog, &QPlainTextEdit::textChanged, [this] { MemoLogChange(); });
    SetupResultsList();
    SetupByteVerifier();
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Centred at the first showing only; afterwards the user's placement stands.
    if (FCentred)
        return;
    FCentred = true;
    if (QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        const QRect frame = frameGeometry();
        move(area.left() + (area.width() - frame.width()) / 2, area.top() + (area.height() - frame.height()) / 2);
    }
}
