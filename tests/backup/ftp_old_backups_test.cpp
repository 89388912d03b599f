/*
 * Checks the removal of old backup folders on the FTP server. SelectOldBackups picks, per kind
 * prefix, which dated folders may go. RemoveOldFtpBackups lists the job folder and deletes the
 * files of each chosen folder and then the folder, full backups first and incremental ones after.
 * The fixture builds folders in the test server's home, connects into /base/My_Docs and records
 * the debug and important log lines. Removal stops at the first folder it cannot delete.
 */
#include "backup/ftp_old_backups.h"
#include "backup/ftp_slot_connect.h"
#include "common/time_stamp.h"
#include "ftp/ftp_client.h"

#include "support/ftp_server.h"
#include "support/ftp_test_slot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace ulvex {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Limit with MaxTijd 14: F_20240306_12_00 / I_20240306_12_00.
const std::tm kNow = MakeLocalTime(2024, 3, 20, 12, 0);

struct SelectionCase {
    const char* what;
    char prefix;
    Names folders;
    int minKeep;
    int maxDays;
    Names removed;
};

TEST(FtpOldBackupSelection, Rule)
{
    // Across these cases the newest MinKeep + 1 folders of the prefix stay, and of the others only
    // those dated at or before now minus MaxTijd days go: five folders with MinKeep 3 keep four,
    // so one goes. The prefix matches by case, so f_ is never chosen. Foo sorts after every F_
    // date, so it is kept as the newest.
    const SelectionCase cases[] = {
        {"five old full folders, MinKeep 3: the oldest goes", 'F',
         {"F_20240101_10_00", "F_20240102_10_00", "F_20240103_10_00", "F_20240104_10_00", "F_20240105_10_00"}, 3, 14,
         {"F_20240101_10_00"}},
        {"four folders, MinKeep 3: none goes, whatever their age", 'F',
         {"F_20200101_10_00", "F_20200102_10_00", "F_20200103_10_00", "F_20200104_10_00"}, 3, 14, {}},
        {"MinKeep 0: the newest stays, older ones beyond the limit go", 'F',
         {"F_20240101_10_00", "F_20240201_10_00", "F_20240310_10_00", "F_20240320_11_59"}, 0, 14,
         {"F_20240101_10_00", "F_20240201_10_00"}},
        {"a folder at the limit to the minute goes, one minute later stays", 'F',
         {"F_20240306_12_00", "F_20240306_12_01", "F_20240320_11_00"}, 0, 14, {"F_20240306_12_00"}},
        {"full and incremental folders are counted apart", 'F',
         {"F_20240101_10_00", "I_20240102_10_00", "I_20240103_10_00", "I_20240104_10_00", "I_20240105_10_00",
          "I_20240106_10_00", "F_20240319_10_00"},
         0, 14, {"F_20240101_10_00"}},
        {"incremental pass ignores full folders", 'I',
         {"F_20240101_10_00", "F_20240102_10_00", "F_20240103_10_00", "F_20240104_10_00", "F_20240105_10_00",
          "I_20240101_10_00", "I_20240319_10_00"},
         0, 14, {"I_20240101_10_00"}},
        {"Foo counts as a full folder and takes a place that stays", 'F',
         {"F_20240101_10_00", "F_20240102_10_00", "Foo", "f_20200101_10_00"}, 1, 14, {"F_20240101_10_00"}},
        {"listing order does not matter", 'F',
         {"F_20240105_10_00", "F_20240101_10_00", "F_20240104_10_00", "F_20240102_10_00", "F_20240103_10_00"}, 3, 14,
         {"F_20240101_10_00"}},
        {"negative MinKeep counts as 0", 'F', {"F_20240101_10_00", "F_20240102_10_00"}, -5, 14,
         {"F_20240101_10_00"}},
        {"MaxTijd 0: everything but the kept ones up to now goes", 'I',
         {"I_20240320_11_59", "I_20240320_12_00", "I_20240320_12_01"}, 0, 0,
         {"I_20240320_11_59", "I_20240320_12_00"}},
        {"nothing listed", 'F', {}, 2, 2, {}},
        {"a negative age removes nothing", 'F', {"F_20000101_10_00", "F_20240101_10_00", "F_20240102_10_00"}, 0, -1,
         {}},
        {"the largest age does not overflow and keeps every dated folder", 'F',
         {"F_19000101_10_00", "F_20240101_10_00", "F_20240102_10_00"}, 0, 2147483647, {}},
    };
    for (const SelectionCase& c : cases)
        EXPECT_EQ(SelectOldBackups(c.prefix, c.folders, c.minKeep, c.maxDays, kNow), c.removed) << c.what;
}

class FtpOldBackupRemoval : public ::testing::Test {
protected:
    // Creates a backup folder below base/My_Docs in the server's home holding the given number of
    // small .QBF files; 0 gives an empty folder.
    void makeBackup(const std::string& name, int files)
    {
        const fs::path folder = server.home() / "base" / "My_Docs" / name;
        fs::create_directories(folder);
        for (int i = 0; i < files; ++i)
            std::ofstream(folder / ("f" + std::to_string(i) + ".QBF")) << "data";
    }
    // Sorted names left in the job folder, read straight from disk rather than through the FTP
    // client.
    Names remaining() const
    {
        Names names;
        for (const auto& entry : fs::directory_iterator(server.home() / "base" / "My_Docs"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void enterJobFolder()
    {
        // Removal works on the client's current folder, so the client must stand in My_Docs first.
        // A failed ASSERT here only returns from this helper.
        ASSERT_TRUE(ConnectToSlot(client, test::SlotFor(server, "s", "/base")));
        ASSERT_TRUE(client.changeDir("My_Docs").ok);
    }

    test::FtpTestServer server;
    FtpClient client;
    Names lines;
    // wait does nothing, so retries do not pause. Important lines get a "! " prefix to tell them
    // apart from debug lines in the one list.
    FtpRunHooks hooks = [this] {
        FtpRunHooks h;
        h.wait = [](int) {};
        h.debugLine = [this](std::string_view line) { lines.emplace_back(line); };
        h.importantLine = [this](std::string_view line) { lines.push_back("! " + std::string(line)); };
        return h;
    }();
};

TEST_F(FtpOldBackupRemoval, RemovesOldFoldersOfBothKindsWithTheirFiles)
{
    for (const char* name : {"F_20240101_10_00", "F_20240102_10_00", "F_20240103_10_00", "F_20240319_10_00"})
        makeBackup(name, 2);
    for (const char* name : {"I_20240104_10_00", "I_20240105_10_00", "I_20240320_10_00"})
        makeBackup(name, 1);
    makeBackup("I_20240106_10_00", 0);
    enterJobFolder();

    // MinKeep 1 keeps the two newest of each kind: full 0101 and 0102 go and incremental 0104 and
    // 0105 go, giving 4. I_20240106_10_00 stays though empty, and the client ends back in the job
    // folder.
    const OldBackupRemoval result = RemoveOldFtpBackups(client, 1, 14, kNow, hooks);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.removed, 4);
    EXPECT_EQ(remaining(), (Names{"F_20240103_10_00", "F_20240319_10_00", "I_20240106_10_00", "I_20240320_10_00"}));
    EXPECT_EQ(client.currentDir(), "/base/My_Docs");

    const Names expectedStart = {"Start remove old backups", "Old Full Backups to delete: 2", "CHDIR F_20240101_10_00"};
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Names(lines.begin(), lines.begin() + 3), expectedStart);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Removing DIR I_20240105_10_00"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CHDIR UP"), lines.end());

    lines.clear();
    // A second run finds nothing to remove and logs one line for each kind.
    const OldBackupRemoval again = RemoveOldFtpBackups(client, 1, 14, kNow, hooks);
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.removed, 0);
    EXPECT_EQ(lines, (Names{"Start remove old backups", "No Full Backups to delete", "No Incr. Backups to delete"}));
}

TEST_F(FtpOldBackupRemoval, AFolderHoldingASubfolderEndsTheRemoval)
{
    makeBackup("F_20240101_10_00", 1);
    makeBackup("F_20240102_10_00", 1);
    fs::create_directories(server.home() / "base" / "My_Docs" / "F_20240102_10_00" / "sub");
    makeBackup("F_20240103_10_00", 1);
    makeBackup("F_20240319_10_00", 1);
    makeBackup("I_20240101_10_00", 1);
    makeBackup("I_20240319_10_00", 1);
    enterJobFolder();

    // MinKeep 0 selects F 0101, 0102 and 0103. 0101 goes, and 0102 fails because of sub, so 0103
    // and the incremental pass are never reached.
    const OldBackupRemoval result = RemoveOldFtpBackups(client, 0, 14, kNow, hooks);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.removed, 1);
    // The first folder stays removed; nothing after the failure is touched.
    EXPECT_EQ(remaining(), (Names{"F_20240102_10_00", "F_20240103_10_00", "F_20240319_10_00", "I_20240101_10_00",
                                  "I_20240319_10_00"}));
    EXPECT_EQ(lines.back(), "! Cannot Remove dir F_20240102_10_00");
}

TEST_F(FtpOldBackupRemoval, FailsWithoutAConnection)
{
    makeBackup("F_20240101_10_00", 1);
    // The client never connected, so the first listing fails; this is logged as a debug line,
    // without the "! " prefix.
    const OldBackupRemoval result = RemoveOldFtpBackups(client, 0, 14, kNow, hooks);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(lines.back(), "Cannot get dirlist F");
}

} // namespace
} // namespace ulvex
