/*
 * Builds the run report and finishes it. Lines are collected through Add and AddFileDetail.
 * EndReport then mails the lines if mail is wanted, appending the failure line when sending fails,
 * and saves that final list under a new name with O_EXCL so no file is overwritten. Only after a
 * successful save does it prune old reports. LatestReportFile and ReadReportLines read saved
 * reports back, preferring names of the report pattern. The detail state (last path, counter) is
 * kept per report object and reset only by ResetFileDetails.
 */
#include "backup/desktop_report.h"

#include "platform/file_descriptor.h"
#include "common/report_file.h"
#include "common/text_file_io.h"
#include "common/time_stamp.h"
#include "engine/text_trim.h"
#include "platform/ascii_case.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace ulvex {

namespace {

// The number of paths tried when each one already exists as a file.
constexpr int kSaveAttempts = 5;

// Saves the lines as a new report file named after `now` in `folder`; a
// report of the same minute that is already there is never replaced.
std::string saveReport(const std::vector<std::string>& lines, const std::string& folder,
                       const std::tm& now, std::string& error)
{
    std::error_code ec;
    // The error is ignored on purpose: a folder that cannot be created shows up as a failed open
    // with its errno below.
    std::filesystem::create_directories(folder, ec);
    const std::string content = joinLines(lines);
    for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
        const std::string path = NewReportFilePath(folder, now);
        // O_EXCL makes open fail with EEXIST instead of truncating an existing report; that case
        // loops to the next path.
        UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd.valid() && errno == EEXIST)
            continue;
        if (!fd.valid()) {
            error = "Cannot create " + path + ": " + std::strerror(errno);
            return {};
        }
        const bool written = writeAll(fd.get(), content);
        // errno is saved before close can change it; the message uses close's errno only when the
        // write itself succeeded.
        const int savedErrno = errno;
        if (!fd.close() || !written) {
            error = "Cannot write " + path + ": " + std::strerror(written ? errno : savedErrno);
            // The partly written file is deleted so no truncated report is left behind.
            std::remove(path.c_str());
            return {};
        }
        return path;
    }
    // Reached only when every attempt met an existing file.
    error = "Cannot create a report file in " + folder;
    return {};
}

// Returns the trimmed form of each line and drops lines that trim to nothing, e.g. {" a ", "  "}
// gives {"a"}.
std::vector<std::string> nonBlank(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (!trimmed(line).empty())
            out.push_back(trimmed(line));
    return out;
}

bool mailWanted(const DesktopReportSettings& settings)
{
    // Mail needs both the setting and some internet access; iaNone alone suppresses it.
    return settings.sendMail && settings.internetAccess != iaNone;
}

} // namespace

DesktopReportSettings MakeReportSettings(const DesktopSettings& s, std::string mailFailedText)
{
    DesktopReportSettings r;
    r.save = s.saveReports;
    r.folder = s.reportFolder;
    r.removeDays = s.reportRemoveDays;
    r.sendMail = s.sendMail;
    r.internetAccess = s.internetAccess;
    r.smtpServer = s.smtpServer;
    // The port comes from SmtpPortSetting(), not from the desktop settings.
    r.smtpPort = SmtpPortSetting();
    r.sender = s.mailFrom;
    r.recipients = s.recipients;
    r.subject = s.subject;
    r.mailFailedText = std::move(mailFailedText);
    return r;
}

DesktopReport DesktopReport::Start(std::string_view programVersion, bool fileDetails)
{
    DesktopReport report;
    report.fileDetails_ = fileDetails;
    report.Add("Report Backup/Restore " + std::string(kApplicationTitle));
    report.Add("Program version: " + std::string(programVersion));
    report.Add(std::string(25, '-'));
    report.Add("");
    return report;
}

void DesktopReport::Add(std::string line)
{
    lines_.push_back(std::move(line));
}

void DesktopReport::AddFileDetail(std::string_view path)
{
    const std::string clean = trimmed(path);
    // Only an immediate repeat is suppressed: paths a, a, b, a give lines numbered 1 (a), 2 (b), 3
    // (a); skipped paths do not advance the counter.
    if (!fileDetails_ || clean.empty() || IsFileListTempFile(clean) || clean == lastDetailPath_)
        return;
    Add(FileDetailLine(++detailCount_, clean));
    lastDetailPath_ = clean;
}

void DesktopReport::ResetFileDetails()
{
    // Both pieces of state go, so the first file of the next run is numbered 1 again even if it
    // matches the last path.
    lastDetailPath_.clear();
    detailCount_ = 0;
}

std::string ReportMailSubject(std::string_view subject, const std::tm& now)
{
    return std::string(subject) + " " + FormatLocalTime(now, "%a %d-%m-%Y %H:%M");
}

MailOutcome SendReportMail(const DesktopReportSettings& settings, std::string_view subject,
                           const std::vector<std::string>& body)
{
    MailMessage message;
    message.sender = settings.sender;
    // Recipients are trimmed and blank entries dropped before sending.
    message.recipients = nonBlank(settings.recipients);
    message.subject = std::string(subject);
    message.bodyLines = body;
    return SendMail(settings.smtpServer, settings.smtpPort, message);
}

MailOutcome SendTestMail(const DesktopReportSettings& settings, std::string_view testText,
                         const std::tm& now)
{
    return SendReportMail(settings, ReportMailSubject(settings.subject, now),
                          {std::string(testText), settings.subject});
}

EndReportResult EndReport(DesktopReport report, const DesktopReportSettings& settings,
                          const std::tm& now)
{
    EndReportResult result;
    result.lines = report.Lines();
    // Mailing comes before saving so the saved file also holds the mail-failed line.
    if (mailWanted(settings)) {
        result.mailTried = true;
        const MailOutcome outcome =
            SendReportMail(settings, ReportMailSubject(settings.subject, now), result.lines);
        result.mailSent = outcome.sent();
        result.mailError = outcome.error;
        if (!outcome.sent())
            result.lines.push_back(settings.mailFailedText);
    }
    // A default name that the actual saved file name replaces, since saving may pick a different
    // name.
    result.fileName = ReportFileName(now);
    if (settings.save) {
        result.savedPath = saveReport(result.lines, settings.folder, now, result.saveError);
        if (!result.savedPath.empty()) {
            result.fileName = std::filesystem::path(result.savedPath).filename().string();
            // Old reports are removed only after this report was saved.
            result.removedReports = RemoveOldReports(settings.folder, settings.removeDays, now);
        }
    }
    return result;
}

std::optional<std::filesystem::path> LatestReportFile(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    // The newest report by its name; another "*.rep" file only when the
    // folder holds no file named like a report.
    std::optional<std::filesystem::path> latestReport;
    std::optional<std::filesystem::path> latestOther;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        // The extension test ignores ASCII case; entries that are not regular files, or whose type
        // cannot be read, are skipped.
        if (!asciiLowerCase(name).ends_with(".rep") || !entry.is_regular_file(ec))
            continue;
        auto& latest = IsReportFileName(name) ? latestReport : latestOther;
        // A plain string comparison of file names decides which is newest.
        if (!latest || name > latest->filename().string())
            latest = entry.path();
    }
    // Files not named like a report count only when no report-named file exists.
    return latestReport ? latestReport : latestOther;
}

std::vector<std::string> ReadReportLines(const std::filesystem::path& file)
{
    std::string content;
    // Any read status other than Ok gives an empty list, as for an empty file.
    if (readWholeFile(file, content) != FileReadStatus::Ok)
        return {};
    std::vector<std::string> lines;
    for (std::string_view line : splitLines(content))
        lines.emplace_back(line);
    return lines;
}

} // namespace ulvex
