/*
 * Runs the service's FTP backup jobs against a local test FTP server and checks the run reports,
 * the folders and archives left on the server, the saved file list and the FTP jobs table. Each
 * test writes a configuration whose first server slot points at the test server, starts the
 * service, asks for runs through the harness's exchanges and waits for each report by its running
 * count. The tests cover a full run followed by incremental runs, an encrypted server whose pinned
 * key is first accepted and then refused, and a server killed partway through an upload.
 */
#include "service_harness.h"

#include "common/report_file.h"
#include "common/table.h"
#include "support/ftp_server.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

namespace ulvex::test {
namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Returns the names in a folder sorted, so tests can compare by position; with the error_code
// overload, a folder that does not exist gives an empty list instead of throwing.
std::vector<std::string> entries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Points a server slot at the test server on loopback, with its generated user, password and port,
// passive mode and the server root as base folder.
FtpServerSlot slotFor(const FtpTestServer& server)
{
    FtpServerSlot s;
    s.name = "Local";
    s.host = "127.0.0.1";
    s.user = server.options().user;
    s.password = server.options().password;
    s.port = std::to_string(server.port());
    s.baseDir = "/";
    s.passive = true;
    s.canBeUsed = true;
    return s;
}

TEST(ServiceFtpRun, FullThenIncrementalRunsBuildTheServerLayout)
{
    ServiceHarness h;
    FtpTestServer server;
    h.env()["TMPDIR"] = h.dir().path().string();
    h.dir().write("src/a.txt", "alpha");
    h.dir().write("src/sub/b.txt", "bravo");
    ServiceConfig c = h.baseConfig();
    c.ftpServers[0] = slotFor(server);
    // The source holds a.txt and sub/b.txt, so a full run counts 2 files under T80 and T83 and
    // leaves two .QBF archives.
    c.ftpJobs.push_back({"Y", "My Docs", (h.dir().path() / "src").string(), "*.*", "Y", ""});
    c.debugMode = true;
    h.writeConfig(c);
    h.start();

    // Command 3 starts the run whose report is awaited next.
    h.exchange(3);
    // waitForReports counts every report written so far, so later waits ask for 2 and then 3.
    auto reports = h.waitForReports(1);
    ASSERT_EQ(reports.size(), 1u);
    std::string report = readFile(reports[0]);
    EXPECT_TRUE(contains(report, PadLabel("T230"))) << report;
    EXPECT_TRUE(contains(report, PadLabel("Host") + "Local\r\n")) << report;
    EXPECT_TRUE(contains(report, PadLabel("T80") + "2\r\n")) << report;
    EXPECT_TRUE(contains(report, "\r\nTotals:\r\n" + PadLabel("T83") + "2\r\n"));
    EXPECT_TRUE(contains(report, "Debug: "));
    EXPECT_FALSE(contains(report, server.options().password)) << "no password in a report";

    const auto job = server.home() / "My_Docs";
    const auto folders = entries(job);
    ASSERT_EQ(folders.size(), 1u) << server.log();
    // The run folder is named F_ followed by eight digits and two more two-digit groups.
    EXPECT_TRUE(std::regex_match(folders[0], std::regex(R"(F_\d{8}_\d\d_\d\d)"))) << folders[0];
    const auto saved = entries(job / folders[0]);
    EXPECT_EQ(std::count_if(saved.begin(), saved.end(),
                            [](const std::string& n) { return n.ends_with(".QBF"); }),
              2);
    EXPECT_NE(std::find(saved.begin(), saved.end(), "My_Docs.FLQ"), saved.end());
    EXPECT_TRUE(std::filesystem::exists(h.data() / "My_Docs.FLQ"));

    Table ftp;
    // The jobs table has a header row and one row per job; after a run, column 5 of the job's row
    // is no longer empty.
    ASSERT_EQ(readTableFile(h.names().ftpJobsFile, ftp), TableFileStatus::Ok);
    ASSERT_EQ(ftp.size(), 2u);
    EXPECT_FALSE(ftp[1][5].empty());

    // Nothing changed: the incremental job writes nothing beyond its header.
    h.exchange(4);
    reports = h.waitForReports(2);
    report = readFile(reports.back());
    EXPECT_FALSE(contains(report, PadLabel("Host")));
    EXPECT_EQ(entries(job).size(), 1u);

    // The server goes away: the run says so and keeps its file list.
    const std::string listBefore = readFile(h.data() / "My_Docs.FLQ");
    // A new file gives the next run something to send, so the failure comes from the connection
    // and not from an empty run; the local .FLQ must stay byte for byte as it was.
    h.dir().write("src/c.txt", "charlie, changed");
    server.kill();
    h.exchange(4);
    reports = h.waitForReports(3);
    report = readFile(reports.back());
    EXPECT_TRUE(contains(report, "Error: Cannot connect to any FTP-server")) << report;
    EXPECT_TRUE(contains(report, "\r\nTotals:\r\nAborted\r\n"));
    // Only the local copy of the list is checked, since the killed server can no longer be read.
    EXPECT_EQ(readFile(h.data() / "My_Docs.FLQ"), listBefore);
    EXPECT_EQ(h.stop(), 0);
}

// The encryption choice and the accepted key reach the service through its
// configuration: a server that refuses plain logins and transfers takes the
// backup; the same server with a key the user never accepted is refused.
TEST(ServiceFtpRun, EncryptedServerWithAcceptedKey)
{
    ServiceHarness h;
    FtpServerOptions options;
    options.tls = FtpServerTls::Required;
    FtpTestServer server(options);
    h.env()["TMPDIR"] = h.dir().path().string();
    h.dir().write("src/a.txt", "alpha");
    ServiceConfig c = h.baseConfig();
    c.ftpServers[0] = slotFor(server);
    c.ftpServers[0].encryption = FtpEncryption::Required;
    c.ftpServers[0].pinnedKey = server.publicKeyPin();
    c.ftpJobs.push_back({"Y", "Docs", (h.dir().path() / "src").string(), "*.*", "Y", ""});
    h.writeConfig(c);
    h.start();

    h.exchange(3);
    auto reports = h.waitForReports(1);
    ASSERT_EQ(reports.size(), 1u);
    std::string report = readFile(reports[0]);
    EXPECT_TRUE(contains(report, PadLabel("T80") + "1\r\n")) << report << server.log();
    ASSERT_EQ(entries(server.home() / "Docs").size(), 1u) << server.log();
    EXPECT_EQ(h.stop(), 0);

    // Any pin other than the server's own makes the certificate check fail.
    c.ftpServers[0].pinnedKey = "q0P3sMe1xBQ8nTj3FVqYd0bYpT0yv2wZl3bDk9tS8xA=";
    h.dir().write("src/b.txt", "bravo");
    h.writeConfig(c);
    h.start();
    h.exchange(4);
    reports = h.waitForReports(2);
    report = readFile(reports.back());
    EXPECT_TRUE(contains(report, "Error: Cannot connect to any FTP-server")) << report;
    EXPECT_TRUE(contains(report, "Local: The server's certificate is not the accepted one")) << report;
    // Still one run folder, so the refused connection uploaded nothing.
    EXPECT_EQ(entries(server.home() / "Docs").size(), 1u);
    EXPECT_EQ(h.stop(), 0);
}

TEST(ServiceFtpRun, AServerThatGoesAwayDuringTheUploadFailsTheJobAndKeepsTheList)
{
    ServiceHarness h;
    FtpServerOptions options;
    // The throttle slows the transfer so that the kill below can land while the upload is still
    // going.
    options.throttle = 20000;
    FtpTestServer server(options);
    h.env()["TMPDIR"] = h.dir().path().string();
    // A fixed seed makes the 300000 random bytes the same on every run.
    std::mt19937 random(7);
    std::string noise(300000, '\0');
    for (char& ch : noise)
        ch = static_cast<char>(random());
    h.dir().write("src/big.bin", noise);
    ServiceConfig c = h.baseConfig();
    c.ftpServers[0] = slotFor(server);
    c.ftpJobs.push_back({"Y", "Big", (h.dir().path() / "src").string(), "*.*", "N", ""});
    h.writeConfig(c);
    h.start();

    h.exchange(3);
    // The server goes away once the upload is under way: part of an archive
    // has arrived in the job's folder.
    ASSERT_TRUE(WaitUntil([&] {
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(server.home() / "Big", ec))
            if (e.path().extension() == ".QBF" && e.is_regular_file(ec) && e.file_size(ec) > 0)
                return true;
        return false;
    })) << server.log();
    server.kill();
    const auto reports = h.waitForReports(1);
    ASSERT_EQ(reports.size(), 1u);
    const std::string report = readFile(reports[0]);
    EXPECT_TRUE(contains(report, "Error: ")) << report;
    EXPECT_TRUE(contains(report, "Cannot reconnect")) << report;
    EXPECT_TRUE(contains(report, "\r\nTotals:\r\nAborted\r\n")) << report;
    // A failed job leaves neither a file list nor a jobs table behind.
    EXPECT_FALSE(std::filesystem::exists(h.data() / "Big.FLQ")) << "no file list for a failed job";
    EXPECT_FALSE(std::filesystem::exists(h.names().ftpJobsFile));
    // Command 0 is a status query; an answer shows the service is still running after the failed
    // job.
    EXPECT_TRUE(h.exchange(0)) << "the service keeps answering";
    EXPECT_EQ(h.stop(), 0);
}

} // namespace
} // namespace ulvex::test
