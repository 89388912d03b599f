/*
 * Builds the service tab and keeps it in step with ServiceControl. Its buttons call install and
 * startStop, and the control's signals stateShown, installedShown, statusPolled and statusLabel
 * drive the status label, the button states and the "Currently:" labels. Uninstall is not run
 * here; the tab only emits uninstallRequested. The debug and account editors are watched so edits
 * mark the settings as changed, and load and store move their values to and from DesktopSettings.
 */
#include "desktop/service_settings_tab.h"

#include "desktop/service_control.h"
#include "desktop/service_status_display.h"
#include "desktop/ui_texts.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

namespace ulvex::desktop {

ServiceSettingsTab::ServiceSettingsTab(DesktopContext& context, ServiceControl& control,
                                       QWidget* parent)
    : SettingsTab(context, parent), control_(control)
{
    auto* layout = new QVBoxLayout(this);
    // Shown until the first statusLabel or showState replaces it.
    status_ = new QLabel(toQ(ui::fixed::ServiceNotInstalledFallback), this);
    status_->setObjectName(QStringLiteral("serviceStatus"));
    QFont bold = status_->font();
    bold.setBold(true);
    status_->setFont(bold);
    layout->addWidget(status_);

    auto* buttons = new QHBoxLayout;
    install_ = new QPushButton(this);
    uninstall_ = new QPushButton(this);
    start_ = new QPushButton(this);
    // Only Install can be clicked until installedShown reports an installed service.
    uninstall_->setEnabled(false);
    start_->setEnabled(false);
    buttons->addWidget(install_);
    buttons->addWidget(uninstall_);
    buttons->addWidget(start_);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    currently_ = new QGroupBox(this);
    auto* currentlyLayout = new QFormLayout(currently_);
    // Dash placeholders stay until the first poll reply or failure.
    busy_ = new QLabel(QStringLiteral("-"), currently_);
    busy_->setObjectName(QStringLiteral("serviceCurrently"));
    headline_ = new QLabel(QStringLiteral("-"), currently_);
    job_ = new QLabel(currently_);
    job_->setObjectName(QStringLiteral("serviceJob"));
    currentlyLayout->addRow(busy_);
    currentlyLayout->addRow(headline_);
    currentlyLayout->addRow(job_);
    layout->addWidget(currently_);

    debug_ = new QCheckBox(this);
    // watch routes toggling debug mode to markChanged, so the settings-changed notice appears.
    watch(debug_);
    layout->addWidget(debug_);

    // The service always runs under the system's own account; the account
    // fields are kept for the settings file only.
    account_ = new QGroupBox(toQ(ui::fixed::ServiceAccountGroup), this);
    auto* accountLayout = new QFormLayout(account_);
    system_ = new QCheckBox(toQ(ui::fixed::SystemAccount), account_);
    accountLabel_ = new QLabel(account_);
    accountName_ = new QLineEdit(account_);
    passwordLabel_ = new QLabel(account_);
    password_ = new QLineEdit(account_);
    password_->setEchoMode(QLineEdit::Password);
    accountLayout->addRow(system_);
    accountLayout->addRow(accountLabel_, accountName_);
    accountLayout->addRow(passwordLabel_, password_);
    watch(system_);
    watch(accountName_);
    watch(password_);
    account_->setVisible(false);
    layout->addWidget(account_);
    layout->addStretch(1);

    // Unticking the system account enables the name and password fields.
    connect(system_, &QCheckBox::toggled, this, &ServiceSettingsTab::enableAccountFields);
    connect(install_, &QPushButton::clicked, this, [this] { control_.install(); });
    connect(start_, &QPushButton::clicked, this, [this] { control_.startStop(); });
    // The click only re-emits uninstallRequested; this tab never calls ServiceControl::uninstall
    // itself.
    connect(uninstall_, &QPushButton::clicked, this, &ServiceSettingsTab::uninstallRequested);
    connect(&control_, &ServiceControl::stateShown, this, &ServiceSettingsTab::showState);
    connect(&control_, &ServiceControl::installedShown, this, &ServiceSettingsTab::showInstalled);
    connect(&control_, &ServiceControl::statusPolled, this, &ServiceSettingsTab::showStatus);
    // Texts from ServiceControl go straight into the label without passing through showState.
    connect(&control_, &ServiceControl::statusLabel, status_, &QLabel::setText);
}

QString ServiceSettingsTab::title() const
{
    return text(ui::TabService);
}

int ServiceSettingsTab::helpText() const
{
    return ui::HelpServiceTab;
}

void ServiceSettingsTab::applyLanguage()
{
    install_->setText(text(ui::InstallService));
    uninstall_->setText(text(ui::UninstallService));
    currently_->setTitle(text(ui::Currently));
    debug_->setText(text(ui::DebugMode));
    accountLabel_->setText(text(ui::ProxyUser));
    passwordLabel_->setText(text(ui::ProxyPassword));
    // Shows the last queried state again, so the status text and the Start/Stop caption come out
    // in the new language.
    showState(control_.lastState());
}

void ServiceSettingsTab::load(const DesktopSettings& s)
{
    // Held while the editors are filled from s, so their change signals, which watch routes to
    // markChanged, are not counted as user edits.
    Loading loading(*this);
    debug_->setChecked(s.debugMode);
    system_->setChecked(s.systemAccount);
    accountName_->setText(toQ(s.serviceAccount));
    password_->setText(toQ(s.servicePassword));
    // setChecked emits toggled only when the value actually changes, so the account fields are
    // enabled here explicitly.
    enableAccountFields();
}

void ServiceSettingsTab::store(DesktopSettings& s) const
{
    s.debugMode = debug_->isChecked();
    s.systemAccount = system_->isChecked();
    s.serviceAccount = fromQ(accountName_->text());
    s.servicePassword = fromQ(password_->text());
}

QString ServiceSettingsTab::statusText() const
{
    return status_->text();
}

QString ServiceSettingsTab::currentlyText() const
{
    return busy_->text();
}

QString ServiceSettingsTab::jobText() const
{
    return job_->text();
}

void ServiceSettingsTab::showInstalled(bool installed)
{
    install_->setEnabled(!installed);
    uninstall_->setEnabled(installed);
    start_->setEnabled(installed);
}

void ServiceSettingsTab::showState(int state)
{
    // While nothing is installed, a failed query leaves the label and button as they are, so the
    // text already shown stays.
    if (!context().state.serviceInstalled() && state == kQueryFailed)
        return;
    // kServiceRunning shows running with a Stop caption, and kServiceStopped shows stopped with a
    // Start caption. kQueryFailed and any other state number leave the button blank and disabled.
    switch (state) {
    case kQueryFailed:
        status_->setText(text(ui::ServiceNotInstalled));
        start_->setText(QString());
        start_->setEnabled(false);
        break;
    case kServiceStopped:
        status_->setText(text(ui::ServiceStopped));
        start_->setText(text(ui::ServiceStartCaption));
        start_->setEnabled(true);
        break;
    case kServiceRunning:
        status_->setText(text(ui::ServiceRunning));
        start_->setText(text(ui::ServiceStopCaption));
        start_->setEnabled(true);
        break;
    default:
        status_->setText(text(ui::ServicePending));
        start_->setText(QString());
        start_->setEnabled(false);
        break;
    }
}

void ServiceSettingsTab::showStatus(const std::optional<TAgentStatus>& status)
{
    // A failed poll only sets the busy text to N/A; the headline and job keep the texts of the
    // last reply.
    if (!status) {
        busy_->setText(QString::fromLatin1(kStatusNotAvailable));
        return;
    }
    // Only the busy, headline and job texts of the computed display are used on this tab.
    const ServiceStatusDisplay d =
        DescribeServiceStatus(*status, context().texts, std::chrono::system_clock::now());
    busy_->setText(toQ(d.busyText));
    headline_->setText(toQ(d.headline));
    job_->setText(toQ(d.jobLabel));
}

void ServiceSettingsTab::enableAccountFields()
{
    // The account fields can be edited only when the system account is not ticked.
    const bool own = !system_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{accountLabel_, accountName_, passwordLabel_, password_})
        w->setEnabled(own);
}

} // namespace ulvex::desktop
