/*
 * Tests InitFileNames, which fills a TFenP with the name of every data file under the folder given
 * by ULVEXBACKUP_DATA_DIR and creates the data, report and temp folders. It returns 0 when all
 * folders are in place, or kDataFolderFailed, kTempFolderFailed and kReportFolderFailed combined
 * for each that could not be made. Given a program path, it also names the service program beside
 * it and the legacy moves that bring older files into the data folder; with an empty path those
 * stay empty.
 */
#include "common/file_names.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ulvex {
namespace {

namespace fs = std::filesystem;

TEST(InitFileNames, NamesEveryFileInTheDataFolderAndCreatesFolders)
{
    test::TempDir dir;
    // The data folder lies two levels below a folder that exists, so its parent must be created
    // too.
    std::string data = dir.str() + "/sub/ulvexbackup";
    test::ScopedEnv env("ULVEXBACKUP_DATA_DIR", data);
    TFenP names;
    // Zero means every folder was created or found.
    EXPECT_EQ(InitFileNames(names, ""), 0);
    EXPECT_EQ(names.dataFolder, data);
    EXPECT_EQ(names.serviceConfig, data + "/ulvexbackupservice.cfg");
    EXPECT_EQ(names.diskJobsFile, data + "/Disk.csv");
    EXPECT_EQ(names.scheduleFile, data + "/schedule.csv");
    EXPECT_EQ(names.helpFileDutch, data + "/ulvexbackuphelp_NL.rtf");
    // The report and temp folders are created, not only named.
    EXPECT_TRUE(fs::is_directory(names.reportFolder));
    EXPECT_TRUE(fs::is_directory(names.tempFolder));
    // Without a program path there is nothing program-relative.
    EXPECT_TRUE(names.serviceProgram.empty());
    EXPECT_TRUE(names.legacy.empty());
    // A second start finds everything in place.
    EXPECT_EQ(InitFileNames(names, ""), 0);
}

TEST(InitFileNames, ReportsEachFolderThatCannotBeCreated)
{
    test::TempDir dir;
    {
        test::ScopedEnv env("ULVEXBACKUP_DATA_DIR", dir.str() + "/data");
        // A plain file where the Reports folder belongs makes only that folder fail.
        dir.write("data/Reports", "a file where the folder should be");
        TFenP names;
        EXPECT_EQ(InitFileNames(names, ""), kReportFolderFailed);
    }
    {
        dir.write("plainfile", "x");
        // A path below a plain file cannot be made at all, so the data, temp and report bits are
        // all set together.
        test::ScopedEnv env("ULVEXBACKUP_DATA_DIR", dir.str() + "/plainfile/data");
        TFenP names;
        EXPECT_EQ(InitFileNames(names, ""),
                  kDataFolderFailed | kTempFolderFailed | kReportFolderFailed);
    }
}

TEST(InitFileNames, LegacyNamesFollowTheProgramPath)
{
    test::TempDir dir;
    test::ScopedEnv env("ULVEXBACKUP_DATA_DIR", dir.str());
    TFenP names;
    InitFileNames(names, "/opt/ulvex.d/ulvexbackup");
    // The service program sits in the program's folder under its own name.
    EXPECT_EQ(names.serviceProgram, "/opt/ulvex.d/UlvexBackupService");
    // The settings come from /etc; every other file comes from the program folder, named after the
    // program plus a suffix.
    const LegacyFileMove expected[] = {
        {"/etc/ulvexbackup.ini", names.settingsFile},
        {"/opt/ulvex.d/ulvexbackupIB.csv", names.imFoldersFile},
        {"/opt/ulvex.d/ulvexbackupIBFiles.csv", names.imQueueFile},
        {"/opt/ulvex.d/ulvexbackup.sch", names.scheduleFile},
        {"/opt/ulvex.d/ulvexbackup.csv", names.diskJobsFile},
        {"/opt/ulvex.d/ulvexbackupFTP.csv", names.ftpJobsFile},
        {"/opt/ulvex.d/ulvexbackup.not", names.notesFile},
        {"/opt/ulvex.d/ulvexbackup.ign", names.ignoreListFile},
    };
    // Exactly eight moves, in this order.
    ASSERT_EQ(names.legacy.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(names.legacy[i].from, expected[i].from);
        EXPECT_EQ(names.legacy[i].to, expected[i].to);
    }
    // The shipped language file and help documents beside the program stay.
    for (const LegacyFileMove& move : names.legacy) {
        EXPECT_EQ(move.from.find(".lan"), std::string::npos);
        EXPECT_EQ(move.from.find(".rtf"), std::string::npos);
    }
    // An extension of the program file is replaced, not kept.
    InitFileNames(names, "/p/ulvexbackup.exe");
    EXPECT_EQ(names.legacy[3].from, "/p/ulvexbackup.sch");
    EXPECT_EQ(names.legacy[1].from, "/p/ulvexbackupIB.csv");
}

} // namespace
} // namespace ulvex
