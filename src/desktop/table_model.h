#pragma once

// One table model for every job-list grid: a QAbstractTableModel over the
// shared Table type (row 0 is the header row, rows 1.. are the records), with
// a kind per column that says how its cells are shown and edited. The six
// grids are views of this model with TableDelegate as their delegate.
//
// Rows are drawn by the active cell: a record whose active column holds "N"
// is grey and italic, any other record blue and upright.

#include "common/table.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>
#include <vector>

namespace ulvex::desktop {

enum class ColumnKind {
    CheckBox,  // "Y" or "N", toggled by a click
    Folder,    // text with a folder chooser button
    DayCombo,  // one of the day names
    Time,      // "hh:nn", edited with a time editor
    Text,      // free text
    ReadOnly,  // shown, never edited
};

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // `table` must outlive the model; it is edited in place. `activeColumn` is
    // the column whose "N" greys a row (-1: none).
    TableModel(Table& table, std::vector<ColumnKind> kinds, int activeColumn,
               QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    ColumnKind kind(int column) const;
    // The choices of the day column (language texts of the days).
    void setDayNames(QStringList names) { dayNames_ = std::move(names); }
    const QStringList& dayNames() const { return dayNames_; }

    // The table was changed outside the model (loaded, titles re-set).
    void reload();
    // Appends a record and returns its model row.
    int appendRow(const TableRow& row);
    // Removes model row `row` (table row row + 1); false when out of range.
    bool removeTableRecord(int row);
    // Sets every active cell to "Y" or "N".
    void setAllActive(bool on);

    Table& table() { return table_; }

signals:
    // A cell was changed by the user (check box click, end of an edit) or a
    // row added or removed.
    void edited();

private:
    std::string cell(int row, int column) const;

    Table& table_;
    std::vector<ColumnKind> kinds_;
    int activeColumn_;
    QStringList dayNames_;
};

} // namespace ulvex::desktop
