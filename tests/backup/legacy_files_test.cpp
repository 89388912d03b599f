/*
 * Tests MigrateLegacyFiles, which moves data files from the program folder given to InitFileNames
 * into the data folder set by ULVEXBACKUP_DATA_DIR. A legacy file replaces the current one, keeps
 * its permissions and is removed, so the move happens once. If the legacy file cannot be removed,
 * the current file is left untouched.
 */
#include "backup/legacy_files.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ulvex {
namespace {

namespace fs = std::filesystem;

TEST(MigrateLegacyFiles, LegacyContentWinsAndMovesOnce)
{
    test::TempDir data;
    test::TempDir program;
    test::ScopedEnv env("ULVEXBACKUP_DATA_DIR", data.str());
    auto legacySchedule = program.write("ulvexbackup.sch", "legacy schedule\r\n");
    auto legacyNotes = program.write("ulvexbackup.not", "read-only notes\r\n");
    // Read-only notes check that the moved file keeps its mode and that a read-only source still
    // moves.
    fs::permissions(legacyNotes, fs::perms::owner_read);
    data.write("schedule.csv", "newer schedule\r\n");

    TFenP names;
    ASSERT_EQ(InitFileNames(names, program.str() + "/ulvexbackup"), 0);
    // The settings file of old lies in /etc, outside the test's folders.
    ASSERT_EQ(names.legacy.front().from, "/etc/ulvexbackup.ini");
    // Dropping that first entry keeps the migration from touching a system file outside the temp
    // folders.
    names.legacy.erase(names.legacy.begin());
    MigrateLegacyFiles(names);

    EXPECT_EQ(test::readFile(names.scheduleFile), "legacy schedule\r\n");
    EXPECT_EQ(test::readFile(names.notesFile), "read-only notes\r\n");
    EXPECT_FALSE(fs::exists(legacySchedule));
    EXPECT_FALSE(fs::exists(legacyNotes));
    struct stat st {};
    ASSERT_EQ(::stat(names.notesFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
    // Nothing left to move at the next start.
    data.write("schedule.csv", "edited\r\n");
    // The edit survives a second call, as no legacy file is left to move over it.
    MigrateLegacyFiles(names);
    EXPECT_EQ(test::readFile(names.scheduleFile), "edited\r\n");
}

TEST(MigrateLegacyFiles, ALegacyFileThatCannotBeRemovedDoesNotOverwrite)
{
    // Folder permissions do not stop root from deleting, so the check would not hold.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may delete from any folder";
    test::TempDir data;
    test::TempDir program;
    test::ScopedEnv env("ULVEXBACKUP_DATA_DIR", data.str());
    auto legacy = program.write("ulvexbackup.sch", "legacy schedule\r\n");
    data.write("schedule.csv", "current schedule\r\n");
    // A read-only program folder blocks deleting the legacy file; permissions are restored before
    // the checks so the temp folder can be removed.
    fs::permissions(program.path(), fs::perms::owner_read | fs::perms::owner_exec);

    TFenP names;
    ASSERT_EQ(InitFileNames(names, program.str() + "/ulvexbackup"), 0);
    MigrateLegacyFiles(names);
    fs::permissions(program.path(), fs::perms::owner_all);

    EXPECT_EQ(test::readFile(names.scheduleFile), "current schedule\r\n");
    EXPECT_TRUE(fs::exists(legacy));
}

} // namespace
} // namespace ulvex
