#pragma once

// The status link between the desktop program and the service: how the
// service is known, where it listens and what a request can ask for. The
// record itself is in common/agent_status.h.

#include "ulvex_version.h"

#include <cstdint>

namespace ulvex {

// How the service is known to the system and to the desktop program.
inline constexpr const char* kServiceName = "ulvexbackupagent";
inline constexpr const char* kServiceDisplayName = "Ulvex Backup Agent";
inline constexpr const char* kServiceTitle = "Ulvex Backupservice";
// Sent in every status reply and written into every report.
inline constexpr const char* kServiceVersionText = ULVEX_VERSION_TEXT;

// The loopback port the service answers on unless told otherwise.
inline constexpr std::uint16_t kDefaultStatusPort = 9099;

// The command of a status request. Status only asks nothing to start.
enum StatusCommand : std::int32_t {
    kStatusOnly = 0,
    kRunFullDisk = 1,
    kRunIncrementalDisk = 2,
    kRunFullFtp = 3,
    kRunIncrementalFtp = 4,
    kRunImmediate = 5,
};
inline constexpr std::int32_t kLastStatusCommand = kRunImmediate;

} // namespace ulvex
