// ulvexstatus: a small client of the service's status link. Prints the
// service's status record and sends run requests.

#include "common/agent_status.h"
#include "platform/data_folder.h"
#include "platform/service_manager.h"
#include "common/status_link.h"
#include "common/status_client.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <thread>

namespace {

using namespace ulvex;

const std::map<std::string, int> kCommands = {
    {"status", kStatusOnly},   {"full-disk", kRunFullDisk}, {"incr-disk", kRunIncrementalDisk},
    {"full-ftp", kRunFullFtp}, {"incr-ftp", kRunIncrementalFtp},  {"immediate", kRunImmediate},
};

void usage()
{
    std::fprintf(stderr,
                 "Usage: ulvexstatus [--port N] [--wait] [--timeout SECONDS] [COMMAND]\n"
                 "Shows the status of the Ulvex Backup service and asks it to run a backup.\n\n"
                 "COMMAND: status (default), full-disk, incr-disk, full-ftp, incr-ftp,\n"
                 "         immediate, or the command number (0 to 5);\n"
                 "         service-start, service-stop, service-state: control the\n"
                 "         installed service through the system's service control.\n"
                 "--port N     status port (default: ULVEXBACKUP_STATUS_PORT or 9099)\n"
                 "--wait       after a command, wait until the service is idle again;\n"
                 "             after service-start or service-stop, wait until the\n"
                 "             service is running or stopped\n"
                 "--timeout S  longest wait in seconds (default 3600)\n");
}

const char* yesNo(bool value)
{
    return value ? "yes" : "no";
}

void print(const TAgentStatus& s)
{
    const std::time_t start = std::chrono::system_clock::to_time_t(FromDateTimeValue(s.startTime));
    std::tm local{};
    localtime_r(&start, &local);
    char startText[32] = "-";
    if (s.startTime != 0.0)
        std::strftime(startText, sizeof startText, "%Y-%m-%d %H:%M:%S", &local);
    std::printf("busy:            %s\n", yesNo(s.busy));
    std::printf("disk run:        %s\n", yesNo(s.diskRun));
    std::printf("ftp run:         %s\n", yesNo(s.ftpRun));
    std::printf("immediate run:   %s\n", yesNo(s.immediateRun));
    std::printf("incremental:     %s\n", yesNo(s.incremental));
    std::printf("job name:        %s\n", s.jobName.c_str());
    std::printf("job:             %d/%d\n", s.jobNumber, s.activeJobs);
    std::printf("configured jobs: %d\n", s.configuredJobs);
    std::printf("files:           %d\n", s.files);
    std::printf("bytes:           %lld\n", static_cast<long long>(s.bytes));
    std::printf("start time:      %s\n", startText);
    std::printf("version:         %s\n", s.version.c_str());
}

const char* stateName(int state)
{
    static const char* const names[] = {"", "stopped", "start pending", "stop pending", "running",
                                        "continue pending", "pause pending", "paused"};
    return state >= 1 && state <= 7 ? names[state] : "unknown";
}

// Starts, stops or queries the installed service; with `wait`, a start or
// stop waits up to `timeout` until the service runs or has stopped. Returns
// the exit code.
int controlService(const std::string& action, bool wait, std::chrono::seconds timeout)
{
    TServiceManager manager(dataFolderPath());
    if (!manager.ConnectManager() || !manager.OpenServiceByName(kServiceName)) {
        std::fprintf(stderr, "ulvexstatus: %s\n", manager.LastError().c_str());
        return 1;
    }
    int wanted = 0;
    bool ok = true;
    if (action == "service-start") {
        ok = manager.RequestStart();
        wanted = kServiceRunning;
    } else if (action == "service-stop") {
        ok = manager.RequestStop();
        wanted = kServiceStopped;
    }
    if (!ok) {
        std::fprintf(stderr, "ulvexstatus: %s\n", manager.LastError().c_str());
        return 1;
    }
    int state = manager.QueryState();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (wait && wanted != 0 && state != wanted && state != kQueryFailed &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        state = manager.QueryState();
    }
    std::printf("service %s (%s): %s\n", kServiceName, std::string(manager.BackendName()).c_str(),
                stateName(state));
    if (state == kQueryFailed || (wait && wanted != 0 && state != wanted))
        return 1;
    return 0;
}

bool parseNumber(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *text && *end == '\0' && value >= low && value <= high;
}

} // namespace

int main(int argc, char** argv)
{
    long port = kDefaultStatusPort;
    if (const char* env = std::getenv("ULVEXBACKUP_STATUS_PORT")) {
        long value = 0;
        if (parseNumber(env, 1, 65535, value))
            port = value;
    }
    bool wait = false;
    long timeoutSeconds = 3600;
    long command = 0;
    std::string serviceAction;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        }
        if (arg == "--wait") {
            wait = true;
        } else if (arg == "--port" && i + 1 < argc) {
            if (!parseNumber(argv[++i], 1, 65535, port)) {
                usage();
                return 2;
            }
        } else if (arg == "--timeout" && i + 1 < argc) {
            if (!parseNumber(argv[++i], 1, 86400 * 7, timeoutSeconds)) {
                usage();
                return 2;
            }
        } else if (arg == "service-start" || arg == "service-stop" || arg == "service-state") {
            serviceAction = arg;
        } else if (auto known = kCommands.find(arg); known != kCommands.end()) {
            command = known->second;
        } else if (!parseNumber(arg.c_str(), kStatusOnly, kLastStatusCommand, command)) {
            usage();
            return 2;
        }
    }
    if (!serviceAction.empty())
        return controlService(serviceAction, wait, std::chrono::seconds(timeoutSeconds));

    StatusClient client(std::chrono::milliseconds(2000));
    std::string error;
    if (!client.Connect(static_cast<std::uint16_t>(port), error)) {
        std::fprintf(stderr, "ulvexstatus: %s\n", error.c_str());
        return 1;
    }
    auto reply = client.Exchange(static_cast<std::int32_t>(command), error);
    if (!reply) {
        std::fprintf(stderr, "ulvexstatus: %s\n", error.c_str());
        return 1;
    }
    if (command > 0)
        std::printf("Command %ld sent.\n", command);
    if (command > 0 && reply->busy)
        std::printf("The service is busy: a command that arrives during a run is dropped.\n");
    if (command > 0 && wait) {
        // The reply to a command shows the state before it; wait until the
        // run shows up and ends, or until a run that ends at once is over.
        const auto start = std::chrono::steady_clock::now();
        const auto deadline = start + std::chrono::seconds(timeoutSeconds);
        bool seenBusy = reply->busy;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            reply = client.Exchange(0, error);
            if (!reply) {
                std::fprintf(stderr, "ulvexstatus: %s\n", error.c_str());
                return 1;
            }
            seenBusy = seenBusy || reply->busy;
            const bool settled = std::chrono::steady_clock::now() - start > std::chrono::seconds(5);
            if (!reply->busy && (seenBusy || settled))
                break;
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "ulvexstatus: the service is still busy\n");
                print(*reply);
                return 1;
            }
        }
    }
    print(*reply);
    return 0;
}
