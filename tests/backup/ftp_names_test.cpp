/*
 * Checks the pure naming helpers of the FTP backup. They cover the error line built from a bit
 * word, job folder, file list, archive and volume names, and matching of numbered archive names.
 * They also cover choosing a free backup folder name by minute and reading the time back from a
 * backup folder name.
 */
#include "backup/ftp_backup_layout.h"
#include "backup/ftp_error_word.h"
#include "common/time_stamp.h"

#include <gtest/gtest.h>

namespace ulvex {
namespace {

TEST(FtpErrorWord, TextsJoinInBitOrder)
{
    struct Case {
        unsigned word;
        const char* line;
    };
    // Texts follow bit order, not the order the flags are written in. Some texts end with a space
    // and some do not, and a bit with no text (0x40) leaves only the prefix.
    const Case cases[] = {
        {ftpCannotConnect, "Error: Cannot connect to any FTP-server "},
        {ftpNoBackupsDefined | ftpNoActiveBackups, "Error: No backups defined No active backups "},
        {ftpCannotReconnect | ftpCannotSend, "Error: Cannot send files Cannot reconnect"},
        {ftpCannotChangeDir | ftpCannotEmptyTempDir | ftpCannotCompress,
         "Error: Cannot empty tempdir Cannot compress files Cannot CD to directory"},
        {ftpAborted, "Error: Aborted"},
        {ftpCannotCreateTempDir | ftpCannotRemoveOld, "Error: Cannot create tempdir Cannot remove old backups "},
        {0x40, "Error: "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FtpErrorLine(c.word), c.line) << std::hex << c.word;
}

TEST(FtpLayout, NamesOfJobFolderFileListArchiveAndBackupFolder)
{
    EXPECT_EQ(FtpJobFolderName("My Docs"), "My_Docs");
    EXPECT_EQ(FtpFileListName("My Docs"), "My_Docs.FLQ");
    // Slashes and dots become underscores and .QBF is added; a number above 1 is appended as _N.
    EXPECT_EQ(FtpArchiveName("/Docs/a.txt"), "_Docs_a_txt.QBF");
    EXPECT_EQ(FtpArchiveName("/Docs/a.txt", 2), "_Docs_a_txt_2.QBF");
    const std::tm runTime = MakeLocalTime(2024, 3, 3, 20, 15, 42);
    EXPECT_EQ(FtpBackupFolderName(true, runTime), "F_20240303_20_15");
    EXPECT_EQ(FtpBackupFolderName(false, runTime), "I_20240303_20_15");
    // The volume number replaces the extension, padded to three digits.
    EXPECT_EQ(FtpVolumeName("_Docs_a_txt.QBF", 2), "_Docs_a_txt.002");
    EXPECT_EQ(FtpVolumeName("_Docs_a_txt.QBF", 13), "_Docs_a_txt.013");
}

TEST(FtpLayout, ArchiveNamesBelongToTheirPath)
{
    EXPECT_TRUE(IsFtpArchiveNameOf("_a_b_c.QBF", "/a/b.c"));
    EXPECT_TRUE(IsFtpArchiveNameOf("_a_b_c_2.QBF", "/a/b/c"));
    EXPECT_TRUE(IsFtpArchiveNameOf("_a_b_c_17.QBF", "/a/b/c"));
    // Only suffixes of 2 or more, written without leading zeros, count. _1, _02, a non-digit
    // suffix, a volume extension and the empty name are refused.
    EXPECT_FALSE(IsFtpArchiveNameOf("_a_b_c_1.QBF", "/a/b/c"));
    EXPECT_FALSE(IsFtpArchiveNameOf("_a_b_c_02.QBF", "/a/b/c"));
    EXPECT_FALSE(IsFtpArchiveNameOf("_a_b_c_x.QBF", "/a/b/c"));
    EXPECT_FALSE(IsFtpArchiveNameOf("_a_b_c.002", "/a/b/c"));
    EXPECT_FALSE(IsFtpArchiveNameOf("", "/a/b/c"));
}

TEST(FtpLayout, ABackupFolderNameInUseMovesToTheNextFreeMinute)
{
    struct Case {
        const char* wanted;
        std::vector<std::string> existing;
        const char* chosen;
    };
    // A name is taken only by the same kind and minute, compared without regard to case. Each
    // clash moves one minute on, rolling over the year end and into 29 February of a leap year.
    const Case cases[] = {
        {"F_20240303_20_15", {}, "F_20240303_20_15"},
        {"F_20240303_20_15", {"I_20240303_20_15", "F_20240303_20_14"}, "F_20240303_20_15"},
        {"F_20240303_20_15", {"F_20240303_20_15"}, "F_20240303_20_16"},
        {"F_20240303_20_15", {"f_20240303_20_15", "F_20240303_20_16"}, "F_20240303_20_17"},
        {"I_20241231_23_59", {"I_20241231_23_59"}, "I_20250101_00_00"},
        {"I_20240228_23_59", {"I_20240228_23_59"}, "I_20240229_00_00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FreeFtpBackupFolderName(c.wanted, c.existing), c.chosen) << c.wanted;
}

TEST(FtpLayout, BackupFolderTimeReadsOnlyWellFormedNames)
{
    const auto time = FtpBackupFolderTime("F_20240303_20_15");
    ASSERT_TRUE(time.has_value());
    EXPECT_EQ(FormatLocalTime(*time, "%Y-%m-%d %H:%M"), "2024-03-03 20:15");
    // Rejected here: a name not in the F_date_hour_minute layout, a seven-digit date, month 13,
    // hour 24 and a letter inside the date.
    for (const char* name : {"Foo", "F_2024030_20_15", "F_20241303_20_15", "F_20240303_24_00", "F_2024a303_20_15"})
        EXPECT_FALSE(FtpBackupFolderTime(name).has_value()) << name;
}

} // namespace
} // namespace ulvex
