/*
 * Tests how the data folder is chosen. An explicit data folder wins. Root uses the fixed system
 * folder. Anyone else uses the XDG data home if it is absolute, or else the home's .local/share. A
 * trailing slash is dropped each time. Also checks that the program folder ends with a slash and
 * is the folder of this test binary.
 */
#include "platform/data_folder.h"
#include "platform/program_folder.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace ulvex {
namespace {

struct FolderCase {
    bool root;
    const char* dataDir;
    const char* xdg;
    const char* home;
    const char* expected;
};

TEST(DataFolder, FollowsTheFolderRule)
{
    // A relative XDG value is ignored, just like an empty one. A root user ignores XDG and home
    // alike. An XDG value of "/" gives "/ulvexbackup".
    const FolderCase cases[] = {
        {false, "/srv/ub", "/x", "/home/a", "/srv/ub"},
        {true, "/srv/ub/", "", "", "/srv/ub"},
        {true, "", "/x", "/home/a", "/var/lib/ulvexbackup"},
        {false, "", "/data/xdg/", "/home/a", "/data/xdg/ulvexbackup"},
        {false, "", "", "/home/a", "/home/a/.local/share/ulvexbackup"},
        {false, "", "relative", "/home/a/", "/home/a/.local/share/ulvexbackup"},
        {false, "", "/", "/home/a", "/ulvexbackup"},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(std::string(c.dataDir) + "|" + c.xdg + "|" + c.home);
        EXPECT_EQ(dataFolderPathFor(c.root, c.dataDir, c.xdg, c.home), c.expected);
    }
}

TEST(DataFolder, EnvironmentVariableWins)
{
    test::TempDir dir;
    // The variable's value ends in a slash; the path returned does not.
    test::ScopedEnv env("ULVEXBACKUP_DATA_DIR", dir.str() + "/");
    EXPECT_EQ(dataFolderPath(), dir.str());
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram)
{
    std::string folder = programFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // The test binary itself is named platform_tests.
    EXPECT_EQ(folder + "platform_tests", programFilePath());
}

} // namespace
} // namespace ulvex
