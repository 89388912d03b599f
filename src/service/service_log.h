#pragma once

#include <string_view>

namespace ulvex {

// Writes one line about the service itself (not about a run: those go into
// the reports) to syslog and to standard error, which the supervisor keeps
// in service/ulvexbackupagent.log and systemd in the journal.
void LogServiceError(std::string_view text);

} // namespace ulvex
