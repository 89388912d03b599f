#pragma once

// The report of a run of the desktop program: lines collected while the run
// works, then mailed, handed to the window to show, saved as a report file
// and old report files removed. Only one report exists at a time; the window
// owns it from StartReport to EndReport.

#include "backup/smtp_mailer.h"
#include "common/desktop_settings.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

inline constexpr std::string_view kApplicationTitle = "Ulvex Backup";

// What EndReport needs from the settings.
struct DesktopReportSettings {
    bool save = true;
    std::string folder;                 // report folder
    int removeDays = 14;
    bool sendMail = false;
    int internetAccess = iaDirect;      // no mail with iaNone
    std::string smtpServer;
    std::uint16_t smtpPort = 25;        // ULVEXBACKUP_SMTP_PORT in tests
    std::string sender;
    std::vector<std::string> recipients;
    std::string subject;
    std::string mailFailedText;         // language text 86
};

// The report settings of `settings`; the SMTP port from SmtpPortSetting().
DesktopReportSettings MakeReportSettings(const DesktopSettings& settings,
                                         std::string mailFailedText);

class DesktopReport {
public:
    // StartReport: the four header lines ("Report Backup/Restore Ulvex
    // Backup", "Program version: " and the version, 25 dashes, an empty line).
    // `fileDetails` is the "Include file-details" setting.
    static DesktopReport Start(std::string_view programVersion, bool fileDetails);

    void Add(std::string line);

    // One line per file when file details are on: "file ", the count of
    // files reported (from 1) right-aligned in six characters, ": " and the
    // path. The same path twice in a row, an empty path and the engine's
    // temporary file-list file ("FID...tmp") are not reported.
    void AddFileDetail(std::string_view path);
    // Forgets the last file reported and restarts the count (a new run).
    void ResetFileDetails();

    const std::vector<std::string>& Lines() const { return lines_; }
    bool FileDetails() const { return fileDetails_; }

private:
    std::vector<std::string> lines_;
    bool fileDetails_ = false;
    std::string lastDetailPath_;
    int detailCount_ = 0;
};

// What EndReport did; the window shows `lines` and `fileName`, and shows
// `saveError` in a message box when it is not empty.
struct EndReportResult {
    std::vector<std::string> lines;   // the final report, with the mail failure line if any
    std::string fileName;             // the report's name (without folder) as the page shows it
    std::string savedPath;            // empty when not saved
    bool mailTried = false;
    bool mailSent = false;
    std::string mailError;
    std::string saveError;
    int removedReports = 0;
};

// EndReport at `now`: mails the report when mailing is on and there is
// internet access (a failure adds the mail-failed line), names it after
// `now` ("BackupReport_yyyy_mm_dd__hh_nn.rep"; a later report of the same
// minute gets "_2", "_3", ...), saves it when saving is on (mode 0600) and
// then removes report files older than the removal age. A report that could
// not be saved removes nothing.
EndReportResult EndReport(DesktopReport report, const DesktopReportSettings& settings,
                          const std::tm& now);

// Subject of a report mail: the subject setting, a blank, and `now` as
// "ddd dd-mm-yyyy hh:nn".
std::string ReportMailSubject(std::string_view subject, const std::tm& now);

// SendReportMail: one message to every recipient line (blank lines
// skipped), body = the lines joined with CR LF.
MailOutcome SendReportMail(const DesktopReportSettings& settings, std::string_view subject,
                           const std::vector<std::string>& body);

// The test mail: body of two lines (`testText`, language text 126, and the
// subject setting), subject as ReportMailSubject at `now`.
MailOutcome SendTestMail(const DesktopReportSettings& settings, std::string_view testText,
                         const std::tm& now);

// LoadLaatsteReport: the report file of `folder` whose name sorts last
// among the "*.rep" files; nullopt when there is none.
std::optional<std::filesystem::path> LatestReportFile(const std::string& folder);

// The lines of a report file (CR LF, LF or CR ends); empty when it cannot
// be read.
std::vector<std::string> ReadReportLines(const std::filesystem::path& file);

} // namespace ulvex
