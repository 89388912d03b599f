#pragma once

#include <chrono>
#include <string>

namespace ulvex::status_tool {

// Starts ("service-start"), stops ("service-stop") or queries
// ("service-state") the installed service and prints its state. With `wait`,
// a start or stop waits up to `timeout` until the service runs or has
// stopped; a service that ends while it starts is a failure, shown with the
// end of its log. Returns the exit status.
int controlService(const std::string& action, bool wait, std::chrono::seconds timeout);

} // namespace ulvex::status_tool
