/*
 * Tests the update check. CheckForUpdate fetches a small INI manifest with Version, URL and SHA256
 * and compares its version with the installed one. DownloadUpdate then fetches the named file into
 * a temp folder and keeps it only if its SHA-256 matches. The fixture serves a folder through a
 * local HTTP server, so each test writes the manifest and payload as files. A download must follow
 * a NewerAvailable check; after a bad manifest it gives NotAvailable, and a failed or mismatched
 * download leaves no file behind.
 */
#include "backup/update_check.h"

#include "support/free_port.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace ulvex {
namespace {

namespace fs = std::filesystem;

const std::string kPayload = "new program files\n";
// SHA-256 of kPayload.
const std::string kPayloadSha = "18f47317599eb4a886851edca3c019c1800d246722601de9f2e901ad3120044d";

std::string manifest(const std::string& version, const std::string& url, const std::string& sha)
{
    // Builds a manifest with an [Update] section and CRLF line ends.
    return "[Update]\r\nVersion=" + version + "\r\nURL=" + url + "\r\nSHA256=" + sha + "\r\n";
}

class UpdateCheck : public ::testing::Test {
protected:
    // server_ is declared after web_, so web_'s folder already exists when the server is built to
    // serve it.
    UpdateCheck() : server_(web_.path())
    {
        fs::create_directories(temp_.path() / "Temp");
        web_.write("files/ulvexbackup-9.0.0.0.tar.gz", kPayload);
    }

    UpdateSource source(const std::string& manifestPath) const
    {
        UpdateSource s;
        s.manifestUrl = server_.url(manifestPath);
        s.timeoutSeconds = 20;
        return s;
    }
    std::string tempFolder() const { return (temp_.path() / "Temp").string(); }
    std::vector<std::string> tempFiles() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(tempFolder()))
            names.push_back(e.path().filename().string());
        return names;
    }

    test::TempDir web_;
    test::TempDir temp_;
    test::HttpServer server_;
};

TEST(UpdateVersions, CompareNumberByNumber)
{
    // Versions compare number by number, so 7 is less than 10 although '7' sorts after '1' as
    // text, and a missing trailing part counts as 0.
    EXPECT_LT(CompareVersions("1.7.3.0", "1.10.0.0"), 0);
    EXPECT_GT(CompareVersions("2.0", "1.99.99.99"), 0);
    EXPECT_EQ(CompareVersions("1.7.3", "1.7.3.0"), 0);
    EXPECT_EQ(InstalledVersion().empty(), false);
}

TEST(UpdateSourceChoice, NoAddressAndNoInternetFetchNothing)
{
    UpdateSource none;
    // With no manifest address, the check fetches nothing and reports NoSource.
    EXPECT_EQ(CheckForUpdate(none, "1.0.0.0").status, UpdateCheckStatus::NoSource);

    DesktopSettings settings;
    settings.updateUrl = "http://127.0.0.1:1/manifest.ini";
    // Internet access set to none stops the check even though an address is set.
    settings.internetAccess = iaNone;
    EXPECT_EQ(CheckForUpdate(MakeUpdateSource(settings), "1.0.0.0").status,
              UpdateCheckStatus::NoInternet);
}

TEST_F(UpdateCheck, FileSha256MatchesTheKnownDigest)
{
    EXPECT_EQ(FileSha256((web_.path() / "files/ulvexbackup-9.0.0.0.tar.gz").string()), kPayloadSha);
    // A missing file gives an empty digest rather than an error.
    EXPECT_EQ(FileSha256((web_.path() / "missing").string()), "");
}

TEST_F(UpdateCheck, NewerVersionIsDownloadedCheckedAndNamed)
{
    web_.write("update.ini", manifest("9.0.0.0", "files/ulvexbackup-9.0.0.0.tar.gz", kPayloadSha));
    const UpdateSource src = source("update.ini");
    const UpdateCheckResult check = CheckForUpdate(src, "1.7.3.0");
    ASSERT_EQ(check.status, UpdateCheckStatus::NewerAvailable) << check.error;
    EXPECT_EQ(check.installedVersion, "1.7.3.0");
    EXPECT_EQ(check.newestVersion, "9.0.0.0");
    // The relative URL in the manifest is resolved against the server, giving a full download
    // address.
    EXPECT_EQ(check.downloadUrl, server_.url("files/ulvexbackup-9.0.0.0.tar.gz"));

    const UpdateDownloadResult download = DownloadUpdate(check, src, tempFolder());
    ASSERT_EQ(download.status, UpdateDownloadStatus::Saved) << download.error;
    // The saved file takes its name from the last part of the URL.
    EXPECT_EQ(download.path, tempFolder() + "/ulvexbackup-9.0.0.0.tar.gz");
    EXPECT_EQ(test::readFile(download.path), kPayload);
    EXPECT_EQ(tempFiles(), std::vector<std::string>{"ulvexbackup-9.0.0.0.tar.gz"});
    struct stat st {};
    ASSERT_EQ(stat(download.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u) << "a downloaded file is never made executable";
}

TEST_F(UpdateCheck, SameOrOlderVersionIsUpToDate)
{
    web_.write("update.ini", manifest("1.7.3.0", server_.url("files/ulvexbackup-9.0.0.0.tar.gz"),
                                      kPayloadSha));
    EXPECT_EQ(CheckForUpdate(source("update.ini"), "1.7.3.0").status, UpdateCheckStatus::UpToDate);
    EXPECT_EQ(CheckForUpdate(source("update.ini"), "1.8").status, UpdateCheckStatus::UpToDate);
}

TEST_F(UpdateCheck, HashMismatchDeletesTheDownload)
{
    // 64 characters is the length of a SHA-256 in hex, so the manifest passes the check and only
    // the download finds the mismatch.
    const std::string wrong(64, 'a');
    web_.write("update.ini", manifest("9.0.0.0", "files/ulvexbackup-9.0.0.0.tar.gz", wrong));
    const UpdateSource src = source("update.ini");
    const UpdateCheckResult check = CheckForUpdate(src, "1.7.3.0");
    ASSERT_EQ(check.status, UpdateCheckStatus::NewerAvailable) << check.error;
    const UpdateDownloadResult download = DownloadUpdate(check, src, tempFolder());
    EXPECT_EQ(download.status, UpdateDownloadStatus::HashMismatch);
    EXPECT_TRUE(download.path.empty());
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(UpdateCheck, BrokenManifestsAreReportedAsSuch)
{
    const std::string file = "files/ulvexbackup-9.0.0.0.tar.gz";
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"not a manifest", "<html>Not here</html>"},
        {"no hash", "[Update]\nVersion=9.0\nURL=" + file + "\n"},
        {"short hash", manifest("9.0", file, "abc123")},
        {"no address", manifest("9.0", "", kPayloadSha)},
        {"version with letters", manifest("9.0-beta", file, kPayloadSha)},
        {"too large", manifest("9.0", file, kPayloadSha) + "; " + std::string(70 * 1024, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        web_.write("update.ini", c.text);
        const UpdateCheckResult check = CheckForUpdate(source("update.ini"), "1.0");
        EXPECT_EQ(check.status, UpdateCheckStatus::BadManifest);
        EXPECT_FALSE(check.error.empty());
        // When no newer version was found, DownloadUpdate refuses without fetching.
        EXPECT_EQ(DownloadUpdate(check, source("update.ini"), tempFolder()).status,
                  UpdateDownloadStatus::NotAvailable);
    }
}

TEST_F(UpdateCheck, UnreachableSourcesAreReportedAsSuch)
{
    // A manifest that is not there, and a port nobody listens on.
    const UpdateCheckResult missing = CheckForUpdate(source("nothing-here.ini"), "1.0");
    EXPECT_EQ(missing.status, UpdateCheckStatus::Unreachable);
    // A 404 answer counts as unreachable, and its status code is kept in the error text.
    EXPECT_NE(missing.error.find("404"), std::string::npos) << missing.error;

    UpdateSource closed;
    closed.manifestUrl = "http://127.0.0.1:" + std::to_string(test::FreePort()) + "/update.ini";
    EXPECT_EQ(CheckForUpdate(closed, "1.0").status, UpdateCheckStatus::Unreachable);

    // The file vanished between the check and the download.
    web_.write("update.ini", manifest("9.0", "files/gone.tar.gz", kPayloadSha));
    const UpdateCheckResult check = CheckForUpdate(source("update.ini"), "1.0");
    ASSERT_EQ(check.status, UpdateCheckStatus::NewerAvailable);
    EXPECT_EQ(DownloadUpdate(check, source("update.ini"), tempFolder()).status,
              UpdateDownloadStatus::Unreachable);
    // A failed download leaves no partial file in the temp folder.
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(UpdateCheck, ProxySettingsAreUsed)
{
    // The local server stands in for the proxy: it serves a request for
    // http://updates.invalid/... from the folder "http:/updates.invalid".
    web_.write("http:/updates.invalid/update.ini",
               manifest("9.0", "ulvexbackup-9.0.tar.gz", kPayloadSha));
    web_.write("http:/updates.invalid/ulvexbackup-9.0.tar.gz", kPayload);

    DesktopSettings settings;
    settings.updateUrl = "http://updates.invalid/update.ini";
    settings.internetAccess = iaProxy;
    // The proxy is given as host:port; with iaProxy, requests go to it with the full target URL,
    // which the test server maps to a folder.
    settings.proxyServer = "127.0.0.1:" + std::to_string(server_.port());
    settings.proxyUserId = "sam";
    settings.proxyPassword = "secret";
    const UpdateSource src = MakeUpdateSource(settings);
    const UpdateCheckResult check = CheckForUpdate(src, "1.0");
    ASSERT_EQ(check.status, UpdateCheckStatus::NewerAvailable) << check.error;
    // The download address is resolved against the manifest's own address, not against the proxy.
    EXPECT_EQ(check.downloadUrl, "http://updates.invalid/ulvexbackup-9.0.tar.gz");
    const UpdateDownloadResult download = DownloadUpdate(check, src, tempFolder());
    ASSERT_EQ(download.status, UpdateDownloadStatus::Saved) << download.error;
    EXPECT_EQ(test::readFile(download.path), kPayload);
}

} // namespace
} // namespace ulvex
