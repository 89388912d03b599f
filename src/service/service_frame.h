#pragma once

#include "service/service_options.h"

namespace ulvex {

// Runs the program as the service, in the foreground, until a stop request
// (SIGTERM or SIGINT) or a system shutdown (SIGPWR) and the end of the run in
// progress. The calling (main) thread owns the directory monitors and
// processes their changes; a service thread reads the configuration, opens
// the status port and runs the main loop. Returns the process exit code: 0,
// or 1 when the status port could not be opened.
int RunAsService(const ServiceOptions& options);

} // namespace ulvex
