#pragma once

#include "platform/service_manager.h"

#include <optional>
#include <sys/types.h>

namespace ulvex {

// The built-in supervisor, for systems without systemd (containers, CI).
// Registration is a file in the data folder's "service" folder; start spawns
// the registered program detached in a new session and records its pid; stop
// sends SIGTERM; the state comes from the pid, the process and the state file
// the service writes. A pid is only trusted while its process runs the
// registered program, so a stale pid file never leads to signalling a
// stranger.
class SupervisorServiceBackend final : public ServiceBackend {
public:
    explicit SupervisorServiceBackend(std::filesystem::path dataFolder);

    std::string_view Name() const override { return "supervisor"; }
    bool Connect() override;
    bool Exists(std::string_view serviceName) override;
    bool Install(const ServiceRegistration& registration) override;
    bool Uninstall(std::string_view serviceName) override;
    bool Start(std::string_view serviceName) override;
    bool Stop(std::string_view serviceName) override;
    int QueryState(std::string_view serviceName) override;

private:
    std::optional<ServiceRegistration> readRegistration(std::string_view serviceName);
    // The pid of the running service process, when there is one.
    std::optional<pid_t> runningPid(std::string_view serviceName,
                                    const std::filesystem::path& executable);

    std::filesystem::path dataFolder_;
};

} // namespace ulvex
