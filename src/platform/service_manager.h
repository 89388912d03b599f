#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace ulvex {

// States of a service, numbered as the service control of the desktop
// program shows them. -1 (kQueryFailed) stands for a query that failed.
enum ServiceStateNumber : int {
    kQueryFailed = -1,
    kServiceStopped = 1,
    kServiceStartPending = 2,
    kServiceStopPending = 3,
    kServiceRunning = 4,
    kServiceContinuePending = 5,
    kServicePausePending = 6,
    kServicePaused = 7,
};

// What a service is registered with.
struct ServiceRegistration {
    std::string name;                  // "ulvexbackupagent"
    std::string displayName;           // "Ulvex Backup Agent"
    std::filesystem::path executable;  // absolute path of the service program
};

// One way of reaching the system's service control: systemd or the built-in
// supervisor. Every operation leaves a readable reason in LastError() when it
// fails.
class ServiceBackend {
public:
    virtual ~ServiceBackend() = default;
    virtual std::string_view Name() const = 0;
    virtual bool Connect() = 0;
    virtual bool Exists(std::string_view serviceName) = 0;
    virtual bool Install(const ServiceRegistration& registration) = 0;
    virtual bool Uninstall(std::string_view serviceName) = 0;
    virtual bool Start(std::string_view serviceName) = 0;
    virtual bool Stop(std::string_view serviceName) = 0;
    virtual int QueryState(std::string_view serviceName) = 0;
    const std::string& LastError() const { return lastError_; }

protected:
    bool fail(std::string reason)
    {
        lastError_ = std::move(reason);
        return false;
    }
    void clearError() { lastError_.clear(); }

private:
    std::string lastError_;
};

enum class ServiceBackendKind { Automatic, Systemd, Supervisor };

// The back end to use: ULVEXBACKUP_SERVICE_BACKEND ("systemd" or "supervisor")
// wins; otherwise systemd when /run/systemd/system exists, else the supervisor.
ServiceBackendKind ChooseServiceBackend();

// Creates a back end. The supervisor keeps its files in `dataFolder`/service.
std::unique_ptr<ServiceBackend> MakeServiceBackend(ServiceBackendKind kind,
                                                   const std::filesystem::path& dataFolder);

// The service control layer used by the service program's switches and by the
// desktop program: connect, open one service by name, start, stop, query.
class TServiceManager {
public:
    explicit TServiceManager(std::filesystem::path dataFolder,
                             ServiceBackendKind kind = ServiceBackendKind::Automatic);
    ~TServiceManager();
    TServiceManager(const TServiceManager&) = delete;
    TServiceManager& operator=(const TServiceManager&) = delete;

    // Machine and database name are accepted for the desktop program's sake;
    // only the local machine and its default database exist here.
    bool ConnectManager(std::string_view machineName = {}, std::string_view databaseName = {});
    bool OpenServiceByName(std::string_view serviceName);
    bool RequestStart();
    bool RequestStop();
    int QueryState();
    bool IsRunning() { return QueryState() == kServiceRunning; }

    // Registration, used by the service program's /install and /uninstall.
    bool Install(const ServiceRegistration& registration);
    bool Uninstall(std::string_view serviceName);

    std::string_view BackendName() const;
    const std::string& LastError() const { return lastError_; }

private:
    bool fail(std::string reason);

    std::filesystem::path dataFolder_;
    ServiceBackendKind kind_;
    std::unique_ptr<ServiceBackend> backend_;
    std::string serviceName_;
    std::string lastError_;
};

} // namespace ulvex
