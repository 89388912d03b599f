#pragma once

// Settings tab "Disk backup": default target of new jobs, the programs run
// before and after a full backup, removal of old backups and the shutdown
// delay the service waits.

#include "desktop/settings_tab.h"

class QLabel;
class QSpinBox;

namespace ulvex::desktop {

class FolderField;
class ProgramField;

class DiskSettingsTab : public SettingsTab {
    Q_OBJECT
public:
    explicit DiskSettingsTab(DesktopContext& context, QWidget* parent = nullptr);

    QString title() const override;
    int helpText() const override;
    void applyLanguage() override;
    void load(const DesktopSettings& settings) override;
    void store(DesktopSettings& settings) const override;

private:
    QLabel* defaultTargetLabel_;
    FolderField* defaultTarget_;
    QLabel* runBeforeLabel_;
    ProgramField* runBefore_;
    QLabel* runAfterLabel_;
    ProgramField* runAfter_;
    QLabel* maxAgeLabel_;
    QSpinBox* maxAge_;
    QLabel* maxAgeUnit_;
    QLabel* minKeepLabel_;
    QSpinBox* minKeep_;
    QLabel* minKeepUnit_;
    QLabel* delayLabel_;
    QSpinBox* delay_;
    QLabel* delayUnit_;
};

} // namespace ulvex::desktop
