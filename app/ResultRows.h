#pragma once
#include <QAbstractTableModel>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TFileRecord;

// One row of the results list: a file of a duplicate group. The record belongs to the finder;
// FileRec is null once the file has left the result.
struct TResultRow {
    TFileRecord* FileRec = nullptr;
    int GroupNo = 0;
    std::string Status;
};

inline constexpr const char* kStatusUnmarked = "Unmarked";
inline constexpr const char* kStatusMarked = "Marked for Action";
inline constexpr const char* kStatusLocked = "LOCKED (Read-Only)";
inline constexpr const char* kStatusFailedDelete = "FAILED TO DELETE";
inline constexpr const char* kStatusFailedRecycle = "FAILED TO RECYCLE";
inline constexpr const char* kStatusFailedMove = "FAILED TO MOVE";
inline constexpr const char* kStatusMismatch = "MISMATCH (Unchecked)";
inline constexpr const char* kStatusUnreadable = "UNREADABLE / OFFLINE";

// A status of a file in a locked directory.
bool IsLockedStatus(const std::string& status);
// True when the row has a file and that file is marked.
bool IsRowMarked(const TResultRow& row);

// Column texts, as the list shows them (before the one-space indent of the drawing).
// Group: six spaces for the check box, then the number when numbers are shown.
std::string GroupCellText(int groupNo, bool showNumbers);
// The folder part of a path: everything before its file name, trailing '/' included.
std::string FolderOf(const std::string& path);
// Eight upper-case hexadecimal digits; empty for 0 (not computed).
std::string HashText(uint32_t hash);
// Text of one cell; empty for a row without a file or a column out of range.
std::string CellText(const TResultRow& row, int column, bool showNumbers);

// Banding colours of the groups, 0xRRGGBB.
inline constexpr uint32_t kBandOdd = 0xFBFBFB;
inline constexpr uint32_t kBandEven = 0xBBBBBB;
// The band colour of a row, or nothing (the window colour) once the rows are sorted by a column
// that scatters the groups.
std::optional<uint32_t> RowBandRgb(int sortColumn, const TResultRow* row);

// Sort comparison: -1, 0 or 1 for `column`, negated when descending. Text columns compare
// case-insensitively in the user's locale, the hash as an unsigned number; any other column
// gives 0.
int CompareRows(const TResultRow& a, const TResultRow& b, int column, bool ascending);
// Sorts the rows as CompareRows orders them. Rows with equal keys keep their relative order.
// Text keys are made once per row, so a million rows sort in about a second.
void SortRows(std::vector<TResultRow>& rows, int column, bool ascending);

// The table behind ListDups: a view of the window's rows, texts made on demand. Its row count
// is the count it was last told (SyncCount), as a virtual list view holds only its item count;
// rows asked for beyond the vector are empty.
class TResultsModel : public QAbstractTableModel {
public:
    enum Column { ColGroup, ColFilename, ColPath, ColSize, ColStatus, ColHash, ColumnCount };
    // Extra data for the drawing: whether to draw a check box and in which state (column 0),
    // and whether to draw the padlock in place of the text (column 4).
    enum Role { CheckBoxRole = Qt::UserRole + 1, PadlockRole };
    static int InitialWidth(int column);

    TResultsModel(const std::vector<TResultRow>& rows, QObject* parent) : QAbstractTableModel(parent), FRows(rows) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Takes the vector's size as the new row count: rows appended since the last call are
    // inserted in one step, any other change resets the view.
    void SyncCount();
    // The row vector was changed wholesale (rows added or removed).
    void RowsReset();
    // Texts of existing rows changed; repaints them.
    void RowsChanged();

    void SetShowGroupNumbers(bool show) { FShowGroupNumbers = show; }
    void SetSortColumn(int column) { FSortColumn = column; }
    const TResultRow* RowAt(int row) const;

private:
    const std::vector<TResultRow>& FRows;
    int FCount = 0;
    bool FShowGroupNumbers = false;
    int FSortColumn = -1;
};
