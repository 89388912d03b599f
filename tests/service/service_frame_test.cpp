/*
 * End-to-end tests that run the real service program through ServiceHarness and drive it over its
 * status link, its signals and its schedule clock. Most tests follow one order: build a
 * configuration from baseConfig, write it, start the process, send commands with exchange, then
 * wait for finished report files and stop the process. A HeldProgram set as the run-before program
 * keeps a disk run busy until the test releases it, so the service can be observed in the middle
 * of a run. The checks read what the service leaves behind: report files, its written state, the
 * shutdown log, the mail retry file and its /proc entry.
 */
#include "service_harness.h"

#include "common/report_file.h"
#include "support/held_program.h"
#include "support/smtp_server.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace ulvex::test {
namespace {

// An empty part always counts as found, because find of an empty string returns 0.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The source file is written first so the active job ("Y") has one file to copy; the job row is
// appended after the header row that baseConfig puts first.
ServiceConfig oneJobConfig(const ServiceHarness& h)
{
    h.dir().write("src/a.txt", "alpha");
    ServiceConfig c = h.baseConfig();
    c.diskJobs.push_back(DiskJob("Y", "Docs", (h.dir().path() / "src").string(),
                                 (h.dir().path() / "target").string()));
    return c;
}

// Starts the service with one disk job whose run lasts until `held` is
// released, asks for a full disk backup and waits until it runs.
void startHeldDiskRun(ServiceHarness& h, const HeldProgram& held)
{
    ServiceConfig c = oneJobConfig(h);
    // The run cannot finish before the held program is released, which keeps the service busy for
    // as long as the caller needs.
    c.runBefore = held.path().string();
    h.writeConfig(c);
    h.start();
    // Commands are only sent once the service has written state 4 to its state file.
    ASSERT_TRUE(WaitUntil([&] { return h.writtenState() == 4; }));
    h.exchange(1);
    // Command 0 only asks for status; polling it shows when the requested run has actually begun.
    ASSERT_TRUE(WaitUntil([&] {
        auto r = h.exchange(0);
        return r && r->busy && r->diskRun;
    }));
}

TEST(ServiceFrame, ASecondRunIsRefusedWhileTheLinkKeepsAnswering)
{
    ServiceHarness h;
    const HeldProgram held(h.dir().path() / "held");
    ASSERT_NO_FATAL_FAILURE(startHeldDiskRun(h, held));
    // The shipped language file was installed into the empty data folder.
    EXPECT_TRUE(std::filesystem::is_regular_file(h.data() / "ulvexbackup.lan"));
    // Command 3 is sent while the disk run is held; the reply still shows that disk run and no FTP
    // run, with an empty job name.
    const auto during = h.exchange(3);
    ASSERT_TRUE(during);
    EXPECT_TRUE(during->busy && during->diskRun && !during->ftpRun);
    EXPECT_EQ(during->jobName, "");
    held.release();
    EXPECT_EQ(h.waitForReports(1).size(), 1u);
    // Requests run one after the other: had the FTP request been kept, its
    // report would come before the one of this second disk run.
    h.exchange(1);
    // The assertion message covers the case where the second disk request produced no second
    // report.
    const auto reports = h.waitForReports(2);
    ASSERT_EQ(reports.size(), 2u) << "the FTP command was dropped";
    // Neither report may hold the padded "T230" label, and each one must show that the run-before
    // program ended with exit code 0.
    for (const auto& report : reports) {
        EXPECT_FALSE(contains(readFile(report), PadLabel("T230")));
        EXPECT_TRUE(contains(readFile(report), PadLabel("Run before, exitcode") + "0\r\n"));
    }
    EXPECT_EQ(h.stop(), 0);
}

TEST(ServiceFrame, StopDuringARunEndsAfterTheRun)
{
    ServiceHarness h;
    const HeldProgram held(h.dir().path() / "held");
    ASSERT_NO_FATAL_FAILURE(startHeldDiskRun(h, held));
    // SIGTERM reaches the service while the held run is still going.
    kill(h.pid(), SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return h.writtenState() == 3; })) << "stop pending";
    EXPECT_TRUE(h.running()) << "the run in progress finishes first";
    held.release();
    EXPECT_EQ(h.waitForExit(), 0);
    ASSERT_EQ(h.finishedReports().size(), 1u);
    // Once the process has ended, the last state it wrote is 1.
    EXPECT_EQ(h.writtenState(), 1);
}

TEST(ServiceFrame, AScheduleLineFiresOnceInItsMinute)
{
    ServiceHarness h;
    ServiceConfig c = oneJobConfig(h);
    // Two schedule codes are given, yet only one report appears in 14:30, so only one of them
    // fires in that minute.
    c.scheduleCodes = {"1814:3010000", "0814:3001000"};
    // The clock starts one second before 14:30, so the first check in 14:30 comes almost at once;
    // the report name then carries 2026_12_15__14_30.
    h.env()["ULVEXBACKUP_CLOCK_START"] = "2026-12-15 14:29:59";
    h.writeConfig(c);
    h.start();
    const auto reports = h.waitForReports(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].filename(), "BackupReport_2026_12_15__14_30.rep");
    EXPECT_TRUE(contains(readFile(reports[0]), PadLabel("T8") + "T76\r\n"));
    // About eight more checks within the same minute start nothing. (Time
    // has to pass here: the checks are what is tested.)
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(h.finishedReports().size(), 1u);
    // A run asked for over the link still starts.
    h.exchange(2);
    EXPECT_EQ(h.waitForReports(2).size(), 2u);
    EXPECT_EQ(h.stop(), 0);
    // No schedule line here asks for a shutdown, so the shutdown command never runs and its log is
    // never created.
    EXPECT_FALSE(std::filesystem::exists(h.shutdownLog()));
}

TEST(ServiceFrame, AShutdownLineEndsTheServiceAndSwitchesOff)
{
    ServiceHarness h;
    ServiceConfig c = h.baseConfig();
    c.scheduleCodes = {"1814:3000001"};
    // With a one-unit shutdown delay the test waits for the process to end by itself instead of
    // stopping it.
    c.shutdownDelay = 1;
    h.env()["ULVEXBACKUP_CLOCK_START"] = "2026-12-15 14:29:59";
    h.writeConfig(c);
    h.start();
    EXPECT_EQ(h.waitForExit(), 0);
    const auto reports = h.finishedReports();
    ASSERT_EQ(reports.size(), 1u);
    const std::string report = readFile(reports[0]);
    EXPECT_TRUE(contains(report, "** Service version . . . . . . . . . . .: 1.7.3\r\n"));
    EXPECT_FALSE(contains(report, PadLabel("T72")));
    // The harness's shutdown command appends its first two arguments to this log, so the file
    // shows what the service asked to run.
    EXPECT_EQ(readFile(h.shutdownLog()), "poweroff --force\n");
}

TEST(ServiceFrame, FailedMailIsRetriedAfterARestart)
{
    ServiceHarness h;
    ServiceConfig c = h.baseConfig();
    // Mail goes to the harness's SMTP port, where nothing listens, so sending the report fails.
    MailReports(c);
    h.writeConfig(c);
    h.start();
    h.exchange(1);
    const auto reports = h.waitForReports(1);
    ASSERT_EQ(reports.size(), 1u);
    // "T86" follows the end marker, so the text appears only after the report was closed.
    EXPECT_TRUE(contains(readFile(reports[0]), "<eof>\r\nT86\r\n"));
    EXPECT_EQ(h.stop(), 0);
    const auto retryFile = h.reportFolder() / "mailretry.txt";
    // The retry file holds one report path per CR LF line and is still there after a normal stop.
    EXPECT_EQ(readFile(retryFile), reports[0].string() + "\r\n");

    SmtpServer smtp(h.dir().path() / "mail");
    // The second start finds a listening server on a new port and reads the retry file left by the
    // first run.
    h.env()["ULVEXBACKUP_SMTP_PORT"] = std::to_string(smtp.port());
    h.env()["ULVEXBACKUP_MAIL_RETRY_COUNTS"] = "1";
    h.start();
    const auto mails = smtp.waitForMessages(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].header("Subject"), "Retry mail: Nightly");
    EXPECT_TRUE(contains(mails[0].body(), "<eof>\r\nT86\r\n"));
    EXPECT_EQ(h.stop(), 0);
    // After the mail is delivered, the retry file is removed.
    EXPECT_FALSE(std::filesystem::exists(retryFile));
}

TEST(ServiceFrame, AStatusPortInUseEndsTheServiceWithAnError)
{
    ServiceHarness h;
    // The harness holds the port bound; a listener shares it the way the
    // service would.
    const int blocker = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ASSERT_EQ(setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes), 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(h.statusPort());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(blocker, 1), 0);
    // launch is used rather than start, because start would fail when it cannot connect.
    h.launch();
    EXPECT_EQ(h.waitForExit(), 1);
    close(blocker);
}

TEST(ServiceFrame, RunsInTheIdleClass)
{
    ServiceHarness h;
    // Without the harness's "normal" setting, the service picks its own priority.
    h.env().erase("ULVEXBACKUP_SERVICE_PRIORITY");
    h.writeConfig(h.baseConfig());
    h.start();
    std::ifstream in("/proc/" + std::to_string(h.pid()) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // Fields are read after the last ')' so spaces or parentheses in the command name do not shift
    // them; +2 skips the ") ".
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    // pid and comm are placed in front so that f[i] is field i+1 of /proc/<pid>/stat: f[18] is
    // field 19 (nice) and f[40] is field 41 (policy).
    std::vector<std::string> f{"pid", "comm"};
    for (std::string v; fields >> v;)
        f.push_back(v);
    ASSERT_GT(f.size(), 40u);
    EXPECT_EQ(f[18], "19") << "nice";
    EXPECT_EQ(f[40], "5") << "SCHED_IDLE";
    EXPECT_EQ(h.stop(), 0);
}

} // namespace
} // namespace ulvex::test
