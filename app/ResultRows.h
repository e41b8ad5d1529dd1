#pragma once
#include <QAbstractTableModel>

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
inline constexpr const char* kStatusLocked = "LOCKED (Read-Only)";

// The table behind ListDups: a view of the window's rows, texts made on demand.
class TResultsModel : public QAbstractTableModel {
public:
    enum Column { ColGroup, ColFilename, ColPath, ColSize, ColStatus, ColHash, ColumnCount };
    static int InitialWidth(int column);

    TResultsModel(const std::vector<TResultRow>& rows, QObject* parent) : QAbstractTableModel(parent), FRows(rows) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The row vector was changed wholesale (rows added or removed).
    void RowsReset();
    // Texts of existing rows changed; repaints them.
    void RowsChanged();

private:
    const std::vector<TResultRow>& FRows;
};
