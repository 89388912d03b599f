/*
 * Runs services without systemd by keeping their state in files. Install writes a
 * Name/DisplayName/Executable registration, and Start spawns the registered program detached and
 * stores its pid. Stop and Uninstall send SIGTERM, and QueryState combines liveness with the state
 * file the service writes. Uninstall, Start, Stop and QueryState read the registration first.
 * runningPid then checks that the recorded pid is alive, not a zombie and running the registered
 * executable before any signal is sent.
 */
#include "platform/service_manager_supervisor.h"

#include "platform/atomic_file.h"
#include "platform/process.h"
#include "platform/service_manager_state_file.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>


namespace ulvex {

namespace {

std::string systemError(std::string_view what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

std::optional<pid_t> readPid(const std::filesystem::path& file)
{
    std::ifstream in(file);
    long long value = 0;
    // 0 and 1 are refused, since kill with pid 0 signals this process's own group and pid 1 is
    // init; the upper bound keeps the cast to pid_t from wrapping.
    if (!(in >> value) || value <= 1 || value > 0x7fffffff)
        return std::nullopt;
    return static_cast<pid_t>(value);
}

// Collects the exit status when the service is a child of this process, so a
// finished service does not linger as a zombie that looks alive.
void reapIfChild(pid_t pid)
{
    int status = 0;
    (void)waitpid(pid, &status, WNOHANG);
}

bool isZombie(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    // The state letter follows the last ')' and a space, as in "12 (agent) Z ..."; rfind copes
    // with a command name that itself holds ')'.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// The program a process runs: its executable, or failing that its argv[0].
std::filesystem::path processProgram(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink(proc + "/exe", ec);
    if (!ec) {
        std::string text = exe.string();
        const std::string deleted = " (deleted)";
        // When the running file was replaced or removed, Linux shows the link as "path (deleted)";
        // the suffix is dropped so the process still matches its registration.
        if (text.size() > deleted.size() &&
            text.compare(text.size() - deleted.size(), deleted.size(), deleted) == 0)
            text.resize(text.size() - deleted.size());
        return text;
    }
    // Reading exe can fail, e.g. for another user's process; the first NUL-terminated field of
    // cmdline is argv[0].
    std::ifstream in(proc + "/cmdline", std::ios::binary);
    std::string argv0;
    std::getline(in, argv0, '\0');
    return argv0;
}

bool sameProgram(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code ec;
    // weakly_canonical resolves symbolic links and dot parts of the existing prefix, so two
    // spellings of one program compare equal.
    const auto ca = std::filesystem::weakly_canonical(a, ec);
    const auto cb = std::filesystem::weakly_canonical(b, ec);
    return ca == cb;
}

std::string registrationText(const ServiceRegistration& r)
{
    std::ostringstream out;
    out << "Name=" << r.name << "\n"
        << "DisplayName=" << r.displayName << "\n"
        << "Executable=" << r.executable.string() << "\n";
    return out.str();
}

bool validServiceName(std::string_view name)
{
    // Only 1 to 64 letters, digits, '-', '_' or '.' pass, so a name holds no '/' and its files
    // stay in the service folder.
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok)
            return false;
    }
    return name != "." && name != "..";
}

// Spawns `executable` in a new session with a clean signal state, stdin from
// /dev/null and output appended to `logFile`.
int spawnDetached(const std::filesystem::path& executable, const std::filesystem::path& logFile,
                  pid_t& pid)
{
    SpawnOptions options;
    options.workingFolder = "/";
    options.inputFromNull = true;
    options.appendOutputTo = logFile.string();
    options.newSession = true;
    const SpawnResult started = SpawnProcess({executable.string()}, options);
    pid = started.pid;
    // The spawn error code, 0 on success; Start hands a nonzero code to strerror.
    return started.error;
}

} // namespace

SupervisorServiceBackend::SupervisorServiceBackend(std::filesystem::path dataFolder)
    : dataFolder_(std::move(dataFolder))
{
}

bool SupervisorServiceBackend::Connect()
{
    clearError();
    if (dataFolder_.empty())
        return fail("no data folder for the service supervisor");
    std::error_code ec;
    // Creates the data folder and its service folder as needed; calling it again does no harm.
    std::filesystem::create_directories(ServiceControlFolder(dataFolder_), ec);
    if (ec)
        return fail("cannot create " + ServiceControlFolder(dataFolder_).string() + ": " +
                    ec.message());
    return true;
}

std::optional<ServiceRegistration>
SupervisorServiceBackend::readRegistration(std::string_view serviceName)
{
    // Checked before the name is used to build a file name.
    if (!validServiceName(serviceName)) {
        fail("invalid service name");
        return std::nullopt;
    }
    std::ifstream in(ServiceRegistrationFile(dataFolder_, serviceName));
    if (!in) {
        fail("service not installed");
        return std::nullopt;
    }
    ServiceRegistration r;
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first '=', so "Executable=/opt/a=b" gives /opt/a=b. Lines without '=' and
        // unknown keys are skipped, and a repeated key keeps its last value.
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "Name")
            r.name = value;
        else if (key == "DisplayName")
            r.displayName = value;
        else if (key == "Executable")
            r.executable = value;
    }
    if (r.executable.empty()) {
        fail("the registration names no program");
        return std::nullopt;
    }
    return r;
}

std::optional<pid_t> SupervisorServiceBackend::runningPid(std::string_view serviceName,
                                                          const std::filesystem::path& executable)
{
    const auto pid = readPid(ServicePidFile(dataFolder_, serviceName));
    if (!pid)
        return std::nullopt;
    // Reaped first, or a finished child would still answer kill(pid, 0) as a zombie.
    reapIfChild(*pid);
    // Signal 0 only probes. EPERM means the process exists under another user, so it still counts
    // as alive and goes on to the program check.
    if (kill(*pid, 0) != 0 && errno != EPERM)
        return std::nullopt;
    // A pid reused by any other program is not the service.
    if (isZombie(*pid) || !sameProgram(processProgram(*pid), executable))
        return std::nullopt;
    return pid;
}

bool SupervisorServiceBackend::Exists(std::string_view serviceName)
{
    clearError();
    return readRegistration(serviceName).has_value();
}

bool SupervisorServiceBackend::Install(const ServiceRegistration& registration)
{
    clearError();
    if (!validServiceName(registration.name))
        return fail("invalid service name");
    // The service is started from "/", so only an absolute program path is stored.
    if (!registration.executable.is_absolute())
        return fail("the service program must be given with its full path");
    std::error_code ec;
    // is_regular_file follows symbolic links, so a link to a program is accepted.
    if (!std::filesystem::is_regular_file(registration.executable, ec))
        return fail("service executable not found: " + registration.executable.string());
    // Creates the service folder before the registration is written.
    if (!Connect())
        return false;
    std::string error;
    if (!writeFileAtomically(ServiceRegistrationFile(dataFolder_, registration.name),
                             registrationText(registration), &error))
        return fail(error);
    return true;
}

bool SupervisorServiceBackend::Uninstall(std::string_view serviceName)
{
    clearError();
    const auto registration = readRegistration(serviceName);
    if (!registration)
        return false;
    if (const auto pid = runningPid(serviceName, registration->executable)) {
        // One SIGTERM, then polls every 50 ms for up to 10 seconds, about 200 checks, until the
        // process is gone.
        kill(*pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (runningPid(serviceName, registration->executable) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // A service that is still finishing a run keeps its registration and
        // pid, so that it can still be seen and stopped.
        if (runningPid(serviceName, registration->executable))
            return fail("the service is still finishing a run; remove it once it has stopped");
    }
    std::error_code ec;
    // Only a failure to remove the registration is reported; errors on the pid and state files
    // below are ignored.
    std::filesystem::remove(ServiceRegistrationFile(dataFolder_, serviceName), ec);
    if (ec)
        return fail("cannot remove the registration: " + ec.message());
    std::filesystem::remove(ServicePidFile(dataFolder_, serviceName), ec);
    std::filesystem::remove(ServiceStateFile(dataFolder_, serviceName), ec);
    return true;
}

bool SupervisorServiceBackend::Start(std::string_view serviceName)
{
    clearError();
    const auto registration = readRegistration(serviceName);
    if (!registration)
        return false;
    // A second start is refused while the registered program runs under the recorded pid.
    if (runningPid(serviceName, registration->executable))
        return fail("the service is already running");
    if (!Connect())
        return false;
    // Written before spawning, so a query during start-up reads start pending; it is set back to
    // stopped if spawning fails.
    WriteServiceStateFile(dataFolder_, serviceName, kServiceStartPending);
    const auto logFile = ServiceLogFile(dataFolder_, serviceName);
    pid_t pid = 0;
    if (const int rc = spawnDetached(registration->executable, logFile, pid); rc != 0) {
        WriteServiceStateFile(dataFolder_, serviceName, kServiceStopped);
        return fail(systemError("cannot start " + registration->executable.string(), rc));
    }
    std::string error;
    if (!writeFileAtomically(ServicePidFile(dataFolder_, serviceName),
                             std::to_string(pid) + "\n", &error)) {
        // Without a pid file the process could never be found again, so it is told to end.
        kill(pid, SIGTERM);
        return fail(error);
    }
    return true;
}

bool SupervisorServiceBackend::Stop(std::string_view serviceName)
{
    clearError();
    const auto registration = readRegistration(serviceName);
    if (!registration)
        return false;
    const auto pid = runningPid(serviceName, registration->executable);
    if (!pid)
        return fail("the service is not running");
    // Only sends SIGTERM and returns; it does not wait for the process to exit.
    if (kill(*pid, SIGTERM) != 0)
        return fail(systemError("cannot stop the service", errno));
    return true;
}

int SupervisorServiceBackend::QueryState(std::string_view serviceName)
{
    clearError();
    const auto registration = readRegistration(serviceName);
    if (!registration)
        return kQueryFailed;
    // No live process under the recorded pid means stopped, whatever the state file says.
    if (!runningPid(serviceName, registration->executable))
        return kServiceStopped;
    // With a live process, running stays running, and a stop-pending or stopped report means it is
    // still shutting down. Anything else, including 0 when there is no file, reads as start
    // pending.
    switch (ReadServiceStateFile(dataFolder_, serviceName)) {
    case kServiceRunning:
        return kServiceRunning;
    case kServiceStopPending:
    case kServiceStopped:
        return kServiceStopPending;
    default:
        return kServiceStartPending;
    }
}

} // namespace ulvex
