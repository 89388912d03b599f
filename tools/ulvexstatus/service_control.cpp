/*
 * Asks the platform service manager to start, stop or report the named service, then, with wait,
 * polls its state until it reaches the wanted one, the deadline passes or a start ends in a
 * stopped service. The log's size is taken before the request so that, when a start ends outside
 * systemd, only lines written since then are shown; under systemd the matching journal command is
 * printed instead. The exit status is 1 when a query fails or, with wait, the wanted state was not
 * reached.
 */
#include "ulvexstatus/service_control.h"

#include "platform/data_folder.h"
#include "platform/service_manager.h"
#include "platform/service_manager_state_file.h"
#include "common/status_link.h"

#include <cstdio>
#include <deque>
#include <fstream>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace ulvex::status_tool {

namespace {

constexpr std::size_t kLogLinesShown = 20;
// systemd queues a start: for a moment after the request the unit may still
// show its old, stopped state.
constexpr auto kSystemdStartGrace = std::chrono::seconds(5);

const char* stateName(int state)
{
    // Index 0 is unused: states 1 to 7 map to names, any other value to "unknown".
    static const char* const names[] = {"", "stopped", "start pending", "stop pending", "running",
                                        "continue pending", "pause pending", "paused"};
    return state >= 1 && state <= 7 ? names[state] : "unknown";
}

std::uintmax_t fileSize(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // A missing or unreadable log counts as size 0, so all of its content later counts as new.
    return ec ? 0 : size;
}

// Prints the last lines the service wrote to its log since `from`.
void printLogTail(const std::filesystem::path& log, std::uintmax_t from)
{
    std::ifstream in(log, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "ulvexstatus: the service left no log in %s\n", log.c_str());
        return;
    }
    // A log now smaller than from was replaced or truncated, so reading starts from its beginning.
    if (fileSize(log) >= from)
        in.seekg(static_cast<std::streamoff>(from));
    std::deque<std::string> lines;
    // Keeps a window of the last 20 lines; older ones drop off the front.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        if (lines.size() > kLogLinesShown)
            lines.pop_front();
    }
    if (lines.empty()) {
        std::fprintf(stderr, "ulvexstatus: the service wrote nothing to %s\n", log.c_str());
        return;
    }
    std::fprintf(stderr, "ulvexstatus: the last lines of %s:\n", log.c_str());
    for (const std::string& line : lines)
        std::fprintf(stderr, "  %s\n", line.c_str());
}

void explainEndedStart(std::string_view backend, const std::filesystem::path& log, std::uintmax_t logStart)
{
    std::fprintf(stderr, "ulvexstatus: the service %s ended while it was starting\n", kServiceName);
    if (backend == "systemd") {
        // Root gets the system journal, other users the --user one.
        std::fprintf(stderr, "ulvexstatus: its messages: journalctl %s-u %s.service -n 50\n",
                     ::geteuid() == 0 ? "" : "--user ", kServiceName);
        return;
    }
    printLogTail(log, logStart);
}

} // namespace

int controlService(const std::string& action, bool wait, std::chrono::seconds timeout)
{
    const std::filesystem::path dataFolder = dataFolderPath();
    TServiceManager manager(dataFolder);
    if (!manager.ConnectManager() || !manager.OpenServiceByName(kServiceName)) {
        std::fprintf(stderr, "ulvexstatus: %s\n", manager.LastError().c_str());
        return 1;
    }
    const std::string backend(manager.BackendName());
    const std::filesystem::path log = ServiceLogFile(dataFolder, kServiceName);
    const std::uintmax_t logStart = fileSize(log);
    const bool starting = action == "service-start";
    // Stays 0 for service-state: with no wanted state the wait loop is skipped and only the state
    // is printed.
    int wanted = 0;
    bool ok = true;
    if (starting) {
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

    const auto requested = std::chrono::steady_clock::now();
    const auto deadline = requested + timeout;
    bool seenActive = false;
    bool endedAtStart = false;
    int state = manager.QueryState();
    // Ends when not waiting, the wanted state is reached, the query fails, a start has ended or
    // the deadline passes.
    while (wait && wanted != 0 && state != wanted && state != kQueryFailed) {
        seenActive = seenActive || state != kServiceStopped;
        // Outside systemd, stopped during a start means the service ended. Under systemd, stopped
        // counts only after another state was seen or 5 s passed, since the start may still be
        // queued.
        if (starting && state == kServiceStopped &&
            (backend != "systemd" || seenActive || std::chrono::steady_clock::now() - requested > kSystemdStartGrace)) {
            endedAtStart = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        state = manager.QueryState();
    }
    std::printf("service %s (%s): %s\n", kServiceName, backend.c_str(), stateName(state));
    if (endedAtStart)
        explainEndedStart(backend, log, logStart);
    else if (wait && wanted != 0 && state != wanted && state != kQueryFailed)
        std::fprintf(stderr, "ulvexstatus: still %s after %lld seconds\n", stateName(state),
                     static_cast<long long>(timeout.count()));
    if (state == kQueryFailed) {
        std::fprintf(stderr, "ulvexstatus: %s\n", manager.LastError().c_str());
        return 1;
    }
    return wait && wanted != 0 && state != wanted ? 1 : 0;
}

} // namespace ulvex::status_tool
