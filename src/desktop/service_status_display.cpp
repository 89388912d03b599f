/*
 * Turns one TAgentStatus reply into display texts without touching any widget.
 * DescribeServiceStatus picks the busy or waiting text, job label, headline, mode and counters,
 * and uses FormatElapsed to render the time since status.startTime.
 */
#include "desktop/service_status_display.h"

#include "desktop/ui_texts.h"

#include <cstdio>

namespace ulvex::desktop {

std::string FormatElapsed(std::chrono::seconds elapsed)
{
    long long s = elapsed.count();
    // A negative duration, such as a start time later than now, shows as 00:00:00.
    if (s < 0)
        s = 0;
    char text[32];
    // Hours are not wrapped: 3725 s gives 01:02:05 and 90000 s gives 25:00:00.
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return text;
}

ServiceStatusDisplay DescribeServiceStatus(const TAgentStatus& status, const LanguageTexts& texts,
                                           std::chrono::system_clock::time_point now)
{
    ServiceStatusDisplay d;
    d.version = status.version;
    d.busyText = texts.text(status.busy ? ui::ServiceBusy : ui::ServiceWaiting);
    d.backupButtonsEnabled = !status.busy;
    // A disk run wins over an FTP run when both flags are set. An immediate run then replaces the
    // job label, but not the headline.
    if (status.diskRun) {
        d.jobLabel = "Disk_" + status.jobName;
        d.headline = "Service: Backup";
        d.runKind = texts.text(lang::DiskBackup);
    } else if (status.ftpRun) {
        d.jobLabel = "FTP_" + status.jobName;
        d.headline = "Service: Backup";
        d.runKind = texts.text(lang::FtpBackup);
    } else {
        d.headline = "Service: Idle";
    }
    if (status.immediateRun)
        d.jobLabel = "Immediate";
    d.currentJob = status.jobName;
    d.jobCounter = std::to_string(status.jobNumber) + "/" + std::to_string(status.activeJobs);
    // When nothing runs, elapsed is left unset while mode is set to an empty text, so the mode
    // display is cleared.
    if (status.diskRun || status.ftpRun) {
        d.mode = texts.text(status.incremental ? ui::ActionIncrementalBackup : ui::ActionFullBackup);
        const auto started = FromDateTimeValue(status.startTime);
        d.elapsed = FormatElapsed(std::chrono::duration_cast<std::chrono::seconds>(now - started));
    } else {
        d.mode = std::string();
    }
    d.files = std::to_string(status.files);
    d.bytes = std::to_string(status.bytes);
    return d;
}

} // namespace ulvex::desktop
