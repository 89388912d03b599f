#pragma once

namespace ulvex {

// How the service is known to the system and to the desktop program.
inline constexpr const char* kServiceName = "ulvexbackupagent";
inline constexpr const char* kServiceDisplayName = "Ulvex Backup Agent";
inline constexpr const char* kServiceTitle = "Ulvex Backupservice";
// Sent in every status reply and written into every report.
inline constexpr const char* kServiceVersionText = "1.7.3";

} // namespace ulvex
