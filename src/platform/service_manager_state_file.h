#pragma once

#include <filesystem>
#include <string_view>

namespace ulvex {

// The files through which the built-in supervisor knows a service: its
// registration, the pid of the running process and the state the service
// itself reports (start pending, running, stop pending, stopped). All live in
// the folder "service" of the data folder.
std::filesystem::path ServiceControlFolder(const std::filesystem::path& dataFolder);
std::filesystem::path ServiceRegistrationFile(const std::filesystem::path& dataFolder,
                                              std::string_view serviceName);
std::filesystem::path ServicePidFile(const std::filesystem::path& dataFolder,
                                     std::string_view serviceName);
std::filesystem::path ServiceStateFile(const std::filesystem::path& dataFolder,
                                       std::string_view serviceName);
// The service's own output (standard output and error) under the supervisor.
std::filesystem::path ServiceLogFile(const std::filesystem::path& dataFolder,
                                     std::string_view serviceName);

// Written by the service as it starts, runs and stops (a state number of
// service_manager.h). The file is replaced atomically; errors are ignored, as
// a service without a writable data folder still runs.
void WriteServiceStateFile(const std::filesystem::path& dataFolder, std::string_view serviceName,
                           int state);

// The state last written, or 0 when there is none.
int ReadServiceStateFile(const std::filesystem::path& dataFolder, std::string_view serviceName);

} // namespace ulvex
