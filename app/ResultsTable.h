#pragma once
#include "ResultRows.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QTableView;
class QTimer;
class TDesktopOpener;
class TDupFinder;
class TLockedDirs;
class TLogPanel;
class TSoundPlayer;
struct TDuplicateGroup;

// The results list: the current result (the finder of the last scan or of the restored
// session), the rows that show it, their drawing, the column widths and the context menu.
// Result and rows have this one owner, so the rows never outlive the records they point at.
// Main thread only.
class TResultsTable : public QWidget {
public:
    TResultsTable(
        TLogPanel& log, TSoundPlayer& sound, TDesktopOpener& desktop, const TLockedDirs& locks, QWidget* parent);
    ~TResultsTable() override;

    // The result rows point into; null when there is none.
    TDupFinder* Result() const { return FResult.get(); }
    // Replaces the result; the rows must already show nothing of the old one.
    void SetResult(std::unique_ptr<TDupFinder> result);
    // Drops the rows, then the result.
    void DiscardResult();

    void AddGroup(const TDuplicateGroup& group, int groupNo);
    // Drops every row (the result stays).
    void ClearRows();
    bool Empty() const;
    int MarkedCount() const;
    // The bytes of the marked files.
    int64_t MarkedBytes() const;
    // Called whenever the marks may have changed.
    void OnMarksChanged(std::function<void()> handler) { FOnMarksChanged = std::move(handler); }
    // Verdicts may have unmarked rows: tells OnMarksChanged. (Verdicts do not tell it one by one,
    // as a scan may bring thousands of them.)
    void ReportMarks();
    // Drops the rows whose file has left the result.
    void RemoveEmptyRows();

    // Select All, Deselect All, Invert Selection, and the locks having changed.
    void MarkAll();
    void UnmarkAll();
    void InvertMarks();
    void ApplyLocks();
    // Verdicts found outside the list.
    void MarkUnreadable(const std::string& path);
    void MarkDifferent(const TFileRecord* a, const TFileRecord* b);
    // The rows, for the actions that go through them one by one.
    TResultsModel& Model() { return *FModel; }
    // While a worker reads the rows and their marks, header clicks must not re-sort them and
    // check box clicks must not change the marks.
    void SetReadOnly(bool readOnly);
    void SetShowGroupNumbers(bool show);

    // The column widths as the user left them, and back (extra or missing entries are ignored;
    // a width below 20 pixels is not taken).
    std::vector<int> ColumnWidths() const;
    void SetColumnWidths(const std::vector<int>& widths);
    // The Path column takes the width the others leave (at least 150 pixels).
    void FitPathColumn();
    // The 200 ms column watch: a column width changed by the user gives any slack to Path.
    void FollowColumnWidths();
    // Chooses the items of the context menu for a click at `pos` (viewport): the one item of
    // the column under the mouse, and the file's own items when the row shows a file.
    void PrepareContextMenu(const QPoint& pos);
    // A mouse button pressed at `pos` (viewport coordinates) over the list.
    void MouseDown(Qt::MouseButton button, const QPoint& pos);
    // Space: marks the selected rows, or unmarks them when all are marked already.
    void ToggleSelectedRows();

protected:
    void changeEvent(QEvent* event) override;

private:
    TLockTest LockTest() const;
    // The row the context menu was opened on, when it shows a file.
    const TResultRow* SelectedFileRow() const;
    void OpenFolderClick();
    void ShowInFolderClick();
    void OpenFileClick();
    void CopyPathClick();
    // Mark All / Unmark All in This Folder: the rows whose folder is the selected row's.
    void MarkFolderClick(bool mark);
    void ClampNarrowing(int column, int oldWidth, int newWidth);
    // Band colours from the palette, and the widths the texts need at the view's font.
    void FollowPalette();
    void FitTextColumns();

    TLogPanel& FLog;
    TSoundPlayer& FSound;
    TDesktopOpener& FDesktop;
    const TLockedDirs& FLocks;
    std::unique_ptr<TDupFinder> FResult;
    TResultsModel* FModel = nullptr;
    QTableView* FView = nullptr;
    QMenu* FMenu;
    QAction* FOpenFolder;
    QAction* FShowInFolder;
    QAction* FNoAction;
    QAction* FFileSeparator;
    QAction* FOpenFile;
    QAction* FCopyPath;
    QAction* FMarkFolder;
    QAction* FUnmarkFolder;
    QTimer* FColumnWatch;
    std::vector<int> FColWidths;
    bool FClamping = false;
    bool FReadOnly = false;
    std::function<void()> FOnMarksChanged;
};
