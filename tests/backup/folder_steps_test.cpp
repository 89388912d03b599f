/*
 * Tests WaitForFolder and DeleteFilesInFolder. WaitForFolder looks for a folder with the given
 * pause between looks. It returns the number of pauses used before the folder appeared, or
 * kFolderWaits when it never does; a plain file does not count as the folder. DeleteFilesInFolder
 * deletes a folder's files and links but not its subfolders. It returns true for an empty or
 * missing folder, and false when a file stays or the path is a file.
 */
#include "backup/delete_files.h"
#include "backup/wait_for_folder.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ulvex {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(WaitForFolderTest, LooksFiveTimesAtMost) {
    TempDir dir;
    const std::string later = (dir.path() / "later").string();
    int pauses = 0;
    // The folder appears during the third pause (as after 1.2 s of 500 ms
    // pauses); the fourth look finds it.
    auto pause = [&] {
        if (++pauses == 3) fs::create_directory(later);
    };
    EXPECT_EQ(WaitForFolder(later, pause), 3);

    // The counter is shared with the lambda, so it is reset; an existing folder is found without
    // any pause.
    pauses = 0;
    EXPECT_EQ(WaitForFolder(dir.str(), pause), 0);
    EXPECT_EQ(WaitForFolder((dir.path() / "never").string(), [] {}), kFolderWaits);
    EXPECT_EQ(WaitForFolder(dir.write("file", "x").string(), [] {}), kFolderWaits) << "a file is no folder";
}

TEST(DeleteFilesInFolderTest, DeletesFilesAndLeavesSubFolders) {
    TempDir dir;
    dir.write("a.txt", "1");
    dir.write(".hidden", "2");
    dir.write("sub/keep.txt", "3");
    // The link points at sub, so following it would empty sub; keep.txt must survive.
    fs::create_symlink(dir.path() / "sub", dir.path() / "link-to-sub");

    EXPECT_TRUE(DeleteFilesInFolder(dir.str()));
    EXPECT_FALSE(fs::exists(dir.path() / "a.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / ".hidden"));
    EXPECT_FALSE(fs::is_symlink(dir.path() / "link-to-sub")) << "a link is removed, not followed";
    EXPECT_TRUE(fs::exists(dir.path() / "sub/keep.txt"));
}

TEST(DeleteFilesInFolderTest, ReportsFilesThatStay) {
    TempDir dir;
    const fs::path readOnly = dir.write("locked.txt", "1");
    dir.write("other.txt", "2");
    fs::permissions(readOnly, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    // A trailing slash on the folder is accepted.
    EXPECT_FALSE(DeleteFilesInFolder(dir.str() + "/"));
    EXPECT_TRUE(fs::exists(readOnly));
    EXPECT_FALSE(fs::exists(dir.path() / "other.txt")) << "the other files go all the same";
}

TEST(DeleteFilesInFolderTest, EmptyOrMissingFolderIsSuccess) {
    TempDir dir;
    EXPECT_TRUE(DeleteFilesInFolder(dir.str()));
    EXPECT_TRUE(DeleteFilesInFolder((dir.path() / "missing").string()));
    EXPECT_FALSE(DeleteFilesInFolder(dir.write("file", "x").string())) << "a file is no folder to empty";
}

} // namespace
} // namespace ulvex
