#pragma once

// Settings tab "Misc.": the language of the program. Choosing another
// language re-labels the whole window at once.

#include "desktop/settings_tab.h"

class QComboBox;
class QGroupBox;

namespace ulvex::desktop {

class MiscSettingsTab : public SettingsTab {
    Q_OBJECT
public:
    explicit MiscSettingsTab(DesktopContext& context, QWidget* parent = nullptr);

    QString title() const override;
    int helpText() const override;
    void applyLanguage() override;
    void load(const DesktopSettings& settings) override;
    void store(DesktopSettings& settings) const override;

    // Fills the list with the language file's sections and selects `current`
    // (none when it is not there). No file: the choice is disabled.
    void setLanguages(const QStringList& names, const QString& current);
    QComboBox* languageList() const { return list_; }

signals:
    void languageChosen(const QString& name);

private:
    QGroupBox* group_;
    QComboBox* list_;
};

} // namespace ulvex::desktop
