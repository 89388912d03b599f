/*
 * Picks a service back end and wraps it in TServiceManager, which follows a connect, open, act
 * order. ConnectManager builds and connects the back end, and OpenServiceByName remembers a
 * service the back end knows. RequestStart, RequestStop and QueryState then act on that remembered
 * name. Install and Uninstall connect on demand and need no opened service. Each call clears
 * lastError_ first and copies the back end's reason into it on failure.
 */
#include "platform/service_manager.h"

#include "platform/service_manager_supervisor.h"
#include "platform/service_manager_systemd.h"

#include <cstdlib>
#include <system_error>

namespace ulvex {

ServiceBackendKind ChooseServiceBackend()
{
    // Only the exact words "supervisor" and "systemd" force a choice; any other value falls
    // through to detection.
    if (const char* forced = std::getenv("ULVEXBACKUP_SERVICE_BACKEND")) {
        const std::string_view value(forced);
        if (value == "supervisor")
            return ServiceBackendKind::Supervisor;
        if (value == "systemd")
            return ServiceBackendKind::Systemd;
    }
    std::error_code ec;
    // A missing folder, or an error while checking, selects the supervisor.
    if (std::filesystem::is_directory("/run/systemd/system", ec))
        return ServiceBackendKind::Systemd;
    return ServiceBackendKind::Supervisor;
}

std::unique_ptr<ServiceBackend> MakeServiceBackend(ServiceBackendKind kind,
                                                   const std::filesystem::path& dataFolder)
{
    if (kind == ServiceBackendKind::Automatic)
        kind = ChooseServiceBackend();
    // After Automatic is resolved, every kind other than Systemd gets the supervisor.
    if (kind == ServiceBackendKind::Systemd)
        return std::make_unique<SystemdServiceBackend>();
    return std::make_unique<SupervisorServiceBackend>(dataFolder);
}

TServiceManager::TServiceManager(std::filesystem::path dataFolder, ServiceBackendKind kind)
    : dataFolder_(std::move(dataFolder)), kind_(kind)
{
}

TServiceManager::~TServiceManager() = default;

// Always false, so callers can write "return op() || fail(reason)".
bool TServiceManager::fail(std::string reason)
{
    lastError_ = std::move(reason);
    return false;
}

bool TServiceManager::ConnectManager(std::string_view machineName, std::string_view databaseName)
{
    // Connecting again forgets the opened service, so OpenServiceByName must follow.
    lastError_.clear();
    serviceName_.clear();
    if (!machineName.empty())
        return fail("only the local machine can be managed");
    if (!databaseName.empty())
        return fail("only the default service database exists");
    auto backend = MakeServiceBackend(kind_, dataFolder_);
    if (!backend->Connect())
        return fail(backend->LastError());
    // backend_ is replaced only after Connect succeeds; a failed reconnect keeps the old back end.
    backend_ = std::move(backend);
    return true;
}

bool TServiceManager::OpenServiceByName(std::string_view serviceName)
{
    lastError_.clear();
    if (!backend_)
        return fail("not connected to the service manager");
    if (!backend_->Exists(serviceName)) {
        serviceName_.clear();
        // Falls back to a generic reason when the back end reported none.
        return fail(backend_->LastError().empty() ? "service not installed"
                                                  : backend_->LastError());
    }
    serviceName_ = serviceName;
    return true;
}

bool TServiceManager::RequestStart()
{
    lastError_.clear();
    if (!backend_ || serviceName_.empty())
        return fail("no service opened");
    // fail runs only when Start returned false, and keeps the back end's reason.
    return backend_->Start(serviceName_) || fail(backend_->LastError());
}

bool TServiceManager::RequestStop()
{
    lastError_.clear();
    if (!backend_ || serviceName_.empty())
        return fail("no service opened");
    return backend_->Stop(serviceName_) || fail(backend_->LastError());
}

int TServiceManager::QueryState()
{
    lastError_.clear();
    if (!backend_ || serviceName_.empty()) {
        fail("no service opened");
        return kQueryFailed;
    }
    const int state = backend_->QueryState(serviceName_);
    // kQueryFailed also fills lastError_; any other number passes through as the state.
    if (state == kQueryFailed)
        fail(backend_->LastError());
    return state;
}

bool TServiceManager::Install(const ServiceRegistration& registration)
{
    lastError_.clear();
    // Connects on demand to the local machine with the default database.
    if (!backend_ && !ConnectManager())
        return false;
    return backend_->Install(registration) || fail(backend_->LastError());
}

bool TServiceManager::Uninstall(std::string_view serviceName)
{
    lastError_.clear();
    if (!backend_ && !ConnectManager())
        return false;
    if (!backend_->Uninstall(serviceName))
        return fail(backend_->LastError());
    // Forgets the opened name when it was the removed service, so a later start, stop or query
    // reports no service opened.
    if (serviceName_ == serviceName)
        serviceName_.clear();
    return true;
}

std::string_view TServiceManager::BackendName() const
{
    // Empty until a connect has succeeded.
    return backend_ ? backend_->Name() : std::string_view{};
}

} // namespace ulvex
