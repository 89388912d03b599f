/*
 * Parses the switches, refusing any unknown one with exit code 2, then installs, uninstalls or
 * runs the service.
 */
#include "service/service_frame.h"
#include "service/service_options.h"
#include "service/service_switches.h"

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace ulvex;
    const ServiceSwitches switches =
        ParseServiceSwitches(std::vector<std::string>(argv + 1, argv + argc));
    if (!switches.unknown.empty()) {
        std::fprintf(stderr, "Unknown argument \"%s\".\nUsage: %s [/install | /uninstall] [/silent]\n",
                     switches.unknown.front().c_str(), argv[0]);
        return 2;
    }
    // Install takes precedence when both /install and /uninstall are given.
    if (switches.install)
        return InstallService(switches.silent);
    if (switches.uninstall)
        return UninstallService(switches.silent);
    return RunAsService(ReadServiceOptions());
}
