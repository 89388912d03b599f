/*
 * Builds the Internet settings tab. Three radio buttons in one exclusive button group choose no
 * access, direct access or access through a proxy. A group box holds the proxy server, user and
 * password, and a field below holds the update address. The group's ids are the access values
 * themselves, so access() returns the checked id and load() checks the button whose id equals the
 * stored value. Each time a button turns on, the proxy box is shown or hidden and accessChanged is
 * emitted; store() writes all fields back to DesktopSettings.
 */
#include "desktop/internet_settings_tab.h"

#include "desktop/ui_texts.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ulvex::desktop {

InternetSettingsTab::InternetSettingsTab(DesktopContext& context, QWidget* parent)
    : SettingsTab(context, parent)
{
    auto* layout = new QVBoxLayout(this);
    accessGroup_ = new QGroupBox(this);
    auto* accessLayout = new QVBoxLayout(accessGroup_);
    choice_ = new QButtonGroup(this);
    none_ = new QRadioButton(accessGroup_);
    direct_ = new QRadioButton(accessGroup_);
    proxy_ = new QRadioButton(accessGroup_);
    // The ids are the stored access values, which lets load pick a button by value and lets access
    // return the checked id unchanged.
    choice_->addButton(none_, iaNone);
    choice_->addButton(direct_, iaDirect);
    choice_->addButton(proxy_, iaProxy);
    for (QRadioButton* b : {none_, direct_, proxy_}) {
        accessLayout->addWidget(b);
        watch(b);
    }
    layout->addWidget(accessGroup_);

    proxyGroup_ = new QGroupBox(this);
    auto* proxyLayout = new QFormLayout(proxyGroup_);
    serverLabel_ = new QLabel(proxyGroup_);
    server_ = new QLineEdit(proxyGroup_);
    userLabel_ = new QLabel(proxyGroup_);
    user_ = new QLineEdit(proxyGroup_);
    passwordLabel_ = new QLabel(proxyGroup_);
    password_ = new QLineEdit(proxyGroup_);
    password_->setEchoMode(QLineEdit::Password);
    proxyLayout->addRow(serverLabel_, server_);
    proxyLayout->addRow(userLabel_, user_);
    proxyLayout->addRow(passwordLabel_, password_);
    for (QLineEdit* e : {server_, user_, password_})
        watch(e);
    layout->addWidget(proxyGroup_);

    auto* update = new QFormLayout;
    updateLabel_ = new QLabel(this);
    updateUrl_ = new QLineEdit(this);
    updateUrl_->setObjectName(QStringLiteral("updateUrl"));
    watch(updateUrl_);
    update->addRow(updateLabel_, updateUrl_);
    layout->addLayout(update);
    layout->addStretch(1);

    // idToggled fires for the button turned off as well as for the one turned on; the early return
    // makes one change give one update and one signal.
    connect(choice_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (!on)
            return;
        showAccess();
        emit accessChanged(access());
    });
}

QString InternetSettingsTab::title() const
{
    return text(ui::TabInternet);
}

int InternetSettingsTab::helpText() const
{
    return ui::HelpInternetTab;
}

void InternetSettingsTab::applyLanguage()
{
    accessGroup_->setTitle(text(ui::InternetAccess));
    none_->setText(text(ui::InternetNone));
    direct_->setText(text(ui::InternetDirect));
    proxy_->setText(text(ui::InternetProxy));
    proxyGroup_->setTitle(text(ui::ProxyGroup));
    serverLabel_->setText(text(ui::ProxyServer));
    userLabel_->setText(text(ui::ProxyUser));
    passwordLabel_->setText(text(ui::ProxyPassword));
    updateLabel_->setText(text(ui::ToolUpdate) + QStringLiteral(" (URL):"));
}

void InternetSettingsTab::load(const DesktopSettings& s)
{
    Loading loading(*this);
    // A stored value that matches no id makes button() return null, and the direct button is
    // checked instead, the same fallback access() uses. Checking a button here can fire idToggled,
    // so accessChanged may be emitted during load.
    QAbstractButton* chosen = choice_->button(s.internetAccess);
    (chosen ? chosen : direct_)->setChecked(true);
    server_->setText(toQ(s.proxyServer));
    user_->setText(toQ(s.proxyUserId));
    password_->setText(toQ(s.proxyPassword));
    updateUrl_->setText(toQ(s.updateUrl));
    // Called again here because the toggle handler does not run when the right button was already
    // checked.
    showAccess();
}

void InternetSettingsTab::store(DesktopSettings& s) const
{
    s.internetAccess = access();
    s.proxyServer = fromQ(server_->text().trimmed());
    // The user and password keep any spaces; only the server and the update address are trimmed.
    s.proxyUserId = fromQ(user_->text());
    s.proxyPassword = fromQ(password_->text());
    s.updateUrl = fromQ(updateUrl_->text().trimmed());
}

int InternetSettingsTab::access() const
{
    const int id = choice_->checkedId();
    // With no button checked, checkedId gives -1, and this counts as direct access.
    return id < 0 ? iaDirect : id;
}

void InternetSettingsTab::showAccess()
{
    proxyGroup_->setVisible(access() == iaProxy);
}

} // namespace ulvex::desktop
