// ulvexarc: creates, lists, tests and extracts archives from the command line.
#include "ulvexarc/command_line.h"
#include "ulvexarc/commands.h"

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

// Set by the signal handler and read by the commands; being atomic, the handler's store is seen by
// the running command.
std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int)
{
    interrupted.store(true);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace ulvex::tool;
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Help is taken only as the sole argument; any other argument list goes to the parser.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(UsageText, stdout);
        std::fputs("\n", stdout);
        std::fputs(HelpText, stdout);
        return 0;
    }
    std::string error;
    const auto options = parseCommandLine(args, error);
    if (!options) {
        std::fprintf(stderr, "ulvexarc: %s\n%sulvexarc --help tells more.\n", error.c_str(), UsageText);
        return 2;
    }

    // The handlers are installed only after parsing, so an interrupt during help or parsing ends
    // the program the default way.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    switch (options->command) {
    case Command::Create:
        return runCreate(*options, interrupted);
    case Command::List:
        return runList(*options);
    case Command::Test:
        return runTest(*options, interrupted);
    case Command::Extract:
        return runExtract(*options, interrupted);
    }
    // Reached only for a command outside the four cases.
    return 2;
}
