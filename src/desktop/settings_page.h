#pragma once

// The settings page, reached through the Options button: its tabs (Disk
// backup, FTP backup, Immediate backup, Internet, Misc., Reports, Ignore,
// Scheduler, NT-Service), the help text of the current tab, and the notice
// that settings changed since the service was started.

#include "desktop/page.h"

#include <vector>

class QLabel;
class QTabWidget;

namespace ulvex::desktop {

class DiskSettingsTab;
class FtpSettingsTab;
class IgnoreSettingsTab;
class ImmediateSettingsTab;
class InternetSettingsTab;
class MiscSettingsTab;
class ReportsSettingsTab;
class SchedulerSettingsTab;
class ServiceControl;
class ServiceSettingsTab;
class SettingsTab;

class SettingsPage : public Page {
    Q_OBJECT
public:
    SettingsPage(DesktopContext& context, ServiceControl& service, QWidget* parent = nullptr);

    QString title() const override;
    void applyLanguage() override;
    // The current tab's help text; the page's own (4) without a tab.
    int helpTopic() const override;
    void listsLoaded() override;

    // Shows context().settings in every tab, and takes them back.
    void loadSettings();
    void storeSettings();

    // Changes the tab unless a run or transfer is going on or the FTP client
    // is connected (then with a message); true when the tab is current.
    bool showTab(int index);
    int tabCount() const;
    QTabWidget* tabs() const { return tabs_; }
    // Shows the e-mail and FTP groups only with internet access.
    void applyInternetAccess(int access);

    DiskSettingsTab* diskTab() const { return disk_; }
    FtpSettingsTab* ftpTab() const { return ftp_; }
    ImmediateSettingsTab* immediateTab() const { return immediate_; }
    InternetSettingsTab* internetTab() const { return internet_; }
    MiscSettingsTab* miscTab() const { return misc_; }
    ReportsSettingsTab* reportsTab() const { return reports_; }
    IgnoreSettingsTab* ignoreTab() const { return ignore_; }
    SchedulerSettingsTab* schedulerTab() const { return scheduler_; }
    ServiceSettingsTab* serviceTab() const { return service_; }

private:
    void onTabChanged(int index);
    void showHelp();

    QTabWidget* tabs_;
    QLabel* help_;
    QLabel* settingsChanged_;
    std::vector<SettingsTab*> all_;
    DiskSettingsTab* disk_;
    FtpSettingsTab* ftp_;
    ImmediateSettingsTab* immediate_;
    InternetSettingsTab* internet_;
    MiscSettingsTab* misc_;
    ReportsSettingsTab* reports_;
    IgnoreSettingsTab* ignore_;
    SchedulerSettingsTab* scheduler_;
    ServiceSettingsTab* service_;
    int shownTab_ = 0;
    bool reverting_ = false;
};

} // namespace ulvex::desktop
