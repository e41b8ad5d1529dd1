#include "ResultRows.h"

int TResultsModel::InitialWidth(int column)
{
    static constexpr int widths[ColumnCount] = {60, 180, 200, 70, 70, 70};
    return column >= 0 && column < ColumnCount ? widths[column] : 0;
}

int TResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TResultsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TResultsModel::data(const QModelIndex&, int) const
{
    // The cell texts come with the results list itself.
    return {};
}

QVariant TResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const captions[ColumnCount] = {"Group", "Filename", "Path", "Size", "Status", "Hash"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromLatin1(captions[section]);
    return {};
}

void TResultsModel::RowsReset()
{
    beginResetModel();
    endResetModel();
}

void TResultsModel::RowsChanged()
{
    if (!FRows.empty())
        emit dataChanged(index(0, 0), index(static_cast<int>(FRows.size()) - 1, ColumnCount - 1));
}
