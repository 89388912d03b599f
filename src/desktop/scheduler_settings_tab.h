#pragma once

// Settings tab "Scheduler": the schedule list. Every change recomputes the
// lines' codes and marks the settings as changed.

#include "desktop/settings_tab.h"

class QPushButton;

namespace ulvex::desktop {

class JobGrid;
class TableModel;

class SchedulerSettingsTab : public SettingsTab {
    Q_OBJECT
public:
    explicit SchedulerSettingsTab(DesktopContext& context, QWidget* parent = nullptr);

    QString title() const override;
    int helpText() const override;
    void applyLanguage() override;
    void load(const DesktopSettings&) override;
    void store(DesktopSettings&) const override {}

    // Recomputes the code of every line from the current day names.
    void calcSchedule();
    void addLine();
    void deleteSelectedLine();
    JobGrid* grid() const { return grid_; }
    TableModel* model() const { return model_; }

private:
    TableModel* model_;
    JobGrid* grid_;
    QPushButton* add_;
    QPushButton* delete_;
};

} // namespace ulvex::desktop
