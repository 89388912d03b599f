/*
 * Tests the immediate-backup path. ImmediateQueue keeps a table of changed files: a header row,
 * then one record per file with the time first seen, the change count and the path.
 * RunImmediatePass turns a list of paths into one version archive each in the target folder and
 * lists them in a catalogue that the engine can read and restore. Queue tests feed change, delete
 * and rename events against real files in a temporary folder and compare the records left. Pass
 * tests inject the clock through the options, so archive names, catalogue dates and the age limit
 * can be checked exactly.
 */
#include "backup/immediate_pass.h"
#include "backup/immediate_queue.h"

#include "common/job_lists.h"
#include "common/time_stamp.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ulvex {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;

// Row 0 of a queue table is its header and records start at row 1, which is why the loops below
// begin at r = 1.
Table emptyQueue()
{
    return Table{{"Time", "Changes", "File"}};
}

// A queue event: created/modified, deleted or renamed.
struct Event {
    // Only 'c' and 'd' are matched explicitly; the loop below treats any other value as a rename.
    char kind; // 'c', 'd' or 'r'
    std::string from;
    std::string to;
};

struct QueueCase {
    const char* what;
    std::vector<Event> events;
    // Each expected row holds the change count as text and the path relative to the temp folder;
    // the first-seen time is checked separately.
    Table expected; // records: changes, path (relative to the watched folder)
};

TEST(ImmediateQueueTest, ChangesAreQueuedByTheRules)
{
    // In the case-insensitive case, A.TXT adds to the a.txt record and the first spelling is kept.
    // In the longer-path case, deleting b.txt.old removes only its own record, so b.txt keeps
    // count 1.
    const std::vector<QueueCase> cases = {
        {"three changes give one record with count 3",
         {{'c', "a.txt", ""}, {'c', "a.txt", ""}, {'c', "a.txt", ""}},
         {{"3", "a.txt"}}},
        {"the path is found without regard to case",
         {{'c', "a.txt", ""}, {'c', "A.TXT", ""}},
         {{"2", "a.txt"}}},
        {"a deleted file loses its record",
         {{'c', "a.txt", ""}, {'c', "b.txt", ""}, {'d', "a.txt", ""}},
         {{"1", "b.txt"}}},
        {"a rename replaces the record by one of the new name with count 1",
         {{'c', "a.txt", ""}, {'c', "a.txt", ""}, {'r', "a.txt", "b.txt"}},
         {{"1", "b.txt"}}},
        {"a folder is never queued", {{'c', "sub", ""}}, {}},
        {"a path under an ignored fragment is not queued", {{'c', "Temp/x.txt", ""}}, {}},
        {"a file that no longer exists is not queued", {{'c', "gone.txt", ""}}, {}},
        {"a longer path does not count as the queued one",
         {{'c', "b.txt", ""}, {'c', "b.txt.old", ""}, {'d', "b.txt.old", ""}},
         {{"1", "b.txt"}}},
    };
    for (const QueueCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh folder and queue, so counts never carry over between cases.
        TempDir dir;
        // Temp/x.txt exists on disk, so its absence from the queue comes from the ignore list and
        // not from a missing file; gone.txt is never written.
        for (const char* name : {"a.txt", "b.txt", "b.txt.old", "Temp/x.txt"})
            dir.write(name, "x");
        fs::create_directories(dir.path() / "sub");
        // The fragment is lower case while the path uses Temp, so the ignore match must disregard
        // case.
        const std::vector<std::string> ignore = {"/temp/"};
        Table table = emptyQueue();
        ImmediateQueue queue(table);
        // All events share one time, so every record must show 14:05:09 as first seen.
        const std::tm now = MakeLocalTime(2024, 1, 31, 14, 5, 9);
        for (const Event& e : c.events) {
            const std::string from = (dir.path() / e.from).string();
            if (e.kind == 'c')
                queue.changed(from, now, ignore);
            else if (e.kind == 'd')
                queue.deleted(from, ignore);
            else {
                // The file is renamed on disk before the queue is told, so the new name already
                // exists when renamed checks it.
                fs::rename(from, dir.path() / e.to);
                queue.renamed(from, (dir.path() / e.to).string(), now, ignore);
            }
        }
        Table got;
        for (std::size_t r = 1; r < table.size(); ++r) {
            EXPECT_EQ(table[r][iqFirstSeen], "14:05:09");
            // Records hold absolute paths; making them relative keeps the expected tables
            // independent of where the temp folder lies.
            got.push_back({table[r][iqChanges], fs::path(table[r][iqPath]).lexically_relative(dir.path()).string()});
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(ImmediateQueueTest, CleaningDropsMarksAndVanishedFiles)
{
    TempDir dir;
    dir.write("a.txt", "x");
    const std::string a = (dir.path() / "a.txt").string();
    Table table = emptyQueue();
    // This path has surrounding spaces and a trailing '?'. The expected table shows clean trims it
    // back to the plain path, drops the vanished file and the empty path, and returns the paths
    // that remain.
    table.push_back({"10:00:00", "1", " " + a + "? "});
    table.push_back({"10:00:00", "1", (dir.path() / "gone.txt").string()});
    table.push_back({"10:00:00", "1", ""});
    ImmediateQueue queue(table);
    EXPECT_EQ(queue.clean(), std::vector<std::string>{a});
    EXPECT_EQ(table, (Table{emptyQueue()[0], {"10:00:00", "1", a}}));
}

class ImmediatePassTest : public ::testing::Test {
protected:
    // Builds options for a pass into target with a fixed clock; removeMinutes defaults to 1440,
    // which is 24 hours, the age beyond which old versions are removed.
    ImmediatePassOptions options(std::tm now, int removeMinutes = 1440)
    {
        ImmediatePassOptions o;
        o.target = target.string();
        o.removeMinutes = removeMinutes;
        o.clock = [now] { return now; };
        return o;
    }

    TempDir dir;
    // Declared after dir, so it is built from the already created temp folder; the versions folder
    // itself is created only by tests that need it.
    fs::path target = dir.path() / "versions";
    TBackupFile engine;
};

TEST_F(ImmediatePassTest, SavesEachFileAsAVersionTheEngineRestores)
{
    fs::create_directories(target);
    dir.write("w/a.txt", "first");
    dir.write("w/b_c.txt", "other");
    // The two b files differ only by '_' against '/'. The check that their catalogue rows carry
    // different archive names makes sure they cannot share one archive.
    dir.write("w/b/c.txt", "same safe name");
    const std::vector<std::string> paths = {(dir.path() / "w/a.txt").string(),
                                            (dir.path() / "w/b_c.txt").string(),
                                            (dir.path() / "w/b/c.txt").string()};
    const std::tm now = MakeLocalTime(2024, 1, 31, 14, 5, 9);
    const ImmediatePassResult result = RunImmediatePass(engine, paths, options(now));
    EXPECT_EQ(result.saved, paths);
    EXPECT_TRUE(result.failed.empty());

    const Table catalogue = ReadCatalogue(target.string(), CatalogueHeader::Desktop);
    // The header plus one row per saved path, in the order the paths were given.
    ASSERT_EQ(catalogue.size(), 4u);
    EXPECT_EQ(catalogue[0], (TableRow{"Org.Name", "DateTime", "BackupName"}));
    EXPECT_NE(catalogue[2][ccBackupName], catalogue[3][ccBackupName]);
    for (std::size_t r = 1; r < catalogue.size(); ++r) {
        EXPECT_EQ(catalogue[r][ccOriginalName], paths[r - 1]);
        // The catalogue date is the clock value written as yyyy-mm-dd__hh_mm_ss.
        EXPECT_EQ(catalogue[r][ccDateTime], "2024-01-31__14_05_09");
        std::vector<std::string> files;
        std::string title;
        // Each archive must be readable by the engine, titled UlvexBackup and hold exactly one
        // file.
        ASSERT_TRUE(engine.ReadArchiveInfo((target / catalogue[r][ccBackupName]).string(), &files, title));
        EXPECT_EQ(title, "UlvexBackup");
        ASSERT_EQ(files.size(), 1u);
    }
    // The first version puts the old content back over a later change.
    dir.write("w/a.txt", "second");
    // With RestoreFullPath and an empty target, the restore writes back to the stored path, so
    // w/a.txt itself is overwritten.
    engine.RestoreFullPath = true;
    ASSERT_TRUE(engine.Restore((target / catalogue[1][ccBackupName]).string(), ""));
    EXPECT_EQ(readFile(dir.path() / "w/a.txt"), "first");
}

TEST_F(ImmediatePassTest, RemovesVersionsOlderThanTheLimitOnly)
{
    fs::create_directories(target);
    dir.write("a.txt", "x");
    const std::vector<std::string> paths = {(dir.path() / "a.txt").string()};
    ASSERT_EQ(RunImmediatePass(engine, paths, options(MakeLocalTime(2024, 1, 30, 10, 0, 0))).saved.size(), 1u);
    // VersionArchiveName builds the archive name from the catalogue date form and the original
    // path, so the test finds the file without reading the catalogue.
    const std::string old = VersionArchiveName("2024-01-30__10_00_00", paths[0]);
    ASSERT_TRUE(fs::exists(target / old));

    // Exactly at the limit it stays; a second later it goes.
    EXPECT_EQ(RunImmediatePass(engine, {}, options(MakeLocalTime(2024, 1, 31, 10, 0, 0))).removedVersions, 0);
    EXPECT_TRUE(fs::exists(target / old));
    // Worked example: the version was saved 30 Jan 10:00:00 with a limit of 1440 minutes. At 31
    // Jan 10:00:00 it is exactly 1440 minutes old and stays; at 10:00:01 it is one second over and
    // goes.
    EXPECT_EQ(RunImmediatePass(engine, {}, options(MakeLocalTime(2024, 1, 31, 10, 0, 1))).removedVersions, 1);
    EXPECT_FALSE(fs::exists(target / old));
    // The removed version's catalogue row goes too, leaving only the header.
    EXPECT_EQ(ReadCatalogue(target.string(), CatalogueHeader::Desktop).size(), 1u);
}

TEST_F(ImmediatePassTest, WhatCannotBeSavedStaysQueuedWithoutArchives)
{
    dir.write("a.txt", "x");
    const std::vector<std::string> paths = {(dir.path() / "a.txt").string()};
    const std::tm now = MakeLocalTime(2024, 1, 31, 14, 5, 9);

    // No target folder: the archive cannot be made.
    ImmediatePassResult missing = RunImmediatePass(engine, paths, options(now));
    // Nothing is saved, and the path is reported as failed so it can stay queued.
    EXPECT_EQ(missing.failed, paths);
    EXPECT_TRUE(missing.saved.empty());

    // A catalogue that cannot be written: the new version is taken back.
    fs::create_directories(target / kCatalogueFileName / "blocked");
    // A folder under the catalogue's name makes writing the catalogue fail. The archive already
    // made must then be deleted, so only that folder remains in target.
    ImmediatePassResult unwritten = RunImmediatePass(engine, paths, options(now));
    EXPECT_FALSE(unwritten.catalogueWritten);
    EXPECT_EQ(unwritten.failed, paths);
    EXPECT_TRUE(unwritten.saved.empty());
    for (const auto& entry : fs::directory_iterator(target))
        EXPECT_EQ(entry.path().filename(), kCatalogueFileName);

    // An empty target: no pass at all.
    ImmediatePassOptions none = options(now);
    // A target of blank space counts as empty: the pass reports no failures, not even for the
    // given path.
    none.target = " ";
    EXPECT_TRUE(RunImmediatePass(engine, paths, none).failed.empty());
}

TEST(KeptChangesTest, GivesTheChangesInOrderOnce)
{
    KeptChanges kept;
    kept.keep(false, "/w/a.txt");
    kept.keep(true, "/w/b.txt");
    const auto changes = kept.take();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_FALSE(changes[0].added);
    EXPECT_EQ(changes[1].path, "/w/b.txt");
    // take returns the changes in the order kept and empties the store, so a second take gives
    // nothing.
    EXPECT_TRUE(kept.take().empty());
}

} // namespace
} // namespace ulvex
