#pragma once

// Settings tab "FTP backup": removal of old FTP backups and the five FTP
// server slots, tried from the top down. The group of servers is shown only
// with internet access.

#include "desktop/settings_tab.h"
#include "ftp/ftp_client.h"
#include "ftp/ftp_protocol_log.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace ulvex::desktop {

class BackgroundTask;

class FtpSettingsTab : public SettingsTab {
    Q_OBJECT
public:
    explicit FtpSettingsTab(DesktopContext& context, QWidget* parent = nullptr);
    ~FtpSettingsTab() override;

    QString title() const override;
    int helpText() const override;
    void applyLanguage() override;
    void load(const DesktopSettings& settings) override;
    void store(DesktopSettings& settings) const override;

    void setServersVisible(bool on);
    int currentSlot() const { return current_; }
    void selectSlot(int slot);
    const FtpServerSlots& serverSlots() const { return slots_; }

    // "Test connection" (or "Disconnect" while the test connection is open).
    void testConnection();
    bool testConnected() const { return client_.connected(); }
    QString connectionStatus() const;
    // The protocol log panel: one line per line of any FTP connection.
    void appendLog(const QString& line);
    QStringList logLines() const;
    // "Get space" on the open test connection.
    void getSpace();
    // Waits (serving events) until a test or "Get space" has finished.
    void waitIdle();

private:
    void setConnectionStatus(const QString& text);
    void showConnected(bool connected);
    void runTest(FtpServerSlot slot);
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
    QLabel* status_;
    QGroupBox* logGroup_;
    QPlainTextEdit* log_;
    QPushButton* clearLog_;
    QPushButton* getSpace_;
    QLabel* space_;

    FtpClient client_;
    FtpProtocolLog protocol_;
    BackgroundTask* task_;
};

} // namespace ulvex::desktop
