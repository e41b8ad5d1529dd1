/*
 * Holds the result rows and their rules for marking, sorting and display. Each TResultRow points
 * at a file record whose Marked flag is changed together with the row's State through Set. The
 * mark functions return whether a row changed, the answer that TResultsModel::UpdateAll and
 * UpdateRow use to signal only changed runs of rows. SortRows reduces every row to one integer key
 * (a collation rank for text columns, a number otherwise) and sorts indexes so ties keep their
 * order. TResultsModel serves FRows to Qt's view with the extra CheckBoxRole and PadlockRole, and
 * bands rows by group parity only when unsorted or sorted by group or size.
 */
#include "ResultRows.h"

#include "DupFinder.h"
#include "PathText.h"

#include <QCollator>
#include <QColor>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <unordered_map>

namespace {
QString ToDisplay(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The user's locale, letter case ignored. Made once: building an ICU collator costs far more
// than one comparison. Main thread only, like the rows. Under the C locale Qt compares raw code
// points and its sort keys keep letter case, so the neutral English collation stands in.
const QCollator& TextCollator()
{
    static const QCollator collator = [] {
        const QLocale user;
        QCollator c {user.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : user};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

// Collator results can have any magnitude. Reducing them to -1, 0 or 1 keeps the negation in
// CompareRows in range.
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Needs only operator<. Equal values give 0.
template <typename T> int Order(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

std::string_view TextKey(const TResultRow& row, int column)
{
    if (column == TResultsModel::ColStatus)
        return StateText(row.State);
    // A row without a record yields an empty key, so all such rows sort together.
    if (!row.FileRec)
        return {};
    return column == TResultsModel::ColFilename ? row.FileRec->FileName() : row.FileRec->Folder();
}

bool IsTextColumn(int column)
{
    return column == TResultsModel::ColFilename || column == TResultsModel::ColPath ||
        column == TResultsModel::ColStatus;
}

// Keys that order like CompareRows for the numeric columns.
int64_t NumericKey(const TResultRow& row, int column)
{
    switch (column) {
    case TResultsModel::ColGroup:
        return row.GroupNo;
    case TResultsModel::ColSize:
        return row.FileRec ? row.FileRec->Size : 0;
    case TResultsModel::ColHash:
        return row.FileRec ? static_cast<int64_t>(row.FileRec->FullHash) : 0;
    case TResultsModel::ColModified:
        // Rows without a record get 0 for every numeric column and so come first in ascending
        // order.
        return row.FileRec ? row.FileRec->ModTimeNs : 0;
    default:
        return 0;
    }
}

// One rank per row for a text column: the position of the row's text among the distinct texts
// in collation order, equal texts (in the collator's eyes) sharing a rank. Rows of one folder
// or one file name share their text, so the collator sees each text once.
std::vector<int64_t> TextRanks(const std::vector<TResultRow>& rows, int column)
{
    std::unordered_map<std::string_view, uint32_t> ids;
    std::vector<std::string_view> distinct;
    std::vector<uint32_t> rowIds(rows.size());
    auto idOf = [&](std::string_view key) {
        // A new text gets the next id and is added to distinct once, so ids follow the order of
        // first appearance.
        auto [it, added] = ids.try_emplace(key, static_cast<uint32_t>(distinct.size()));
        if (added)
            distinct.push_back(key);
        return it->second;
    };
    if (column == TResultsModel::ColFilename) {
        ids.reserve(rows.size() / 2 + 1);
        for (size_t i = 0; i < rows.size(); ++i)
            rowIds[i] = idOf(TextKey(rows[i], column));
    } else {
        // A folder's records share its text and a state's rows its text, at one address: the
        // address is looked up first, and the text only once per address.
        std::unordered_map<const char*, uint32_t> byAddress;
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string_view key = TextKey(rows[i], column);
            // This map is keyed by the data pointer. Two equal texts stored at different addresses
            // get separate entries here, but idOf still merges them by content into one id.
            auto [it, added] = byAddress.try_emplace(key.data(), 0);
            if (added)
                it->second = idOf(key);
            rowIds[i] = it->second;
        }
    }
    const QCollator& collator = TextCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(distinct.size());
    for (std::string_view s : distinct)
        keys.push_back(collator.sortKey(ToDisplay(s)));
    std::vector<uint32_t> order(distinct.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a].compare(keys[b]) < 0; });
    std::vector<int64_t> rankOfId(distinct.size());
    int64_t rank = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        // Collator-equal texts share a rank. With the case-insensitive collator, the texts "b",
        // "A" and "a" sort to A, a, b and get ranks 0, 0 and 1.
        if (k > 0 && keys[order[k - 1]].compare(keys[order[k]]) != 0)
            ++rank;
        rankOfId[order[k]] = rank;
    }
    std::vector<int64_t> ranks(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        ranks[i] = rankOfId[rowIds[i]];
    return ranks;
}
} // namespace

const char* StateText(TRowState state)
{
    switch (state) {
    case TRowState::Unmarked:
        return kStatusUnmarked;
    case TRowState::Marked:
        return kStatusMarked;
    case TRowState::Locked:
        return kStatusLocked;
    case TRowState::FailedDelete:
        return kStatusFailedDelete;
    case TRowState::FailedRecycle:
        return kStatusFailedRecycle;
    case TRowState::FailedMove:
        return kStatusFailedMove;
    case TRowState::Mismatch:
        return kStatusMismatch;
    case TRowState::Unreadable:
        // Unreadable, and any value outside the listed cases, yields the unreadable text.
        break;
    }
    return kStatusUnreadable;
}

bool IsRowMarked(const TResultRow& row) { return row.FileRec && row.FileRec->Marked; }

namespace {
// Sets mark and state; true when either changed.
bool Set(TResultRow& row, bool marked, TRowState state)
{
    // The change is measured before writing, and it covers both the record's flag and the row's
    // state.
    const bool changed = row.FileRec->Marked != marked || row.State != state;
    row.FileRec->Marked = marked;
    row.State = state;
    return changed;
}
} // namespace

TResultRow NewRow(TFileRecord* file, int groupNo, const TLockTest& isLocked)
{
    TResultRow row {file, groupNo, TRowState::Unmarked};
    if (isLocked(*file))
        Set(row, false, TRowState::Locked);
    else
        row.State = file->Marked ? TRowState::Marked : TRowState::Unmarked;
    return row;
}

bool MarkRow(TResultRow& row, const TLockTest& isLocked)
{
    // Locked files cannot be marked. Returning false means no change signal.
    if (!row.FileRec || isLocked(*row.FileRec))
        return false;
    return Set(row, true, TRowState::Marked);
}

bool UnmarkRow(TResultRow& row)
{
    if (!row.FileRec)
        return false;
    // Unmarking keeps the Locked state: it never unlocks a row.
    return Set(row, false, row.State == TRowState::Locked ? TRowState::Locked : TRowState::Unmarked);
}

bool InvertRow(TResultRow& row, const TLockTest& isLocked)
{
    if (!row.FileRec || isLocked(*row.FileRec))
        return false;
    const bool marked = !row.FileRec->Marked;
    Set(row, marked, marked ? TRowState::Marked : TRowState::Unmarked);
    // Always true, since the mark always flips once the lock test passes.
    return true;
}

TToggleResult ToggleRow(TResultRow& row, const TLockTest& isLocked)
{
    if (!row.FileRec)
        return TToggleResult::NoFile;
    // Only marking is refused for a locked file; a marked locked file can still be unmarked.
    if (!row.FileRec->Marked && isLocked(*row.FileRec))
        return TToggleResult::RefusedLocked;
    const bool marked = !row.FileRec->Marked;
    if (marked)
        Set(row, true, TRowState::Marked);
    else
        Set(row, false, row.State == TRowState::Locked ? TRowState::Locked : TRowState::Unmarked);
    return TToggleResult::Toggled;
}

bool ApplyLocks(TResultRow& row, const TLockTest& isLocked)
{
    if (!row.FileRec)
        return false;
    // Locking also clears the mark.
    if (isLocked(*row.FileRec))
        return Set(row, false, TRowState::Locked);
    if (row.State == TRowState::Locked) {
        // A row that is no longer locked returns to Unmarked, and its mark stays cleared.
        row.State = TRowState::Unmarked;
        return true;
    }
    return false;
}

bool SetVerdict(TResultRow& row, TRowState state)
{
    if (!row.FileRec)
        return false;
    // Any verdict, such as a failed delete or a mismatch, clears the mark.
    return Set(row, false, state);
}

std::string GroupCellText(int groupNo, bool showNumbers)
{
    // The cell always starts with six spaces. Group 7 shows as six spaces then "7", or just the
    // spaces when numbers are hidden.
    std::string text = "      ";
    if (showNumbers)
        text += std::to_string(groupNo);
    return text;
}

std::string HashText(uint32_t hash)
{
    // Hash 0 shows an empty cell; 48879 shows "0000BEEF".
    if (hash == 0)
        return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", hash);
    return buf;
}

std::string CellText(const TResultRow& row, int column, bool showNumbers)
{
    if (!row.FileRec)
        return {};
    const TFileRecord& r = *row.FileRec;
    switch (column) {
    case TResultsModel::ColGroup:
        return GroupCellText(row.GroupNo, showNumbers);
    case TResultsModel::ColFilename:
        return std::string(r.FileName());
    case TResultsModel::ColPath:
        return std::string(r.Folder());
    case TResultsModel::ColSize:
        return FormatSize(r.Size);
    case TResultsModel::ColStatus:
        return StateText(row.State);
    case TResultsModel::ColHash:
        return HashText(r.FullHash);
    case TResultsModel::ColModified:
        return ModTimeText(r.ModTimeNs);
    default:
        return {};
    }
}

std::string ModTimeText(int64_t modTimeNs)
{
    // 0 means no time is known, which gives an empty cell.
    if (modTimeNs == 0)
        return {};
    // Whole seconds, rounded down also before 1970.
    int64_t seconds = modTimeNs / 1000000000;
    // For -1500000000 ns, division gives -1 and the remainder is -500000000, so seconds becomes
    // -2: the floor, not a truncation toward zero.
    if (modTimeNs % 1000000000 < 0)
        --seconds;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local {};
    // If the conversion fails, the cell is empty.
    if (!localtime_r(&t, &local))
        return {};
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
        local.tm_hour, local.tm_min);
    return buf;
}

std::optional<TBand> RowBand(int sortColumn, const TResultRow* row)
{
    // For other sort columns there is no band, and the view paints its default background.
    if (sortColumn != -1 && sortColumn != TResultsModel::ColGroup && sortColumn != TResultsModel::ColSize)
        return std::nullopt;
    // Odd group numbers take the odd colour. Null rows and rows without a record count as group 0,
    // so they take the even colour.
    const int g = row && row->FileRec ? row->GroupNo : 0;
    return g % 2 != 0 ? TBand::Odd : TBand::Even;
}

int CompareRows(const TResultRow& a, const TResultRow& b, int column, bool ascending)
{
    int base = 0;
    if (IsTextColumn(column))
        base = Sign(TextCollator().compare(ToDisplay(TextKey(a, column)), ToDisplay(TextKey(b, column))));
    else if (column == TResultsModel::ColGroup || column == TResultsModel::ColSize ||
        column == TResultsModel::ColHash || column == TResultsModel::ColModified)
        base = Order(NumericKey(a, column), NumericKey(b, column));
    // Columns outside the known ones compare equal in both directions.
    return ascending ? base : -base;
}

void SortRows(std::vector<TResultRow>& rows, int column, bool ascending)
{
    // An out-of-range column, or fewer than two rows, leaves the vector untouched.
    if (column < 0 || column >= TResultsModel::ColumnCount || rows.size() < 2)
        return;
    std::vector<int64_t> keys;
    if (IsTextColumn(column)) {
        keys = TextRanks(rows, column);
    } else {
        keys.resize(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            keys[i] = NumericKey(rows[i], column);
    }
    std::vector<uint32_t> order(rows.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The index breaks ties, so equal keys keep their order in both directions.
    if (ascending)
        std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return keys[a] != keys[b] ? keys[a] < keys[b] : a < b; });
    else
        std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return keys[a] != keys[b] ? keys[a] > keys[b] : a < b; });
    std::vector<TResultRow> sorted;
    sorted.reserve(rows.size());
    for (uint32_t i : order)
        sorted.push_back(std::move(rows[i]));
    rows.swap(sorted);
}

int TResultsModel::InitialWidth(int column)
{
    // Widths follow the caption order: Group, Filename, Path, Size, Status, Hash, Modified.
    static constexpr int widths[ColumnCount] = {60, 180, 200, 70, 70, 70, 120};
    return column >= 0 && column < ColumnCount ? widths[column] : 0;
}

int TResultsModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TResultsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

const TResultRow* TResultsModel::RowAt(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < FRows.size() ? &FRows[static_cast<size_t>(row)] : nullptr;
}

QVariant TResultsModel::data(const QModelIndex& index, int role) const
{
    const TResultRow* row = RowAt(index.row());
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // A row without a record shows an empty cell in every column.
        return row->FileRec ? ToDisplay(CellText(*row, index.column(), FShowGroupNumbers)) : QVariant();
    case Qt::BackgroundRole:
        if (const auto band = RowBand(FSortColumn, row))
            return *band == TBand::Odd ? FBandOdd : FBandEven;
        return {};
    case Qt::CheckStateRole:
        if (index.column() == ColGroup && row->FileRec)
            return row->FileRec->Marked ? Qt::Checked : Qt::Unchecked;
        return {};
    case CheckBoxRole:
        // Unlike CheckStateRole, this role gives no value for a locked row.
        if (index.column() == ColGroup && row->FileRec && row->State != TRowState::Locked)
            return row->FileRec->Marked;
        return {};
    case PadlockRole:
        return index.column() == ColStatus && row->FileRec && row->State == TRowState::Locked;
    default:
        return {};
    }
}

Qt::ItemFlags TResultsModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const TResultRow* row = RowAt(index.row());
    // Only the group cell of a row with a record can be checked.
    if (index.column() == ColGroup && row && row->FileRec)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const captions[ColumnCount] = {
        "Group", "Filename", "Path", "Size", "Status", "Hash", "Modified"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromLatin1(captions[section]);
    return {};
}

int TResultsModel::MarkedCount() const
{
    int count = 0;
    for (const TResultRow& r : FRows)
        count += IsRowMarked(r) ? 1 : 0;
    return count;
}

int64_t TResultsModel::MarkedBytes() const
{
    int64_t bytes = 0;
    for (const TResultRow& r : FRows)
        bytes += IsRowMarked(r) ? r.FileRec->Size : 0;
    return bytes;
}

void TResultsModel::SetBandColours(const QColor& odd, const QColor& even)
{
    // Unchanged colours cause no repaint.
    if (FBandOdd == odd && FBandEven == even)
        return;
    FBandOdd = odd;
    FBandEven = even;
    if (!FRows.empty())
        emit dataChanged(index(0, 0), index(static_cast<int>(FRows.size()) - 1, ColumnCount - 1), {Qt::BackgroundRole});
}

void TResultsModel::AddGroup(const TDuplicateGroup& group, int groupNo, const TLockTest& isLocked)
{
    std::vector<TResultRow> rows;
    rows.reserve(group.Files.size());
    for (TFileRecord* r : group.Files)
        rows.push_back(NewRow(r, groupNo, isLocked));
    Append(std::move(rows));
}

void TResultsModel::Append(std::vector<TResultRow> rows)
{
    if (rows.empty())
        return;
    const int first = static_cast<int>(FRows.size());
    // Appending 3 rows to 10 announces rows 10 to 12 before the move and finishes after it.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    FRows.insert(FRows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

void TResultsModel::Clear()
{
    beginResetModel();
    FRows.clear();
    // Also releases the vector's capacity, not just its rows.
    FRows.shrink_to_fit();
    endResetModel();
}

void TResultsModel::EmitRowsChanged(size_t first, size_t last)
{
    emit dataChanged(index(static_cast<int>(first), 0), index(static_cast<int>(last), ColumnCount - 1));
}

void TResultsModel::UpdateAll(const std::function<bool(TResultRow&)>& change)
{
    // One signal per run of changed rows.
    size_t runStart = 0;
    bool inRun = false;
    for (size_t i = 0; i < FRows.size(); ++i) {
        // The change runs on every row, whatever happened to the rows before it.
        const bool changed = change(FRows[i]);
        if (changed && !inRun) {
            runStart = i;
            inRun = true;
        } else if (!changed && inRun) {
            // If rows 2, 3, 4 and 7 change, two signals go out: 2 to 4, then 7 to 7.
            EmitRowsChanged(runStart, i - 1);
            inRun = false;
        }
    }
    if (inRun)
        EmitRowsChanged(runStart, FRows.size() - 1);
}

void TResultsModel::UpdateRow(size_t row, const std::function<bool(TResultRow&)>& change)
{
    if (row < FRows.size() && change(FRows[row]))
        EmitRowsChanged(row, row);
}

void TResultsModel::RemoveEmptyRows()
{
    // From the end, one removal per run of empty rows, so the indexes ahead stay valid.
    size_t end = FRows.size();
    while (end > 0) {
        if (FRows[end - 1].FileRec) {
            --end;
            continue;
        }
        size_t begin = end - 1;
        while (begin > 0 && !FRows[begin - 1].FileRec)
            --begin;
        // Empty rows 5 to 8 of 10 are removed with one call over 5..8. The scan then goes on below
        // row 5.
        beginRemoveRows(QModelIndex(), static_cast<int>(begin), static_cast<int>(end) - 1);
        FRows.erase(
            FRows.begin() + static_cast<std::ptrdiff_t>(begin), FRows.begin() + static_cast<std::ptrdiff_t>(end));
        endRemoveRows();
        end = begin;
    }
}

void TResultsModel::ClickColumn(int column)
{
    if (column == FSortColumn) {
        // Clicking the same column again reverses the order; a new column starts ascending.
        FSortAscending = !FSortAscending;
    } else {
        FSortColumn = column;
        FSortAscending = true;
    }
    emit layoutAboutToBeChanged();
    SortRows(FRows, FSortColumn, FSortAscending);
    // The view repaints every row on a layout change, bands included.
    emit layoutChanged();
}

void TResultsModel::SetShowGroupNumbers(bool show)
{
    if (FShowGroupNumbers == show)
        return;
    FShowGroupNumbers = show;
    if (!FRows.empty())
        emit dataChanged(index(0, ColGroup), index(static_cast<int>(FRows.size()) - 1, ColGroup));
}
