/*
 * Checks the FTP backup file list: saving and loading its six-column comma table, how markChanged
 * picks the records to send and drops vanished ones, and how commitScanTimes then moves each scan
 * time into the saved time. It also covers how AssignFtpArchiveNames gives records stable archive
 * names and how ScanFtpSource fills or refreshes records from a source folder tree. In these tests
 * a run goes scan, then markChanged, then commitScanTimes before the next scan.
 */
#include "backup/ftp_archives.h"
#include "backup/ftp_file_list.h"
#include "backup/ftp_scan.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <limits>

namespace ulvex {
namespace {

using test::TempDir;

// Builds a record from the given cells; active keeps the type's default, so callers set it where a
// test needs it.
FtpFileRecord record(std::string fqfn, std::string last, std::string now, std::int64_t size = 10,
                     std::string archive = {})
{
    FtpFileRecord r;
    r.fqfn = std::move(fqfn);
    r.size = size;
    r.last = std::move(last);
    r.now = std::move(now);
    r.backupFileName = std::move(archive);
    return r;
}

TEST(FtpFileListFormat, RoundTripsInBothWritingStyles)
{
    TempDir dir;
    FtpFileList list;
    // The path holds a comma and double quotes, so the writer must quote and escape this cell for
    // the load to give it back unchanged.
    list.records.push_back(record("/data/big, \"quoted\".iso", "2024-03-01 10:00", "", 3LL * 1024 * 1024 * 1024,
                                  "_data_big___quoted__iso.QBF"));
    list.records.push_back(record("/data/new.txt", "", "2024-03-03 20:15", 0));
    list.records.back().active = true;

    // Both writing styles must load back to equal records, so the reader accepts either way of
    // writing empty cells.
    for (TableStyle style : {TableStyle::QuoteEmpty, TableStyle::BareEmpty}) {
        const auto file = dir.path() / "My_Docs.FLQ";
        ASSERT_EQ(list.save(file, style), TableFileStatus::Ok);
        const std::string text = test::readFile(file);
        // Rows end in CR LF, and the header is the first of them.
        EXPECT_EQ(text.substr(0, text.find("\r\n")), "Active,FQFN,Size,Last,Now,BackupFileName");
        // 3 * 1024^3 = 3221225472 is past the 32-bit range, so the size must be written in full as
        // a 64-bit number.
        EXPECT_NE(text.find("3221225472"), std::string::npos);
        FtpFileList back;
        ASSERT_EQ(back.load(file), TableFileStatus::Ok);
        EXPECT_EQ(back.records, list.records);
    }
}

TEST(FtpFileListFormat, ReadsShortRowsAndOddCells)
{
    TempDir dir;
    // The header row is not checked. A two-cell row is padded with defaults, a size that is not a
    // number reads as 0, an extra seventh cell is ignored, and archive names holding a folder step
    // or '..' are read as empty.
    const auto file = dir.write("x.FLQ",
                                "whatever,headers\r\n"
                                "Y,/a\r\n"
                                "N,/b,notanumber,2024-01-01 00:00,,_b.QBF,extra\r\n"
                                "Y,/c,1,,,../../etc/cron.d/x\r\n"
                                "Y,/d,1,,,..\r\n");
    FtpFileList list;
    ASSERT_EQ(list.load(file), TableFileStatus::Ok);
    ASSERT_EQ(list.records.size(), 4u);
    EXPECT_EQ(list.records[2].backupFileName, "");
    EXPECT_EQ(list.records[3].backupFileName, "");
    EXPECT_TRUE(list.records[0].active);
    EXPECT_EQ(list.records[0].size, 0);
    EXPECT_EQ(list.records[1].size, 0);
    EXPECT_EQ(list.records[1].backupFileName, "_b.QBF");
    // A missing file reports Missing and leaves the records loaded before untouched, as the count
    // of 4 after it shows.
    EXPECT_EQ(list.load(dir.path() / "missing.FLQ"), TableFileStatus::Missing);
    EXPECT_EQ(list.records.size(), 4u);
}

TEST(FtpFileListFormat, EmptyListOfAFullRunHasOneEmptyRecord)
{
    TempDir dir;
    const auto file = dir.path() / "j.FLQ";
    // Empty(true) holds one record with every cell empty, and save without a style writes each
    // empty cell as "".
    ASSERT_EQ(FtpFileList::Empty(true).save(file), TableFileStatus::Ok);
    EXPECT_EQ(test::readFile(file), "Active,FQFN,Size,Last,Now,BackupFileName\r\n\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
}

TEST(FtpFileListChanges, ActiveWhenNowIsLaterThanLast)
{
    FtpFileList list = FtpFileList::Empty(true);
    list.records.push_back(record("/d/same-minute", "2024-03-03 20:15", "2024-03-03 20:15", 5));
    list.records.push_back(record("/d/changed", "2024-03-03 20:15", "2024-03-03 20:16", 7));
    list.records.push_back(record("/d/never-saved", "", "2024-01-01 00:00", 11));
    list.records.push_back(record("/d/deleted", "2024-03-03 20:15", "", 13));
    list.records.push_back(record("/d/older-now", "2024-03-03 20:15", "2024-03-02 09:00", 17));

    // Of the six records (the empty one from Empty(true) plus five), those with an empty now are
    // dropped, so the placeholder and /d/deleted go. A record is active when now is later than
    // last, or when last is empty. Same-minute and older now stay inactive, and the active sizes 7
    // + 11 give 18 bytes.
    const FtpChangeSummary summary = list.markChanged();
    EXPECT_EQ(summary.files, 2);
    EXPECT_EQ(summary.bytes, 18);
    ASSERT_EQ(list.records.size(), 4u);
    EXPECT_EQ(list.records[0].fqfn, "/d/same-minute");
    EXPECT_FALSE(list.records[0].active);
    EXPECT_TRUE(list.records[1].active);
    EXPECT_TRUE(list.records[2].active);
    EXPECT_FALSE(list.records[3].active);

    // Copies now into last and clears now for each record, even when now is older than last, as
    // /d/older-now shows.
    list.commitScanTimes();
    EXPECT_EQ(list.records[1].last, "2024-03-03 20:16");
    EXPECT_EQ(list.records[1].now, "");
    EXPECT_EQ(list.records[3].last, "2024-03-02 09:00");
}

// Found by fuzzing the FTP file list reader: sizes of a damaged list whose
// total does not fit in 64 bits.
TEST(FtpFileListChanges, TotalOfHugeStoredSizesStopsAtTheLargestValue)
{
    TempDir dir;
    const auto file = dir.write("huge.FLQ",
                                "Active,FQFN,Size,Last,Now,BackupFileName\r\n"
                                "N,/a,9223372036854775807,2024-01-01 10:00,2024-01-02 10:00,\r\n"
                                "N,/b,9223372036854775807,2024-01-01 10:00,2024-01-02 10:00,\r\n"
                                "N,/c,5,2024-01-01 10:00,2024-01-02 10:00,\r\n");
    FtpFileList list;
    ASSERT_EQ(list.load(file), TableFileStatus::Ok);
    const FtpChangeSummary summary = list.markChanged();
    // All three records are counted, since each now is a day after its last; only the byte total
    // stops at the int64 maximum instead of wrapping.
    EXPECT_EQ(summary.files, 3);
    EXPECT_EQ(summary.bytes, std::numeric_limits<std::int64_t>::max());
}

TEST(FtpArchiveNames, SameSafeNameGetsNumberedAndStaysStable)
{
    FtpFileList list;
    list.records.push_back(record("/a/b_c.txt", "", "t"));
    list.records.push_back(record("/a/b/c.txt", "", "t"));
    list.records.push_back(record("/a/B/c.txt", "", "t"));
    for (auto& r : list.records)
        r.active = true;
    // /a/b_c.txt and /a/b/c.txt both flatten to _a_b_c_txt, and /a/B/c.txt also takes a number, so
    // names clash without regard to case. Clashes get _2, _3 in record order.
    AssignFtpArchiveNames(list);
    EXPECT_EQ(list.records[0].backupFileName, "_a_b_c_txt.QBF");
    EXPECT_EQ(list.records[1].backupFileName, "_a_b_c_txt_2.QBF");
    EXPECT_EQ(list.records[2].backupFileName, "_a_B_c_txt_3.QBF");

    // Next run: only the second file changed, and the first one is gone. The
    // second keeps its own name, so no older archive changes meaning.
    list.records.erase(list.records.begin());
    list.records[0].active = true;
    list.records[1].active = false;
    // /a/b.c.txt also flattens to _a_b_c_txt and receives the plain name freed by the erased
    // record.
    list.records.push_back(record("/a/b.c.txt", "", "t"));
    list.records.back().active = true;
    AssignFtpArchiveNames(list);
    EXPECT_EQ(list.records[0].backupFileName, "_a_b_c_txt_2.QBF");
    EXPECT_EQ(list.records[1].backupFileName, "_a_B_c_txt_3.QBF");
    EXPECT_EQ(list.records[2].backupFileName, "_a_b_c_txt.QBF");
}

// Sets a file's access and modification times to a local wall-clock time; tm_isdst -1 lets mktime
// settle daylight saving itself.
void setModified(const std::filesystem::path& file, int year, int month, int day, int hour, int minute, int second)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    const utimbuf times{when, when};
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
}

TEST(FtpScan, FindsFilesInEverySubfolderButIgnoredOnes)
{
    TempDir dir;
    const auto src = dir.path() / "src";
    dir.write("src/a.txt", "aaaa");
    dir.write("src/b.doc", "bb");
    dir.write("src/.hidden/h.txt", "h");
    dir.write("src/ro/r.txt", "r");
    dir.write("src/Temp/t.txt", "t");
    dir.write("src/sub/deeper/d.TXT", "ddd");
    ::chmod((src / "ro").c_str(), 0555);
    setModified(src / "a.txt", 2024, 3, 3, 20, 15, 59);

    FtpFileList list;
    // Mask *.txt also matches d.TXT, so matching ignores case, and the exclusion /temp/ drops the
    // Temp folder the same way. Hidden and read-only folders are entered, and the trailing slash
    // on the source gives no doubled separator in the paths.
    ScanFtpSource(list, src.string() + "/", "*.txt", true, {"/temp/"});
    ::chmod((src / "ro").c_str(), 0755);

    std::vector<std::string> paths;
    for (const auto& r : list.records)
        paths.push_back(r.fqfn);
    const std::string s = src.string();
    // Subfolders come before the files of their folder.
    EXPECT_EQ(paths, (std::vector<std::string>{s + "/.hidden/h.txt", s + "/ro/r.txt", s + "/sub/deeper/d.TXT",
                                               s + "/a.txt"}));
    // Seconds are cut off: 20:15:59 is stored as 20:15.
    EXPECT_EQ(list.records[3].now, "2024-03-03 20:15");
    EXPECT_EQ(list.records[3].size, 4);

    FtpFileList flat;
    // Without recursion and with an empty mask, only the two top-level files a.txt and b.doc are
    // found.
    ScanFtpSource(flat, s, "", false, {});
    ASSERT_EQ(flat.records.size(), 2u);
}

TEST(FtpScan, IncrementalRescanMarksOnlyFilesChangedInALaterMinute)
{
    TempDir dir;
    const auto a = dir.write("src/a.txt", "a");
    const auto b = dir.write("src/b.txt", "b");
    setModified(a, 2024, 3, 3, 20, 15, 1);
    setModified(b, 2024, 3, 3, 20, 15, 1);
    const std::string src = (dir.path() / "src").string();

    FtpFileList list;
    ScanFtpSource(list, src, "*.*", true, {});
    EXPECT_EQ(list.markChanged().files, 2);
    list.commitScanTimes();

    // This stays within the minute already stored as last, so a stays inactive. b moves to 20:16
    // and becomes active, and the new c.txt has no last and is active too.
    setModified(a, 2024, 3, 3, 20, 15, 58);  // same minute: not saved again
    setModified(b, 2024, 3, 3, 20, 16, 0);
    dir.write("src/c.txt", "new");
    // A record found again without regard to case is updated, not duplicated.
    list.records[0].fqfn = src + "/A.TXT";
    // The record spelled /A.TXT is matched to a.txt without regard to case and takes the spelling
    // found on disk.
    ScanFtpSource(list, src, "*.*", true, {});
    const FtpChangeSummary summary = list.markChanged();
    EXPECT_EQ(summary.files, 2);
    ASSERT_EQ(list.records.size(), 3u);
    EXPECT_FALSE(list.records[0].active);
    EXPECT_EQ(list.records[0].fqfn, src + "/a.txt");
    EXPECT_TRUE(list.records[1].active);
    EXPECT_TRUE(list.records[2].active);

    // A deleted file leaves the list.
    list.commitScanTimes();
    std::filesystem::remove(b);
    ScanFtpSource(list, src, "*.*", true, {});
    // b.txt is not found, so its now stays empty after commitScanTimes cleared it, and markChanged
    // drops it.
    list.markChanged();
    EXPECT_EQ(list.records.size(), 2u);
}

} // namespace
} // namespace ulvex
