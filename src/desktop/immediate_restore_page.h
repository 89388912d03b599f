#pragma once

// The immediate restore page: the versions the immediate backup saved (the
// catalogue of the immediate target folder), newest last within each file,
// the "Show only:" filter, and the restore of one version to the place it
// came from.

#include "common/table.h"
#include "desktop/page.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ulvex::desktop {

class JobGrid;
class TableModel;

class ImmediateRestorePage : public Page {
    Q_OBJECT
public:
    explicit ImmediateRestorePage(DesktopContext& context, QWidget* parent = nullptr);

    QString title() const override;
    void applyLanguage() override;
    int helpTopic() const override { return 20; }
    void pageShown() override;

    // Reads the catalogue again and clears the filter.
    void loadList();
    // Restores the selected version; false when nothing was restored.
    bool restoreSelected();

    JobGrid* grid() const { return grid_; }
    QLineEdit* filterField() const { return filter_; }
    QPushButton* restoreButton() const { return restore_; }
    // The shown records (without the header row).
    const Table& shownVersions() const { return shown_; }

private:
    void applyFilter();
    void setHeaders();

    Table versions_;   // every record of the catalogue, in list order
    Table shown_;      // header row, then the records the filter lets through
    TableModel* model_;
    JobGrid* grid_;
    QLabel* pick_;
    QLabel* showOnly_;
    QLineEdit* filter_;
    QLabel* click_;
    QPushButton* restore_;
};

} // namespace ulvex::desktop
