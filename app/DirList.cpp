#include "MainWindow.h"

#include "AsciiText.h"
#include "DupFinder.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>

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
} // namespace

std::vector<TDirSetting> TForm1::DirEntries() const
{
    std::vector<TDirSetting> dirs;
    for (int i = 0; i < ListDirs->count(); ++i) {
        const QListWidgetItem* item = ListDirs->item(i);
        dirs.push_back({EntryPath(item), item->checkState() == Qt::Checked});
    }
    return dirs;
}

bool TForm1::DirListHolds(const std::string& path) const
{
    for (int i = 0; i < ListDirs->count(); ++i)
        if (SameTextAscii(EntryPath(ListDirs->item(i)), path))
            return true;
    return false;
}

void TForm1::AppendDir(const std::string& path, bool locked)
{
    const bool wasFilling = FFillingDirList;
    FFillingDirList = true;
    auto* item = new QListWidgetItem(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setData(kPathRole, QByteArray(path.data(), static_cast<qsizetype>(path.size())));
    item->setData(kLockedRole, locked);
    item->setCheckState(locked ? Qt::Checked : Qt::Unchecked);
    ListDirs->addItem(item);
    FFillingDirList = wasFilling;
}

void TForm1::BtnAddDirClick()
{
    std::string folder;
    if (PickFolder("Select Directory to Scan", folder) && !folder.empty() && !DirListHolds(folder))
        AppendDir(folder, false);
}

void TForm1::BtnRemDirClick()
{
    // The locked prefixes are left as they are: a removed locked directory keeps protecting its
    // files in the results until the next rebuild.
    const QList<QListWidgetItem*> selected = ListDirs->selectedItems();
    if (!selected.isEmpty())
        delete ListDirs->takeItem(ListDirs->row(selected.front()));
}

void TForm1::ListDirsItemChanged(QListWidgetItem* item)
{
    if (FFillingDirList)
        return;
    const bool locked = item->checkState() == Qt::Checked;
    if (item->data(kLockedRole).toBool() == locked)
        return;
    item->setData(kLockedRole, locked);
    ListDirsClickCheck();
}

void TForm1::ListDirsClickCheck()
{
    RebuildLockedDirs();
    if (ListDupsModel->Rows().empty())
        return;
    const TLockTest locked = LockTest();
    ListDupsModel->UpdateAll([&](TResultRow& row) { return ApplyLocks(row, locked); });
    UpdateSelectedCount();
}

void TForm1::RebuildLockedDirs() { FLockedDirs.Rebuild(DirEntries()); }

bool TForm1::IsPathLocked(const std::string& path) const { return FLockedDirs.IsPathLocked(path); }

void TForm1::SetScanControlsEnabled(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{BtnAddDir, BtnRemDir, ListDirs, BtnDelete, BtnRecycle, BtnMove,
                                                      ChkTrustHash})
        w->setEnabled(enabled);
    BtnScan->setText(enabled ? "SCAN FOR DUPLICATES" : "CANCEL SCAN");
}

bool TForm1::PickFolder(const std::string& title, std::string& folder)
{
    const std::optional<std::string> chosen =
        FServices.Dialogs->PickFolder(this, QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    // Only an absolute path can stand in the list; anything else is no choice.
    if (!chosen || chosen->empty() || chosen->front() != '/')
        return false;
    folder = *chosen;
    return true;
}
