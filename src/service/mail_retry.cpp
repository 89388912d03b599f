/*
 * Retries one failed report mail per call, always the oldest entry of the retry list. An entry
 * whose file is gone is dropped. Otherwise the file's lines are mailed. On success the entry
 * leaves the list and the list file is rewritten; on failure the entry stays first and the file
 * gains a failure line.
 */
#include "service/service_report.h"

#include "common/status_link.h"
#include "common/text_file_io.h"
#include "common/time_stamp.h"
#include "backup/smtp_mailer.h"
#include "service/service_log.h"

#include <system_error>

namespace ulvex {

void ServiceReport::RetryMail()
{
    if (retryList_.empty() || !settings_.save || !mailWanted())
        return;
    const std::string path = retryList_.front();
    // Gone, for example removed with the old reports, or no longer a plain
    // file (a link is never followed): nothing to mail.
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    // Other status errors, such as a denied lookup, keep the entry for a later call.
    // symlink_status reports a link as not regular, so links are dropped here.
    if (!std::filesystem::is_regular_file(status) && (!ec || ec == std::errc::no_such_file_or_directory)) {
        retryList_.popFront();
        StoreRetryList();
        return;
    }
    std::string content;
    // An unreadable file keeps its entry, and nothing is logged.
    if (readWholeFile(path, content) != FileReadStatus::Ok)
        return;
    MailMessage message;
    message.sender = settings_.sender;
    message.recipients = settings_.recipients;
    message.subject = "Retry mail: " + settings_.subject;
    for (std::string_view line : splitLines(content))
        message.bodyLines.emplace_back(line);
    const MailOutcome outcome = SendMail(settings_.smtpServer, smtpPort_, message);
    if (outcome.sent()) {
        retryList_.popFront();
        StoreRetryList();
        return;
    }
    LogServiceError(std::string(kServiceName) + ": the retry mail of " + path + " was not sent: " + outcome.error);
    message.bodyLines.push_back("Send mail retry failed at " + formatNow("%d-%m-%Y %H:%M"));
    std::string updated;
    for (const auto& line : message.bodyLines)
        updated += line + "\r\n";
    // The whole body, now ending in the failure line, replaces the file with CR LF line ends. Each
    // failed attempt adds one line.
    writeFileAtomically(path, updated, nullptr, FilePermissions::OwnerOnly);
}

} // namespace ulvex
