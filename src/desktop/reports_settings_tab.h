#pragma once

// Settings tab "Reports": whether reports are made, kept in a folder and
// mailed, and the test mail. The mail group is shown only with internet
// access.

#include "desktop/settings_tab.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace ulvex::desktop {

class FolderField;

class ReportsSettingsTab : public SettingsTab {
    Q_OBJECT
public:
    explicit ReportsSettingsTab(DesktopContext& context, QWidget* parent = nullptr);

    QString title() const override;
    int helpText() const override;
    void applyLanguage() override;
    void load(const DesktopSettings& settings) override;
    void store(DesktopSettings& settings) const override;

    void setMailVisible(bool on);
    QString reportFolder() const;
    // Sends the test mail with the settings as edited now.
    void sendTestMail();
    QString testMailStatus() const;

signals:
    // The left status-bar pane (mail connection state).
    void statusText(const QString& text);

private:
    void enableSaveFields();

    QCheckBox* create_;
    QCheckBox* fileDetails_;
    QCheckBox* save_;
    FolderField* folder_;
    QLabel* removeLabel_;
    QSpinBox* removeDays_;
    QLabel* removeUnit_;
    QGroupBox* mail_;
    QCheckBox* send_;
    QLabel* smtpLabel_;
    QLineEdit* smtp_;
    QLabel* fromLabel_;
    QLineEdit* from_;
    QLabel* toLabel_;
    QPlainTextEdit* to_;
    QLabel* subjectLabel_;
    QLineEdit* subject_;
    QLabel* subjectDate_;
    QPushButton* test_;
    QLabel* testStatus_;
};

} // namespace ulvex::desktop
