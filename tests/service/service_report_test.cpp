/*
 * Unit tests of ServiceReport that run without the service program: a report is written to the
 * settings folder, can be mailed to a local SMTP test server, and a report whose mail failed goes
 * onto a retry list that can be stored and loaded again. Each test builds ReportSettings from
 * settings(), uses a ServiceClock fixed at 14:30:05, passes an SMTP port, and calls Open, WriteLog
 * and Close in that order. Retry tests then call RetryMail, StoreRetryList and LoadRetryList. A
 * reserved port with no listener makes mail fail without a network.
 */
#include "service/service_report.h"

#include "support/reserved_port.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <iomanip>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace ulvex {
namespace {

// getline splits at LF only, so each line must still end in CR; the check flags any line written
// without CR LF.
std::vector<std::string> fileLines(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    std::istringstream in(test::readFile(file));
    std::string line;
    while (std::getline(in, line)) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << "line without CR LF: " << line;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class ServiceReportTest : public ::testing::Test {
protected:
    ReportSettings settings(bool mail)
    {
        ReportSettings s;
        s.folder = (dir_.path() / "Reports").string();
        s.sendMail = mail;
        s.internetAccess = 1;
        s.smtpServer = "127.0.0.1";
        s.sender = "agent@example.org";
        s.recipients = {"admin@example.org"};
        s.subject = "Nightly";
        s.programVersion = "1.7.3.0";
        s.mailFailedText = "Mail could not be sent";
        return s;
    }
    // The report's identity is the login name "backup" and the clock's current time.
    ServiceReport::Identity identity() { return {"backup", clock_.Now()}; }

    test::TempDir dir_;
    // With the fixed start time, every report in this fixture is named after minute 14:30.
    ServiceClock clock_{ParseTime("2026-12-15 14:30:05")};

    static std::optional<ServiceClock::time_point> ParseTime(const char* text);
};

std::optional<ServiceClock::time_point> ServiceReportTest::ParseTime(const char* text)
{
    std::tm t{};
    std::istringstream in(text);
    in >> std::get_time(&t, "%Y-%m-%d %H:%M:%S");
    // tm_isdst -1 lets mktime decide whether daylight saving applies, so the text is read as local
    // time.
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

TEST_F(ServiceReportTest, WritesHeaderLinesDebugLinesAndTrailerAndMailsTheReport)
{
    test::SmtpServer smtp(dir_.path() / "mail");
    ReportSettings s = settings(true);
    s.debugMode = false;
    // debugMode false hides lines written with false: "hidden" does not appear in the expected
    // lines, while "run line" does.
    ServiceReport quiet(s, clock_, static_cast<std::uint16_t>(smtp.port()), identity());
    quiet.Open(clock_.Now());
    quiet.WriteLog(false, "hidden");
    quiet.WriteLog(true, "run line");
    // The error flag adds "Error - " to the front of the mail subject.
    quiet.SetErrorFlag(kDiskRunError);
    quiet.Close();

    const auto lines = fileLines(quiet.FilePath());
    EXPECT_EQ(std::filesystem::path(quiet.FilePath()).filename(), "BackupReport_2026_12_15__14_30.rep");
    const std::vector<std::string> expected = {
        "   ",
        "** Backupreport. . . . . . . . . . . . .: Ulvex Backup Agent",
        "** Program version . . . . . . . . . . .: 1.7.3.0",
        "** Service version . . . . . . . . . . .: 1.7.3",
        "** Service logged in as. . . . . . . . .: backup",
        "** Service running since . . . . . . . .: 2026-12-15 14:30",
        "",
        std::string(58, '-'),
        "",
        "run line",
        "",
        "<eof>",
    };
    EXPECT_EQ(lines, expected);

    const auto mails = smtp.waitForMessages(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].header("Subject"), "Error - Nightly Tue 15-12-2026 14:30");
    // The file starts with "   " on its own line; the mail body starts at the first header line.
    EXPECT_EQ(mails[0].body().rfind("** Backupreport", 0), 0u) << "the blank first line is not mailed";
    EXPECT_TRUE(quiet.RetryList().empty());

    // Debug mode: debug lines carry the time; a second report of the same
    // minute gets its own file.
    s.debugMode = true;
    s.sendMail = false;
    // Port 25 is never used, because sendMail is off for this report.
    ServiceReport verbose(s, clock_, 25, identity());
    verbose.Open(clock_.Now());
    verbose.WriteLog(false, "details");
    verbose.Close();
    // Both reports come from the same minute, yet the second one gets a different file.
    EXPECT_NE(verbose.FilePath(), quiet.FilePath());
    const auto debugLines = fileLines(verbose.FilePath());
    ASSERT_GE(debugLines.size(), 10u);
    // "Debug: " is 7 characters, followed by 8 characters of time, so the text begins at offset 15
    // with a space before it.
    EXPECT_EQ(debugLines[9].substr(0, 7), "Debug: ");
    EXPECT_EQ(debugLines[9].substr(15), " details");
}

TEST_F(ServiceReportTest, FailedMailIsNotedAndRetriedAfterARestart)
{
    const test::ReservedPort noServer;
    ServiceReport first(settings(true), clock_, noServer.port(), identity());
    first.Open(clock_.Now());
    first.WriteLog(true, "line");
    first.Close();
    const auto lines = fileLines(first.FilePath());
    ASSERT_GE(lines.size(), 2u);
    // The failure text is added after the end marker, so the file keeps "<eof>" as its
    // second-to-last line.
    EXPECT_EQ(lines[lines.size() - 2], "<eof>");
    EXPECT_EQ(lines.back(), "Mail could not be sent");
    ASSERT_EQ(first.RetryList().paths().size(), 1u);

    // Retries while the server is down add one line each.
    first.RetryMail();
    first.RetryMail();
    EXPECT_EQ(fileLines(first.FilePath()).back(), "Send mail retry failed at 15-12-2026 14:30");
    EXPECT_EQ(fileLines(first.FilePath()).size(), lines.size() + 2);
    // The list is written to the folder's retry file, which a later ServiceReport reads back.
    first.StoreRetryList();

    // A restarted service reads the list back and mails once the server is up.
    test::SmtpServer smtp(dir_.path() / "mail");
    ServiceReport second(settings(true), clock_, static_cast<std::uint16_t>(smtp.port()), identity());
    second.LoadRetryList();
    ASSERT_EQ(second.RetryList().paths().size(), 1u);
    second.RetryMail();
    const auto mails = smtp.waitForMessages(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].header("Subject"), "Retry mail: Nightly");
    EXPECT_TRUE(second.RetryList().empty());
    // Once the list is empty after a delivered mail, the retry file is removed.
    EXPECT_FALSE(std::filesystem::exists(MailRetryList::FileIn(settings(true).folder)));
}

TEST_F(ServiceReportTest, AMailRefusedAfterConnectingCountsAsFailed)
{
    // This server is built with the recipient's address and answers it with 550, so the mail fails
    // after the connection was made.
    test::SmtpServer smtp(dir_.path() / "mail", {"admin@example.org"});
    ServiceReport report(settings(true), clock_, static_cast<std::uint16_t>(smtp.port()), identity());
    report.Open(clock_.Now());
    ::testing::internal::CaptureStderr();
    report.Close();
    // The cause goes to the service's own log (standard error and syslog).
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("the report mail was not sent: SMTP server 127.0.0.1 port " + std::to_string(smtp.port())),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("550 5.1.1 mailbox unavailable"), std::string::npos) << log;
    EXPECT_EQ(fileLines(report.FilePath()).back(), "Mail could not be sent");
    EXPECT_EQ(report.RetryList().paths().size(), 1u);
    EXPECT_TRUE(smtp.messages().empty());
}

TEST_F(ServiceReportTest, NoMailWithoutInternetAccess)
{
    test::SmtpServer smtp(dir_.path() / "mail");
    ReportSettings s = settings(true);
    // With internetAccess 0 no mail is tried, so the file ends at "<eof>" and nothing goes onto
    // the retry list.
    s.internetAccess = 0;
    ServiceReport report(s, clock_, static_cast<std::uint16_t>(smtp.port()), identity());
    report.Open(clock_.Now());
    report.Close();
    EXPECT_EQ(fileLines(report.FilePath()).back(), "<eof>");
    EXPECT_TRUE(report.RetryList().empty());
    EXPECT_TRUE(smtp.messages().empty()); // a mail is sent before Close returns
}

TEST_F(ServiceReportTest, RetryDropsAReportThatNoLongerExists)
{
    const test::ReservedPort noServer;
    ServiceReport report(settings(true), clock_, noServer.port(), identity());
    report.Open(clock_.Now());
    report.Close();
    ASSERT_EQ(report.RetryList().paths().size(), 1u);
    // The report is deleted after it was listed; the next retry removes its entry instead of
    // trying to mail it.
    std::filesystem::remove(report.FilePath());
    report.RetryMail();
    EXPECT_TRUE(report.RetryList().empty());
}

TEST_F(ServiceReportTest, RetryListNeverReadsOrRewritesFilesOtherThanItsReports)
{
    const std::string folder = settings(true).folder;
    const auto secret = dir_.write("secret.txt", "not for mail\r\n");
    const auto report = dir_.write("Reports/BackupReport_2026_12_14__02_00.rep", "   \r\nreport\r\n");
    const auto link = std::filesystem::path(folder) / "BackupReport_2026_12_14__03_00.rep";
    std::filesystem::create_symlink(secret, link);
    // The list names a file outside the folder, a path that climbs out with "..", a .rep that was
    // never written, a symlink named like a report, and one real report.
    dir_.write("Reports/mailretry.txt",
               secret.string() + "\r\n" + folder + "/../secret.txt\r\n" + folder +
                   "/notes.rep\r\n" + link.string() + "\r\n" + report.string() + "\r\n");

    test::SmtpServer smtp(dir_.path() / "mail");
    ServiceReport service(settings(true), clock_, static_cast<std::uint16_t>(smtp.port()), identity());
    service.LoadRetryList();
    // Loading keeps only the symlink and the real report, in the order they were listed.
    EXPECT_EQ(service.RetryList().paths(), (std::deque<std::string>{link.string(), report.string()}));
    service.RetryMail();  // the link is dropped unread
    service.RetryMail();
    const auto mails = smtp.waitForMessages(1);
    ASSERT_EQ(mails.size(), 1u);
    // The retry mails the file's content unchanged, including its first line.
    EXPECT_EQ(mails[0].body(), "   \r\nreport\r\n");
    EXPECT_TRUE(service.RetryList().empty());
    // The file behind the symlink was never read or changed.
    EXPECT_EQ(test::readFile(secret), "not for mail\r\n");
}

TEST_F(ServiceReportTest, UnwritableFolderStillMailsButKeepsNoFileAndNoRetry)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    test::SmtpServer smtp(dir_.path() / "mail");
    ReportSettings s = settings(true);
    std::filesystem::create_directories(s.folder);
    // Read and execute only: no report file can be created in the folder.
    std::filesystem::permissions(s.folder, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_exec);
    ServiceReport report(s, clock_, static_cast<std::uint16_t>(smtp.port()), identity());
    report.Open(clock_.Now());
    report.Close();
    // Saving is off, yet the mail is still sent; with no file kept there is nothing to retry.
    EXPECT_FALSE(report.Saving());
    EXPECT_EQ(smtp.waitForMessages(1).size(), 1u);
    EXPECT_TRUE(report.RetryList().empty());
}

TEST_F(ServiceReportTest, ReportFolderThatIsAFileSwitchesSavingOff)
{
    ReportSettings s = settings(true);
    // A regular file holds the folder's name, so the folder cannot be created.
    dir_.write("Reports", "not a folder");
    const test::ReservedPort noServer;
    ServiceReport report(s, clock_, noServer.port(), identity());
    report.Open(clock_.Now());
    report.WriteLog(true, "kept in memory");
    report.Close();
    EXPECT_FALSE(report.Saving());
    EXPECT_TRUE(report.RetryList().empty());
    // Lines stay in memory even though nothing is saved; the mail failure text is still appended,
    // and with no file no retry entry is added.
    EXPECT_EQ(report.Lines()[8], "kept in memory");
    EXPECT_EQ(report.Lines().back(), "Mail could not be sent");
}

} // namespace
} // namespace ulvex
