// The desktop program's FTP backup run and the FTP restore against a real
// FTP server on loopback.

#include "backup/ftp_archives.h"
#include "backup/ftp_backup_layout.h"
#include "backup/ftp_backup_run.h"
#include "backup/ftp_error_word.h"
#include "backup/ftp_file_list.h"
#include "backup/ftp_restore_run.h"
#include "backup/ftp_slot_connect.h"
#include "common/job_lists.h"
#include "common/time_stamp.h"
#include "engine/backup_file.h"
#include "ftp/ftp_client.h"

#include "support/ftp_server.h"
#include "support/ftp_test_slot.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>

namespace ulvex {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The error_code overload makes a missing folder read as empty instead of throwing.
Names namesIn(const fs::path& folder)
{
    Names names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every text number maps to T; the report lines the tests look for are matched as literal strings.
const std::string& textOf(int)
{
    static const std::string text = "T";
    return text;
}

class FtpBackupRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(server->home() / "base");
        fs::create_directories(temp());
        fs::create_directories(data());
        dir.write("src1/a.txt", "alpha");
        dir.write("src1/sub/b.txt", "bravo");
        dir.write("src2/c.txt", "charlie");
        // Row 0 is the header. My Docs takes subfolders, Second takes only *.txt at the top level,
        // and Idle is inactive, so it must leave no folder.
        jobs = {{"Active", "Name", "Source", "Mask", "SubDirs", "Last"},
                {"Y", "My Docs", (dir.path() / "src1").string(), "*.*", "Y", "-"},
                {"Y", "Second", (dir.path() / "src2").string(), "*.txt", "N", "-"},
                {"N", "Idle", (dir.path() / "src2").string(), "*.*", "N", "-"}};
        // Slot 0 logs into the loopback server with /base as the backup root.
        slots[0] = test::SlotFor(*server, "main", "/base");
    }

    fs::path temp() const { return dir.path() / "Temp"; }
    fs::path data() const { return dir.path() / "data"; }
    fs::path jobFolder(const std::string& name) const { return server->home() / "base" / name; }

    // Each call makes a new FtpBackupRun with the clock pinned to at. Report lines are collected
    // and every transfer-rate update is counted, which the abort test uses as its stop signal.
    FtpBackupRunResult run(bool full, std::tm at, std::function<bool()> goOn = {})
    {
        FtpBackupRunSettings settings;
        settings.full = full;
        settings.servers = slots;
        settings.dataFolder = data().string();
        settings.workFolder = temp().string();
        settings.clock = [at] { return at; };
        FtpBackupRun backup(engine, client, settings, textOf);
        backup.report.line = [this](std::string line) { report.push_back(std::move(line)); };
        backup.display.transferRate = [this](std::string_view) { ++transfers; };
        backup.shouldContinue = std::move(goOn);
        return backup.run(jobs);
    }

    FtpFileList storedList(const std::string& name) const
    {
        FtpFileList list;
        list.load(data() / (name + ".FLQ"));
        return list;
    }

    // Held by pointer so the abort test can swap in a throttled server.
    std::unique_ptr<test::FtpTestServer> server = std::make_unique<test::FtpTestServer>();
    test::TempDir dir;
    Table jobs;
    FtpServerSlots slots;
    TBackupFile engine;
    FtpClient client;
    Names report;
    std::atomic<int> transfers{0};
};

TEST_F(FtpBackupRunTest, FullThenIncrementalRunOfTwoJobs)
{
    const std::tm first = MakeLocalTime(2024, 3, 3, 20, 15);
    const FtpBackupRunResult full = run(true, first);
    ASSERT_EQ(full.errorWord, 0u) << ::testing::PrintToString(report);
    EXPECT_EQ(full.files, 3);
    // A full run writes into F_yyyymmdd_hh_mm under the job's name with blanks turned into
    // underscores, holding the job's list file and one archive per file.
    EXPECT_EQ(namesIn(jobFolder("My_Docs") / "F_20240303_20_15"),
              (Names{"My_Docs.FLQ", FtpArchiveName((dir.path() / "src1/a.txt").string()),
                     FtpArchiveName((dir.path() / "src1/sub/b.txt").string())}));
    EXPECT_EQ(namesIn(jobFolder("Second") / "F_20240303_20_15"),
              (Names{"Second.FLQ", FtpArchiveName((dir.path() / "src2/c.txt").string())}));
    EXPECT_FALSE(fs::exists(jobFolder("Idle")));
    // The work folder is empty again after the run.
    EXPECT_TRUE(namesIn(temp()).empty());
    // One such line for each active job.
    EXPECT_TRUE(std::count(report.begin(), report.end(), "FTP backup to main") == 2);
    // Last-run cells use dd-mm-yyyy hh:mm; the inactive row keeps its dash.
    EXPECT_EQ(jobs[1][fjLastRun], "03-03-2024 20:15");
    EXPECT_EQ(jobs[3][fjLastRun], "-");

    // The stored list records every file as saved; the server's copy marks
    // what this backup folder holds.
    const FtpFileList stored = storedList("My_Docs");
    ASSERT_EQ(stored.records.size(), 2u);
    for (const FtpFileRecord& record : stored.records) {
        // After the run each record's scan time has moved into last, leaving now empty.
        EXPECT_FALSE(record.last.empty());
        EXPECT_TRUE(record.now.empty());
    }
    FtpFileList onServer;
    onServer.load(jobFolder("My_Docs") / "F_20240303_20_15" / "My_Docs.FLQ");
    // The server's copy marks every record active, since each is held in this folder.
    EXPECT_TRUE(std::all_of(onServer.records.begin(), onServer.records.end(),
                            [](const FtpFileRecord& r) { return r.active; }));

    // Nothing changed: an incremental run sends nothing and makes no folder.
    report.clear();
    const FtpBackupRunResult idle = run(false, MakeLocalTime(2024, 3, 4, 20, 15));
    EXPECT_EQ(idle.errorWord, 0u);
    EXPECT_EQ(idle.files, 0);
    // No I_ folder appears, so only the full backup's folder is there.
    EXPECT_EQ(namesIn(jobFolder("My_Docs")), Names{"F_20240303_20_15"});

    // One file changed (its time a minute later) and one added.
    dir.write("src1/a.txt", "alpha, changed");
    const auto later = fs::last_write_time(dir.path() / "src1/a.txt") + std::chrono::minutes(2);
    fs::last_write_time(dir.path() / "src1/a.txt", later);
    dir.write("src1/new.txt", "new");
    const FtpBackupRunResult incr = run(false, MakeLocalTime(2024, 3, 5, 20, 15));
    ASSERT_EQ(incr.errorWord, 0u) << ::testing::PrintToString(report);
    // Only the changed and the new file go into I_20240305_20_15; Second is unchanged and gets no
    // folder, and the stored list now holds three records.
    EXPECT_EQ(incr.files, 2);
    EXPECT_EQ(namesIn(jobFolder("My_Docs") / "I_20240305_20_15"),
              (Names{"My_Docs.FLQ", FtpArchiveName((dir.path() / "src1/a.txt").string()),
                     FtpArchiveName((dir.path() / "src1/new.txt").string())}));
    EXPECT_FALSE(fs::exists(jobFolder("Second") / "I_20240305_20_15"));
    EXPECT_EQ(storedList("My_Docs").records.size(), 3u);
}

TEST_F(FtpBackupRunTest, FirstUsableSlotThatConnectsIsChosen)
{
    // Slot 0 is ruled out and slot 1 fails to log in with a wrong password, so the run must fall
    // through to slot 2.
    slots[0].canBeUsed = false;
    slots[1] = test::SlotFor(*server, "wrong password", "/base");
    slots[1].password = "not the password";
    slots[2] = test::SlotFor(*server, "third", "/base");
    const FtpBackupRunResult result = run(true, MakeLocalTime(2024, 3, 3, 20, 15));
    EXPECT_EQ(result.errorWord, 0u);
    EXPECT_NE(std::find(report.begin(), report.end(), "FTP backup to third"), report.end());

    // No usable slot: the error line, and the incremental list stays as it was.
    const FtpFileList before = storedList("My_Docs");
    slots[2].canBeUsed = false;
    dir.write("src1/a.txt", "changed");
    fs::last_write_time(dir.path() / "src1/a.txt",
                        fs::last_write_time(dir.path() / "src1/a.txt") + std::chrono::minutes(2));
    report.clear();
    const FtpBackupRunResult none = run(false, MakeLocalTime(2024, 3, 4, 20, 15));
    // With every slot unusable the run ends with ftpCannotConnect and leaves the stored list as it
    // was, so the change is still pending for the next run.
    EXPECT_EQ(none.errorWord, unsigned(ftpCannotConnect));
    EXPECT_NE(std::find(report.begin(), report.end(), "Error: Cannot connect to any FTP-server "), report.end());
    EXPECT_EQ(storedList("My_Docs").records, before.records);
}

TEST_F(FtpBackupRunTest, FileWithoutSoundArchiveIsNotRecordedAsSaved)
{
    // The list holds a record for a file that does not exist and one for a real file, both active
    // and with a scan time.
    FtpFileList list = FtpFileList::Empty(false);
    FtpFileRecord gone;
    gone.fqfn = (dir.path() / "vanished.txt").string();
    gone.now = "2024-03-03 20:15";
    gone.active = true;
    FtpFileRecord here;
    here.fqfn = (dir.path() / "src2/c.txt").string();
    here.now = "2024-03-03 20:15";
    here.active = true;
    list.records = {gone, here};
    const FtpArchiveOutcome outcome = MakeFtpArchives(engine, list, temp().string(), "job");
    EXPECT_EQ(outcome.notSaved, Names{gone.fqfn});
    // The missing file ends up in notSaved and in the engine's skipped list, and only the real
    // file's archive is written.
    EXPECT_NE(std::find(engine.SkippedList.begin(), engine.SkippedList.end(), gone.fqfn), engine.SkippedList.end());
    EXPECT_EQ(namesIn(temp()), Names{list.records[1].backupFileName});
    list.commitScanTimes();
    EXPECT_TRUE(list.records[0].last.empty());  // tried again by the next run
    EXPECT_EQ(list.records[1].last, "2024-03-03 20:15");
}

TEST_F(FtpBackupRunTest, AbortDuringAnUploadEndsTheRunAndKeepsTheList)
{
    test::FtpServerOptions slow;
    // A throttle of 64 * 1024 on the server keeps the 600 KiB upload running when the stop comes.
    slow.throttle = 64 * 1024;
    server = std::make_unique<test::FtpTestServer>(slow);
    fs::create_directories(server->home() / "base");
    slots[0] = test::SlotFor(*server, "slow", "/base");
    std::string big(600 * 1024, '\0');
    // 600 KiB filled from a multiplicative hash of each index.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 2654435761u) >> 13);
    dir.write("src1/big.bin", big);

    const auto started = std::chrono::steady_clock::now();
    const FtpBackupRunResult result =
        run(true, MakeLocalTime(2024, 3, 3, 20, 15), [this] { return transfers.load() == 0; });
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    EXPECT_EQ(result.errorWord, unsigned(ftpAborted));
    EXPECT_FALSE(fs::exists(jobFolder("Second")));  // no later job started
    // No record of My Docs is marked as saved after the abort.
    for (const FtpFileRecord& record : storedList("My_Docs").records)
        EXPECT_TRUE(record.last.empty());
}

TEST_F(FtpBackupRunTest, RestoreChosenFilesFromFullAndIncrementalFolders)
{
    ASSERT_EQ(run(true, MakeLocalTime(2024, 3, 3, 20, 15)).errorWord, 0u);
    dir.write("src1/sub/b.txt", "bravo, second version");
    fs::last_write_time(dir.path() / "src1/sub/b.txt",
                        fs::last_write_time(dir.path() / "src1/sub/b.txt") + std::chrono::minutes(2));
    ASSERT_EQ(run(false, MakeLocalTime(2024, 3, 4, 20, 15)).errorWord, 0u);
    // Damage the full backup's archive of a.txt on the server.
    const std::string a = (dir.path() / "src1/a.txt").string();
    const std::string b = (dir.path() / "src1/sub/b.txt").string();
    std::ofstream(jobFolder("My_Docs") / "F_20240303_20_15" / FtpArchiveName(a), std::ios::binary | std::ios::trunc)
        << "this is no archive";

    const fs::path target = dir.path() / "restored";
    // Each restore connects to slot 0, fetches the chosen backup folder's file list into the work
    // folder and asks for the given paths. It writes them flat into target, without stored paths
    // or folder structure, then disconnects.
    auto restore = [&](const std::string& backupFolder, Names paths) {
        client.events() = {};
        EXPECT_TRUE(ConnectToSlot(client, slots[0]));
        FtpRestoreRequest request;
        request.jobFolder = "My_Docs";
        request.backupFolder = backupFolder;
        request.workFolder = temp().string();
        EXPECT_TRUE(FetchFtpBackupFileList(client, "My_Docs", backupFolder, temp().string(), request.list));
        request.chosenPaths = std::move(paths);
        request.filesInList = static_cast<int>(request.chosenPaths.size());
        request.destination.storedPaths = false;
        request.destination.keepStructure = false;
        request.destination.folder = target.string();
        FtpRestoreHooks hooks;
        hooks.report.line = [this](std::string line) { report.push_back(std::move(line)); };
        const FtpRestoreResult result = RunFtpRestore(engine, client, request, textOf, hooks);
        // Disconnecting after each restore lets the next call connect afresh.
        client.disconnect();
        return result;
    };

    report.clear();
    const FtpRestoreResult fromFull = restore("F_20240303_20_15", {a, b});
    // From the full folder, a.txt's damaged archive is skipped and b.txt comes back in its first
    // version.
    EXPECT_EQ(fromFull.handled, 1);
    EXPECT_EQ(fromFull.skipped, 1);
    EXPECT_FALSE(fs::exists(target / "a.txt"));  // damaged: reported, not restored
    EXPECT_EQ(test::readFile(target / "b.txt"), "bravo");
    EXPECT_TRUE(namesIn(temp()).empty());

    const FtpRestoreResult fromIncr = restore("I_20240304_20_15", {b});
    EXPECT_EQ(fromIncr.handled, 1);
    EXPECT_TRUE(fromIncr.lastSucceeded);
    // The incremental folder's b.txt replaces the first version, and nothing but b.txt sits in
    // target.
    EXPECT_EQ(test::readFile(target / "b.txt"), "bravo, second version");
    EXPECT_EQ(namesIn(target), (Names{"b.txt"}));
    EXPECT_TRUE(namesIn(temp()).empty());
}

} // namespace
} // namespace ulvex
