#pragma once

// What the window shows of one reply of the status link: the texts of the
// "Currently:" group and of the run-detail labels, computed without a widget
// so the rules can be tested from a table.

#include "common/agent_status.h"
#include "common/language.h"

#include <chrono>
#include <optional>
#include <string>

namespace ulvex::desktop {

struct ServiceStatusDisplay {
    std::string busyText;      // language text 337 (busy) or 338 (waiting)
    bool backupButtonsEnabled = true;
    std::string jobLabel;      // "Disk_" / "FTP_" and the job name, or "Immediate"
    std::string headline;      // "Service: Backup" or "Service: Idle"
    std::string runKind;       // language text 8 or 213, or empty
    std::string currentJob;    // the job name
    std::string jobCounter;    // job number "/" active jobs
    std::optional<std::string> mode;     // 257 / 258; empty text when nothing runs
    std::optional<std::string> elapsed;  // "hh:nn:ss" while a run is shown, else unchanged
    std::string files;
    std::string bytes;
    std::string version;
};

// The display of `status` at `now`.
ServiceStatusDisplay DescribeServiceStatus(const TAgentStatus& status, const LanguageTexts& texts,
                                           std::chrono::system_clock::time_point now);

// "hh:nn:ss" of a duration (hours may exceed 24; negative counts as zero).
std::string FormatElapsed(std::chrono::seconds elapsed);

// Shown for a failed poll.
inline constexpr const char* kStatusNotAvailable = "N/A";

} // namespace ulvex::desktop
