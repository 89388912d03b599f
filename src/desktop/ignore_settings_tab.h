#pragma once

// Settings tab "Ignore": texts that keep a file or folder out of every
// backup when its path contains one of them.

#include "desktop/settings_tab.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ulvex::desktop {

class IgnoreSettingsTab : public SettingsTab {
    Q_OBJECT
public:
    explicit IgnoreSettingsTab(DesktopContext& context, QWidget* parent = nullptr);

    QString title() const override;
    int helpText() const override;
    void applyLanguage() override;
    // The list lives in the job lists, not in the settings.
    void load(const DesktopSettings&) override { showList(); }
    void store(DesktopSettings&) const override {}

    void showList();
    void insertText(const QString& text);
    void deleteSelected();

private:
    QLabel* explanation_;
    QLineEdit* entry_;
    QPushButton* insert_;
    QListWidget* list_;
    QPushButton* delete_;
};

} // namespace ulvex::desktop
