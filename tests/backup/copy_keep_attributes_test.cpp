/*
 * Checks CopyKeepAttributes(move, source, target), which returns 0 or a set of the bits
 * kCopyFolderNotCreated and kCopyFailed. Each test works in its own temporary folder. A missing
 * source returns 0 and changes nothing, while a move over a read-only target carries over the
 * source's content, mode and modification time and removes the source. With move false the source
 * stays, and missing target folders are created. Failures never lose the source, never touch an
 * existing target or folder, and leave no temporary file, and two names for one file are left
 * alone.
 */
#include "backup/copy_keep_attributes.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>

namespace ulvex {
namespace {

namespace fs = std::filesystem;

// Returns the permission bits, including setuid, setgid and sticky (07777), or 0 when stat fails.
mode_t modeOf(const fs::path& file)
{
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(CopyKeepAttributes, MissingSourceChangesNothing)
{
    test::TempDir dir;
    auto target = dir.write("target.txt", "keep");
    EXPECT_EQ(CopyKeepAttributes(true, (dir.path() / "none").string(), target.string()), 0);
    EXPECT_EQ(test::readFile(target), "keep");
}

// The source is mode r--r----- and dated 1000000000 seconds, and the target is owner read-only and
// longer. The result must hold exactly the source text, with nothing left of the longer old
// content, and the source's mode.
TEST(CopyKeepAttributes, MovesOverReadOnlyTargetKeepingReadOnlyAndTime)
{
    test::TempDir dir;
    auto source = dir.write("old/legacy.ini", "legacy content");
    auto target = dir.write("new/current.cfg", "current content, longer than the legacy one");
    fs::permissions(source, fs::perms::owner_read | fs::perms::group_read);
    fs::permissions(target, fs::perms::owner_read);
    timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

    EXPECT_EQ(CopyKeepAttributes(true, source.string(), target.string()), 0);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(test::readFile(target), "legacy content");
    EXPECT_EQ(modeOf(target), static_cast<mode_t>(S_IRUSR | S_IRGRP));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
}

TEST(CopyKeepAttributes, CreatesTargetFolderAndKeepsSourceWhenAsked)
{
    test::TempDir dir;
    auto source = dir.write("a.txt", "data");
    auto target = dir.path() / "deep" / "er" / "b.txt";
    EXPECT_EQ(CopyKeepAttributes(false, source.string(), target.string()), 0);
    EXPECT_EQ(test::readFile(target), "data");
    EXPECT_EQ(test::readFile(source), "data");
}

TEST(CopyKeepAttributes, FailedCopyNeverLosesTheSource)
{
    test::TempDir dir;
    auto source = dir.write("a.txt", "only copy");
    // The target's folder cannot be made: a file is in the way.
    dir.write("blocker", "x");
    // "blocker" is a file, so the folder blocker/ cannot be made. Only the folder bit is set, not
    // kCopyFailed.
    int folderFailed =
        CopyKeepAttributes(true, source.string(), (dir.path() / "blocker" / "b.txt").string());
    EXPECT_TRUE(folderFailed & kCopyFolderNotCreated);
    EXPECT_FALSE(folderFailed & kCopyFailed);
    // The target is a folder: the copy itself fails and the folder is untouched.
    fs::create_directory(dir.path() / "folder");
    auto folderMode = modeOf(dir.path() / "folder");
    // Copying onto an existing folder sets kCopyFailed, and the folder's mode stays the same.
    int copyFailed = CopyKeepAttributes(true, source.string(), (dir.path() / "folder").string());
    EXPECT_TRUE(copyFailed & kCopyFailed);
    EXPECT_EQ(modeOf(dir.path() / "folder"), folderMode);
    EXPECT_EQ(test::readFile(source), "only copy");
    // A folder as source cannot be copied; an existing target keeps its content.
    auto target = dir.write("kept.txt", "old target");
    EXPECT_TRUE(CopyKeepAttributes(true, (dir.path() / "folder").string(), target.string()) &
                kCopyFailed);
    EXPECT_EQ(test::readFile(target), "old target");
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
    // No temporary file is left behind.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    // Only the four names written by the test remain, so no leftover from the failed attempts.
    EXPECT_EQ(names, (std::set<std::string>{"a.txt", "blocker", "folder", "kept.txt"}));
}

TEST(CopyKeepAttributes, SameFileUnderTwoNamesIsLeftAlone)
{
    test::TempDir dir;
    auto source = dir.write("a.txt", "data");
    fs::create_hard_link(source, dir.path() / "b.txt");
    // b.txt is a hard link to a.txt, and the second call uses one path twice. Both return 0 and
    // keep the data, even though move is true.
    EXPECT_EQ(CopyKeepAttributes(true, source.string(), (dir.path() / "b.txt").string()), 0);
    EXPECT_EQ(test::readFile(source), "data");
    EXPECT_EQ(CopyKeepAttributes(true, source.string(), source.string()), 0);
    EXPECT_EQ(test::readFile(source), "data");
}

} // namespace
} // namespace ulvex
