#include "SourceFolders.h"

#include "PathText.h"
#include "DataFolder.h"
#include "DirHistoryList.h"
#include "FlagScope.h"
#include "LogPanel.h"
#include "FolderAccess.h"
#include "Widgets.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

namespace {
// The path bytes of an entry; the shown text is for the eye only.
constexpr int kPathRole = Qt::UserRole;
// The box state the handler last saw, to tell a toggle from other item changes.
constexpr int kLockedRole = Qt::UserRole + 1;

std::string EntryPath(const QListWidgetItem* item)
{
    const QByteArray b = item->data(kPathRole).toByteArray();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

std::string FromBytes(const QByteArray& b) { return std::string(b.constData(), static_cast<size_t>(b.size())); }

// The path bytes of a file URL on this machine. The path is taken still encoded and decoded
// here, so a name that is not UTF-8 keeps its bytes.
std::optional<std::string> LocalPathOf(const QUrl& url)
{
    if (url.scheme() != QLatin1String("file"))
        return std::nullopt;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    std::string path = FromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    // A file manager may end a folder's URL with '/'; the list holds folders without it.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A drop only names folders: the source must keep its files, so it is never taken as a move.
bool TakeWithoutMoving(QDropEvent& e)
{
    for (const Qt::DropAction a : {Qt::CopyAction, Qt::LinkAction})
        if (e.possibleActions() & a) {
            e.setDropAction(a);
            e.accept();
            return true;
        }
    e.ignore();
    return false;
}
} // namespace

TSourceFolders::TSourceFolders(TLogPanel& log, QWidget* parent) : QWidget(parent), FLog(log)
{
    setObjectName("SourceFolders");
    auto* label =
        MakeLabel(this, "LblSourceDirs", "Source Directories (Check the box to LOCK a directory as Read-Only)");
    FList = new QListWidget(this);
    FList->setObjectName("ListDirs");
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FList->setSortingEnabled(false);
    // Room for the notification options to wrap in a narrow window.
    FList->setMinimumHeight(40);
    FList->setToolTip("The folders to scan. Check a folder's box to lock it: files in a locked folder are never "
                      "marked, deleted, recycled or moved.");
    FList->viewport()->setAcceptDrops(true);
    FList->viewport()->installEventFilter(this);
    FAdd = MakeButton(this, "BtnAddDir", "&Add Dir...");
    FRemove = MakeButton(this, "BtnRemDir", "Remo&ve Dir");
    FHistoryButton = MakeButton(this, "BtnDirHistory", "Rece&nt Dirs...");
    FAdd->setToolTip("Add a folder to scan (or drop folders onto the list)");
    FRemove->setToolTip("Remove the selected folder from the list");
    FHistoryButton->setToolTip("Add a directory from a previously scanned set with one click");
    FHistoryMenu = new QMenu(this);
    FHistoryMenu->setObjectName("PopupMenuDirHistory");
    auto* buttons = new QVBoxLayout();
    buttons->setSpacing(4);
    for (QPushButton* b : {FAdd, FRemove, FHistoryButton}) {
        b->setFixedWidth(100);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->addWidget(label, 0, 0, 1, 2);
    grid->addWidget(FList, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 1);

    const auto on = [this](QPushButton* b, std::function<void()> handler) {
        connect(b, &QPushButton::clicked, this, [this, handler] { FLog.RunHandler(handler); });
    };
    on(FAdd, [this] { AddClick(); });
    on(FRemove, [this] { RemoveClick(); });
    on(FHistoryButton, [this] { HistoryClick(); });
    connect(FList, &QListWidget::itemChanged, this,
        [this](QListWidgetItem* item) { FLog.RunHandler([this, item] { ItemChanged(item); }); });
}

std::vector<TDirSetting> TSourceFolders::Entries() const
{
    std::vector<TDirSetting> dirs;
    for (int i = 0; i < FList->count(); ++i) {
        const QListWidgetItem* item = FList->item(i);
        dirs.push_back({EntryPath(item), item->checkState() == Qt::Checked});
    }
    return dirs;
}

bool TSourceFolders::Holds(const std::string& path) const
{
    for (int i = 0; i < FList->count(); ++i)
        if (SameTextAscii(EntryPath(FList->item(i)), path))
            return true;
    return false;
}

void TSourceFolders::Append(const std::string& path, bool locked)
{
    TFlagScope filling(FFilling);
    auto* item = new QListWidgetItem(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setData(kPathRole, QByteArray(path.data(), static_cast<qsizetype>(path.size())));
    item->setData(kLockedRole, locked);
    item->setCheckState(locked ? Qt::Checked : Qt::Unchecked);
    FList->addItem(item);
    FLastAdded = path;
}

void TSourceFolders::RebuildLocks() { FLocks.Rebuild(Entries()); }

void TSourceFolders::SetEditable(bool editable)
{
    for (QWidget* w : std::initializer_list<QWidget*> {FAdd, FRemove, FList})
        w->setEnabled(editable);
}

void TSourceFolders::AddClick()
{
    std::string folder;
    const std::string start = FLastAdded.empty() ? FromBytes(QFile::encodeName(QDir::homePath())) : FLastAdded;
    if (FLog.PickFolder("Select Directory to Scan", folder, start) && !folder.empty() && !Holds(folder))
        Append(folder, false);
}

void TSourceFolders::AddDropped(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        if (!path.empty() && path.front() == '/' && !Holds(path) && FolderExists(path))
            Append(path, false);
}

bool TSourceFolders::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FList->viewport())
        return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QWidget::eventFilter(watched, event);
    auto* drop = static_cast<QDropEvent*>(event);
    // While a scan runs the list is disabled and takes nothing.
    if (!FList->isEnabled() || !drop->mimeData() || !drop->mimeData()->hasUrls()) {
        drop->ignore();
        return true;
    }
    if (TakeWithoutMoving(*drop) && type == QEvent::Drop) {
        std::vector<std::string> paths;
        for (const QUrl& url : drop->mimeData()->urls())
            if (std::optional<std::string> path = LocalPathOf(url))
                paths.push_back(*path);
        FLog.RunHandler([this, &paths] { AddDropped(paths); });
    }
    return true;
}

void TSourceFolders::RemoveClick()
{
    // The locks are left as they are: a removed locked directory keeps protecting its files in
    // the results until the next rebuild.
    const QList<QListWidgetItem*> selected = FList->selectedItems();
    if (!selected.isEmpty())
        delete FList->takeItem(FList->row(selected.front()));
}

void TSourceFolders::ItemChanged(QListWidgetItem* item)
{
    if (FFilling)
        return;
    const bool locked = item->checkState() == Qt::Checked;
    if (item->data(kLockedRole).toBool() == locked)
        return;
    item->setData(kLockedRole, locked);
    RebuildLocks();
    if (FOnLocksChanged)
        FOnLocksChanged();
}

void TSourceFolders::ReadSettings(const TIniFile& ini)
{
    for (const TDirSetting& d : ReadDirectoryList(ini))
        Append(d.Path, d.Locked);
    if (FHaveHistory)
        FHistory = ReadDirHistory(ini);
}

void TSourceFolders::ForgetHistory()
{
    FHistory.clear();
    FHaveHistory = false;
}

size_t TSourceFolders::WriteList(TIniFile& ini) const { return WriteDirectoryList(ini, Entries()); }

void TSourceFolders::SaveHistory()
{
    if (!FHaveHistory)
        return;
    TIniFile ini(GetSharedFilePath(".ini"));
    WriteDirHistory(ini, FHistory);
    if (const int err = ini.UpdateFile())
        FLog.ReportSaveFailure("settings", ini.FileName(), err);
}

void TSourceFolders::CloseHistory()
{
    if (!FHaveHistory)
        return;
    SaveHistory();
    ForgetHistory();
}

void TSourceFolders::NoteScanned()
{
    if (!FHaveHistory)
        return;
    std::vector<std::string> scanned;
    for (const TDirSetting& d : Entries())
        scanned.push_back(d.Path);
    if (MoveScannedToFront(FHistory, scanned))
        SaveHistory();
}

void TSourceFolders::HistoryClick()
{
    FHistoryMenu->clear();
    for (size_t i = 0; i < FHistory.size(); ++i) {
        const std::string& path = FHistory[i];
        if (Holds(path))
            continue;
        const std::string caption = MenuCaption(path);
        QAction* item =
            FHistoryMenu->addAction(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
        connect(item, &QAction::triggered, this, [this, i] { FLog.RunHandler([this, i] { HistoryItemClick(i); }); });
    }
    if (FHistoryMenu->isEmpty()) {
        QAction* none = FHistoryMenu->addAction(
            FHistory.empty() ? "(no scan history yet)" : "(all recent directories already added)");
        none->setEnabled(false);
    }
    FHistoryMenu->popup(FHistoryButton->mapToGlobal(QPoint(0, FHistoryButton->height())));
}

void TSourceFolders::HistoryItemClick(size_t index)
{
    if (index >= FHistory.size())
        return;
    const std::string path = FHistory[index];
    if (!Holds(path))
        Append(path, false);
}
