#include "desktop/ftp_settings_tab.h"

#include "desktop/ui_texts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace ulvex::desktop {

FtpSettingsTab::FtpSettingsTab(DesktopContext& context, QWidget* parent)
    : SettingsTab(context, parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* ages = new QGridLayout;
    maxAgeLabel_ = new QLabel(this);
    maxAge_ = rangeSpin(kMaxAgeRange);
    maxAgeUnit_ = new QLabel(this);
    minKeepLabel_ = new QLabel(this);
    minKeep_ = rangeSpin(kMinKeepRange);
    minKeepUnit_ = new QLabel(this);
    ages->addWidget(maxAgeLabel_, 0, 0);
    ages->addWidget(maxAge_, 0, 1);
    ages->addWidget(maxAgeUnit_, 0, 2);
    ages->addWidget(minKeepLabel_, 1, 0);
    ages->addWidget(minKeep_, 1, 1);
    ages->addWidget(minKeepUnit_, 1, 2);
    ages->setColumnStretch(2, 1);
    layout->addLayout(ages);

    servers_ = new QGroupBox(this);
    auto* serverLayout = new QHBoxLayout(servers_);
    auto* listColumn = new QVBoxLayout;
    list_ = new QListWidget(servers_);
    list_->setObjectName(QStringLiteral("ftpServerList"));
    list_->setMaximumWidth(220);
    auto* moves = new QHBoxLayout;
    up_ = new QToolButton(servers_);
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton(servers_);
    down_->setArrowType(Qt::DownArrow);
    moves->addWidget(up_);
    moves->addWidget(down_);
    moves->addStretch(1);
    listColumn->addWidget(list_, 1);
    listColumn->addLayout(moves);
    serverLayout->addLayout(listColumn);

    auto* fields = new QGridLayout;
    auto addField = [&](QLabel*& label, QLineEdit*& edit, int row) {
        label = new QLabel(servers_);
        edit = new QLineEdit(servers_);
        edit->setMaxLength(static_cast<int>(kFtpSlotTextMax));
        fields->addWidget(label, row, 0);
        fields->addWidget(edit, row, 1);
        watch(edit);
        connect(edit, &QLineEdit::textEdited, this, [this] { takeSlot(); });
    };
    addField(nameLabel_, name_, 0);
    addField(hostLabel_, host_, 1);
    addField(userLabel_, user_, 2);
    addField(passwordLabel_, password_, 3);
    password_->setEchoMode(QLineEdit::Password);
    addField(portLabel_, port_, 4);
    addField(baseDirLabel_, baseDir_, 5);
    passive_ = new QCheckBox(servers_);
    canBeUsed_ = new QCheckBox(servers_);
    watch(passive_);
    watch(canBeUsed_);
    connect(passive_, &QCheckBox::clicked, this, [this] { takeSlot(); });
    connect(canBeUsed_, &QCheckBox::clicked, this, [this] { takeSlot(); });
    fields->addWidget(passive_, 6, 1);
    fields->addWidget(canBeUsed_, 7, 1);
    test_ = new QPushButton(servers_);
    fields->addWidget(test_, 8, 1, Qt::AlignLeft);
    fields->setRowStretch(9, 1);
    serverLayout->addLayout(fields, 1);
    layout->addWidget(servers_, 1);

    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row != current_)
            showSlot(row);
    });
    connect(up_, &QToolButton::clicked, this, [this] { moveSlot(-1); });
    connect(down_, &QToolButton::clicked, this, [this] { moveSlot(1); });
    connect(test_, &QPushButton::clicked, this, [this] {
        takeSlot();
        emit testConnectionRequested(slots_[static_cast<std::size_t>(current_)]);
    });
    for (int i = 0; i < kFtpSlotCount; ++i)
        list_->addItem(QString());
}

QString FtpSettingsTab::title() const
{
    return text(ui::TabFtp);
}

int FtpSettingsTab::helpText() const
{
    return ui::HelpFtpTab;
}

void FtpSettingsTab::applyLanguage()
{
    maxAgeLabel_->setText(text(ui::FtpRemoveOlder));
    maxAgeUnit_->setText(text(ui::FtpDays));
    minKeepLabel_->setText(text(ui::FtpKeepAtLeast));
    minKeepUnit_->setText(text(ui::FtpBackups));
    servers_->setTitle(text(ui::FtpServers));
    nameLabel_->setText(text(ui::FtpName));
    hostLabel_->setText(text(ui::FtpHost));
    userLabel_->setText(text(ui::FtpUser));
    passwordLabel_->setText(text(ui::FtpPassword));
    portLabel_->setText(text(ui::FtpPort));
    baseDirLabel_->setText(text(ui::FtpBaseDir));
    passive_->setText(text(ui::FtpPassive));
    canBeUsed_->setText(text(ui::FtpCanBeUsed));
    test_->setText(text(ui::FtpTestConnection));
    up_->setToolTip(text(ui::FtpMoveUp));
    down_->setToolTip(text(ui::FtpMoveDown));
}

void FtpSettingsTab::load(const DesktopSettings& s)
{
    Loading loading(*this);
    maxAge_->setValue(s.ftpMaxAge);
    minKeep_->setValue(s.ftpMinKeep);
    slots_ = s.ftpServers;
    refreshNames();
    current_ = -1;
    selectSlot(0);
}

void FtpSettingsTab::store(DesktopSettings& s) const
{
    s.ftpMaxAge = maxAge_->value();
    s.ftpMinKeep = minKeep_->value();
    s.ftpServers = slots_;
}

void FtpSettingsTab::setServersVisible(bool on)
{
    servers_->setVisible(on);
}

void FtpSettingsTab::selectSlot(int slot)
{
    if (slot < 0 || slot >= kFtpSlotCount)
        return;
    showSlot(slot);
}

void FtpSettingsTab::showSlot(int slot)
{
    Loading loading(*this);
    current_ = slot;
    const FtpServerSlot& s = slots_[static_cast<std::size_t>(slot)];
    name_->setText(toQ(s.name));
    host_->setText(toQ(s.host));
    user_->setText(toQ(s.user));
    password_->setText(toQ(s.password));
    port_->setText(toQ(s.port));
    baseDir_->setText(toQ(s.baseDir));
    passive_->setChecked(s.passive);
    canBeUsed_->setChecked(s.canBeUsed);
    list_->setCurrentRow(slot);
    up_->setEnabled(slot > 0);
    down_->setEnabled(slot < kFtpSlotCount - 1);
}

void FtpSettingsTab::takeSlot()
{
    if (current_ < 0)
        return;
    FtpServerSlot& s = slots_[static_cast<std::size_t>(current_)];
    s.name = fromQ(name_->text());
    s.host = fromQ(host_->text());
    s.user = fromQ(user_->text());
    s.password = fromQ(password_->text());
    s.port = fromQ(port_->text());
    s.baseDir = fromQ(baseDir_->text());
    s.passive = passive_->isChecked();
    s.canBeUsed = canBeUsed_->isChecked();
    CutSlotTexts(s);
    refreshNames();
}

void FtpSettingsTab::moveSlot(int delta)
{
    const int other = current_ + delta;
    if (current_ < 0 || other < 0 || other >= kFtpSlotCount)
        return;
    takeSlot();
    std::swap(slots_[static_cast<std::size_t>(current_)], slots_[static_cast<std::size_t>(other)]);
    refreshNames();
    showSlot(other);
    markChanged();
}

void FtpSettingsTab::refreshNames()
{
    for (int i = 0; i < kFtpSlotCount; ++i) {
        const std::string& name = slots_[static_cast<std::size_t>(i)].name;
        list_->item(i)->setText(QStringLiteral("%1. %2").arg(i + 1).arg(toQ(name)));
    }
}

} // namespace ulvex::desktop
