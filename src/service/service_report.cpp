/*
 * Builds each run's report: Open creates the file with a blank first line and writes the header,
 * WriteLog keeps every accepted line in memory and, while saving, appends it to the file, and
 * Close adds the trailer, mails the in-memory lines and removes old reports. Any failed file write
 * turns saving off for the rest of the report, and a failed mail puts the saved report file on the
 * retry list, which is stored at once.
 */
#include "service/service_report.h"

#include "platform/file_descriptor.h"
#include "platform/private_folders.h"

#include "common/report_file.h"
#include "common/time_stamp.h"
#include "common/status_link.h"
#include "backup/smtp_mailer.h"
#include "service/service_log.h"

#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace ulvex {

namespace {

const char* const kDashes = "----------------------------------------------------------";

// Appends `line` and CR LF to `path`, creating the file when needed.
bool appendLine(const std::string& path, std::string_view line, bool truncate)
{
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND);
    // O_NOFOLLOW makes the open fail when the path is a symbolic link; new files get owner-only
    // permissions.
    const int fd = open(path.c_str(), flags | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    std::string data(line);
    data += "\r\n";
    const bool ok = writeAll(fd, data);
    return close(fd) == 0 && ok;
}

} // namespace

ServiceReport::ServiceReport(ReportSettings settings, const ServiceClock& clock,
                             std::uint16_t smtpPort, Identity identity)
    : settings_(std::move(settings)), clock_(clock), smtpPort_(smtpPort),
      identity_(std::move(identity))
{
}

std::string ServiceReport::formatNow(const char* pattern) const
{
    return FormatLocalTime(clock_.LocalNow(), pattern);
}

bool ServiceReport::mailWanted() const
{
    return settings_.sendMail && settings_.internetAccess != 0;
}

void ServiceReport::Open(ServiceClock::time_point jobStart)
{
    jobStart_ = jobStart;
    filePath_.clear();
    if (settings_.save) {
        createPrivateFolders(settings_.folder);
        filePath_ = NewReportFilePath(settings_.folder, ServiceClock::ToLocalTime(jobStart));
        // If even the first line cannot be written, saving is off, so WriteLog appends nothing and
        // Close neither queues a retry nor removes old reports.
        if (!appendLine(filePath_, "   ", true))
            settings_.save = false;
    }
    lines_.clear();
    const std::string since =
        FormatLocalTime(ServiceClock::ToLocalTime(identity_.serviceStart), "%Y-%m-%d %H:%M");
    WriteLog(true, PadLabel("** Backupreport") + kServiceDisplayName);
    WriteLog(true, PadLabel("** Program version") + settings_.programVersion);
    WriteLog(true, PadLabel("** Service version") + kServiceVersionText);
    WriteLog(true, PadLabel("** Service logged in as") + identity_.accountName);
    WriteLog(true, PadLabel("** Service running since") + since);
    WriteLog(true, "");
    WriteLog(true, kDashes);
    WriteLog(true, "");
    // The previous run's flags are cleared here rather than in Close, so ErrorFlags() still shows
    // them after Close.
    errorFlags_ = 0;
}

bool ServiceReport::appendToFile(std::string_view line)
{
    return appendLine(filePath_, line, false);
}

void ServiceReport::WriteLog(bool important, std::string_view text)
{
    if (!important && !settings_.debugMode)
        return;
    // Debug lines carry the service clock's time, e.g. "Debug: 14:05:09 " followed by the text.
    std::string line = important ? std::string(text)
                                 : "Debug: " + formatNow("%H:%M:%S") + " " + std::string(text);
    if (settings_.save && !filePath_.empty() && !appendToFile(line))
        settings_.save = false;
    lines_.push_back(std::move(line));
}

void ServiceReport::Close()
{
    WriteLog(true, "");
    WriteLog(true, "<eof>");
    if (mailWanted()) {
        MailMessage message;
        message.sender = settings_.sender;
        message.recipients = settings_.recipients;
        // Any set flag prefixes "Error - "; the subject ends with the job start as weekday,
        // day-month-year and hour:minute.
        message.subject = std::string(errorFlags_ != 0 ? "Error - " : "") + settings_.subject +
                          " " +
                          FormatLocalTime(ServiceClock::ToLocalTime(jobStart_), "%a %d-%m-%Y %H:%M");
        message.bodyLines = lines_;
        const MailOutcome outcome = SendMail(settings_.smtpServer, smtpPort_, message);
        if (!outcome.sent()) {
            LogServiceError(std::string(kServiceName) + ": the report mail was not sent: " + outcome.error);
            WriteLog(true, settings_.mailFailedText);
            // Only a saved report can be retried, since the list holds file paths; the list is
            // stored at once instead of waiting for the service to stop.
            if (settings_.save && !filePath_.empty()) {
                retryList_.append(filePath_);
                StoreRetryList();
            }
        }
    }
    if (settings_.save)
        RemoveOldReports(settings_.folder, settings_.removeDays, clock_.LocalNow());
}

void ServiceReport::LoadRetryList()
{
    retryList_.Load(settings_.folder);
}

void ServiceReport::StoreRetryList() const
{
    retryList_.Store(settings_.folder);
}

} // namespace ulvex
