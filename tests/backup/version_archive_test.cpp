/*
 * Tests the naming of version archives, the time limit for removing old versions, and the CSV
 * catalogue that records which file each archive holds and when. Time stamps are zero-padded text
 * of the form year-month-day__hour_minute_second, so a later stamp also sorts later as text, and
 * archive names begin with the stamp. The catalogue is a Table whose first row is a header chosen
 * per program. ReadCatalogue, AddCatalogueRecord, WriteCatalogue and RemoveOldVersions all work on
 * that one in-memory table, which is read from and written to kCatalogueFileName in the given
 * folder.
 */
#include "backup/version_archive.h"

#include "common/time_stamp.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ulvex {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;

TEST(VersionArchiveTest, NameIsStampAndSafePath) {
    // A one-digit month, hour, minute and second each come out padded to two digits.
    const std::string stamp = VersionTimeStamp(MakeLocalTime(2024, 1, 31, 14, 5, 9));
    EXPECT_EQ(stamp, "2024-01-31__14_05_09");
    // The path's slashes, blank and dot each become an underscore and the name ends in .QBU, so
    // here no slash or blank is left in the file name.
    EXPECT_EQ(VersionArchiveName(stamp, "/Data/a b.txt"), "2024-01-31__14_05_09__Data_a_b_txt.QBU");
}

// The paths /a/b_c.txt and /a/b/c.txt give the same safe name, because a slash also ends up as an
// underscore; NewVersionArchiveName looks in the folder and adds _2 when that name is taken.
TEST(VersionArchiveTest, SameSafeNameInTheSameSecondGetsItsOwnArchive) {
    TempDir dir;
    const std::string stamp = "2024-01-31__14_05_09";
    const std::string first = NewVersionArchiveName(dir.str(), stamp, "/a/b_c.txt");
    EXPECT_EQ(first, "2024-01-31__14_05_09__a_b_c_txt.QBU");
    // The second call sees the clash only because the first archive now exists on disk; the first
    // call shows that an unused name comes back without a suffix.
    dir.write(first, "archive");
    const std::string second = NewVersionArchiveName(dir.str(), stamp, "/a/b/c.txt");
    EXPECT_EQ(second, "2024-01-31__14_05_09__a_b_c_txt_2.QBU");
}

TEST(VersionArchiveTest, RemovalLimitIsNowLessTheMinutes) {
    // 1440 minutes is one day: 10:00:01 on 31 January gives the same clock time on 30 January.
    EXPECT_EQ(VersionRemovalLimit(MakeLocalTime(2024, 1, 31, 10, 0, 1), 1440), "2024-01-30__10_00_01");
    // Ten minutes before 00:05 on 1 March 2024 crosses into the leap day, 29 February at 23:55:00;
    // the call without seconds gives :00.
    EXPECT_EQ(VersionRemovalLimit(MakeLocalTime(2024, 3, 1, 0, 5), 10), "2024-02-29__23_55_00");
}

TEST(CatalogueTest, NewCataloguesHaveTheirProgramsHeader) {
    // The two programs' headers differ only in the middle column: DateTime for Desktop, Date Time
    // for Service.
    EXPECT_EQ(NewCatalogue(CatalogueHeader::Desktop), (Table{{"Org.Name", "DateTime", "BackupName"}}));
    EXPECT_EQ(NewCatalogue(CatalogueHeader::Service), (Table{{"Org.Name", "Date Time", "BackupName"}}));
}

TEST(CatalogueTest, WrittenCatalogueReadsBackWithItsHeader) {
    TempDir dir;
    // With no catalogue file in the folder, ReadCatalogue returns a new catalogue with the header
    // asked for.
    Table catalogue = ReadCatalogue(dir.str(), CatalogueHeader::Service);
    ASSERT_EQ(catalogue, NewCatalogue(CatalogueHeader::Service));
    // The path holds a comma and double quotes, the characters that need quoting in CSV.
    AddCatalogueRecord(catalogue, "/data/a, \"quoted\".txt", "2024-01-31__14_05_09",
                       "2024-01-31__14_05_09__data_a___quoted__txt.QBU");
    ASSERT_TRUE(WriteCatalogue(dir.str(), catalogue));

    // Lines end in CR LF; the field with a comma is enclosed in quotes and each inner quote is
    // doubled, while plain fields stay bare.
    EXPECT_EQ(readFile(dir.path() / kCatalogueFileName),
              "Org.Name,Date Time,BackupName\r\n"
              "\"/data/a, \"\"quoted\"\".txt\",2024-01-31__14_05_09,2024-01-31__14_05_09__data_a___quoted__txt.QBU\r\n");
    // A catalogue that exists keeps its own header, whichever program reads it.
    EXPECT_EQ(ReadCatalogue(dir.str(), CatalogueHeader::Desktop), catalogue);
}

// A damaged catalogue whose one wide line (thousands of commas) would widen
// all 2,000 records when written back: 16 KiB read, 24 MB written.
TEST(CatalogueTest, DamagedWideLineDoesNotWidenTheRecordsWrittenBack) {
    TempDir dir;
    // The second line is 4000 commas, that is 4001 empty fields on one line.
    std::string damaged = "Org.Name,Date Time,BackupName\r\n" + std::string(4000, ',') + "\r\n";
    for (int i = 0; i < 2000; ++i)
        damaged += "/f,s,a\r\n";
    dir.write(kCatalogueFileName, damaged);

    const Table catalogue = ReadCatalogue(dir.str(), CatalogueHeader::Service);
    // Header, damaged line and 2000 records give 2002 rows.
    ASSERT_EQ(catalogue.size(), 2002u);
    // The damaged line comes back as just three empty fields, the header's width.
    EXPECT_EQ(catalogue[1], (TableRow{"", "", ""}));
    EXPECT_EQ(catalogue[2], (TableRow{"/f", "s", "a"}));
    ASSERT_TRUE(WriteCatalogue(dir.str(), catalogue));
    // The rewritten file is smaller than what was read, since the damaged line now holds only its
    // three fields.
    EXPECT_LT(fs::file_size(dir.path() / kCatalogueFileName), damaged.size());
}

TEST(CatalogueTest, UnwritableCatalogueIsReported) {
    TempDir dir;
    // The folder does not exist, so WriteCatalogue returns false.
    EXPECT_FALSE(WriteCatalogue((dir.path() / "missing").string(), NewCatalogue(CatalogueHeader::Desktop)));
}

TEST(CatalogueTest, OldVersionsAndTheirArchivesGo) {
    TempDir dir;
    // The file sits beside the target folder, where ../outside.QBU points when taken from inside
    // target.
    const fs::path outside = dir.write("outside.QBU", "not in the target folder");
    const fs::path target = dir.path() / "target";
    Table catalogue = NewCatalogue(CatalogueHeader::Desktop);
    // Against the limit 2024-01-30__10_00_00: one second earlier, exactly equal, a day older
    // naming a file outside, older with no archive, older with its archive already gone, and
    // newer.
    const struct {
        const char* stamp;
        const char* archive;
    } records[] = {
        {"2024-01-30__09_59_59", "old.QBU"},
        {"2024-01-30__10_00_00", "at-limit.QBU"},
        {"2024-01-29__10_00_00", "../outside.QBU"}, // old, but names a file elsewhere
        {"2024-01-29__11_00_00", ""},
        {"2024-01-29__12_00_00", "gone-already.QBU"},
        {"2024-01-31__09_00_00", "new.QBU"},
    };
    for (const auto& r : records) {
        // Archive files are made in target only for non-empty names without a slash;
        // gone-already.QBU is left out so its record points at nothing.
        if (*r.archive != '\0' && std::string(r.archive).find('/') == std::string::npos)
            if (std::string(r.archive) != "gone-already.QBU") dir.write(std::string("target/") + r.archive, "v");
        AddCatalogueRecord(catalogue, "/data/file", r.stamp, r.archive);
    }
    // A row with a single field has no time stamp column.
    catalogue.push_back({"/data/short-record"}); // damaged: no time stamp

    int pending = 0;
    // The limit equals the stamp of at-limit.QBU, so that record shows only stamps strictly older
    // than the limit are removed.
    const int removed =
        RemoveOldVersions(target.string(), catalogue, "2024-01-30__10_00_00", [&] { ++pending; });

    // Removed are old, ../outside, the empty archive, gone-already and the short row: 5 rows,
    // leaving header, at-limit and new.
    EXPECT_EQ(removed, 5);
    // The callback ran seven times here, as many as the catalogue's data rows.
    EXPECT_EQ(pending, 7);
    ASSERT_EQ(catalogue.size(), 3u);
    EXPECT_EQ(catalogue[1][ccBackupName], "at-limit.QBU");
    EXPECT_EQ(catalogue[2][ccBackupName], "new.QBU");
    EXPECT_FALSE(fs::exists(target / "old.QBU"));
    EXPECT_TRUE(fs::exists(target / "at-limit.QBU"));
    EXPECT_TRUE(fs::exists(target / "new.QBU"));
    // The record naming ../outside.QBU is gone from the catalogue, yet the file it names outside
    // target is still there.
    EXPECT_TRUE(fs::exists(outside));
}

} // namespace
} // namespace ulvex
