/*
 * Checks that DiskArchiveName names a run after its start minute as yyyymmdd-hhmm, with .QBU for a
 * full run and .QBI for an incremental one. It steps a minute on while a file in either target
 * folder already uses that stem with some extension. It also checks that FreeSpace tells a missing
 * folder by returning -1.
 */
#include "backup/disk_archive_name.h"
#include "backup/free_space.h"

#include "common/time_stamp.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace ulvex {
namespace {

TEST(DiskArchiveName, TakesTheFirstMinuteNoTargetFolderUsesYet)
{
    const std::tm start = MakeLocalTime(2026, 12, 31, 23, 58, 41);
    struct Case {
        std::vector<std::string> first;   // files in the first target folder
        std::vector<std::string> second;  // files in the second
        TBackupMode mode;
        std::string expected;
    };
    // In the fifth case 23:58 and 23:59 are taken across the two folders, so the name rolls into
    // 2027; in the last case a stem without extension and a prefixed name block nothing.
    const Case cases[] = {
        {{}, {}, bmAll, "20261231-2358.QBU"},
        {{}, {}, bmIncremental, "20261231-2358.QBI"},
        {{"20261231-2358.QBU"}, {}, bmIncremental, "20261231-2359.QBI"},
        {{"20261231-2358.002"}, {}, bmAll, "20261231-2359.QBU"},
        {{"20261231-2358.QBI"}, {"20261231-2359.QBU"}, bmAll, "20270101-0000.QBU"},
        {{"20261231-2358"}, {"x20261231-2358.QBU"}, bmAll, "20261231-2358.QBU"},
    };
    for (const auto& c : cases) {
        test::TempDir first, second;
        for (const auto& f : c.first)
            first.write(f, "x");
        for (const auto& f : c.second)
            second.write(f, "x");
        EXPECT_EQ(DiskArchiveName(start, c.mode, {first.str(), second.str()}), c.expected)
            << (c.first.empty() ? "" : c.first[0]);
    }
}

TEST(DiskArchiveName, FreeSpaceTellsAMissingFolderFromAnExistingOne)
{
    test::TempDir dir;
    EXPECT_GT(FreeSpace(dir.str()), 0);
    EXPECT_EQ(FreeSpace((dir.path() / "missing").string()), -1);
}

} // namespace
} // namespace ulvex
