/*
 * Builds the supervisor's file paths for each service, all named after the service inside the data
 * folder's "service" folder. It also writes and reads the state number a service reports. A data
 * folder d and service "agent" give d/service/agent.conf, .pid, .state and .log.
 */
#include "platform/service_manager_state_file.h"

#include "platform/atomic_file.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace ulvex {

std::filesystem::path ServiceControlFolder(const std::filesystem::path& dataFolder)
{
    return dataFolder / "service";
}

std::filesystem::path ServiceRegistrationFile(const std::filesystem::path& dataFolder,
                                              std::string_view serviceName)
{
    return ServiceControlFolder(dataFolder) / (std::string(serviceName) + ".conf");
}

std::filesystem::path ServicePidFile(const std::filesystem::path& dataFolder,
                                     std::string_view serviceName)
{
    return ServiceControlFolder(dataFolder) / (std::string(serviceName) + ".pid");
}

std::filesystem::path ServiceStateFile(const std::filesystem::path& dataFolder,
                                       std::string_view serviceName)
{
    return ServiceControlFolder(dataFolder) / (std::string(serviceName) + ".state");
}

std::filesystem::path ServiceLogFile(const std::filesystem::path& dataFolder,
                                     std::string_view serviceName)
{
    return ServiceControlFolder(dataFolder) / (std::string(serviceName) + ".log");
}

void WriteServiceStateFile(const std::filesystem::path& dataFolder, std::string_view serviceName,
                           int state)
{
    std::error_code ec;
    // Errors in creating the folder are ignored, and the result of the write below is not checked
    // either.
    std::filesystem::create_directories(ServiceControlFolder(dataFolder), ec);
    const std::filesystem::path target = ServiceStateFile(dataFolder, serviceName);
    // The file holds the number and a newline, e.g. "4\n" for running.
    writeFileAtomically(target, std::to_string(state) + "\n");
}

int ReadServiceStateFile(const std::filesystem::path& dataFolder, std::string_view serviceName)
{
    std::ifstream in(ServiceStateFile(dataFolder, serviceName));
    int state = 0;
    // A missing, empty or non-numeric file reads as 0; only the first number counts.
    if (!(in >> state))
        return 0;
    return state;
}

} // namespace ulvex
