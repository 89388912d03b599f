/*
 * Tests a store that keeps a per-file archive flag in a database file. A file counts as flagged
 * until it is cleared, and it counts as flagged again once its recorded state no longer matches
 * the file; a missing file always reads as flagged. A run groups changes into one transaction that
 * other connections see only after commit. A scan reads one snapshot that commits from other
 * connections neither block nor change.
 */
#include "platform/archive_flag_store.h"

#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <gtest/gtest.h>

namespace ulvex {
namespace {

class ArchiveFlagStoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // The database lives in the same temporary folder as the file, so each test starts with no
    // flags recorded.
    std::string db = dir.str() + "/archiveflags.db";
    // The file must exist before the store is asked about it, since a missing file always reads as
    // set.
    std::string file = dir.write("data/a.txt", "one").string();
};

TEST_F(ArchiveFlagStoreTest, AttributeIsSetUntilClearedAndAgainAfterAChange)
{
    auto store = ArchiveFlagStore::open(db);
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->isArchiveSet(file));
    ASSERT_TRUE(store->clearArchiveFlag(file));
    EXPECT_FALSE(store->isArchiveSet(file));

    std::ofstream(file, std::ios::app) << "more";
    // Appending changes the size and times, so the cleared flag no longer matches the file.
    EXPECT_TRUE(store->isArchiveSet(file)); // size and times differ

    ASSERT_TRUE(store->clearArchiveFlag(file));
    ::chmod(file.c_str(), 0600); // only the ctime changes
    EXPECT_TRUE(store->isArchiveSet(file));

    ASSERT_TRUE(store->clearArchiveFlag(file));
    ASSERT_TRUE(store->setArchiveFlag(file));
    EXPECT_TRUE(store->isArchiveSet(file));
    // A missing file reads as set, and clearing it fails because there is no state to record.
    EXPECT_TRUE(store->isArchiveSet(dir.str() + "/missing"));
    EXPECT_FALSE(store->clearArchiveFlag(dir.str() + "/missing"));
}

TEST_F(ArchiveFlagStoreTest, ARunIsOneTransactionSharedThroughTheDatabase)
{
    auto store = ArchiveFlagStore::open(db);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->beginRun());
    store->clearArchiveFlag(file);
    // The rollback drops the clear, so the flag reads as set again.
    store->rollbackRun();
    EXPECT_TRUE(store->isArchiveSet(file));

    ASSERT_TRUE(store->beginRun());
    store->clearArchiveFlag(file);
    ASSERT_TRUE(store->commitRun());
    // Closing the first store ensures the second connection can only see what was committed.
    store.reset();

    auto other = ArchiveFlagStore::open(db);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->isArchiveSet(file));
}

TEST_F(ArchiveFlagStoreTest, AScanReadsOneSnapshotAndHoldsUpNoCommit)
{
    auto scanning = ArchiveFlagStore::open(db);
    auto other = ArchiveFlagStore::open(db);
    ASSERT_TRUE(scanning && other);
    ASSERT_TRUE(scanning->beginReading());
    // A second scan on the same store is refused while one is open.
    EXPECT_FALSE(scanning->beginReading()); // one at a time
    EXPECT_TRUE(scanning->isArchiveSet(file));

    // The other program commits while the scan is open: no wait, no failure.
    ASSERT_TRUE(other->beginRun());
    ASSERT_TRUE(other->clearArchiveFlag(file));
    ASSERT_TRUE(other->commitRun());

    // The other connection's commit is not visible until the scan ends.
    EXPECT_TRUE(scanning->isArchiveSet(file)); // the scan's snapshot
    scanning->endReading();
    EXPECT_FALSE(scanning->isArchiveSet(file));
    // A run may follow a scan on the same connection.
    ASSERT_TRUE(scanning->beginRun());
    EXPECT_TRUE(scanning->setArchiveFlag(file));
    EXPECT_TRUE(scanning->commitRun());
    EXPECT_TRUE(other->isArchiveSet(file));
}

TEST_F(ArchiveFlagStoreTest, AStateTakenBeforeAChangeLeavesTheAttributeSet)
{
    auto store = ArchiveFlagStore::open(db);
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The state is taken from the open descriptor before the file is written, as a backup would
    // take it while reading.
    const auto opened = archiveFileState(fd);
    ::close(fd);
    ASSERT_TRUE(opened);
    std::ofstream(file, std::ios::app) << "written while the backup read the file";
    // Clearing with that earlier state records a state the file no longer has, so the flag stays
    // set.
    ASSERT_TRUE(store->clearArchiveFlag(file, *opened));
    EXPECT_TRUE(store->isArchiveSet(file));
}

TEST_F(ArchiveFlagStoreTest, ReportsADatabaseThatCannotBeOpened)
{
    std::string error;
    // A database in a missing folder cannot be opened; the error text is filled in.
    EXPECT_FALSE(ArchiveFlagStore::open(dir.str() + "/no/such/folder/x.db", &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace ulvex
