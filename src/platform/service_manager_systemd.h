#pragma once

#include "platform/service_manager.h"

#include <vector>

namespace ulvex {

// Service control through systemd: the unit "<name>.service", a system unit
// when running as root and a user unit otherwise, driven with systemctl.
class SystemdServiceBackend final : public ServiceBackend {
public:
    SystemdServiceBackend();

    std::string_view Name() const override { return "systemd"; }
    bool Connect() override;
    bool Exists(std::string_view serviceName) override;
    bool Install(const ServiceRegistration& registration) override;
    bool Uninstall(std::string_view serviceName) override;
    bool Start(std::string_view serviceName) override;
    bool Stop(std::string_view serviceName) override;
    int QueryState(std::string_view serviceName) override;

private:
    // Runs systemctl (with --user for a user unit); the exit code, or -1 when
    // it cannot run. Standard output goes to `output`.
    int systemctl(const std::vector<std::string>& args, std::string* output = nullptr);
    std::string showProperty(std::string_view serviceName, std::string_view property);

    bool userUnits_;
};

// The text of the unit file for a registration. `dataFolder`, when not empty,
// is passed to the service so that it resolves the same data folder as the
// program that installed it.
std::string SystemdUnitText(const ServiceRegistration& registration, bool userUnit,
                            const std::string& dataFolder);

// Where the unit file of a service goes.
std::filesystem::path SystemdUnitPath(std::string_view serviceName, bool userUnit);

// The state number for systemd's ActiveState of a unit.
int StateFromSystemdActiveState(std::string_view activeState);

} // namespace ulvex
