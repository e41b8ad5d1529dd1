#pragma once
#include "IniFile.h"
#include "LockedDirs.h"
#include "Settings.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class TLogPanel;

// The source directories: the list with its lock boxes, the add, remove and recent-directories
// buttons, the recent-directories history, and the locked folders as of the last rebuild. The
// locked folders are owned here; others read them through Locks(). Folders dropped from a file
// manager onto the list are added like picked ones. Main thread only.
class TSourceFolders : public QWidget {
public:
    TSourceFolders(TLogPanel& log, QWidget* parent);

    std::vector<TDirSetting> Entries() const;
    // True when the list holds the path (ASCII letter case ignored).
    bool Holds(const std::string& path) const;
    void Append(const std::string& path, bool locked);

    // Takes the locks from the list as it stands now.
    void RebuildLocks();
    const TLockedDirs& Locks() const { return FLocks; }
    // Called after a lock box has changed and the locks were rebuilt.
    void OnLocksChanged(std::function<void()> handler) { FOnLocksChanged = std::move(handler); }

    // During a scan the list cannot be changed.
    void SetEditable(bool editable);

    // The list, its locks and the history from the settings.
    void ReadSettings(const TIniFile& ini);
    // The history is neither read nor written from now on (the settings could not be read).
    void ForgetHistory();
    // Writes the list; returns how many entries the file could not hold.
    size_t WriteList(TIniFile& ini) const;
    // The directories of a scan that starts now go to the front of the history.
    void NoteScanned();
    // Writes the history to the settings file, when it was read.
    void SaveHistory();
    // Saves the history at close and forgets it.
    void CloseHistory();

protected:
    // Drops arrive at the list's viewport.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddClick();
    void AddDropped(const std::vector<std::string>& paths);
    void RemoveClick();
    void HistoryClick();
    void HistoryItemClick(size_t index);
    void ItemChanged(QListWidgetItem* item);

    TLogPanel& FLog;
    QListWidget* FList;
    QPushButton* FAdd;
    QPushButton* FRemove;
    QPushButton* FHistoryButton;
    QMenu* FHistoryMenu;
    TLockedDirs FLocks;
    std::vector<std::string> FHistory;
    // Where the folder chooser opens next; empty until a folder has been added.
    std::string FLastAdded;
    bool FHaveHistory = true;
    bool FFilling = false;
    std::function<void()> FOnLocksChanged;
};
