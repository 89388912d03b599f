/*
 * Builds the FTP settings tab, which has two age limits for old backups, the list of server slots
 * with its edit fields, and a protocol log panel, and runs a test connection of its own. slots_
 * holds every slot, and current_ is the slot shown in the fields. Each user edit writes the fields
 * back into that slot through takeSlot, and store copies slots_ out. Tests and "Get space" run on
 * the BackgroundTask. The client's login and disconnect events and its protocol lines reach the
 * widgets queued through this tab. Switching, but not moving, slots is refused while the test
 * connection is open or a task runs.
 */
#include "desktop/ftp_settings_tab.h"

#include "backup/ftp_listings.h"
#include "backup/ftp_run_hooks.h"
#include "desktop/background_task.h"
#include "desktop/ftp_run_view.h"
#include "desktop/ui_texts.h"

#include <QPlainTextEdit>
#include <QThread>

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
    // kFieldNames is indexed by row, so the six fields must keep rows 0 to 5 in this order.
    // textEdited fires only for user edits, not for setText, so showSlot filling the fields does
    // not write them back through takeSlot.
    auto addField = [&](QLabel*& label, QLineEdit*& edit, int row) {
        static const char* const kFieldNames[] = {"ftpName", "ftpHost", "ftpUser", "ftpPassword", "ftpPort", "ftpBaseDir"};
        label = new QLabel(servers_);
        edit = new QLineEdit(servers_);
        edit->setObjectName(QString::fromLatin1(kFieldNames[row]));
        // The limit kFtpSlotTextMax is applied to each field, including the port.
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
    // The password field shows masked characters; its text is still stored and used as typed.
    password_->setEchoMode(QLineEdit::Password);
    addField(portLabel_, port_, 4);
    addField(baseDirLabel_, baseDir_, 5);
    passive_ = new QCheckBox(servers_);
    canBeUsed_ = new QCheckBox(servers_);
    watch(passive_);
    watch(canBeUsed_);
    // clicked, unlike toggled, is not emitted by setChecked, so showSlot does not trigger takeSlot
    // here either.
    connect(passive_, &QCheckBox::clicked, this, [this] { takeSlot(); });
    connect(canBeUsed_, &QCheckBox::clicked, this, [this] { takeSlot(); });
    fields->addWidget(passive_, 6, 1);
    fields->addWidget(canBeUsed_, 7, 1);
    test_ = new QPushButton(servers_);
    test_->setObjectName(QStringLiteral("ftpTestConnection"));
    status_ = new QLabel(servers_);
    status_->setObjectName(QStringLiteral("ftpConnectionStatus"));
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(test_);
    testRow->addWidget(status_, 1);
    fields->addLayout(testRow, 8, 1);
    // The empty stretching row 9 keeps the fields and the test row packed at the top.
    fields->setRowStretch(9, 1);
    serverLayout->addLayout(fields, 1);
    layout->addWidget(servers_, 1);

    // The diagnostics panel: the protocol log of every FTP connection.
    logGroup_ = new QGroupBox(this);
    auto* logLayout = new QGridLayout(logGroup_);
    log_ = new QPlainTextEdit(logGroup_);
    log_->setObjectName(QStringLiteral("ftpProtocolLog"));
    log_->setReadOnly(true);
    // The panel keeps at most as many lines as the protocol log, and older blocks drop off the
    // top.
    log_->setMaximumBlockCount(static_cast<int>(FtpProtocolLog::kMaxLines));
    clearLog_ = new QPushButton(logGroup_);
    getSpace_ = new QPushButton(logGroup_);
    space_ = new QLabel(logGroup_);
    logLayout->addWidget(log_, 0, 0, 4, 1);
    logLayout->addWidget(clearLog_, 0, 1);
    logLayout->addWidget(getSpace_, 1, 1);
    logLayout->addWidget(space_, 2, 1);
    logLayout->setRowStretch(3, 1);
    logLayout->setColumnStretch(0, 1);
    layout->addWidget(logGroup_, 1);
    connect(clearLog_, &QPushButton::clicked, this, [this] { log_->clear(); });
    connect(getSpace_, &QPushButton::clicked, this, &FtpSettingsTab::getSpace);

    task_ = new BackgroundTask(this);
    // The connect timeout uses the same value as the read timeout.
    client_.setReadTimeoutMs(kFtpReadTimeoutMs);
    client_.setConnectTimeoutMs(kFtpReadTimeoutMs);
    // Changes are queued onto this tab's thread, so the protocol sink may be called from the test
    // thread. Because the tab is the context object, a change still queued when the tab is
    // destroyed is never run.
    FtpRunView view(context, [this](std::function<void()> f) {
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
    });
    // No abort function is given, so a test transfer is never aborted from here.
    view.attach(client_, protocol_);
    // Login happens on the task's thread, so the label and button change through a queued call.
    client_.events().onAfterLogin = [this] {
        QMetaObject::invokeMethod(this, [this] {
            setConnectionStatus(toQ(ui::fixed::ClientOk));
            test_->setText(toQ(ui::fixed::Disconnect));
        }, Qt::QueuedConnection);
    };
    client_.events().onDisconnected = [this] {
        QMetaObject::invokeMethod(this, [this] { showConnected(false); }, Qt::QueuedConnection);
    };

    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        // A change to no row, or back to the shown slot, does nothing. That covers showSlot's own
        // setCurrentRow, which sets current_ first.
        if (row < 0 || row == current_)
            return;
        if (client_.connected() || task_->busy()) {
            // The fields never show one slot while the connection is another's.
            this->context().messages.information(text(ui::FtpDisconnectFirst));
            // The blocker keeps the reset to the previous row from running this handler again.
            const QSignalBlocker block(list_);
            list_->setCurrentRow(current_);
            return;
        }
        showSlot(row);
    });
    connect(up_, &QToolButton::clicked, this, [this] { moveSlot(-1); });
    connect(down_, &QToolButton::clicked, this, [this] { moveSlot(1); });
    connect(test_, &QPushButton::clicked, this, &FtpSettingsTab::testConnection);
    // One empty item is added per slot. refreshNames and showSlot rely on these kFtpSlotCount
    // items, because they address items by index.
    for (int i = 0; i < kFtpSlotCount; ++i)
        list_->addItem(QString());
}

FtpSettingsTab::~FtpSettingsTab()
{
    // The task is deleted before the members, while client_ still exists.
    delete task_;  // waits for a test still under way: it uses the client
    // The client's callbacks capture this, so they are emptied before client_ and the widgets are
    // destroyed.
    client_.events() = {};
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
    // While the test connection is open, the button keeps its Disconnect caption in every
    // language.
    test_->setText(client_.connected() ? toQ(ui::fixed::Disconnect) : text(ui::FtpTestConnection));
    logGroup_->setTitle(toQ(ui::fixed::ProtocolLog));
    clearLog_->setText(toQ(ui::fixed::ClearLog));
    getSpace_->setText(toQ(ui::fixed::GetSpace));
    up_->setToolTip(text(ui::FtpMoveUp));
    down_->setToolTip(text(ui::FtpMoveDown));
}

void FtpSettingsTab::load(const DesktopSettings& s)
{
    Loading loading(*this);
    maxAge_->setValue(s.ftpMaxAge);
    minKeep_->setValue(s.ftpMinKeep);
    // All slots are replaced at once. current_ is then -1 until selectSlot(0) shows the first
    // slot, so takeSlot cannot write the old fields into the new slots in between.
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

// Out-of-range slots are ignored. Unlike a click in the list, this is not refused while connected
// or busy.
void FtpSettingsTab::selectSlot(int slot)
{
    if (slot < 0 || slot >= kFtpSlotCount)
        return;
    showSlot(slot);
}

void FtpSettingsTab::showSlot(int slot)
{
    Loading loading(*this);
    // current_ is set before setCurrentRow, so the list's handler sees row == current_ and returns
    // without showing the slot a second time.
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
    // Up is disabled on the first slot and down on the last, matching the range check in moveSlot.
    up_->setEnabled(slot > 0);
    down_->setEnabled(slot < kFtpSlotCount - 1);
}

void FtpSettingsTab::takeSlot()
{
    // Returns while no slot is shown (current_ is -1, as during load).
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
    // The slot passes through CutSlotTexts before it is kept. The list names are then refreshed,
    // so an edited name shows in the list at once.
    CutSlotTexts(s);
    refreshNames();
}

void FtpSettingsTab::moveSlot(int delta)
{
    // For example, moving slot 2 up (delta -1) swaps slots 2 and 1 and then shows slot 1, so the
    // selection follows the moved server. A move past either end, or with no slot shown, does
    // nothing.
    const int other = current_ + delta;
    if (current_ < 0 || other < 0 || other >= kFtpSlotCount)
        return;
    // Pending field edits are taken first, so they move with their slot instead of staying in
    // place.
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
        // Rows are 0-based and labels 1-based; row 0 reads "1. " followed by the name.
        list_->item(i)->setText(QStringLiteral("%1. %2").arg(i + 1).arg(toQ(name)));
    }
}

void FtpSettingsTab::testConnection()
{
    // A click while a test or "Get space" runs is ignored. With the test connection open, the
    // button acts as Disconnect.
    if (task_->busy())
        return;
    if (client_.connected()) {
        client_.disconnect();
        showConnected(false);
        setConnectionStatus(toQ(ui::fixed::Disconnected));
        return;
    }
    // The fields as they stand, not the stored slot.
    FtpServerSlot slot;
    slot.name = fromQ(name_->text());
    slot.host = fromQ(host_->text());
    slot.user = fromQ(user_->text());
    slot.password = fromQ(password_->text());
    slot.port = fromQ(port_->text());
    slot.baseDir = fromQ(baseDir_->text());
    slot.passive = passive_->isChecked();
    // canBeUsed is left at its default, because runTest does not read it.
    CutSlotTexts(slot);
    runTest(std::move(slot));
}

void FtpSettingsTab::runTest(FtpServerSlot slot)
{
    setConnectionStatus(toQ(ui::fixed::Connecting));
    test_->setEnabled(false);
    // The connection counts as in use from before the task starts. It is set back only through
    // showConnected in the finish step.
    context().state.setFtpConnected(true);
    // The worker writes its result into this shared string, and the finish step reads it after the
    // worker has returned.
    auto outcome = std::make_shared<QString>();
    task_->start(
        [this, slot, outcome] {
            // The port is parsed before any client setting changes, so a bad port leaves the
            // client's settings as they were.
            const auto port = ParseFtpPort(slot.port);
            if (!port) {
                *outcome = toQ(ui::fixed::ProblemConnecting);
                return;
            }
            client_.setHost(slot.host);
            client_.setPort(*port);
            client_.setUser(slot.user);
            client_.setPassword(slot.password);
            client_.setPassive(slot.passive);
            // The connection counts only if connect succeeds and the client then reports itself
            // connected.
            if (!client_.connect() || !client_.connected()) {
                *outcome = toQ(ui::fixed::ProblemConnecting);
                return;
            }
            // The worker does not touch the label itself; the Connected text is queued to the tab.
            QMetaObject::invokeMethod(this, [this] { setConnectionStatus(toQ(ui::fixed::Connected)); },
                                      Qt::QueuedConnection);
            QThread::msleep(1000);
            std::vector<FtpListEntry> entries;
            client_.list(entries);
            *outcome = client_.changeDir(slot.baseDir) ? toQ(ui::fixed::Connected) : toQ(ui::fixed::BaseDirNotFound);
        },
        [this, outcome] {
            test_->setEnabled(true);
            setConnectionStatus(*outcome);
            // A successful test leaves the connection open, so the button turns into Disconnect
            // until it is clicked again.
            showConnected(client_.connected());
        });
}

void FtpSettingsTab::showConnected(bool connected)
{
    // The app still counts as connected while a task runs, even if the client has already dropped
    // the connection.
    context().state.setFtpConnected(connected || task_->busy());
    test_->setText(connected ? toQ(ui::fixed::Disconnect) : text(ui::FtpTestConnection));
    // After an idle disconnect, the label returns to ClientOk unless it shows Disconnected or one
    // of the two failure texts. That way an error, or an explicit disconnect, stays visible.
    if (!connected && !task_->busy() && status_->text() != toQ(ui::fixed::Disconnected) &&
        status_->text() != toQ(ui::fixed::ProblemConnecting) && status_->text() != toQ(ui::fixed::BaseDirNotFound))
        setConnectionStatus(toQ(ui::fixed::ClientOk));
}

void FtpSettingsTab::setConnectionStatus(const QString& text)
{
    status_->setText(text);
}

QString FtpSettingsTab::connectionStatus() const
{
    return status_->text();
}

void FtpSettingsTab::appendLog(const QString& line)
{
    log_->appendPlainText(line);
}

QStringList FtpSettingsTab::logLines() const
{
    // Empty lines are dropped, so the count can be lower than the panel's number of blocks.
    return log_->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void FtpSettingsTab::getSpace()
{
    // Works only on an open test connection and when no task runs.
    if (!client_.connected() || task_->busy())
        return;
    // The log is cleared first, so it shows only this exchange. The result reaches the label
    // through the shared value.
    log_->clear();
    auto space = std::make_shared<long long>(-1);
    task_->start([this, space] { *space = GetFreeSpace(client_); },
                 [this, space] { space_->setText(QStringLiteral("space=%1").arg(*space)); });
}

void FtpSettingsTab::waitIdle()
{
    // Returns at once when no task is running.
    task_->waitDone();
}

} // namespace ulvex::desktop
