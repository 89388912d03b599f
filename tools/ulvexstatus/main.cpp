// ulvexstatus: a small client of the service's status link. Prints the
// service's status record and sends run requests.

#include "common/agent_status.h"
#include "common/status_link.h"
#include "common/status_client.h"
#include "ulvexstatus/service_control.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <thread>

namespace {

using namespace ulvex;

// Command names mapped to the numbers sent to the service; a bare number from kStatusOnly to
// kLastStatusCommand is accepted as well.
const std::map<std::string, int> kCommands = {
    {"status", kStatusOnly},   {"full-disk", kRunFullDisk}, {"incr-disk", kRunIncrementalDisk},
    {"full-ftp", kRunFullFtp}, {"incr-ftp", kRunIncrementalFtp},  {"immediate", kRunImmediate},
};

void usage(FILE* out)
{
    std::fputs("Usage: ulvexstatus [--port N] [--wait] [--timeout SECONDS] [COMMAND]\n"
               "Shows the status of the Ulvex Backup service and asks it to run a backup.\n\n"
               "COMMAND (status when none is given):\n"
               "  status      print the service's status record\n"
               "  full-disk, incr-disk, full-ftp, incr-ftp, immediate\n"
               "              ask for a full or incremental disk or FTP backup, or an\n"
               "              immediate-backup pass (or give the command number, 0 to 5);\n"
               "              a command that arrives while the service is busy is dropped\n"
               "              (exit status 1)\n"
               "  service-start, service-stop, service-state\n"
               "              control the installed service through the system's service\n"
               "              control (systemd, or the built-in supervisor)\n"
               "--port N     status port (without it: ULVEXBACKUP_STATUS_PORT, else 9099)\n"
               "--wait       after a command, wait until its run has ended and print the\n"
               "             record; after service-start or service-stop, wait until the\n"
               "             service runs or has stopped. Without it the tool returns as\n"
               "             soon as the command was accepted.\n"
               "--timeout S  longest wait in seconds (without it: 3600)\n"
               "Exit status: 0 done, 1 failed or dropped, 2 wrong arguments.\n",
               out);
}

// A wrong argument: says which, points to --help, exit status 2.
int wrongArgument(const std::string& message)
{
    std::fprintf(stderr, "ulvexstatus: %s\nTry 'ulvexstatus --help'.\n", message.c_str());
    return 2;
}

const char* yesNo(bool value)
{
    return value ? "yes" : "no";
}

void print(const TAgentStatus& s)
{
    // Converted even when startTime is zero, but the result is formatted only for a set time;
    // otherwise "-" stays.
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
    std::printf("FTP jobs:        %d\n", s.configuredJobs);
    std::printf("files:           %d\n", s.files);
    std::printf("bytes:           %lld\n", static_cast<long long>(s.bytes));
    std::printf("start time:      %s\n", startText);
    std::printf("version:         %s\n", s.version.c_str());
}

// Accepts only a whole decimal string within [low, high]: empty text, trailing characters or an
// out-of-range number fail, so "80x" or "0" is no port. value is written even when the check
// fails.
bool parseNumber(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *text && *end == '\0' && value >= low && value <= high;
}

} // namespace

int main(int argc, char** argv)
{
    // The environment port is used only when valid; a bad value falls back to the default without
    // a message, and --port overrides either.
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
    // Arguments are read in order: a later command or service action replaces an earlier one, and
    // --help prints usage as soon as it is reached.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        }
        if (arg == "--wait") {
            wait = true;
        } else if (arg == "--port" || arg == "--timeout") {
            if (i + 1 >= argc)
                return wrongArgument("option " + arg + " needs a value");
            const char* value = argv[++i];
            // The value is parsed straight into port or timeoutSeconds; an invalid one ends the
            // program, so the overwritten value is never used.
            const bool valid = arg == "--port" ? parseNumber(value, 1, 65535, port)
                                               : parseNumber(value, 1, 86400 * 7, timeoutSeconds);
            if (!valid)
                return wrongArgument("invalid value \"" + std::string(value) + "\" for " + arg);
        } else if (arg == "service-start" || arg == "service-stop" || arg == "service-state") {
            serviceAction = arg;
        } else if (auto known = kCommands.find(arg); known != kCommands.end()) {
            command = known->second;
        } else if (!parseNumber(arg.c_str(), kStatusOnly, kLastStatusCommand, command)) {
            return wrongArgument("unknown argument \"" + arg + "\"");
        }
    }
    // A service action wins over any run command given with it.
    if (!serviceAction.empty())
        return status_tool::controlService(serviceAction, wait, std::chrono::seconds(timeoutSeconds));

    StatusClient client(std::chrono::milliseconds(2000));
    std::string error;
    if (!client.Connect(static_cast<std::uint16_t>(port), error)) {
        std::fprintf(stderr, "ulvexstatus: %s\n", error.c_str());
        return 1;
    }
    // This first exchange sends the command itself; with command 0 it only fetches the record.
    auto reply = client.Exchange(static_cast<std::int32_t>(command), error);
    if (!reply) {
        std::fprintf(stderr, "ulvexstatus: %s\n", error.c_str());
        return 1;
    }
    if (command == 0) {
        print(*reply);
        return 0;
    }
    // The reply shows the state before the command, so busy here means a run was already going and
    // this command was dropped.
    if (reply->busy) {
        std::fprintf(stderr, "ulvexstatus: the service is busy with a run; command %ld was dropped\n", command);
        return 1;
    }
    if (!wait) {
        std::printf("Command %ld accepted: the service starts the run now (ulvexstatus shows its progress).\n",
                    command);
        return 0;
    }
    std::printf("Command %ld sent.\n", command);
    // The reply to a command shows the state before it; wait until the run
    // shows up and ends, or until a run that ends at once is over.
    const auto start = std::chrono::steady_clock::now();
    // The deadline and the five-second settle check both count from this one start.
    const auto deadline = start + std::chrono::seconds(timeoutSeconds);
    bool seenBusy = false;
    for (;;) {
        // Polls every 500 ms with command 0, the status request.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        reply = client.Exchange(0, error);
        if (!reply) {
            std::fprintf(stderr, "ulvexstatus: %s\n", error.c_str());
            return 1;
        }
        // Once a busy record was seen it stays seen, so the loop then waits for the run to end.
        seenBusy = seenBusy || reply->busy;
        // Without any busy record, an idle record after five seconds counts as over: a run of 200
        // ms may never be seen busy, and the loop ends at the first idle poll past 5 s.
        const bool settled = std::chrono::steady_clock::now() - start > std::chrono::seconds(5);
        if (!reply->busy && (seenBusy || settled))
            break;
        // Checked only after the idle test, so an idle record still ends the loop with success
        // even past the deadline.
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "ulvexstatus: the service is still busy\n");
            // The last record is printed even on timeout, showing how far the run got.
            print(*reply);
            return 1;
        }
    }
    print(*reply);
    return 0;
}
