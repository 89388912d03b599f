/*
 * Drives the background service for the desktop window. A TServiceManager does install, start,
 * stop and state queries; it is created in startUp or install and dropped by uninstall. A
 * StatusClient carries the status link that poll and sendCommand use. Results leave only through
 * context_.state flags and the signals stateShown, installedShown, statusPolled and statusLabel.
 * startUp must run first because it creates the manager most calls depend on, and long waits serve
 * window events so the window keeps drawing.
 */
#include "desktop/service_control.h"

#include "desktop/desktop_context.h"
#include "desktop/ui_texts.h"
#include "platform/process.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <cstdlib>
#include <string>

namespace ulvex::desktop {

namespace {

// Time from the end of one status poll to the start of the next.
constexpr int kPollIntervalMs = 500;
// How long install waits for the registration to appear, and how long uninstall waits after a
// stop.
constexpr int kInstallWaitMs = 2000;
constexpr std::uint16_t kDefaultStatusPort = 9099;

// Waits up to `milliseconds`, serving window events, until `done` holds.
template <typename Done>
bool WaitServing(int milliseconds, Done done)
{
    QDeadlineTimer deadline(milliseconds);
    // done is checked once more after the deadline, so a condition met during the last round still
    // counts; each round serves events for up to 50 ms and then sleeps 20 ms.
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

void ServeEvents()
{
    // Used as the event callback for RunAndWait. User input is not processed here (Qt keeps it
    // queued), so a click cannot start another action while the installer runs.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

ServiceControl::ServiceControl(DesktopContext& context, QObject* parent)
    : QObject(parent), context_(context)
{
    pollTimer_.setInterval(kPollIntervalMs);
    connect(&pollTimer_, &QTimer::timeout, this, &ServiceControl::poll);
}

ServiceControl::~ServiceControl() = default;

std::uint16_t ServiceControl::statusPort() const
{
    // Tests run the service on a port of their own.
    if (const char* text = std::getenv("ULVEXBACKUP_STATUS_PORT")) {
        char* end = nullptr;
        // Accepts only a whole decimal number from 1 to 65535. "8080" gives 8080, while "80x"
        // (text left after the digits), "0" or "70000" fall back to the default 9099.
        const long port = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && port > 0 && port <= 65535)
            return static_cast<std::uint16_t>(port);
    }
    return kDefaultStatusPort;
}

bool ServiceControl::startUp(bool firstStart, bool installRequested)
{
    // A fresh manager is made on every startUp, so install below has one to connect with.
    manager_ = std::make_unique<TServiceManager>(context_.names.dataFolder);
    emit installedShown(false);
    if (firstStart || installRequested) {
        if (install())
            start();
        // The install request is cleared whether or not install succeeded, so it is not repeated
        // at the next start; uninstall sets it again.
        context_.settings.installService = false;
    }
    if (!manager_)
        manager_ = std::make_unique<TServiceManager>(context_.names.dataFolder);
    if (!manager_->ConnectManager()) {
        context_.messages.error(toQ(ui::fixed::CannotConnectService) + QStringLiteral("\n\r") +
                                toQ(ui::fixed::AdminRequired));
        return false;
    }
    // With showError true, a missing service is reported in a message, yet startUp still returns
    // true; only an unreachable manager makes it return false.
    const bool found = openService(true);
    context_.state.setServiceInstalled(found);
    emit statusLabel(text(found ? ui::ServiceInstalled : ui::ServiceNotInstalled));
    emit installedShown(found);
    setPolling(found);
    return true;
}

QString ServiceControl::text(int number) const
{
    return context_.text(number);
}

bool ServiceControl::openService(bool showError)
{
    if (!manager_)
        return false;
    if (manager_->OpenServiceByName(kServiceName))
        return true;
    if (showError) {
        context_.messages.error(QStringLiteral("Error: ") + toQ(manager_->LastError()) +
                                QStringLiteral("\n\r") + toQ(ui::fixed::ServiceNotFoundLine1) +
                                QStringLiteral("\n\r") + toQ(ui::fixed::ServiceNotFoundLine2));
    }
    return false;
}

bool ServiceControl::install()
{
    const std::string& program = context_.names.serviceProgram;
    // A missing program path, or one that is not a file, is reported together with the path, and
    // nothing is run.
    if (program.empty() || !QFileInfo(toQ(program)).isFile()) {
        context_.messages.error(toQ(ui::fixed::ServiceExecutableNotFound) + QStringLiteral("\n\r") +
                                toQ(program));
        return false;
    }
    RunAndWait(program, "/install /silent", ServeEvents);
    if (!manager_)
        manager_ = std::make_unique<TServiceManager>(context_.names.dataFolder);
    if (!manager_->ConnectManager())
        return false;
    // The registration is there once the installer ended; give a slow service
    // manager a moment all the same.
    const bool found = WaitServing(kInstallWaitMs, [this] { return openService(false); });
    context_.state.setServiceInstalled(found);
    const QString installedText = text(ui::ServiceInstalled);
    const QString notInstalledText = text(ui::ServiceNotInstalled);
    emit statusLabel(found ? installedText : notInstalledText);
    emit installedShown(found);
    setPolling(found);
    return found;
}

void ServiceControl::startStop()
{
    emit statusLabel(text(ui::OneMoment));
    // Without a manager the button falls through to start, which then fails and clears the service
    // link.
    if (manager_ && manager_->IsRunning())
        stop();
    else
        start();
    // The state is queried right after the request, so it may still be a state other than stopped
    // or running, which the tab shows as pending.
    showServiceState();
}

bool ServiceControl::start()
{
    if (context_.window)
        context_.window->saveSettings();
    const bool ok = manager_ && manager_->RequestStart();
    if (ok) {
        context_.state.setServiceLink(true);
        context_.state.setSettingsChanged(false);
    } else {
        context_.state.setServiceLink(false);
    }
    return ok;
}

bool ServiceControl::stop()
{
    const bool ok = manager_ && manager_->RequestStop();
    // The link is closed even when the stop request failed. The serviceLink flag is cleared, so
    // sendCommand refuses commands until a query or poll finds the service again.
    client_.Disconnect();
    context_.state.setServiceLink(false);
    return ok;
}

void ServiceControl::uninstall()
{
    if (manager_ && manager_->IsRunning()) {
        stop();
        // Nothing ends this wait early: it always serves events for the full 2000 ms so the
        // service has time to stop before it is removed.
        WaitServing(kInstallWaitMs, [] { return false; });
    }
    // Removal runs only when the service is recorded as installed. manager_ is dropped so that a
    // later install creates a new one.
    if (context_.state.serviceInstalled()) {
        RunAndWait(context_.names.serviceProgram, "/uninstall /silent", ServeEvents);
        context_.state.setServiceInstalled(false);
        context_.settings.installService = true;
        manager_.reset();
    }
    setPolling(false);
    emit installedShown(false);
}

void ServiceControl::showServiceState()
{
    // Without a manager the state counts as kQueryFailed; lastState_ keeps it for the tab's
    // applyLanguage.
    const int state = manager_ ? manager_->QueryState() : kQueryFailed;
    lastState_ = state;
    if (state == kServiceStopped) {
        client_.Disconnect();
        context_.state.setServiceLink(false);
    } else if (state == kServiceRunning) {
        context_.state.setServiceLink(true);
        // A running service gets a status link if none is open. The connect error text is
        // discarded; a later query or sendCommand tries to connect again.
        if (!client_.Connected()) {
            std::string error;
            client_.Connect(statusPort(), error);
        }
    }
    emit stateShown(state);
}

void ServiceControl::poll()
{
    if (shutDown_)
        return;
    // The timer stays stopped during the exchange and starts again at the end, so the 500 ms count
    // from the end of this poll and the timer cannot fire a second poll in the middle of one.
    pollTimer_.stop();
    std::optional<TAgentStatus> reply;
    if (client_.Connected()) {
        std::string error;
        reply = client_.Exchange(kStatusOnly, error);
    }
    lastStatus_ = reply;
    // A reply sets the link flag and no reply (or no connection) clears it, so a single failed
    // poll is enough to block sendCommand.
    context_.state.setServiceLink(reply.has_value());
    emit statusPolled(reply);
    if (!shutDown_ && !context_.state.closing && context_.state.serviceInstalled())
        pollTimer_.start();
}

bool ServiceControl::sendCommand(int command)
{
    // Commands go out only while the link is flagged up. A dropped connection is reopened once
    // before the exchange.
    if (!context_.state.serviceLink())
        return false;
    if (!client_.Connected()) {
        std::string error;
        if (!client_.Connect(statusPort(), error))
            return false;
    }
    std::string error;
    const auto reply = client_.Exchange(command, error);
    // The command's reply replaces lastStatus_ and is shown just like a poll reply.
    lastStatus_ = reply;
    emit statusPolled(reply);
    return reply.has_value();
}

void ServiceControl::setPolling(bool on)
{
    // Polling never starts after shutDown or while the window is closing, whatever on says.
    if (on && !shutDown_ && !context_.state.closing)
        pollTimer_.start();
    else
        pollTimer_.stop();
}

void ServiceControl::shutDown()
{
    // The flag also makes a poll that is already queued return at once.
    shutDown_ = true;
    pollTimer_.stop();
    client_.Disconnect();
}

} // namespace ulvex::desktop
