/*
 * Maps the shared Table to Qt's table model. Model row n is table row n + 1, because table row 0
 * holds the column titles that headerData serves. Edits go straight into the referenced table.
 * Every change made through setData, appendRow, removeTableRecord or setAllActive emits Qt's own
 * change signal first, then edited(). The constructor and reload() make sure a header row exists,
 * so rowCount never turns negative.
 */
#include "desktop/table_model.h"

#include "desktop/qt_text.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace ulvex::desktop {

namespace {
const QColor kInactiveColour(Qt::gray);
const QColor kActiveColour(Qt::blue);
} // namespace

TableModel::TableModel(Table& table, std::vector<ColumnKind> kinds, int activeColumn,
                       QObject* parent)
    : QAbstractTableModel(parent), table_(table), kinds_(std::move(kinds)),
      activeColumn_(activeColumn)
{
    // A table with no header row gets an empty one, with one cell per column.
    if (table_.empty())
        table_.push_back(TableRow(kinds_.size()));
}

int TableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || table_.empty())
        return 0;
    // The header row is not counted, so a table holding only titles has zero records.
    return static_cast<int>(table_.size()) - 1;
}

int TableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(kinds_.size());
}

ColumnKind TableModel::kind(int column) const
{
    // Columns outside the kind list act as read-only, so flags() offers no edit for them.
    if (column < 0 || column >= static_cast<int>(kinds_.size()))
        return ColumnKind::ReadOnly;
    return kinds_[static_cast<std::size_t>(column)];
}

std::string TableModel::cell(int row, int column) const
{
    // Rows or cells that are missing read as empty strings instead of being indexed.
    const auto r = static_cast<std::size_t>(row) + 1;
    const auto c = static_cast<std::size_t>(column);
    if (r >= table_.size() || c >= table_[r].size())
        return {};
    return table_[r][c];
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const std::string value = cell(index.row(), index.column());
    // Only an active cell of exactly "N" greys the row; "Y", an empty cell or other text draws it
    // blue.
    const bool inactive = activeColumn_ >= 0 && cell(index.row(), activeColumn_) == "N";
    switch (role) {
    case Qt::DisplayRole:
        // Check box columns show their state through CheckStateRole, not as the text "Y" or "N".
        if (kind(index.column()) == ColumnKind::CheckBox)
            return {};
        return toQ(value);
    case Qt::EditRole:
        return toQ(value);
    case Qt::CheckStateRole:
        if (kind(index.column()) != ColumnKind::CheckBox)
            return {};
        // Only "Y" is checked; any other text shows unchecked.
        return value == "Y" ? Qt::Checked : Qt::Unchecked;
    case Qt::ForegroundRole:
        return QBrush(inactive ? kInactiveColour : kActiveColour);
    case Qt::FontRole: {
        QFont font;
        font.setItalic(inactive);
        return font;
    }
    case Qt::TextAlignmentRole:
        if (kind(index.column()) == ColumnKind::CheckBox)
            return int(Qt::AlignCenter);
        return {};
    default:
        return {};
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    // Horizontal titles come from table row 0, and vertical headers number the records from 1.
    if (table_.empty() || section < 0 || static_cast<std::size_t>(section) >= table_[0].size())
        return {};
    return toQ(table_[0][static_cast<std::size_t>(section)]);
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    const auto r = static_cast<std::size_t>(index.row()) + 1;
    const auto c = static_cast<std::size_t>(index.column());
    if (r >= table_.size())
        return false;
    std::string text;
    // A check state is taken only for check box columns, and text only for columns that are not
    // read-only; any other pair is refused.
    if (role == Qt::CheckStateRole && kind(index.column()) == ColumnKind::CheckBox)
        text = value.toInt() == Qt::Checked ? "Y" : "N";
    else if (role == Qt::EditRole && kind(index.column()) != ColumnKind::ReadOnly)
        text = fromQ(value.toString());
    else
        return false;
    // A record shorter than the edited column is padded with empty cells.
    if (table_[r].size() <= c)
        table_[r].resize(c + 1);
    // Writing the same text succeeds but emits nothing, so a no-op edit does not count as a
    // change.
    if (table_[r][c] == text)
        return true;
    table_[r][c] = text;
    // The active cell decides the colour and font of the whole row, so every column of that row is
    // refreshed.
    if (index.column() == activeColumn_)
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    else
        emit dataChanged(index, index);
    emit edited();
    return true;
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    switch (kind(index.column())) {
    case ColumnKind::CheckBox: f |= Qt::ItemIsUserCheckable; break;
    case ColumnKind::ReadOnly: break;
    default: f |= Qt::ItemIsEditable; break;
    }
    return f;
}

void TableModel::reload()
{
    beginResetModel();
    if (table_.empty())
        table_.push_back(TableRow(kinds_.size()));
    endResetModel();
}

int TableModel::appendRow(const TableRow& row)
{
    // The new record's model row is the count before the push; with 3 records it lands at row 3.
    const int at = rowCount();
    beginInsertRows({}, at, at);
    TableRow copy = row;
    // Short rows are padded to the column count; longer rows are kept whole.
    if (copy.size() < kinds_.size())
        copy.resize(kinds_.size());
    table_.push_back(std::move(copy));
    endInsertRows();
    emit edited();
    return at;
}

bool TableModel::removeTableRecord(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    beginRemoveRows({}, row, row);
    // The +1 skips the header row.
    table_.erase(table_.begin() + row + 1);
    endRemoveRows();
    emit edited();
    return true;
}

void TableModel::setAllActive(bool on)
{
    // Does nothing when there is no active column or no records.
    if (activeColumn_ < 0 || rowCount() == 0)
        return;
    const auto c = static_cast<std::size_t>(activeColumn_);
    // Starts at 1 so the header row keeps its title.
    for (std::size_t r = 1; r < table_.size(); ++r) {
        if (table_[r].size() <= c)
            table_[r].resize(c + 1);
        table_[r][c] = on ? "Y" : "N";
    }
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    emit edited();
}

} // namespace ulvex::desktop
