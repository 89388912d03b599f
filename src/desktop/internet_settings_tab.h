#pragma once

// Settings tab "Internet": how this computer reaches the internet, the proxy
// (shown only for access through a proxy) and the address of the update
// manifest the Update button reads.

#include "desktop/settings_tab.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace ulvex::desktop {

class InternetSettingsTab : public SettingsTab {
    Q_OBJECT
public:
    explicit InternetSettingsTab(DesktopContext& context, QWidget* parent = nullptr);

    QString title() const override;
    int helpText() const override;
    void applyLanguage() override;
    void load(const DesktopSettings& settings) override;
    void store(DesktopSettings& settings) const override;

    int access() const;

signals:
    // The access choice changed (iaNone, iaDirect, iaProxy).
    void accessChanged(int access);

private:
    void showAccess();

    QGroupBox* accessGroup_;
    QButtonGroup* choice_;
    QRadioButton* none_;
    QRadioButton* direct_;
    QRadioButton* proxy_;
    QGroupBox* proxyGroup_;
    QLabel* serverLabel_;
    QLineEdit* server_;
    QLabel* userLabel_;
    QLineEdit* user_;
    QLabel* passwordLabel_;
    QLineEdit* password_;
    QLabel* updateLabel_;
    QLineEdit* updateUrl_;
};

} // namespace ulvex::desktop
