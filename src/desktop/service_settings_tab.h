#pragma once

// Settings tab "NT-Service": the background service's state, install,
// uninstall and start/stop, what it is doing now ("Currently:"), its debug
// mode, and the stored (hidden) service account.

#include "desktop/settings_tab.h"

#include "common/agent_status.h"

#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ulvex::desktop {

class ServiceControl;

class ServiceSettingsTab : public SettingsTab {
    Q_OBJECT
public:
    ServiceSettingsTab(DesktopContext& context, ServiceControl& control, QWidget* parent = nullptr);

    QString title() const override;
    int helpText() const override;
    void applyLanguage() override;
    void load(const DesktopSettings& settings) override;
    void store(DesktopSettings& settings) const override;

    QString statusText() const;
    QString currentlyText() const;
    QString jobText() const;
    QPushButton* installButton() const { return install_; }
    QPushButton* uninstallButton() const { return uninstall_; }
    QPushButton* startButton() const { return start_; }

    // The state display of one query (ServiceStateNumber, -1: failed).
    void showState(int state);
    void showInstalled(bool installed);
    void showStatus(const std::optional<TAgentStatus>& status);

signals:
    // The user asked to remove the service; the window closes afterwards.
    void uninstallRequested();

private:
    void enableAccountFields();

    ServiceControl& control_;
    QLabel* status_;
    QPushButton* install_;
    QPushButton* uninstall_;
    QPushButton* start_;
    QGroupBox* currently_;
    QLabel* busy_;
    QLabel* job_;
    QLabel* headline_;
    QCheckBox* debug_;
    QGroupBox* account_;
    QCheckBox* system_;
    QLabel* accountLabel_;
    QLineEdit* accountName_;
    QLabel* passwordLabel_;
    QLineEdit* password_;
};

} // namespace ulvex::desktop
