#pragma once

// Control of the background service from the desktop program: install,
// start, stop and removal through TServiceManager, the state display every
// three seconds, and the status link (StatusClient) polled every 500 ms while
// the service is installed, with run requests (commands 1 to 5) handed over
// while the link is up.

#include "common/agent_status.h"
#include "common/status_link.h"
#include "common/status_client.h"
#include "platform/service_manager.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>

namespace ulvex::desktop {

struct DesktopContext;

class ServiceControl : public QObject {
    Q_OBJECT
public:
    explicit ServiceControl(DesktopContext& context, QObject* parent = nullptr);
    ~ServiceControl() override;

    // The start-up part: install and start on a first start or when asked
    // to, then connect and look for the service. False when the service
    // manager cannot be reached: the program must end (the message was shown).
    bool startUp(bool firstStart, bool installRequested);

    // "Install": registers the service program; true when it is installed.
    bool install();
    // The Start/Stop button: stops a running service, starts a stopped one.
    void startStop();
    // Start saves the settings first (the service reads them at its start)
    // and clears the settings-changed marker.
    bool start();
    bool stop();
    // Stops and removes the service and asks for it to be installed again at
    // the next start of the desktop program.
    void uninstall();

    // Queries the state and shows it; connects or closes the status link.
    void showServiceState();
    int lastState() const { return lastState_; }

    // One poll of the status link (command 0) and its display.
    void poll();
    // Sends a run request; false when it could not be sent.
    bool sendCommand(int command);
    const std::optional<TAgentStatus>& lastStatus() const { return lastStatus_; }

    // Stops the poll for good (the program is closing).
    void shutDown();

signals:
    // The state after a query (ServiceStateNumber, -1 when it failed).
    void stateShown(int state);
    // The installed flag and the buttons of the service tab changed.
    void installedShown(bool installed);
    // A reply of the status link, or nullopt after a failed poll.
    void statusPolled(const std::optional<ulvex::TAgentStatus>& status);
    // The status label of the service tab.
    void statusLabel(const QString& text);

private:
    bool openService(bool showError);
    void setPolling(bool on);
    std::uint16_t statusPort() const;
    QString text(int number) const;

    DesktopContext& context_;
    std::unique_ptr<TServiceManager> manager_;
    StatusClient client_;
    QTimer pollTimer_;
    int lastState_ = kQueryFailed;
    std::optional<TAgentStatus> lastStatus_;
    bool shutDown_ = false;
};

} // namespace ulvex::desktop
