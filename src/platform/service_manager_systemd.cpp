/*
 * Installs, removes, starts, stops and queries a service as a systemd unit by writing a unit file
 * and calling systemctl. When the effective user is root the backend uses system units under
 * /etc/systemd/system; otherwise it uses user units under the XDG config folder and adds --user to
 * every systemctl call. Each public method first clears the last error, then runs systemctl
 * through a pipe that collects its output, and a non-zero exit stores a message via fail().
 * Install writes the unit text from SystemdUnitText, reloads systemd and enables the unit;
 * Uninstall disables it, removes the file and reloads.
 */
#include "platform/service_manager_systemd.h"

#include "platform/process.h"
#include "platform/text_pieces.h"
#include "platform/user_account.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>


namespace ulvex {

namespace {

std::string unitName(std::string_view serviceName)
{
    // Example: "backup" becomes "backup.service"; every unit path and systemctl argument uses this
    // form.
    return std::string(serviceName) + ".service";
}

std::filesystem::path homeOrRoot()
{
    const std::string home = homeFolder();
    // With no home folder known, the user config path is built under "/".
    return home.empty() ? std::filesystem::path("/") : std::filesystem::path(home);
}

// systemd unit files treat '%' and '\' specially and a line break would end
// the setting; values are quoted and escaped accordingly.
std::string quotedUnitValue(const std::string& value)
{
    // Example: a"b%c becomes "a\"b%%c". The quote gets a backslash, the percent is doubled and the
    // whole value is wrapped in quotes.
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '%') {
            out += "%%";
            continue;
        }
        // Line breaks are dropped, not escaped, so the value always stays on one unit-file line.
        if (c == '\n' || c == '\r')
            continue;
        out += c;
    }
    return out + "\"";
}

} // namespace

std::string SystemdUnitText(const ServiceRegistration& r, bool userUnit,
                            const std::string& dataFolder)
{
    std::ostringstream out;
    out << "[Unit]\n"
        << "Description=" << r.displayName << "\n"
        << "After=network.target\n\n"
        << "[Service]\n"
        << "Type=simple\n"
        << "ExecStart=" << quotedUnitValue(r.executable.string()) << "\n";
    // The variable is written only when the installer itself had a data folder set, so an empty
    // one leaves the service to its own default.
    if (!dataFolder.empty())
        out << "Environment=" << quotedUnitValue("ULVEXBACKUP_DATA_DIR=" + dataFolder) << "\n";
    // The service runs with private file modes at the lowest CPU and I/O priority, and
    // TimeoutStopSec=infinity makes systemd wait after SIGTERM for as long as the service takes to
    // stop.
    out << "UMask=0077\n"
        << "Nice=19\n"
        << "CPUSchedulingPolicy=idle\n"
        << "IOSchedulingClass=idle\n"
        << "KillSignal=SIGTERM\n"
        << "TimeoutStopSec=infinity\n"
        << "Restart=no\n\n"
        << "[Install]\n"
        << "WantedBy=" << (userUnit ? "default.target" : "multi-user.target") << "\n";
    return out.str();
}

std::filesystem::path SystemdUnitPath(std::string_view serviceName, bool userUnit)
{
    if (!userUnit)
        return std::filesystem::path("/etc/systemd/system") / unitName(serviceName);
    std::filesystem::path config;
    // Example for a user unit with XDG_CONFIG_HOME unset and HOME=/home/u:
    // /home/u/.config/systemd/user/<name>.service. An empty XDG_CONFIG_HOME counts as unset.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        config = xdg;
    else
        config = homeOrRoot() / ".config";
    return config / "systemd" / "user" / unitName(serviceName);
}

int StateFromSystemdActiveState(std::string_view s)
{
    if (s == "active" || s == "reloading")
        return kServiceRunning;
    if (s == "activating")
        return kServiceStartPending;
    if (s == "deactivating")
        return kServiceStopPending;
    if (s == "inactive" || s == "failed")
        return kServiceStopped;
    // Any other text maps to kQueryFailed, including the empty string returned by a failed query.
    return kQueryFailed;
}

// The choice is fixed at construction: a non-root process manages only user units.
SystemdServiceBackend::SystemdServiceBackend() : userUnits_(geteuid() != 0) {}

int SystemdServiceBackend::systemctl(const std::vector<std::string>& args, std::string* output)
{
    // Example: with user units, {"start", "--no-block", "x.service"} runs as systemctl --user
    // start --no-block x.service.
    std::vector<std::string> all{"systemctl"};
    if (userUnits_)
        all.emplace_back("--user");
    all.insert(all.end(), args.begin(), args.end());
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    SpawnOptions options;
    options.inputFromNull = true;
    options.outputFd = pipeFds[1];
    const SpawnResult started = SpawnProcess(all, options);
    const int rc = started.error;
    const pid_t pid = started.pid;
    // The parent must drop its write end before reading; otherwise read() would never see end of
    // file, because this process would still hold the pipe open.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        fail(std::string("cannot run systemctl: ") + std::strerror(rc));
        return -1;
    }
    std::string text;
    char buffer[4096];
    // Reads until end of file or a read error, retrying interrupted reads. All output is gathered
    // before waitpid, so a full pipe cannot stall the child.
    for (;;) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal counts as -1, the same as one that could not be started.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The message carries the subcommand and systemctl's trimmed output, for example "systemctl
    // enable: " followed by what systemctl printed.
    if (code != 0)
        fail("systemctl " + args.front() + ": " + std::string(trimRight(text, "\n\r ")));
    if (output)
        *output = std::move(text);
    return code;
}

std::string SystemdServiceBackend::showProperty(std::string_view serviceName,
                                                std::string_view property)
{
    std::string out;
    // --value prints the bare value without "Name=". Any failure yields an empty string, which
    // callers treat as not loaded or as an unknown state.
    if (systemctl({"show", "-p", std::string(property), "--value", unitName(serviceName)},
                  &out) != 0)
        return {};
    return std::string(trimRight(out, "\n\r "));
}

bool SystemdServiceBackend::Connect()
{
    clearError();
    // Succeeds only when systemctl can be started and exits with 0.
    return systemctl({"--version"}) == 0;
}

bool SystemdServiceBackend::Exists(std::string_view serviceName)
{
    clearError();
    const std::string load = showProperty(serviceName, "LoadState");
    // Any other LoadState, such as not-found, and any failed query count as not installed.
    if (load == "loaded")
        return true;
    return fail("service not installed");
}

bool SystemdServiceBackend::Install(const ServiceRegistration& registration)
{
    clearError();
    // The path goes into ExecStart verbatim, and systemd accepts only an absolute path there.
    if (!registration.executable.is_absolute())
        return fail("the service program must be given with its full path");
    const auto path = SystemdUnitPath(registration.name, userUnits_);
    std::error_code ec;
    // A failure here is not reported directly; a folder that could not be made shows up as the
    // failed write below.
    std::filesystem::create_directories(path.parent_path(), ec);
    std::string dataFolder;
    // The value comes from this process's environment, so the installed service resolves the same
    // data folder.
    if (const char* d = std::getenv("ULVEXBACKUP_DATA_DIR"); d && *d)
        dataFolder = d;
    {
        // The stream is scoped so the file is closed before systemd reloads and reads it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << SystemdUnitText(registration, userUnits_, dataFolder);
        if (!out.flush())
            return fail("cannot write " + path.string());
    }
    // systemd must reload its unit files before it can enable a new or changed unit.
    if (systemctl({"daemon-reload"}) != 0)
        return false;
    return systemctl({"enable", unitName(registration.name)}) == 0;
}

bool SystemdServiceBackend::Uninstall(std::string_view serviceName)
{
    clearError();
    if (!Exists(serviceName))
        return false;
    // This both stops and disables the unit. Its result is not checked, so the unit file is
    // removed even if this step fails.
    systemctl({"disable", "--now", unitName(serviceName)});
    std::error_code ec;
    std::filesystem::remove(SystemdUnitPath(serviceName, userUnits_), ec);
    if (ec)
        return fail("cannot remove the unit file: " + ec.message());
    // Clears any message left by the disable step, so only the reload outcome is reported.
    clearError();
    return systemctl({"daemon-reload"}) == 0;
}

bool SystemdServiceBackend::Start(std::string_view serviceName)
{
    clearError();
    // --no-block returns once the job is queued; QueryState then shows the pending or final state.
    return systemctl({"start", "--no-block", unitName(serviceName)}) == 0;
}

bool SystemdServiceBackend::Stop(std::string_view serviceName)
{
    clearError();
    return systemctl({"stop", "--no-block", unitName(serviceName)}) == 0;
}

int SystemdServiceBackend::QueryState(std::string_view serviceName)
{
    clearError();
    const std::string state = showProperty(serviceName, "ActiveState");
    const int number = StateFromSystemdActiveState(state);
    // An empty LastError means systemctl succeeded but printed a state this code does not know; a
    // failed call keeps its own message.
    if (number == kQueryFailed && LastError().empty())
        fail("unknown service state \"" + state + "\"");
    return number;
}

} // namespace ulvex
