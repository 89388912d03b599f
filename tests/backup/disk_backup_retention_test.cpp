/*
 * Tests RemoveOldDiskArchives and RemovalCutoff. RemoveOldDiskArchives deletes dated .QBU full
 * archives, their .QBI incrementals and their numbered further volumes from one folder, and
 * returns how many it removed. RemovalCutoff turns today and an age limit into a yyyymmdd cutoff.
 * Each case writes its names into a fresh temporary folder and runs once against a fixed today.
 * The test then compares the surviving names and the returned count with what the case expects.
 */
#include "backup/disk_backup_retention.h"

#include "common/time_stamp.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace ulvex {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

// Every case runs on 15 March 2024; an age limit of 10 days puts the cutoff
// at 20240305.
const std::tm kToday = MakeLocalTime(2024, 3, 15, 9, 30);

// removed lists the names expected to be deleted; every other created name must survive, and the
// returned count must equal removed's size.
struct RetentionCase {
    const char* what;
    Names files;
    int maxAgeDays;
    int minKeep;
    Names removed;
};

// Lists every entry, subfolders too, so a folder that the removal skips still shows up in the
// comparison.
Names FilesIn(const fs::path& folder) {
    Names names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Trace of the boundary case: the cutoff is 20240305 and the full archives are dated 0301, 0304,
// 0305, 0306 and 0310. The newest full archive dated before the cutoff is 0304, so it, its further
// volumes and everything older go. The 0305 archive and its incremental stay.
const RetentionCase kCases[] = {
    {"fewer full archives than the minimum to keep plus two",
     {"20240101-0100.QBU", "20240102-0100.QBU", "20240103-0100.QBU", "20240101-1200.QBI"}, 10, 2, {}},
    {"minimum 0: all but the newest full archive are candidates",
     {"20240101-0100.QBU", "20240101-1200.QBI", "20240102-0100.002", "20240102-0100.QBU", "20240102-1300.QBI",
      "20240103-0100.QBU"},
     10, 0,
     {"20240101-0100.QBU", "20240101-1200.QBI", "20240102-0100.002", "20240102-0100.QBU"}},
    {"boundary: the newest candidate older than the cutoff date",
     {"20240301-0100.QBU", "20240302-0100.QBI", "20240304-0100.QBU", "20240304-0100.002", "20240304-0100.003",
      "20240305-0100.QBU", "20240305-0900.QBI", "20240306-0100.QBU", "20240310-0100.QBU"},
     10, 1,
     {"20240301-0100.QBU", "20240302-0100.QBI", "20240304-0100.QBU", "20240304-0100.002", "20240304-0100.003"}},
    {"no candidate older than the cutoff",
     {"20240305-0100.QBU", "20240310-0100.QBU", "20240314-0100.QBU", "20240301-0100.QBI"}, 10, 0, {}},
    {"age limit 0 keeps today's archives only from the boundary's side",
     {"20240314-2300.QBU", "20240315-0100.QBU", "20240315-0200.QBU"}, 0, 0, {"20240314-2300.QBU"}},
    {"other names never count and never go",
     {"20240101-0100.QBU", "20240102-0100.QBU", "zz.QBU", "backup.qbu", "notes.txt", "20240101-0100.QBU.bak",
      "2024010-0100.QBU", "20240101-01000.QBU", "20240101_0100.QBU", "20240101-0100.QB1"},
     10, 0, {"20240101-0100.QBU"}},
    {"extensions in any case",
     {"20240101-0100.qbu", "20240101-0050.qbi", "20240102-0100.Qbu"}, 10, 0,
     {"20240101-0100.qbu", "20240101-0050.qbi"}},
    {"negative minimum counts as 0",
     {"20240101-0100.QBU", "20240102-0100.QBU"}, 10, -3, {"20240101-0100.QBU"}},
};

TEST(DiskBackupRetentionTest, RemovesWhatTheRulesSay) {
    for (const RetentionCase& c : kCases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        for (const std::string& name : c.files) dir.write(name, "archive");

        const int removed = RemoveOldDiskArchives(dir.str(), c.maxAgeDays, c.minKeep, kToday);

        Names expected;
        for (const std::string& name : c.files)
            if (!c.removed.count(name)) expected.insert(name);
        EXPECT_EQ(FilesIn(dir.path()), expected);
        EXPECT_EQ(removed, static_cast<int>(c.removed.size()));
    }
}

TEST(DiskBackupRetentionTest, ReadOnlyArchiveAndFoldersStay) {
    test::TempDir dir;
    for (const char* name : {"20240101-0100.QBU", "20240101-0100.002", "20240102-0100.QBU", "20240103-0100.QBU"})
        dir.write(name, "archive");
    fs::create_directory(dir.path() / "20240101-0200.QBU");
    fs::permissions(dir.path() / "20240101-0100.002",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    // Two removals, the full archives of 1 and 2 January; the write-protected .002 volume stays
    // uncounted and the folder named like an archive is left.
    EXPECT_EQ(RemoveOldDiskArchives(dir.str(), 10, 0, kToday), 2);
    EXPECT_EQ(FilesIn(dir.path()), (Names{"20240101-0100.002", "20240101-0200.QBU", "20240103-0100.QBU"}));
}

TEST(DiskBackupRetentionTest, MissingFolderRemovesNothing) {
    test::TempDir dir;
    EXPECT_EQ(RemoveOldDiskArchives((dir.path() / "missing").string(), 10, 0, kToday), 0);
}

TEST(DiskBackupRetentionTest, CutoffCountsCalendarDays) {
    // 15 days before 15 March 2024 is the leap day, and 3 days before 3 January 2024 falls in
    // 2023; a huge limit must give the same day as 100000 instead of overflowing.
    EXPECT_EQ(RemovalCutoff(kToday, 10), "20240305");
    EXPECT_EQ(RemovalCutoff(kToday, 15), "20240229");
    EXPECT_EQ(RemovalCutoff(MakeLocalTime(2024, 1, 3), 3), "20231231");
    EXPECT_EQ(RemovalCutoff(kToday, 0), "20240315");
    EXPECT_EQ(RemovalCutoff(kToday, 2000000000), RemovalCutoff(kToday, 100000)) << "no overflow";
}

} // namespace
} // namespace ulvex
