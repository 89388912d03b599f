/*
 * Checks the desktop report end to end against a fixed end time. Header and file-detail lines are
 * built in memory. EndReport then saves the lines under a name taken from the end minute, with
 * CRLF line ends and mode 0600, and removes old reports only after a save succeeded. It can mail
 * the report through a local test SMTP server and adds a failure line when mailing fails.
 * LatestReportFile finds the newest saved report.
 */
#include "backup/desktop_report.h"

#include "common/time_stamp.h"

#include "support/free_port.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace ulvex {
namespace {

namespace fs = std::filesystem;

// Seconds are dropped from file names and the subject, so everything below shows 10:00.
const std::tm kEnd = MakeLocalTime(2008, 3, 15, 10, 0, 20); // a Saturday

// Sorted, so that comparisons do not depend on directory order.
std::vector<std::string> fileNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class DesktopReportEnd : public ::testing::Test {
protected:
    DesktopReportEnd()
    {
        settings_.folder = (dir_.path() / "Reports").string();
        settings_.removeDays = 14;
        settings_.smtpServer = "127.0.0.1";
        settings_.sender = "backup@example.org";
        // The empty entry and the "Name <address>" form test recipient cleanup: the mail test
        // expects the empty one dropped and only the address kept.
        settings_.recipients = {"first@example.org", "", "Second <second@example.org>"};
        settings_.subject = "Backup of host1";
        settings_.mailFailedText = "E-mail could not be sent";
    }

    // A report with the four header lines, no file details, and one added line.
    static DesktopReport report(std::string line)
    {
        DesktopReport r = DesktopReport::Start("1.7.3.0", false);
        r.Add(std::move(line));
        return r;
    }

    test::TempDir dir_;
    DesktopReportSettings settings_;
};

// Details are numbered in order. A repeated path is not added again, and the .tmp path and the
// blank are dropped, so b.txt is number 2. After ResetFileDetails numbering starts again at 1. A
// report started with false ignores details and keeps its 4 header lines.
TEST(DesktopReportLines, HeaderAndFileDetails)
{
    DesktopReport r = DesktopReport::Start("1.7.3.0", true);
    r.AddFileDetail("/home/sam/a.txt");
    r.AddFileDetail("/home/sam/a.txt"); // the same file again
    r.AddFileDetail("/tmp/FIDa1b2c3.tmp"); // the engine's file list
    r.AddFileDetail("  ");
    r.AddFileDetail("/home/sam/b.txt");
    r.ResetFileDetails();
    r.AddFileDetail("/home/sam/b.txt");
    EXPECT_EQ(r.Lines(), (std::vector<std::string>{
                             "Report Backup/Restore Ulvex Backup", "Program version: 1.7.3.0",
                             "-------------------------", "", "file      1: /home/sam/a.txt",
                             "file      2: /home/sam/b.txt", "file      1: /home/sam/b.txt"}));

    DesktopReport quiet = DesktopReport::Start("1.7.3.0", false);
    quiet.AddFileDetail("/home/sam/a.txt");
    EXPECT_EQ(quiet.Lines().size(), 4u);
}

// A second save in the same minute gets "_2". Lines are joined by CRLF with one at the end, and no
// mail is tried because sendMail is off. LatestReportFile must pick the "_2" file.
TEST_F(DesktopReportEnd, SavedUnderTheEndMinuteAndKeptApartInTheSameMinute)
{
    const EndReportResult first = EndReport(report("first run"), settings_, kEnd);
    const EndReportResult second = EndReport(report("second run"), settings_, kEnd);
    ASSERT_TRUE(first.saveError.empty()) << first.saveError;
    EXPECT_EQ(first.fileName, "BackupReport_2008_03_15__10_00.rep");
    EXPECT_EQ(second.fileName, "BackupReport_2008_03_15__10_00_2.rep");
    EXPECT_EQ(test::readFile(first.savedPath),
              "Report Backup/Restore Ulvex Backup\r\nProgram version: 1.7.3.0\r\n"
              "-------------------------\r\n\r\nfirst run\r\n");
    EXPECT_NE(test::readFile(second.savedPath).find("second run"), std::string::npos);
    EXPECT_FALSE(first.mailTried);

    struct stat st {};
    ASSERT_EQ(stat(first.savedPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_EQ(LatestReportFile(settings_.folder), fs::path(second.savedPath));
    EXPECT_EQ(ReadReportLines(second.savedPath).back(), "second run");
}

// With removeDays 14 and the end at 2008-03-15 10:00, the two 09:59 reports from 2008-03-01 are
// removed and the 10:00 one stays. Names of another form are never touched. With save off the name
// is still computed, but nothing is written or removed.
TEST_F(DesktopReportEnd, OldReportsAreRemovedOnlyWhenSaving)
{
    const fs::path folder = settings_.folder;
    for (const char* name : {"BackupReport_2008_03_01__09_59.rep", "BackupReport_2008_03_01__09_59_2.rep",
                             "BackupReport_2008_03_01__10_00.rep", "Notes.rep", "Archive.rep"})
        dir_.write("Reports/" + std::string(name), "old");

    settings_.save = false;
    const EndReportResult unsaved = EndReport(report("run"), settings_, kEnd);
    EXPECT_TRUE(unsaved.savedPath.empty());
    EXPECT_EQ(unsaved.fileName, "BackupReport_2008_03_15__10_00.rep");
    EXPECT_EQ(fileNames(folder).size(), 5u);

    settings_.save = true;
    const EndReportResult saved = EndReport(report("run"), settings_, kEnd);
    EXPECT_EQ(saved.removedReports, 2);
    EXPECT_EQ(fileNames(folder),
              (std::vector<std::string>{"Archive.rep", "BackupReport_2008_03_01__10_00.rep",
                                        "BackupReport_2008_03_15__10_00.rep", "Notes.rep"}));
    EXPECT_EQ(LatestReportFile(settings_.folder), fs::path(saved.savedPath));
}

// Reports is a file, so the folder cannot be made. Nothing is saved, an error is given, and the
// lines stay as built.
TEST_F(DesktopReportEnd, AReportThatCannotBeSavedRemovesNothing)
{
    dir_.write("Reports", "a file where the folder should be");
    settings_.folder = (dir_.path() / "Reports" / "sub").string();
    const EndReportResult result = EndReport(report("run"), settings_, kEnd);
    EXPECT_TRUE(result.savedPath.empty());
    EXPECT_FALSE(result.saveError.empty());
    EXPECT_EQ(result.lines.back(), "run");
}

// All recipients go in one message. The subject is the configured subject followed by the day,
// DD-MM-YYYY and HH:MM of the end time, and the body is the saved text. SendTestMail sends a
// second message whose body is the test text and then the subject setting.
TEST_F(DesktopReportEnd, MailedAsOneMessageToEveryRecipient)
{
    test::SmtpServer server(dir_.path() / "mail");
    settings_.sendMail = true;
    settings_.smtpPort = static_cast<std::uint16_t>(server.port());
    const EndReportResult result = EndReport(report("run"), settings_, kEnd);
    ASSERT_TRUE(result.mailSent) << result.mailError;

    const auto messages = server.waitForMessages(1);
    ASSERT_EQ(messages.size(), 1u);
    const auto& m = messages[0];
    EXPECT_EQ(m.helo, "127.0.0.1");
    EXPECT_EQ(m.from, "backup@example.org");
    EXPECT_EQ(m.to, (std::vector<std::string>{"first@example.org", "second@example.org"}));
    EXPECT_EQ(m.header("Subject"), "Backup of host1 Sat 15-03-2008 10:00");
    EXPECT_EQ(m.body(), "Report Backup/Restore Ulvex Backup\r\nProgram version: 1.7.3.0\r\n"
                        "-------------------------\r\n\r\nrun\r\n");
    EXPECT_EQ(result.lines.back(), "run");

    const MailOutcome test = SendTestMail(settings_, "This is a test", kEnd);
    ASSERT_TRUE(test.sent()) << test.error;
    const auto both = server.waitForMessages(2);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].body(), "This is a test\r\nBackup of host1\r\n");
}

// FreePort gives a port that no one listens on. The mail is tried but fails, and the failure text
// becomes the last line both in the result and in the saved file.
TEST_F(DesktopReportEnd, AFailedMailIsNotedInTheReport)
{
    settings_.sendMail = true;
    settings_.smtpPort = test::FreePort(); // nobody listens
    const EndReportResult result = EndReport(report("run"), settings_, kEnd);
    EXPECT_TRUE(result.mailTried);
    EXPECT_FALSE(result.mailSent);
    EXPECT_EQ(result.lines.back(), "E-mail could not be sent");
    EXPECT_EQ(ReadReportLines(result.savedPath).back(), "E-mail could not be sent");
}

TEST_F(DesktopReportEnd, NoMailWithoutInternetAccess)
{
    settings_.sendMail = true;
    // With iaNone no mail is tried, even though sendMail is on, and no failure line is added.
    settings_.internetAccess = iaNone;
    settings_.smtpPort = test::FreePort();
    const EndReportResult result = EndReport(report("run"), settings_, kEnd);
    EXPECT_FALSE(result.mailTried);
    EXPECT_EQ(result.lines.back(), "run");
}

// A missing or empty folder gives no result. A lone Zeta.rep is found, but once BackupReport files
// exist the newest .rep date wins over Zeta.rep, and a .txt file is ignored.
TEST(LatestReport, NewestReportByNameAndNothingForAnEmptyFolder)
{
    test::TempDir dir;
    EXPECT_FALSE(LatestReportFile(dir.str()));
    EXPECT_FALSE(LatestReportFile((dir.path() / "missing").string()));
    dir.write("Zeta.rep", "other");
    EXPECT_EQ(LatestReportFile(dir.str()), dir.path() / "Zeta.rep");
    dir.write("BackupReport_2008_03_01__10_00.rep", "a");
    dir.write("BackupReport_2009_01_01__00_00.rep", "b");
    dir.write("BackupReport_2010_01_01__00_00.txt", "c");
    EXPECT_EQ(LatestReportFile(dir.str()), dir.path() / "BackupReport_2009_01_01__00_00.rep");
}

} // namespace
} // namespace ulvex
