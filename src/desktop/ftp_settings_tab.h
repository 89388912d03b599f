#pragma once

// Settings tab "FTP backup": removal of old FTP backups and the five FTP
// server slots, tried from the top down. The group of servers is shown only
// with internet access.

#include "desktop/settings_tab.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace ulvex::desktop {

class FtpSettingsTab : public SettingsTab {
    Q_OBJECT
public:
    explicit FtpSettingsTab(DesktopContext& context, QWidget* parent = nullptr);

    QString title() const override;
    int helpText() const override;
    void applyLanguage() override;
    void load(const DesktopSettings& settings) override;
    void store(DesktopSettings& settings) const override;

    void setServersVisible(bool on);
    int currentSlot() const { return current_; }
    void selectSlot(int slot);
    const FtpServerSlots& serverSlots() const { return slots_; }

signals:
    // "Test connection" for the slot as edited now.
    void testConnectionRequested(const ulvex::FtpServerSlot& slot);

private:
    void showSlot(int slot);
    void takeSlot();
    void moveSlot(int delta);
    void refreshNames();

    FtpServerSlots slots_{};
    int current_ = 0;

    QLabel* maxAgeLabel_;
    QSpinBox* maxAge_;
    QLabel* maxAgeUnit_;
    QLabel* minKeepLabel_;
    QSpinBox* minKeep_;
    QLabel* minKeepUnit_;
    QGroupBox* servers_;
    QListWidget* list_;
    QToolButton* up_;
    QToolButton* down_;
    QLabel* nameLabel_;
    QLineEdit* name_;
    QLabel* hostLabel_;
    QLineEdit* host_;
    QLabel* userLabel_;
    QLineEdit* user_;
    QLabel* passwordLabel_;
    QLineEdit* password_;
    QLabel* portLabel_;
    QLineEdit* port_;
    QLabel* baseDirLabel_;
    QLineEdit* baseDir_;
    QCheckBox* passive_;
    QCheckBox* canBeUsed_;
    QPushButton* test_;
};

} // namespace ulvex::desktop
