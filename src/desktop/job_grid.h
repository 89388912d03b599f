#pragma once

// A view of a TableModel: editors by column kind (check box, folder chooser,
// day list, "hh:nn" time editor) and column widths kept per user under the
// grid's name ("BDGrid/Col0", ...) in QSettings("UlvexBackup", "Settings").

#include <QStyledItemDelegate>
#include <QTableView>

#include <vector>

namespace ulvex::desktop {

class TableModel;

class TableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
};

// Grid names under which the column widths are kept.
namespace grid {
inline constexpr const char* DiskJobs = "BDGrid";
inline constexpr const char* FtpJobs = "FTPGrid";
inline constexpr const char* ImFolders = "IBGrid";
inline constexpr const char* ImQueue = "IBFilesGrid";
inline constexpr const char* ImRestore = "IBRestoreGrid";
inline constexpr const char* Schedule = "SCHGrid";
} // namespace grid

class JobGrid : public QTableView {
    Q_OBJECT
public:
    JobGrid(TableModel* model, QString gridName, QWidget* parent = nullptr);

    TableModel* tableModel() const { return model_; }
    const QString& gridName() const { return gridName_; }
    // The selected record's model row, -1 when none.
    int selectedRecord() const;

    // Column widths from the user's settings; columns without a stored width
    // keep theirs. A width of 0 hides the column.
    void loadColumnWidths();
    void saveColumnWidths() const;

private:
    // Columns without a stored width fit their title and cells.
    void fitColumns();

    std::vector<bool> stored_;
    TableModel* model_;
    QString gridName_;
};

} // namespace ulvex::desktop
