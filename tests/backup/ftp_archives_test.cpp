/*
 * Tests MakeFtpArchives, which packs each active record of an FtpFileList into an archive of its
 * own in a work folder through the TBackupFile engine. It stores each archive's name in the
 * record's backupFileName. SetUp scans three source files, marks the list changed and keeps only
 * the two ending in c.txt active. The tests check archive names, contents and titles, splitting
 * into volumes, and the outcome for a missing work folder and for abort.
 */
#include "backup/ftp_archives.h"
#include "backup/ftp_scan.h"
#include "common/safe_name.h"
#include "engine/backup_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace ulvex {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

Names filesIn(const fs::path& folder)
{
    Names names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string randomBytes(std::size_t size)
{
    // The fixed seed gives the same incompressible bytes on every run, so the volume split is
    // repeatable.
    std::mt19937_64 random(42);
    std::string data(size, '\0');
    for (char& c : data)
        c = static_cast<char>(random() & 0xff);
    return data;
}

FtpRunHooks noWait()
{
    FtpRunHooks hooks;
    // Waits are skipped, so the tests spend no time pausing.
    hooks.wait = [](int) {};
    return hooks;
}

class FtpArchives : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.write("src/a/b_c.txt", "first");
        dir.write("src/a/b/c.txt", "second");
        dir.write("src/same.txt", "unchanged");
        fs::create_directories(work());
        ScanFtpSource(list, (dir.path() / "src").string(), "*.*", true, {});
        list.markChanged();
        for (FtpFileRecord& record : list.records)
            record.active = record.fqfn.ends_with("c.txt");
    }
    fs::path work() const { return dir.path() / "work"; }

    test::TempDir dir;
    FtpFileList list;
    TBackupFile engine;
};

TEST_F(FtpArchives, OneArchivePerActiveFileEachUnderItsOwnName)
{
    // The leftover must be gone afterwards: only the two new archives are expected.
    dir.write("work/leftover.QBF", "from an earlier run");
    const FtpArchiveOutcome outcome = MakeFtpArchives(engine, list, work().string(), "My Docs", noWait());
    EXPECT_EQ(outcome.count, 2);
    EXPECT_FALSE(outcome.compressFailed());

    // Both active paths, a/b_c.txt and a/b/c.txt, are expected to share this base, with the second
    // archive taking a _2 suffix.
    const std::string base = SafeName((dir.path() / "src" / "a" / "b_c.txt").string());
    ASSERT_EQ(filesIn(work()), (Names{base + ".QBF", base + "_2.QBF"}));
    for (const FtpFileRecord& record : list.records) {
        if (!record.active)
            continue;
        const std::string archive = (work() / record.backupFileName).string();
        ASSERT_TRUE(engine.TestArchive(archive)) << record.fqfn;
        Names stored;
        std::string title;
        ASSERT_TRUE(engine.ReadArchiveInfo(archive, &stored, title));
        EXPECT_EQ(title, "My Docs");
        ASSERT_FALSE(stored.empty());
        EXPECT_NE(stored.back().find(record.fqfn), std::string::npos) << stored.back();

        // Restoring with full paths below another folder gives the file back.
        const fs::path restored = dir.path() / "restored";
        ASSERT_TRUE(engine.Restore(archive, restored.string()));
        // fqfn is absolute, so the restored copy sits at the source's full path below restored.
        EXPECT_EQ(test::readFile(restored.string() + record.fqfn), test::readFile(record.fqfn));
    }
    // The run leaves the engine without archive flags, at maximum compression and with
    // 10,000,000-byte volumes.
    EXPECT_FALSE(engine.SetArchiveFlag);
    EXPECT_EQ(engine.CompressionLevel, clMax);
    EXPECT_EQ(engine.MaxSize, 10000000);
}

TEST_F(FtpArchives, AFileLargerThanAVolumeIsSplit)
{
    // 10,500,000 bytes exceed one 10,000,000-byte volume, so the archive spills into a .002 file.
    dir.write("src/big.bin", randomBytes(10500000));
    list = {};
    ScanFtpSource(list, (dir.path() / "src").string(), "big.bin", false, {});
    list.markChanged();
    ASSERT_EQ(MakeFtpArchives(engine, list, work().string(), "job", noWait()).count, 1);
    // Drops the four-character .QBF extension.
    const std::string base = list.records[0].backupFileName.substr(0, list.records[0].backupFileName.size() - 4);
    EXPECT_EQ(filesIn(work()), (Names{base + ".002", base + ".QBF"}));
    EXPECT_LE(fs::file_size(work() / (base + ".QBF")), 10000000u);
}

TEST_F(FtpArchives, EngineErrorWithNoLaterArchiveMeansCannotCompress)
{
    const std::string missingWork = (dir.path() / "no" / "work").string();
    const FtpArchiveOutcome outcome = MakeFtpArchives(engine, list, missingWork, "job", noWait());
    EXPECT_TRUE(outcome.compressFailed());
}

TEST_F(FtpArchives, AbortMakesNoArchives)
{
    FtpRunHooks hooks = noWait();
    hooks.abortRequested = [] { return true; };
    const FtpArchiveOutcome outcome = MakeFtpArchives(engine, list, work().string(), "job", hooks);
    EXPECT_TRUE(outcome.aborted);
    EXPECT_EQ(outcome.count, 0);
    EXPECT_TRUE(filesIn(work()).empty());
}

} // namespace
} // namespace ulvex
