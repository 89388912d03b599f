/*
 * Runs the service through its test harness against five disk jobs. It checks what a full and then
 * an incremental run leave behind: one archive named by date and minute, the report's lines, the
 * last-run column of the job list, one error mail and the status record the link returns. A second
 * test feeds a damaged configuration and still expects a report saying no jobs are active.
 */
#include "service_harness.h"

#include "common/report_file.h"
#include "common/table.h"
#include "support/smtp_server.h"

#include <gtest/gtest.h>

#include <regex>

namespace ulvex::test {
namespace {

// The error_code overload turns a missing folder into an empty list instead of an exception, and
// sorting gives a stable order to compare.
std::vector<std::string> filesIn(const std::filesystem::path& folder, const std::string& ext)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ext)
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(ServiceDiskRun, FullAndIncrementalRunsRequestedOverTheLink)
{
    ServiceHarness h;
    const auto& d = h.dir();
    d.write("src/a.txt", "alpha");
    d.write("src/sub/b.txt", "bravo");
    const std::string src = (d.path() / "src").string();
    const std::string target = (d.path() / "target").string();
    SmtpServer smtp(d.path() / "mail");
    h.env()["ULVEXBACKUP_SMTP_PORT"] = std::to_string(smtp.port());

    ServiceConfig c = h.baseConfig();
    c.diskJobs.push_back(DiskJob("Y", "Docs", src, target));
    c.diskJobs.push_back(DiskJob("N", "Idle", src, (d.path() / "idle").string()));
    // Same target as Docs, written with spaces around it and a trailing slash. The report names
    // both jobs together, and only one archive appears.
    c.diskJobs.push_back(DiskJob("Y", "Shared", src, " " + target + "/ "));
    // A job whose source folder does not exist: its path shows up in the report, and the mail
    // subject starts with "Error".
    c.diskJobs.push_back(DiskJob("Y", "Gone", (d.path() / "missing").string(),
                                 (d.path() / "other").string()));
    c.diskJobs.push_back(DiskJob("Y", "", src, (d.path() / "noname").string()));
    MailReports(c);
    h.writeConfig(c);
    h.start();

    auto before = h.exchange(1);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->version, "1.7.3");
    const auto reports = h.waitForReports(1);
    ASSERT_EQ(reports.size(), 1u);
    const std::string report = readFile(reports[0]);

    const auto full = filesIn(target, ".QBU");
    ASSERT_EQ(full.size(), 1u);
    EXPECT_TRUE(std::regex_match(full[0], std::regex(R"(\d{8}-\d{4}\.QBU)"))) << full[0];
    EXPECT_FALSE(std::filesystem::exists(d.path() / "noname")) << "a job without a name is skipped";
    EXPECT_FALSE(std::filesystem::exists(d.path() / "idle"));

    EXPECT_TRUE(contains(report, PadLabel("T72")));
    EXPECT_TRUE(contains(report, PadLabel("T8") + "T76\r\n"));
    EXPECT_TRUE(contains(report, PadLabel("T78") + "Docs\r\n"));
    EXPECT_TRUE(contains(report, PadLabel("T80") + "2\r\n"));
    EXPECT_TRUE(contains(report, "\r\nT73 T74 \"Docs\", \"Shared\"\r\n"));
    EXPECT_TRUE(contains(report, PadLabel("T212") + (d.path() / "missing").string()));
    EXPECT_TRUE(contains(report, "\r\nTotals:\r\n" + PadLabel("T83") + "2\r\n"));
    EXPECT_TRUE(contains(report, std::string(58, '-')));
    EXPECT_FALSE(contains(report, "Debug: "));

    Table disk;
    ASSERT_EQ(readTableFile(h.names().diskJobsFile, disk), TableFileStatus::Ok);
    // A header row plus the five jobs.
    ASSERT_EQ(disk.size(), 6u);
    EXPECT_TRUE(std::regex_match(disk[1][6], std::regex(R"(\d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d)")))
        << disk[1][6];
    // Row 3 is the Shared job, which the run left out.
    EXPECT_EQ(disk[3][6], "") << "the job left out has no new last run";

    auto mails = smtp.waitForMessages(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].header("Subject").rfind("Error - Nightly ", 0), 0u);
    EXPECT_EQ(mails[0].helo, "127.0.0.1");

    auto after = h.exchange(0);
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->busy || after->diskRun);
    // The four jobs marked "Y" count as active and the one marked "N" does not. The two source
    // files give the file count, and "alpha" plus "bravo" make the ten bytes.
    EXPECT_EQ(after->activeJobs, 4);
    EXPECT_EQ(after->jobNumber, 3);
    EXPECT_EQ(after->files, 2);
    EXPECT_GE(after->bytes, 10) << "the bytes of both files at least";

    // An incremental run in the same minute takes the next free minute, so
    // the full archive stays.
    d.write("src/c.txt", "charlie");
    h.exchange(2);
    h.waitForReports(2);
    const auto incremental = filesIn(target, ".QBI");
    ASSERT_EQ(incremental.size(), 1u);
    EXPECT_EQ(filesIn(target, ".QBU"), full);
    // The first 13 characters are the date, dash and minute, so a different prefix shows the
    // incremental archive took another minute.
    EXPECT_NE(incremental[0].substr(0, 13), full[0].substr(0, 13));
    EXPECT_TRUE(contains(readFile(h.finishedReports().back()), PadLabel("T80") + "1\r\n"));
    EXPECT_EQ(h.stop(), 0);
}

TEST(ServiceDiskRun, NoActiveJobAndDamagedConfigurationStillGiveAReport)
{
    ServiceHarness h;
    std::filesystem::create_directories(h.data());
    // Count claims two thousand million jobs, far beyond what is written.
    h.dir().write("data/ulvexbackupservice.cfg",
                  std::string("[DiskBackup]\r\nCount=2000000000\r\nActive1=Y\r\n\0\xff[[", 40));
    h.start();
    // The service must keep answering status requests before the run is asked for.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(h.exchange(0));
    h.exchange(1);
    const auto reports = h.waitForReports(1);
    ASSERT_EQ(reports.size(), 1u);
    const std::string report = readFile(reports[0]);
    EXPECT_TRUE(contains(report, "No jobs active\r\n"));
    // This marker would show that a text was missing from the language file.
    EXPECT_FALSE(contains(report, "// missing text")) << "texts of the shipped language file";
    EXPECT_EQ(h.stop(), 0);
}

} // namespace
} // namespace ulvex::test
