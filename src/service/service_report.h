#pragma once

#include "service/mail_retry_list.h"
#include "service/report_settings.h"
#include "service/service_clock.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

// Error flags of a report; any of them puts "Error - " before the mail subject.
enum ReportErrorFlag : unsigned {
    kDiskRunError = 1,
    kFtpRunError = 2,
};

// The report of one service run: kept in memory (it becomes the mail body)
// and, while saving is on, appended line by line to a report file. Also owns
// the mail-retry list of reports whose mail failed.
class ServiceReport {
public:
    struct Identity {
        std::string accountName;                 // account the service runs as
        ServiceClock::time_point serviceStart;   // when the service started
    };

    ServiceReport(ReportSettings settings, const ServiceClock& clock, std::uint16_t smtpPort,
                  Identity identity);

    // Starts the report of a run that began at `jobStart`: creates the file
    // (a first line of three blanks) and writes the header.
    void Open(ServiceClock::time_point jobStart);
    // An important line is always written; any other line is a debug line,
    // written (with "Debug: " and the time) only in debug mode.
    void WriteLog(bool important, std::string_view text);
    void SetErrorFlag(ReportErrorFlag flag) { errorFlags_ |= flag; }
    // Trailer, mail (a failed mail goes to the retry list), removal of old
    // report files.
    void Close();

    // One retry step: mails the first report of the retry list. The caller
    // makes sure that no run is in progress.
    void RetryMail();
    void LoadRetryList();
    void StoreRetryList() const;

    const std::vector<std::string>& Lines() const { return lines_; }
    const std::string& FilePath() const { return filePath_; }
    bool Saving() const { return settings_.save; }
    unsigned ErrorFlags() const { return errorFlags_; }
    const ReportSettings& Settings() const { return settings_; }
    const MailRetryList& RetryList() const { return retryList_; }

private:
    bool mailWanted() const;
    bool appendToFile(std::string_view line);
    std::string formatNow(const char* pattern) const;

    ReportSettings settings_;
    const ServiceClock& clock_;
    std::uint16_t smtpPort_;
    Identity identity_;
    std::vector<std::string> lines_;
    std::string filePath_;
    ServiceClock::time_point jobStart_{};
    unsigned errorFlags_ = 0;
    MailRetryList retryList_;
};

} // namespace ulvex
