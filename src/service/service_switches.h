#pragma once

#include <string>
#include <vector>

namespace ulvex {

// What the command line asks for.
struct ServiceSwitches {
    bool install = false;
    bool uninstall = false;
    bool silent = false;
    std::vector<std::string> unknown;
};

// "/install", "/uninstall" and "/silent", without regard to case.
ServiceSwitches ParseServiceSwitches(const std::vector<std::string>& args);

// Registers or removes the service with the system's service control and
// reports the result on standard output unless silent. Returns the exit code.
int InstallService(bool silent);
int UninstallService(bool silent);

} // namespace ulvex
