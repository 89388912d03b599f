/*
 * Builds the settings page from nine SettingsTab objects kept in all_. Their order is both the tab
 * order and the index used for help lookups. loadSettings and storeSettings pass
 * context().settings through every tab, listsLoaded refreshes the scheduler and ignore tabs, and
 * applyLanguage retitles the tabs. Every tab change goes through onTabChanged, which may put the
 * previous tab back.
 */
#include "desktop/settings_page.h"

#include "common/language.h"
#include "desktop/disk_settings_tab.h"
#include "desktop/ftp_settings_tab.h"
#include "desktop/ignore_settings_tab.h"
#include "desktop/immediate_settings_tab.h"
#include "desktop/internet_settings_tab.h"
#include "desktop/job_grid.h"
#include "desktop/misc_settings_tab.h"
#include "desktop/reports_settings_tab.h"
#include "desktop/scheduler_settings_tab.h"
#include "desktop/service_settings_tab.h"
#include "desktop/ui_texts.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ulvex::desktop {

SettingsPage::SettingsPage(DesktopContext& context, ServiceControl& service, QWidget* parent)
    : Page(context, parent)
{
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("settingsTabs"));
    disk_ = new DiskSettingsTab(context, tabs_);
    ftp_ = new FtpSettingsTab(context, tabs_);
    immediate_ = new ImmediateSettingsTab(context, tabs_);
    internet_ = new InternetSettingsTab(context, tabs_);
    misc_ = new MiscSettingsTab(context, tabs_);
    reports_ = new ReportsSettingsTab(context, tabs_);
    ignore_ = new IgnoreSettingsTab(context, tabs_);
    scheduler_ = new SchedulerSettingsTab(context, tabs_);
    service_ = new ServiceSettingsTab(context, service, tabs_);
    // Same order as the addTab loop below, so a tab index picks its SettingsTab in all_.
    all_ = {disk_, ftp_, immediate_, internet_, misc_, reports_, ignore_, scheduler_, service_};
    for (SettingsTab* tab : all_)
        tabs_->addTab(tab, QString());
    layout->addWidget(tabs_, 1);

    help_ = new QLabel(this);
    help_->setWordWrap(true);
    help_->setObjectName(QStringLiteral("settingsHelp"));
    help_->setFrameShape(QFrame::StyledPanel);
    help_->setMargin(6);
    layout->addWidget(help_);
    settingsChanged_ = new QLabel(this);
    settingsChanged_->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    // Starts from the current marker; after that, settingsChangedMarker keeps it in step.
    settingsChanged_->setVisible(context.state.settingsChanged());
    layout->addWidget(settingsChanged_);

    connect(tabs_, &QTabWidget::currentChanged, this, &SettingsPage::onTabChanged);
    connect(internet_, &InternetSettingsTab::accessChanged, this,
            &SettingsPage::applyInternetAccess);
    connect(&context.state, &WindowState::settingsChangedMarker, settingsChanged_,
            &QLabel::setVisible);
}

QString SettingsPage::title() const
{
    return text(ui::PageSettings);
}

void SettingsPage::applyLanguage()
{
    for (std::size_t i = 0; i < all_.size(); ++i) {
        all_[i]->applyLanguage();
        tabs_->setTabText(static_cast<int>(i), all_[i]->title());
    }
    settingsChanged_->setText(text(lang::SettingsChanged));
    showHelp();
}

void SettingsPage::listsLoaded()
{
    scheduler_->load(context().settings);
    ignore_->showList();
}

void SettingsPage::loadSettings()
{
    for (SettingsTab* tab : all_)
        tab->load(context().settings);
    // Applied after loading so the mail and FTP server groups match the stored access.
    applyInternetAccess(context().settings.internetAccess);
}

void SettingsPage::storeSettings()
{
    for (SettingsTab* tab : all_)
        tab->store(context().settings);
}

int SettingsPage::tabCount() const
{
    return tabs_->count();
}

bool SettingsPage::showTab(int index)
{
    tabs_->setCurrentIndex(index);
    // False when onTabChanged put the previous tab back.
    return tabs_->currentIndex() == index;
}

void SettingsPage::onTabChanged(int index)
{
    // setCurrentIndex below emits currentChanged again; the flag stops that second call from
    // checking and reverting once more.
    if (reverting_)
        return;
    const WindowState& state = context().state;
    QString refusal;
    if (state.ftpConnected())
        refusal = toQ(ui::fixed::DisconnectBeforeContinuing);
    // A busy run or transfer reverts silently, and only an FTP connection gives a warning. For
    // example, moving from tab 0 to tab 3 while busy leaves tab 0 current and shownTab_ at 0.
    if (state.runOrTransferBusy() || !refusal.isEmpty()) {
        reverting_ = true;
        tabs_->setCurrentIndex(shownTab_);
        reverting_ = false;
        if (!refusal.isEmpty())
            context().messages.warning(refusal);
        return;
    }
    // shownTab_ holds the last accepted tab, which a refused change returns to.
    shownTab_ = index;
    showHelp();
}

int SettingsPage::helpTopic() const
{
    const int index = tabs_->currentIndex();
    // currentIndex is -1 when the widget has no tabs.
    if (index < 0 || index >= static_cast<int>(all_.size()))
        return 4;
    return all_[static_cast<std::size_t>(index)]->helpText();
}

void SettingsPage::showHelp()
{
    const int index = tabs_->currentIndex();
    if (index < 0 || index >= static_cast<int>(all_.size()))
        return;
    help_->setText(toQ(context().texts.helpText(all_[static_cast<std::size_t>(index)]->helpText())));
}

void SettingsPage::applyInternetAccess(int access)
{
    // iaNone hides both groups; any other access value shows them.
    reports_->setMailVisible(access != iaNone);
    ftp_->setServersVisible(access != iaNone);
}

} // namespace ulvex::desktop
