/*
 * Builds the results list widget around TResultsModel: a table view with its own delegate, a
 * context menu of file and folder actions, and event hooks that route mouse presses, plain Space
 * and viewport resizes back into this class. Marking commands change rows through the model's
 * UpdateAll or UpdateRow with a lock test read from FLocks, and most end with ReportMarks so the
 * owner hears of new counts. Column widths are kept filling the viewport: narrowing is clamped,
 * Path takes the remaining width on resize, and a 200 ms timer catches width changes. The rows
 * point into FResult, so the model is cleared before the result goes.
 */
#include "ResultsTable.h"

#include "DesktopOpener.h"
#include "DupFinder.h"
#include "LockedDirs.h"
#include "LogPanel.h"
#include "PathText.h"
#include "ResultsDelegate.h"
#include "RowColours.h"
#include "Sound.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {
// Floor for the Path column when FitPathColumn gives it what the other columns leave; below it the
// columns run past the viewport.
constexpr int kMinPathWidth = 150;

// Hands the list's mouse presses and size changes to the table.
class TViewHook : public QObject {
public:
    TViewHook(std::function<void(Qt::MouseButton, QPoint)> onPress, std::function<void()> onResize, QObject* parent)
        : QObject(parent), FOnPress(std::move(onPress)), FOnResize(std::move(onResize))
    {
    }

protected:
    // The filter only watches: it passes the event on, so the view still selects rows after the
    // callback ran. A double click counts as a press too, so two quick clicks in the strip toggle
    // twice.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* me = static_cast<QMouseEvent*>(e);
            // The filter sits on the viewport, so this position is in viewport coordinates, the
            // same ones rowAt and columnAt expect.
            FOnPress(me->button(), me->position().toPoint());
            break;
        }
        case QEvent::Resize:
            FOnResize();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void(Qt::MouseButton, QPoint)> FOnPress;
    std::function<void()> FOnResize;
};

// Hands Space on the list to the table; the view would only select with it.
class TSpaceHook : public QObject {
public:
    TSpaceHook(std::function<void()> onSpace, QObject* parent) : QObject(parent), FOnSpace(std::move(onSpace)) { }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const auto* ke = static_cast<QKeyEvent*>(e);
            // Ctrl+Space keeps its meaning: adding a row to the selection or taking it out.
            if (ke->key() == Qt::Key_Space && (ke->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                FOnSpace();
                // Consuming the key keeps the view from also changing the selection.
                return true;
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> FOnSpace;
};

// The widest of the texts at the font, with the cell's indent and margins.
int TextColumnWidth(const QFontMetrics& fm, std::initializer_list<const char*> texts)
{
    int widest = 0;
    for (const char* t : texts)
        widest = std::max(widest, fm.horizontalAdvance(QLatin1Char(' ') + QString::fromLatin1(t)));
    // Eight pixels of margin on top of the leading space: a widest text of 120 pixels gives a
    // column of 128.
    return widest + 8;
}

// Compared with the viewport width to find a gap at the right edge or an overflow.
int SumOfWidths(const QTableView* list)
{
    int total = 0;
    for (int c = 0; c < list->model()->columnCount(); ++c)
        total += list->columnWidth(c);
    return total;
}
} // namespace

TResultsTable::TResultsTable(
    TLogPanel& log, TSoundPlayer& sound, TDesktopOpener& desktop, const TLockedDirs& locks, QWidget* parent)
    : QWidget(parent), FLog(log), FSound(sound), FDesktop(desktop), FLocks(locks)
{
    setObjectName("ResultsTable");
    FModel = new TResultsModel(this);
    FModel->setObjectName("ListDupsModel");
    FView = new QTableView(this);
    FView->setObjectName("ListDups");
    FView->setModel(FModel);
    FView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Tab leaves the list instead of walking its cells.
    FView->setTabKeyNavigation(false);
    FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FView->setShowGrid(true);
    FView->setWordWrap(false);
    FView->setContextMenuPolicy(Qt::CustomContextMenu);
    FView->verticalHeader()->hide();
    // Font height plus 6 pixels; with the Fixed mode below, this is the height of every row.
    FView->verticalHeader()->setDefaultSectionSize(FView->fontMetrics().height() + 6);
    // Rows all have one height, so the view never measures them.
    FView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FView->horizontalHeader()->setSectionsClickable(true);
    FView->horizontalHeader()->setHighlightSections(false);
    FView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FView->horizontalHeader()->setSortIndicatorShown(false);
    // Each column starts at its model width; FitTextColumns afterwards only widens Status and
    // Modified.
    for (int c = 0; c < TResultsModel::ColumnCount; ++c)
        FView->setColumnWidth(c, TResultsModel::InitialWidth(c));
    FitTextColumns();
    FollowPalette();
    InstallResultsDelegate(FView);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FView);
    setMinimumHeight(60);

    FMenu = new QMenu(this);
    FMenu->setObjectName("PopupMenu1");
    auto item = [this](const char* caption, const char* name) {
        QAction* a = FMenu->addAction(caption);
        a->setObjectName(name);
        return a;
    };
    FOpenFolder = item("Open Folder", "MnuOpenFolder");
    FShowInFolder = item("Show in Containing Folder", "MnuShowInContainingFolder");
    // A disabled placeholder for clicks on a column with no folder action; PrepareContextMenu
    // decides before each popup which items show.
    FNoAction = item("(No action for this column)", "MnuNoFileAction");
    FNoAction->setEnabled(false);
    FNoAction->setVisible(false);
    FFileSeparator = FMenu->addSeparator();
    FOpenFile = item("Open File", "MnuOpenFile");
    FCopyPath = item("Copy Path", "MnuCopyPath");
    FMarkFolder = item("Mark All in This Folder", "MnuMarkFolder");
    FUnmarkFolder = item("Unmark All in This Folder", "MnuUnmarkFolder");
    // Hidden until PrepareContextMenu finds a file under the click.
    for (QAction* a : {FFileSeparator, FOpenFile, FCopyPath, FMarkFolder, FUnmarkFolder})
        a->setVisible(false);

    FColumnWatch = new QTimer(this);
    FColumnWatch->setObjectName("TimerColWatch");
    // Dragged widths are not passed to FollowColumnWidths directly; the timer polls them every 200
    // ms.
    FColumnWatch->setInterval(200);
    // One remembered width per column, all zero, so the first tick sees every column as changed
    // and fills any slack.
    FColWidths.assign(static_cast<size_t>(FModel->columnCount()), 0);

    FView->viewport()->installEventFilter(
        new TViewHook([this](Qt::MouseButton button,
                          QPoint pos) { FLog.RunHandler([this, button, pos] { MouseDown(button, pos); }); },
            [this] { FLog.RunHandler([this] { FitPathColumn(); }); }, FView));
    // Key events go to the view, not its viewport, so this filter sits on the view itself.
    FView->installEventFilter(new TSpaceHook([this] { FLog.RunHandler([this] { ToggleSelectedRows(); }); }, FView));
    connect(FView->horizontalHeader(), &QHeaderView::sectionClicked, this,
        [this](int column) { FLog.RunHandler([this, column] { FModel->ClickColumn(column); }); });
    // Not wrapped in RunHandler, and called for every width change, including the ones this class
    // makes with setColumnWidth.
    connect(FView->horizontalHeader(), &QHeaderView::sectionResized, this,
        [this](int column, int oldWidth, int newWidth) { ClampNarrowing(column, oldWidth, newWidth); });
    connect(FOpenFolder, &QAction::triggered, this, [this] { FLog.RunHandler([this] { OpenFolderClick(); }); });
    connect(FShowInFolder, &QAction::triggered, this, [this] { FLog.RunHandler([this] { ShowInFolderClick(); }); });
    connect(FOpenFile, &QAction::triggered, this, [this] { FLog.RunHandler([this] { OpenFileClick(); }); });
    connect(FCopyPath, &QAction::triggered, this, [this] { FLog.RunHandler([this] { CopyPathClick(); }); });
    connect(FMarkFolder, &QAction::triggered, this, [this] { FLog.RunHandler([this] { MarkFolderClick(true); }); });
    connect(FUnmarkFolder, &QAction::triggered, this, [this] { FLog.RunHandler([this] { MarkFolderClick(false); }); });
    // The menu is fitted to the row and column under the pointer before it opens; pos is in
    // viewport coordinates, hence the viewport's mapToGlobal.
    connect(FView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        FLog.RunHandler([this, pos] {
            PrepareContextMenu(pos);
            FMenu->popup(FView->viewport()->mapToGlobal(pos));
        });
    });
    connect(FColumnWatch, &QTimer::timeout, this, [this] { FLog.RunHandler([this] { FollowColumnWidths(); }); });
    FColumnWatch->start();
}

// The rows go before the result they point into.
TResultsTable::~TResultsTable() { FModel->Clear(); }

// Takes ownership of the finder whose records the rows will point into; rows come separately
// through AddGroup.
void TResultsTable::SetResult(std::unique_ptr<TDupFinder> result) { FResult = std::move(result); }

// Rows are cleared first because they hold pointers into the result that reset frees; ReportMarks
// then tells the owner the marks are gone.
void TResultsTable::DiscardResult()
{
    FModel->Clear();
    FResult.reset();
    ReportMarks();
}

TLockTest TResultsTable::LockTest() const
{
    // Captures this, so each call reads FLocks as it stands then, not as it stood when the test
    // was made.
    return [this](const TFileRecord& file) { return FLocks.IsFileLocked(file); };
}

// With no callback set, changes go unreported.
void TResultsTable::ReportMarks()
{
    if (FOnMarksChanged)
        FOnMarksChanged();
}

// Rows enter through NewRow, so only locked files lose their mark; no ReportMarks follows here.
void TResultsTable::AddGroup(const TDuplicateGroup& group, int groupNo)
{
    FModel->AddGroup(group, groupNo, LockTest());
}

void TResultsTable::ClearRows()
{
    FModel->Clear();
    ReportMarks();
}

void TResultsTable::RemoveEmptyRows()
{
    FModel->RemoveEmptyRows();
    ReportMarks();
}

bool TResultsTable::Empty() const { return FModel->Rows().empty(); }

int TResultsTable::MarkedCount() const { return FModel->MarkedCount(); }

int64_t TResultsTable::MarkedBytes() const { return FModel->MarkedBytes(); }

// The marking commands use the locks as they stand; the list is rebuilt before every action.
void TResultsTable::MarkAll()
{
    // Made once and shared by every row of the pass.
    const TLockTest locked = LockTest();
    FModel->UpdateAll([&](TResultRow& row) { return MarkRow(row, locked); });
    ReportMarks();
}

void TResultsTable::UnmarkAll()
{
    FModel->UpdateAll([](TResultRow& row) { return UnmarkRow(row); });
    ReportMarks();
}

void TResultsTable::InvertMarks()
{
    const TLockTest locked = LockTest();
    FModel->UpdateAll([&](TResultRow& row) { return InvertRow(row, locked); });
    ReportMarks();
}

void TResultsTable::ApplyLocks()
{
    // With no rows there is nothing to relock, and no report is sent.
    if (Empty())
        return;
    const TLockTest locked = LockTest();
    // The :: prefix calls the free marking rule, not this member.
    FModel->UpdateAll([&](TResultRow& row) { return ::ApplyLocks(row, locked); });
    ReportMarks();
}

void TResultsTable::MarkUnreadable(const std::string& path)
{
    FModel->UpdateAll([&](TResultRow& row) {
        // The && chain runs SetVerdict only on rows of that path, and its result decides whether
        // the row is repainted; no ReportMarks follows.
        return row.FileRec && row.FileRec->HasPath(path) && SetVerdict(row, TRowState::Unreadable);
    });
}

void TResultsTable::MarkDifferent(const TFileRecord* a, const TFileRecord* b)
{
    // Matches by record identity, not by path; no ReportMarks follows.
    FModel->UpdateAll([a, b](TResultRow& row) {
        return (row.FileRec == a || row.FileRec == b) && SetVerdict(row, TRowState::Mismatch);
    });
}

// Read-only stops marking by press, Space and the folder menu items, and makes the header sections
// unclickable; opening files and copying paths still work.
void TResultsTable::SetReadOnly(bool readOnly)
{
    FReadOnly = readOnly;
    FView->horizontalHeader()->setSectionsClickable(!readOnly);
}

void TResultsTable::SetShowGroupNumbers(bool show) { FModel->SetShowGroupNumbers(show); }

void TResultsTable::MouseDown(Qt::MouseButton button, const QPoint& pos)
{
    if (button != Qt::LeftButton || FReadOnly)
        return;
    const int row = FView->rowAt(pos.y());
    if (row < 0 || row >= FModel->rowCount())
        return;
    // The check box strip: the first 21 pixels of the row, wherever the row starts after a
    // horizontal scroll.
    const int left = FView->columnViewportPosition(TResultsModel::ColGroup);
    // Example: with the Group column at viewport x 0, presses at x 0 to 20 toggle; scrolled left
    // to x -40, the strip lies off-screen and no press reaches it.
    if (pos.x() < left || pos.x() > left + 20)
        return;
    TToggleResult result = TToggleResult::NoFile;
    // The lambda's result tells the model whether to repaint; only a real toggle counts.
    FModel->UpdateRow(static_cast<size_t>(row), [&](TResultRow& r) {
        result = ToggleRow(r, LockTest());
        return result == TToggleResult::Toggled;
    });
    // A locked unmarked row stays as it was, and the user hears why.
    if (result == TToggleResult::RefusedLocked) {
        FSound.Play(TSystemSound::Asterisk);
        return;
    }
    if (result == TToggleResult::Toggled)
        ReportMarks();
}

// Space on a selection: if every selected file is marked, all are unmarked; otherwise the unmarked
// ones are marked. Example: three selected rows marked on, off, on give allMarked false, so only
// the middle row is toggled, to marked.
void TResultsTable::ToggleSelectedRows()
{
    if (FReadOnly)
        return;
    const QItemSelection selection = FView->selectionModel()->selection();
    if (selection.isEmpty())
        return;
    // One flag per row, so that a selection of every row costs one pass, not an index each.
    std::vector<bool> chosen(FModel->Rows().size(), false);
    // Ranges may reach past the rows, so indices are clamped to 0 and to the row count.
    for (const QItemSelectionRange& range : selection)
        for (int r = std::max(range.top(), 0); r <= range.bottom() && static_cast<size_t>(r) < chosen.size(); ++r)
            chosen[static_cast<size_t>(r)] = true;
    bool anyFile = false;
    bool allMarked = true;
    for (size_t i = 0; i < chosen.size(); ++i) {
        const TResultRow& row = FModel->Rows()[i];
        // Rows without a file neither count as chosen files nor break the all-marked test.
        if (chosen[i] && row.FileRec) {
            anyFile = true;
            allMarked = allMarked && row.FileRec->Marked;
        }
    }
    if (!anyFile)
        return;
    // Only the rows not yet as wanted are toggled; a locked unmarked row refuses as on a click.
    const TLockTest locked = LockTest();
    bool refused = false;
    bool toggled = false;
    size_t i = 0;
    FModel->UpdateAll([&](TResultRow& row) {
        // chosen is indexed by position and i advances on every row, so this relies on UpdateAll
        // visiting rows from 0 upward.
        const bool take = chosen[i++] && row.FileRec && row.FileRec->Marked == allMarked;
        if (!take)
            return false;
        const TToggleResult result = ToggleRow(row, locked);
        refused = refused || result == TToggleResult::RefusedLocked;
        toggled = toggled || result == TToggleResult::Toggled;
        return result == TToggleResult::Toggled;
    });
    // One sound for the whole pass, however many locked rows refused.
    if (refused)
        FSound.Play(TSystemSound::Asterisk);
    if (toggled)
        ReportMarks();
}

void TResultsTable::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (!FView) // still being built
        return;
    if (event->type() == QEvent::PaletteChange)
        FLog.RunHandler([this] { FollowPalette(); });
    else if (event->type() == QEvent::FontChange)
        FLog.RunHandler([this] {
            // A font change alters text widths, so Status and Modified are widened first, and Path
            // then takes what remains.
            FitTextColumns();
            FitPathColumn();
        });
}

void TResultsTable::FollowPalette()
{
    // The bands come from the widget's palette, so a theme change recolours them.
    const TBandColours bands = BandColours(palette());
    FModel->SetBandColours(bands.Odd, bands.Even);
}

void TResultsTable::FitTextColumns()
{
    // Every Status text and every date whole; a column the user made wider stays wider.
    const QFontMetrics fm(FView->font());
    const int status = TextColumnWidth(fm,
        {kStatusUnmarked, kStatusMarked, kStatusLocked, kStatusFailedDelete, kStatusFailedRecycle, kStatusFailedMove,
            kStatusMismatch, kStatusUnreadable});
    // Measures the 16-character layout of ModTimeText's output.
    const int modified = TextColumnWidth(fm, {"0000-00-00 00:00"});
    for (const auto& [column, width] :
        {std::pair {TResultsModel::ColStatus, status}, std::pair {TResultsModel::ColModified, modified}})
        if (FView->columnWidth(column) < width)
            FView->setColumnWidth(column, width);
}

// Example: viewport 1000, columns summing 1100, Path dragged from 400 to 250; the sum is now 950
// and the gap 50, so Path is set to min(400, 300) = 300 and the columns fill exactly 1000.
// Dragging only to 350 leaves a sum of 1050, no gap, and the narrowing stands.
void TResultsTable::ClampNarrowing(int column, int oldWidth, int newWidth)
{
    // The columns never end short of the list's right edge: a narrowing that would leave a gap
    // stops where the columns just fill the list.
    if (FClamping || newWidth >= oldWidth)
        return;
    const int gap = FView->viewport()->width() - SumOfWidths(FView);
    if (gap <= 0)
        return;
    // The flag stops the sectionResized that this setColumnWidth fires from re-entering the clamp.
    FClamping = true;
    FView->setColumnWidth(column, std::min(oldWidth, newWidth + gap));
    FClamping = false;
}

void TResultsTable::FitPathColumn()
{
    // ColPath is only indexed when the model has every column.
    if (FModel->columnCount() < TResultsModel::ColumnCount)
        return;
    int others = 0;
    for (int c = 0; c < TResultsModel::ColumnCount; ++c)
        others += c == TResultsModel::ColPath ? 0 : FView->columnWidth(c);
    // Example: viewport 900, other columns 700: Path gets 200; with the others at 800 it gets 150
    // and the columns overflow.
    const int w = std::max(kMinPathWidth, FView->viewport()->width() - others);
    // Setting only on a change spares a sectionResized and a repaint on each resize event.
    if (FView->columnWidth(TResultsModel::ColPath) != w)
        FView->setColumnWidth(TResultsModel::ColPath, w);
}

// On each timer tick, when any width differs from the last tick, Path takes any slack so the
// columns reach the right edge, and the viewport repaints. Widths only grow here; Path shrinks
// only in FitPathColumn.
void TResultsTable::FollowColumnWidths()
{
    const int columns = FModel->columnCount();
    if (FColWidths.size() != static_cast<size_t>(columns))
        FColWidths.assign(static_cast<size_t>(columns), 0);
    bool changed = false;
    for (int c = 0; c < columns; ++c) {
        const int w = FView->columnWidth(c);
        if (FColWidths[static_cast<size_t>(c)] != w) {
            FColWidths[static_cast<size_t>(c)] = w;
            changed = true;
        }
    }
    if (!changed)
        return;
    // ColHash lies past ColPath in the column order, so this check keeps the ColPath index in
    // range.
    if (columns > TResultsModel::ColHash) {
        const int slack = FView->viewport()->width() - SumOfWidths(FView);
        if (slack > 0) {
            const int path = FView->columnWidth(TResultsModel::ColPath) + slack;
            FView->setColumnWidth(TResultsModel::ColPath, path);
            // Recording Path's new width keeps the next tick from seeing it as a change.
            FColWidths[TResultsModel::ColPath] = path;
        }
    }
    FView->viewport()->update();
}

// Starts from the menu for empty space, showing only the disabled placeholder, then adds the items
// that fit what lies under the pointer.
void TResultsTable::PrepareContextMenu(const QPoint& pos)
{
    FOpenFolder->setVisible(false);
    FShowInFolder->setVisible(false);
    FNoAction->setVisible(true);
    for (QAction* a : {FFileSeparator, FOpenFile, FCopyPath, FMarkFolder, FUnmarkFolder})
        a->setVisible(false);
    const int row = FView->rowAt(pos.y());
    if (row < 0 || row >= FModel->rowCount())
        return;
    // A right click also selects its row alone, so the actions below work on that row through
    // SelectedFileRow.
    FView->selectionModel()->setCurrentIndex(
        FModel->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (SelectedFileRow())
        for (QAction* a : {FFileSeparator, FOpenFile, FCopyPath, FMarkFolder, FUnmarkFolder})
            a->setVisible(true);
    // The column picks the folder item: Filename shows the file in its folder, and Path opens the
    // folder. Other columns keep the placeholder.
    const int column = FView->columnAt(pos.x());
    if (column == TResultsModel::ColFilename) {
        FNoAction->setVisible(false);
        FShowInFolder->setVisible(true);
    } else if (column == TResultsModel::ColPath) {
        FNoAction->setVisible(false);
        FOpenFolder->setVisible(true);
    }
}

const TResultRow* TResultsTable::SelectedFileRow() const
{
    // With several rows selected, only the first one listed is used.
    const QModelIndexList selected = FView->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return nullptr;
    const TResultRow* r = FModel->RowAt(selected.front().row());
    return r && r->FileRec ? r : nullptr;
}

void TResultsTable::OpenFolderClick()
{
    const TResultRow* row = SelectedFileRow();
    if (!row)
        return;
    const std::string folder(row->FileRec->Folder());
    // An empty folder is skipped silently; only a failed open is reported.
    if (!folder.empty() && !FDesktop.OpenFolder(folder))
        FLog.ShowDialog("Could not open the folder " + folder + " in a file manager.");
}

void TResultsTable::ShowInFolderClick()
{
    const TResultRow* row = SelectedFileRow();
    if (!row)
        return;
    const std::string path = row->FileRec->Path();
    if (FDesktop.ShowItem(path))
        return;
    // No file manager takes the file: its folder, then at least a word to the user.
    const std::string folder = FolderOf(path);
    if (!folder.empty() && FDesktop.OpenFolder(folder))
        return;
    FLog.ShowDialog("Could not show " + path + " in a file manager.");
}

void TResultsTable::OpenFileClick()
{
    const TResultRow* row = SelectedFileRow();
    if (row && !FDesktop.OpenFile(row->FileRec->Path()))
        FLog.ShowDialog("Could not open " + row->FileRec->Path() + " with its default application.");
}

void TResultsTable::CopyPathClick()
{
    if (const TResultRow* row = SelectedFileRow()) {
        // The path is passed to the clipboard as UTF-8 text.
        const std::string path = row->FileRec->Path();
        QGuiApplication::clipboard()->setText(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
    }
}

void TResultsTable::MarkFolderClick(bool mark)
{
    if (FReadOnly)
        return;
    const TResultRow* selected = SelectedFileRow();
    if (!selected)
        return;
    // A copy: the selected row is one of those about to change.
    const std::string folder(selected->FileRec->Folder());
    const TLockTest locked = LockTest();
    FModel->UpdateAll([&](TResultRow& row) {
        if (!row.FileRec || row.FileRec->Folder() != folder)
            return false;
        // Unmarking needs no lock test; UnmarkRow leaves locked rows locked.
        return mark ? MarkRow(row, locked) : UnmarkRow(row);
    });
    ReportMarks();
}

// One width per model column, in column order, the form SetColumnWidths takes back.
std::vector<int> TResultsTable::ColumnWidths() const
{
    std::vector<int> widths;
    for (int c = 0; c < FModel->columnCount(); ++c)
        widths.push_back(FView->columnWidth(c));
    return widths;
}

void TResultsTable::SetColumnWidths(const std::vector<int>& widths)
{
    // Widths under 20 and entries past the model's columns are ignored, leaving those columns as
    // they are; the timer then puts any slack into Path.
    for (int c = 0; c < FModel->columnCount() && static_cast<size_t>(c) < widths.size(); ++c)
        if (widths[static_cast<size_t>(c)] >= 20)
            FView->setColumnWidth(c, widths[static_cast<size_t>(c)]);
}
