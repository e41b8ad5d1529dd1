#pragma once
#include "PathText.h"

#include <QAbstractTableModel>
#include <QColor>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TDuplicateGroup;
struct TFileRecord;

// What the Status column says about a file. The text is made when the row is shown.
enum class TRowState : uint8_t {
    Unmarked,
    Marked,
    Locked,
    FailedDelete,
    FailedRecycle,
    FailedMove,
    Mismatch,
    Unreadable
};

inline constexpr const char* kStatusUnmarked = "Unmarked";
inline constexpr const char* kStatusMarked = "Marked for Action";
inline constexpr const char* kStatusLocked = "LOCKED (Read-Only)";
inline constexpr const char* kStatusFailedDelete = "FAILED TO DELETE";
inline constexpr const char* kStatusFailedRecycle = "FAILED TO RECYCLE";
inline constexpr const char* kStatusFailedMove = "FAILED TO MOVE";
inline constexpr const char* kStatusMismatch = "MISMATCH (Unchecked)";
inline constexpr const char* kStatusUnreadable = "UNREADABLE / OFFLINE";

// The Status text of a state.
const char* StateText(TRowState state);

// One row of the results list: a file of a duplicate group. The record belongs to the finder;
// FileRec is null once the file has left the result (the row is then dropped).
struct TResultRow {
    TFileRecord* FileRec = nullptr;
    int GroupNo = 0;
    TRowState State = TRowState::Unmarked;
};

// True when the row has a file and that file is marked.
bool IsRowMarked(const TResultRow& row);

// The marking rules. `isLocked` tells whether a file lies below a locked directory (as of the
// last rebuild of the locks). Each returns true when it changed the row.
using TLockTest = std::function<bool(const TFileRecord& file)>;
// A row for a file of a group as it enters the list: a locked file loses its mark.
TResultRow NewRow(TFileRecord* file, int groupNo, const TLockTest& isLocked);
// Select All: every file outside the locked directories is marked.
bool MarkRow(TResultRow& row, const TLockTest& isLocked);
// Deselect All: every mark goes; a locked row stays locked.
bool UnmarkRow(TResultRow& row);
// Invert Selection, outside the locked directories.
bool InvertRow(TResultRow& row, const TLockTest& isLocked);
// A click on the row's check box. An unmarked file in a locked directory cannot be marked.
enum class TToggleResult { Toggled, RefusedLocked, NoFile };
TToggleResult ToggleRow(TResultRow& row, const TLockTest& isLocked);
// The locks changed: files below a locked directory are unmarked and shown locked; a row shown
// locked whose directory is no longer locked becomes unmarked.
bool ApplyLocks(TResultRow& row, const TLockTest& isLocked);
// A verdict on the file (mismatch, unreadable, locked found at action time): the mark goes.
bool SetVerdict(TResultRow& row, TRowState state);

// Column texts, as the list shows them (before the one-space indent of the drawing).
// Group: six spaces for the check box, then the number when numbers are shown.
std::string GroupCellText(int groupNo, bool showNumbers);
// Eight upper-case hexadecimal digits; empty for 0 (not computed).
std::string HashText(uint32_t hash);
// Text of one cell; empty for a row without a file or a column out of range.
std::string CellText(const TResultRow& row, int column, bool showNumbers);

// Local date and minute of a modification time, "2026-03-14 09:26"; empty for 0 (unknown).
std::string ModTimeText(int64_t modTimeNs);

// The two bands that tell neighbouring groups apart: odd group numbers and even ones.
enum class TBand : uint8_t { Odd, Even };
// The band of a row, or nothing (the window colour) once the rows are sorted by a column that
// scatters the groups.
std::optional<TBand> RowBand(int sortColumn, const TResultRow* row);

// Sort comparison: -1, 0 or 1 for `column`, negated when descending. Text columns compare
// case-insensitively in the user's locale, the hash as an unsigned number, the modification
// time by its value; any other column gives 0.
int CompareRows(const TResultRow& a, const TResultRow& b, int column, bool ascending);
// Sorts the rows as CompareRows orders them. Rows with equal keys keep their relative order.
// Text keys are made once per row, so a million rows sort in about a second.
void SortRows(std::vector<TResultRow>& rows, int column, bool ascending);

// The rows of the results list and the table the view shows of them. Rows are added, changed
// and removed only here; the view hears of exactly the rows that changed. Main thread only.
class TResultsModel : public QAbstractTableModel {
public:
    enum Column { ColGroup, ColFilename, ColPath, ColSize, ColStatus, ColHash, ColModified, ColumnCount };
    // Extra data for the drawing: whether to draw a check box and in which state (column 0),
    // and whether to draw the padlock in place of the text (column 4).
    enum Role { CheckBoxRole = Qt::UserRole + 1, PadlockRole };
    static int InitialWidth(int column);

    explicit TResultsModel(QObject* parent) : QAbstractTableModel(parent) { }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // The Group cell also carries the mark as a check state (Qt::CheckStateRole), so that
    // assistive tools see it; it is drawn, not edited, here.
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const std::vector<TResultRow>& Rows() const { return FRows; }
    const TResultRow* RowAt(int row) const;
    int MarkedCount() const;
    // The bytes of the marked files.
    int64_t MarkedBytes() const;
    // The band colours (BackgroundRole), made from the palette the list is drawn with.
    void SetBandColours(const QColor& odd, const QColor& even);

    // Appends the files of a group (see NewRow).
    void AddGroup(const TDuplicateGroup& group, int groupNo, const TLockTest& isLocked);
    // Appends rows as they are.
    void Append(std::vector<TResultRow> rows);
    // Drops every row (they point into a result that is going).
    void Clear();
    // Applies `change` to every row; the view repaints the rows it reports changed.
    void UpdateAll(const std::function<bool(TResultRow&)>& change);
    // Applies `change` to one row.
    void UpdateRow(size_t row, const std::function<bool(TResultRow&)>& change);
    // Removes the rows whose file has left the result.
    void RemoveEmptyRows();
    // A click on a column header: sorts by that column, ascending, or reverses the order when
    // it is the sort column already. The band colours follow the sort column.
    void ClickColumn(int column);
    int SortColumn() const { return FSortColumn; }
    bool SortAscending() const { return FSortAscending; }
    void SetShowGroupNumbers(bool show);

private:
    void EmitRowsChanged(size_t first, size_t last);

    std::vector<TResultRow> FRows;
    QColor FBandOdd {0xFB, 0xFB, 0xFB};
    QColor FBandEven {0xBB, 0xBB, 0xBB};
    bool FShowGroupNumbers = false;
    int FSortColumn = -1;
    bool FSortAscending = true;
};
