#pragma once

#include "common/status_link.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace ulvex {

// Start-up values of the service that the environment may override. Only the
// tests set these; a production service runs with the defaults.
//
//   ULVEXBACKUP_STATUS_PORT        status port (default 9099)
//   ULVEXBACKUP_SMTP_PORT          SMTP port (default 25)
//   ULVEXBACKUP_SERVICE_CYCLE_MS   length of one main-loop wait (default 2000)
//   ULVEXBACKUP_MAIL_RETRY_COUNTS  loop counts between mail retries (default 900)
//   ULVEXBACKUP_CLOCK_START        "yyyy-mm-dd hh:nn:ss": the service's clock
//                                  starts at this local time and runs on in
//                                  real time (default: the real clock)
//   ULVEXBACKUP_STATUS_IDLE_MS     a status connection silent this long is
//                                  closed (default 10000)
//   ULVEXBACKUP_STATUS_RECORD_MS   a status request must be complete this long
//                                  after its first byte (default 2000)
//   ULVEXBACKUP_SERVICE_PRIORITY   "normal" keeps the normal priority instead
//                                  of the idle class (tests on busy machines)
struct ServiceOptions {
    std::uint16_t statusPort = kDefaultStatusPort;
    std::uint16_t smtpPort = 25;
    std::chrono::milliseconds cycle{2000};
    int mailRetryCounts = 900;
    std::optional<std::chrono::system_clock::time_point> clockStart;
    bool idlePriority = true;
    std::chrono::milliseconds statusIdleTimeout{10000};
    std::chrono::milliseconds statusRecordTimeout{2000};
};

ServiceOptions ReadServiceOptions();

// "yyyy-mm-dd hh:nn:ss" (seconds optional) as a local time.
std::optional<std::chrono::system_clock::time_point> ParseLocalTime(const std::string& text);

} // namespace ulvex
