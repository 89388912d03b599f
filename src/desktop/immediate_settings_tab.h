#pragma once

// Settings tab "Immediate backup": the folder that receives the versions, how
// often changed files are saved and when old versions are removed.

#include "desktop/settings_tab.h"

class QLabel;
class QSpinBox;

namespace ulvex::desktop {

class FolderField;

class ImmediateSettingsTab : public SettingsTab {
    Q_OBJECT
public:
    explicit ImmediateSettingsTab(DesktopContext& context, QWidget* parent = nullptr);

    QString title() const override;
    int helpText() const override;
    void applyLanguage() override;
    void load(const DesktopSettings& settings) override;
    void store(DesktopSettings& settings) const override;

private:
    QLabel* targetLabel_;
    FolderField* target_;
    QLabel* everyLabel_;
    QSpinBox* every_;
    QLabel* everyUnit_;
    QLabel* removeLabel_;
    QSpinBox* remove_;
    QLabel* removeUnit_;
};

} // namespace ulvex::desktop
