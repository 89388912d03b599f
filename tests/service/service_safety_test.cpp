// What the service writes, and where, when other local users are hostile.
#include "service_harness.h"

#include "support/ftp_server.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ulvex::test {
namespace {

namespace fs = std::filesystem;

mode_t permissionsOf(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::vector<fs::path> filesWithExtension(const fs::path& folder, const std::string& ext)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ext)
            found.push_back(e.path());
    return found;
}

TEST(ServiceSafety, ArchivesReportsAndTheFoldersMadeForThemAreTheOwnersOnly)
{
    ServiceHarness h;
    h.dir().write("src/secret.txt", "root only");
    const fs::path target = h.dir().path() / "new" / "target";
    ServiceConfig c = h.baseConfig();
    c.diskJobs.push_back(DiskJob("Y", "Docs", (h.dir().path() / "src").string(), target.string()));
    h.writeConfig(c);
    const mode_t before = ::umask(022);
    h.start();
    ::umask(before);
    h.exchange(1);
    const auto reports = h.waitForReports(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(permissionsOf(reports[0]), 0600u);
    const auto archives = filesWithExtension(target, ".QBU");
    ASSERT_EQ(archives.size(), 1u);
    EXPECT_EQ(permissionsOf(archives[0]), 0600u);
    EXPECT_EQ(permissionsOf(target), 0700u);
    EXPECT_EQ(permissionsOf(target.parent_path()), 0700u);
}

TEST(ServiceSafety, TheFtpWorkingFolderIsPrivateAndALinkPlantedUnderTheOldNameIsNeverFollowed)
{
    ServiceHarness h;
    FtpTestServer server;
    const fs::path tmp = h.dir().path() / "tmp";
    const fs::path victim = h.dir().path() / "victim";
    fs::create_directories(tmp);
    h.dir().write("victim/keep.txt", "another's file");
    fs::create_directory_symlink(victim, tmp / "UlvexBackupService");
    h.env()["TMPDIR"] = tmp.string();
    h.dir().write("src/a.txt", "alpha");

    ServiceConfig c = h.baseConfig();
    FtpServerSlot& slot = c.ftpServers[0];
    slot.name = "Local";
    slot.host = "127.0.0.1";
    slot.user = server.options().user;
    slot.password = server.options().password;
    slot.port = std::to_string(server.port());
    slot.baseDir = "/";
    slot.passive = true;
    slot.canBeUsed = true;
    c.ftpJobs.push_back({"Y", "Docs", (h.dir().path() / "src").string(), "*.*", "Y", ""});
    h.writeConfig(c);
    h.start();
    h.exchange(3);
    const auto reports = h.waitForReports(1);
    ASSERT_EQ(reports.size(), 1u);
    const std::string report = readFile(reports[0]);
    EXPECT_EQ(report.find("Error"), std::string::npos) << report;

    EXPECT_EQ(readFile(victim / "keep.txt"), "another's file");
    EXPECT_EQ(std::distance(fs::directory_iterator(victim), fs::directory_iterator()), 1);
    // The run's own folder is gone; only the planted link is left.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"UlvexBackupService"});
    bool uploaded = false;
    for (const auto& e : fs::recursive_directory_iterator(server.home()))
        uploaded = uploaded || e.path().extension() == ".QBF";
    EXPECT_TRUE(uploaded);
}

TEST(ServiceSafety, StateTheNextRunNeedsThatCannotBeKeptIsReported)
{
    ServiceHarness h;
    h.dir().write("src/a.txt", "alpha");
    const fs::path target = h.dir().path() / "target";
    ServiceConfig c = h.baseConfig();
    c.diskJobs.push_back(DiskJob("Y", "Docs", (h.dir().path() / "src").string(), target.string()));
    h.writeConfig(c);
    // Folders stand where the last-run list and the attribute store go.
    fs::create_directories(h.names().diskJobsFile);
    fs::create_directories(h.data() / "archiveflags.db");
    h.start();
    h.exchange(2);
    const auto reports = h.waitForReports(1);
    ASSERT_EQ(reports.size(), 1u);
    const std::string report = readFile(reports[0]);
    EXPECT_NE(report.find("The archive-attribute store cannot be opened"), std::string::npos) << report;
    EXPECT_NE(report.find("Cannot save the last-run times in " + h.names().diskJobsFile), std::string::npos)
        << report;
}

} // namespace
} // namespace ulvex::test
