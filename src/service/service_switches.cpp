/*
 * Parses the command-line switches and performs install or uninstall through the service manager,
 * printing a success or failure line unless silent and returning 0 or 1.
 */
#include "service/service_switches.h"

#include "platform/ascii_case.h"
#include "platform/data_folder.h"
#include "platform/service_manager.h"
#include "common/status_link.h"

#include <cstdio>
#include <system_error>

namespace ulvex {

namespace {

int report(bool ok, bool silent, const std::string& success, const std::string& failure)
{
    if (!silent) {
        if (ok)
            std::printf("%s\n", success.c_str());
        else
            std::printf("%s\n", failure.c_str());
    }
    return ok ? 0 : 1;
}

} // namespace

ServiceSwitches ParseServiceSwitches(const std::vector<std::string>& args)
{
    ServiceSwitches s;
    for (const auto& arg : args) {
        // Matching uses the ASCII upper-case form, so "/Install" counts; the original text is kept
        // for the unknown-argument message, and a repeated switch only sets its flag again.
        const std::string upper = asciiUpperCase(arg);
        if (upper == "/INSTALL")
            s.install = true;
        else if (upper == "/UNINSTALL")
            s.uninstall = true;
        else if (upper == "/SILENT")
            s.silent = true;
        else
            s.unknown.push_back(arg);
    }
    return s;
}

int InstallService(bool silent)
{
    std::error_code ec;
    // The program's own path comes from /proc/self/exe; if it cannot be read, Install is not
    // called and the failure text carries the filesystem error instead of the manager's.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    TServiceManager manager(dataFolderPath());
    const bool ok = !ec && manager.Install({kServiceName, kServiceDisplayName, self});
    return report(ok, silent,
                  std::string("Service \"") + kServiceDisplayName + "\" installed (" +
                      std::string(manager.BackendName()) + ").",
                  "Error: the service could not be installed: " +
                      (ec ? ec.message() : manager.LastError()));
}

int UninstallService(bool silent)
{
    TServiceManager manager(dataFolderPath());
    const bool ok = manager.Uninstall(kServiceName);
    return report(ok, silent,
                  std::string("Service \"") + kServiceDisplayName + "\" removed.",
                  "Error: the service could not be removed: " + manager.LastError());
}

} // namespace ulvex
