/*
 * Checks uploading a finished backup from a local work folder into JobFolder/BackupFolder under a
 * slot's base folder on the FTP server, either with one connection per file or with all files over
 * one connection and reconnects. Sent files leave the work folder, and what is not sent stays
 * there. A run ends after five failed attempts in a row, on an abort request checked between
 * files, or when a transfer breaks off. ChooseFreeBackupFolder picks the backup folder name by
 * looking into the job folder.
 */
#include "common/ftp_server_slot.h"
#include "backup/ftp_slot_connect.h"
#include "backup/ftp_upload.h"
#include "ftp/ftp_client.h"

#include "support/ftp_server.h"
#include "support/ftp_test_slot.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace ulvex {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Job folder and backup folder of every upload here; the backup folder ends up at
// base/My_Docs/F_20240303_20_15.
const FtpBackupTarget kTarget{"My_Docs", "F_20240303_20_15"};

// The error_code overload makes a missing folder give an empty list instead of throwing.
Names filesIn(const fs::path& folder)
{
    Names names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FtpUpload : public ::testing::Test {
protected:
    // Four files wait in the work folder: two archives, a volume and the file list. The list names
    // only the archive of /d/a.txt, and connects are counted from status texts starting with
    // Connecting.
    void SetUp() override
    {
        fs::create_directories(server->home() / "base");
        slot = test::SlotFor(*server, "local", "/base");
        for (const char* name : {"_d_a_txt.QBF", "_d_b_txt.QBF", "_d_b_txt.002", "My_Docs.FLQ"})
            work.write(name, std::string("content of ") + name);
        FtpFileRecord a;
        a.fqfn = "/d/a.txt";
        a.backupFileName = "_d_a_txt.QBF";
        list.records.push_back(a);
        hooks.wait = [](int) {};
        hooks.debugLine = [this](std::string_view line) { lines.emplace_back(line); };
        hooks.importantLine = [this](std::string_view line) { lines.push_back("! " + std::string(line)); };
        hooks.showCurrentFile = [this](std::string_view file) { shown.emplace_back(file); };
        client.events().onStatus = [this](std::string_view text) {
            if (text.starts_with("Connecting"))
                ++connects;
        };
    }
    fs::path backupFolder() const { return server->home() / "base" / "My_Docs" / "F_20240303_20_15"; }
    std::string workFolder() const { return work.str(); }

    // Held by pointer so a test can replace the server; the slot then has to be rebuilt for the
    // new one.
    std::unique_ptr<test::FtpTestServer> server = std::make_unique<test::FtpTestServer>();
    test::TempDir work;
    FtpServerSlot slot;
    FtpFileList list;
    FtpClient client;
    FtpRunHooks hooks;
    Names lines;
    Names shown;
    int connects = 0;
};

TEST_F(FtpUpload, DesktopSendsOneFilePerConnection)
{
    const FtpUploadResult result = UploadOneFilePerConnection(client, slot, kTarget, workFolder(), list, hooks);
    EXPECT_EQ(result.outcome, FtpUploadOutcome::Done);
    EXPECT_EQ(result.filesSent, 4);
    // One connect per file: four files give four connects, and the client is disconnected at the
    // end.
    EXPECT_EQ(connects, 4);
    EXPECT_FALSE(client.connected());
    // Each sent file is deleted from the work folder, and the job and backup folders are created
    // on the server.
    EXPECT_TRUE(filesIn(work.path()).empty());
    EXPECT_EQ(filesIn(backupFolder()), (Names{"My_Docs.FLQ", "_d_a_txt.QBF", "_d_b_txt.002", "_d_b_txt.QBF"}));
    EXPECT_EQ(test::readFile(backupFolder() / "_d_b_txt.002"), "content of _d_b_txt.002");
    // "Current file:" names the saved file where the list knows the archive.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "/d/a.txt"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "My_Docs.FLQ"), shown.end());
}

TEST_F(FtpUpload, ServiceSendsAllFilesOnOneConnection)
{
    const FtpUploadResult result = UploadAllFilesPerConnection(client, slot, kTarget, workFolder(), hooks);
    EXPECT_EQ(result.outcome, FtpUploadOutcome::Done);
    EXPECT_FALSE(result.reconnectFailed);
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(filesIn(work.path()).empty());
    EXPECT_EQ(filesIn(backupFolder()).size(), 4u);
    EXPECT_EQ(lines.front(), "(Re-)connecting to local");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Filelist contains 4 files"), lines.end());
    const Names folderSteps = {"Must Mk/CD dir My_Docs/F_20240303_20_15", "CreateDIR My_Docs", "Change to DIR My_Docs",
                               "CreateDIR F_20240303_20_15", "Change to DIR F_20240303_20_15", "Get CurrentDIR "};
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(Names(lines.begin() + 2, lines.begin() + 8), folderSteps);
}

TEST_F(FtpUpload, FiveFailedAttemptsInARowEndTheUpload)
{
    // With the server gone every connect fails, and both ways stop after exactly five attempts.
    server->kill();
    const FtpUploadResult desktop = UploadOneFilePerConnection(client, slot, kTarget, workFolder(), list, hooks);
    EXPECT_EQ(desktop.outcome, FtpUploadOutcome::Failed);
    EXPECT_EQ(connects, 5);

    connects = 0;
    const FtpUploadResult service = UploadAllFilesPerConnection(client, slot, kTarget, workFolder(), hooks);
    EXPECT_EQ(service.outcome, FtpUploadOutcome::Failed);
    EXPECT_TRUE(service.reconnectFailed);
    EXPECT_EQ(connects, 5);
    // Nothing was sent, so all four files stay for the next run, and the reconnect failure is
    // logged once per attempt.
    EXPECT_EQ(filesIn(work.path()).size(), 4u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Could not reconnect to basedir: /base"), 5);
}

TEST_F(FtpUpload, AJobFolderThatCannotBeEnteredFailsOnlyTheService)
{
    // A plain file named My_Docs stands in the way, so the job folder cannot be entered.
    std::ofstream(server->home() / "base" / "My_Docs") << "a file in the way";

    const FtpUploadResult service = UploadAllFilesPerConnection(client, slot, kTarget, workFolder(), hooks);
    EXPECT_EQ(service.outcome, FtpUploadOutcome::Failed);
    // reconnectFailed stays false: the connection worked and only the folder step failed.
    EXPECT_FALSE(service.reconnectFailed);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "! Could NOT Change to DIR, maybe not existing, Fail"),
              lines.end());
    EXPECT_EQ(filesIn(work.path()).size(), 4u);

    // The desktop program makes the backup folder where the connection stands.
    const FtpUploadResult desktop = UploadOneFilePerConnection(client, slot, kTarget, workFolder(), list, hooks);
    EXPECT_EQ(desktop.outcome, FtpUploadOutcome::Done);
    EXPECT_EQ(filesIn(server->home() / "base" / "F_20240303_20_15").size(), 4u);
}

TEST_F(FtpUpload, ServerStoppedDuringATransfer)
{
    // A 3 MiB archive on a throttled server leaves time for the onWork callback to stop the server
    // once more than 64 KiB are reported.
    work.write("_d_big.QBF", std::string(3 * 1024 * 1024, 'x'));
    server = std::make_unique<test::FtpTestServer>(test::FtpServerOptions{.throttle = 512 * 1024});
    fs::create_directories(server->home() / "base");
    // SetUp built the slot for the first server, so it is built again for this one.
    slot = test::SlotFor(*server, "local", "/base");
    client.events().onWork = [this](FtpWorkMode, std::int64_t bytes) {
        if (bytes > 64 * 1024 && server->running())
            server->kill();
    };
    const FtpUploadResult result = UploadAllFilesPerConnection(client, slot, kTarget, workFolder(), hooks);
    EXPECT_EQ(result.outcome, FtpUploadOutcome::Failed);
    // What was not sent whole stays for the next run.
    EXPECT_TRUE(fs::exists(work.path() / "_d_big.QBF"));
    EXPECT_FALSE(client.connected());
}

TEST_F(FtpUpload, AbortStopsBetweenFiles)
{
    int sent = 0;
    // Counts completed writes, and abortRequested turns true after the second. Since it is checked
    // between files, exactly two files are sent and two remain.
    client.events().onWorkEnd = [&](FtpWorkMode mode) { sent += mode == FtpWorkMode::Write; };
    hooks.abortRequested = [&] { return sent >= 2; };
    const FtpUploadResult result = UploadOneFilePerConnection(client, slot, kTarget, workFolder(), list, hooks);
    EXPECT_EQ(result.outcome, FtpUploadOutcome::Aborted);
    EXPECT_EQ(filesIn(work.path()).size(), 2u);
    EXPECT_EQ(filesIn(backupFolder()).size(), 2u);
}

TEST_F(FtpUpload, ABackupFolderOfTheSameMinuteIsNotReused)
{
    ASSERT_TRUE(ConnectToSlot(client, slot));
    // Nothing exists yet, so the wanted name is free.
    EXPECT_EQ(ChooseFreeBackupFolder(client, "My_Docs", "F_20240303_20_15", hooks), "F_20240303_20_15");
    fs::create_directories(backupFolder());
    fs::create_directories(server->home() / "base" / "My_Docs" / "F_20240303_20_16");
    // Minutes 15 and 16 are taken, so 17 is chosen, and afterwards the client is back in /base,
    // where it started.
    EXPECT_EQ(ChooseFreeBackupFolder(client, "My_Docs", "F_20240303_20_15", hooks), "F_20240303_20_17");
    EXPECT_EQ(client.currentDir(), "/base");
}

} // namespace
} // namespace ulvex
