// Archives made to harm the reader: memory bombs, names that are folders or
// too long, and destinations with links planted in them.
#include "engine/archive_format.h"
#include "engine/backup_file.h"
#include "engine/chunk_codec.h"

#include "support/archive_bytes.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ulvex {
namespace {

namespace fs = std::filesystem;

// The address and thread sanitizers reserve terabytes of shadow memory at
// start, so a limit on the address space cannot be tried under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kShadowMemorySanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kShadowMemorySanitizer = true;
#else
constexpr bool kShadowMemorySanitizer = false;
#endif
#else
constexpr bool kShadowMemorySanitizer = false;
#endif

// One compressed chunk that inflates to a full chunk of `fill`.
std::string bombChunk(char fill)
{
    // Every byte is the same, so the chunk compresses to far less than ChunkSize and the output
    // buffer, which is the same size as the input, is enough.
    const std::string plain(archive::ChunkSize, fill);
    std::vector<std::byte> out(archive::ChunkSize);
    std::size_t size = 0;
    ChunkCompressor compressor(9);
    EXPECT_EQ(compressor.compress(std::as_bytes(std::span(plain.data(), plain.size())), out, size),
              ChunkCompressor::Result::Compressed);
    // Only the first `size` bytes of `out` were written by the compressor, so only those are
    // returned.
    return std::string(reinterpret_cast<const char*>(out.data()), size);
}

// An archive whose stored file list inflates `chunks` times to a chunk of
// `fill`.
std::string fileListBomb(int chunks, char fill)
{
    test::ArchiveBytes bytes;
    // One entry is declared, stored under the archive's file-list name. The chunks appended below
    // make up that entry's content.
    bytes.header("bomb", 0, 1).str(archive::FileListName).i32(0x50210000).marker();
    const std::string chunk = bombChunk(fill);
    // The same compressed chunk is repeated, so the stored size grows by only one small chunk per
    // pass while the inflated list grows by a full ChunkSize. For example, 4000 passes inflate to
    // 4000 × ChunkSize bytes.
    for (int i = 0; i < chunks; ++i)
        bytes.chunk(chunk);
    return bytes.i32(0).i32(0).str();
}

// Runs `work` in a child process limited to `limitBytes` of address space;
// gives the child's exit code, or -1 when it died of a signal (an abort).
template <typename Work>
int exitCodeUnderMemoryLimit(rlim_t limitBytes, Work work)
{
    // The memory limit and any crash stay in the forked child, so the test process keeps its own
    // address space.
    const pid_t child = fork();
    if (child == 0) {
        // The soft and hard limits are both set, so the child cannot raise its limit again.
        const rlimit limit{limitBytes, limitBytes};
        setrlimit(RLIMIT_AS, &limit);
        // If `work` throws, for example std::bad_alloc under the limit, the catch-all below leaves
        // 99 as the exit code.
        int code = 99;  // an exception that escaped
        try {
            code = work();
        } catch (...) {
        }
        // _exit skips atexit handlers and static destructors, so the forked copy of the test
        // framework does not run its teardown a second time.
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal gives -1, which is never beInvalidArchive, so an abort or a crash
    // fails the expectation.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HostileArchive, AFileListBombIsAnInvalidArchiveWithinAMemoryLimit)
{
    if (kShadowMemorySanitizer)
        GTEST_SKIP() << "an address limit does not work with the address or thread sanitizer";
    test::TempDir dir;
    // Filled with line breaks, the list inflates into a great many empty lines. Filled with 'a',
    // it inflates into one line with no break at all. Each reader must reject both without using
    // up the memory.
    const std::string empties = dir.write("empties.QBU", fileListBomb(4000, '\n')).string();
    const std::string letters = dir.write("letters.QBU", fileListBomb(20000, 'a')).string();
    for (const std::string& archive : {empties, letters}) {
        // The limit is 1024 << 20 bytes, which is 1 GiB of address space. A reader that accepts
        // the bomb returns 1, and one that fails differently returns its own code, so only a clean
        // rejection equals beInvalidArchive.
        const int code = exitCodeUnderMemoryLimit(1024ull << 20, [&] {
            TBackupFile reader;
            std::vector<std::string> list;
            std::string title;
            if (reader.ReadArchiveInfo(archive, &list, title))
                return 1;
            return reader.ErrorCode();
        });
        EXPECT_EQ(code, beInvalidArchive) << archive;
    }
}

TEST(HostileArchive, AStoredListLineLongerThanAnyNameIsAnInvalidArchive)
{
    test::TempDir dir;
    // The line is one character over MaxNameLength, which is the smallest length that no stored
    // name can have.
    const std::string line(archive::MaxNameLength + 1, 'x');
    // The first list line, "/a", is a valid name. Only the second line is too long, so the whole
    // list is rejected, not just the first line read.
    const std::string bytes = test::ArchiveBytes()
                                  .header("long", 0, 1)
                                  .str(archive::FileListName).i32(0x50210000).rawSection("/a\r\n" + line)
                                  .i32(0)
                                  .str();
    const std::string archive = dir.write("a.QBU", bytes).string();
    TBackupFile reader;
    std::vector<std::string> list;
    std::string title;
    EXPECT_FALSE(reader.ReadArchiveInfo(archive, &list, title));
    EXPECT_EQ(reader.ErrorCode(), beInvalidArchive);
}

// An archive of the given (name, content) entries, raw sections.
std::string archiveOf(const std::vector<std::pair<std::string, std::string>>& entries)
{
    test::ArchiveBytes bytes;
    // The title is empty, and the entry count matches the number of sections written, so the
    // reader expects exactly these entries.
    bytes.header("", 0, static_cast<std::int64_t>(entries.size()));
    for (const auto& [name, content] : entries)
        bytes.str(name).i32(0x50210000).rawSection(content);
    return bytes.i32(0).str();
}

TEST(HostileArchive, LinksPlantedInTheDestinationAreNeverFollowed)
{
    test::TempDir dir;
    const fs::path dest = dir.path() / "dest";
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(dest);
    fs::create_directories(outside);
    const std::string victim = dir.write("victim.txt", "precious").string();
    // `sub` becomes a link to a folder outside the destination, and `file.txt` becomes a link to a
    // file outside it.
    fs::create_directory_symlink(outside, dest / "sub");
    fs::create_symlink(victim, dest / "file.txt");
    const std::string archive =
        dir.write("a.QBU", archiveOf({{"/sub/planted.txt", "evil"}, {"/file.txt", "new"}, {"/ok.txt", "ok"}}))
            .string();

    TBackupFile reader;
    reader.RestoreFullPath = true;
    // The restore as a whole still succeeds. The unsafe entry is recorded in SkippedList instead
    // of failing the restore.
    EXPECT_TRUE(reader.Restore(archive, dest.string()));
    EXPECT_FALSE(fs::exists(outside / "planted.txt"));
    EXPECT_EQ(test::readFile(victim), "precious");
    // The linked file is replaced by a regular file holding the new content, not written through.
    // Only the entry under the linked folder is skipped, so SkippedList has exactly one entry.
    EXPECT_FALSE(fs::is_symlink(dest / "file.txt"));
    EXPECT_EQ(test::readFile(dest / "file.txt"), "new");
    EXPECT_EQ(test::readFile(dest / "ok.txt"), "ok");
    ASSERT_EQ(reader.SkippedList.size(), 1u);
    EXPECT_NE(reader.SkippedList[0].find("sub/planted.txt"), std::string::npos) << reader.SkippedList[0];
}

TEST(HostileArchive, AFolderReplacedByALinkDuringTheRestoreIsNotFollowed)
{
    test::TempDir dir;
    const fs::path dest = dir.path() / "dest";
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    const std::string archive =
        dir.write("a.QBU", archiveOf({{"/a/1.txt", "one"}, {"/a/2.txt", "two"}, {"/a/3.txt", "three"}})).string();

    TBackupFile reader;
    reader.RestoreFullPath = true;
    // After the first file, the folder it went to is moved away and a link
    // to another folder takes its name.
    reader.OnRestoreFile = [&](TBackupFile&, std::string& target, DosDateTime, bool&) {
        // The check runs just before 2.txt is written, so 1.txt is already in the real folder when
        // the swap happens.
        if (target == (dest / "a" / "2.txt").string()) {
            fs::rename(dest / "a", dest / "moved");
            fs::create_directory_symlink(outside, dest / "a");
        }
    };
    EXPECT_TRUE(reader.Restore(archive, dest.string()));
    // Nothing reaches the link's target, and 2.txt does not appear in the moved folder either. So
    // the restore neither follows the new link nor keeps writing into the old folder.
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(test::readFile(dest / "moved" / "1.txt"), "one");
    EXPECT_FALSE(fs::exists(dest / "moved" / "2.txt"));
    // Of the three files only 1.txt is written. 2.txt and 3.txt are both counted as skippedUnsafe.
    EXPECT_EQ(reader.FilesDone(), 1);
    EXPECT_EQ(reader.RestoreTally().skippedUnsafe, 2);
    ASSERT_EQ(reader.SkippedList.size(), 2u);
    // rfind with position 0 only matches at the start, so this checks that the skip message begins
    // with this text.
    EXPECT_EQ(reader.SkippedList[0].rfind("Not restored through a link in its path: " + (dest / "a" / "2.txt").string(), 0),
              0u)
        << reader.SkippedList[0];
}

TEST(HostileArchive, FilesGoingBackAndForthBetweenFoldersLandInTheirOwn)
{
    test::TempDir dir;
    const fs::path dest = dir.path() / "dest";
    // The entries leave a folder and come back to it several times (a, b, a, b, a, root, a), so
    // any cached folder must be reopened correctly each time.
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"/a/1.txt", "1"}, {"/a/2.txt", "2"},   {"/b/c/3.txt", "3"}, {"/a/4.txt", "4"},
        {"/b/5.txt", "5"}, {"/a/d/6.txt", "6"}, {"/7.txt", "7"},     {"/a/8.txt", "8"},
    };
    const std::string archive = dir.write("a.QBU", archiveOf(entries)).string();
    // Already there, in a folder the restore comes back to: kept.
    dir.write("dest/a/4.txt", "kept");

    TBackupFile reader;
    reader.RestoreFullPath = true;
    // With rmNoOverwrite the existing a/4.txt keeps its content. That gives 7 files done out of 8
    // and one skip by mode.
    reader.RestoreMode = rmNoOverwrite;
    EXPECT_TRUE(reader.Restore(archive, dest.string()));
    // substr(1) drops the leading slash so the stored name becomes a path relative to `dest`.
    for (const auto& [name, content] : entries)
        EXPECT_EQ(test::readFile(dest / name.substr(1)), name == "/a/4.txt" ? "kept" : content) << name;
    EXPECT_EQ(reader.FilesDone(), 7);
    EXPECT_EQ(reader.RestoreTally().skippedByMode, 1);
}

TEST(HostileArchive, AnArchiveIsNeverOverwrittenByItsOwnRestore)
{
    test::TempDir dir;
    // RestoreFullPath is left unset, and the entries below land directly in the archive's own
    // folder: kept.txt is checked there. So /x/Week.QBU would land on the archive itself.
    const std::string bytes = archiveOf({{"/x/Week.QBU", "gone"}, {"/x/Week.002", "gone"}, {"/x/kept.txt", "ok"}});
    const std::string archive = dir.write("Week.QBU", bytes).string();
    TBackupFile reader;
    EXPECT_TRUE(reader.Restore(archive, dir.str()));
    EXPECT_EQ(test::readFile(archive), bytes);
    // Both Week.QBU and Week.002 are skipped, which makes the two entries in SkippedList. Only
    // kept.txt is written.
    EXPECT_FALSE(fs::exists(dir.path() / "Week.002"));
    EXPECT_EQ(test::readFile(dir.path() / "kept.txt"), "ok");
    EXPECT_EQ(reader.SkippedList.size(), 2u);

    // Restored to the stored paths, and named through a link, it is still
    // the archive.
    const std::string self = dir.str() + "/self.QBU";
    const std::string alias = dir.str() + "/alias.QBU";
    // The stored names are absolute paths, and an empty destination restores to them. `alias` is a
    // link to `self`, so both names refer to the archive.
    const std::string selfBytes = archiveOf({{self, "gone"}, {alias, "gone"}});
    dir.write("self.QBU", selfBytes);
    fs::create_symlink(self, alias);
    TBackupFile stored;
    EXPECT_TRUE(stored.Restore(self, ""));
    EXPECT_EQ(test::readFile(self), selfBytes);
    // Both entries are skipped: the direct name and the one reached through the link.
    EXPECT_EQ(stored.SkippedList.size(), 2u);
}

TEST(HostileArchive, FolderAndOverlongNamesAreSkippedAndTheRestoreGoesOn)
{
    test::TempDir dir;
    const std::string dest = dir.str() + "/dest";
    // A name component of 305 characters: 300 'n' plus ".txt".
    const std::string overlong = "/" + std::string(300, 'n') + ".txt";
    const std::string archive = dir.write("a.QBU", archiveOf({{"/dir/", ""}, {"/dir/.", ""}, {overlong, "x"}, {"/after.txt", "ok"}}))
                                    .string();
    // Both layouts are tried. In each one the two folder-style names and the overlong name are
    // skipped, and the restore still writes after.txt.
    for (const bool fullPath : {false, true}) {
        TBackupFile reader;
        reader.RestoreFullPath = fullPath;
        EXPECT_TRUE(reader.Restore(archive, dest)) << fullPath;
        // Skipped entries do not set an error code.
        EXPECT_EQ(reader.ErrorCode(), 0);
        EXPECT_EQ(test::readFile(dest + "/after.txt"), "ok") << fullPath;
        EXPECT_EQ(reader.SkippedList.size(), 3u) << fullPath;
    }
    // Restored to the stored paths, a folder name is skipped as well.
    const std::string stored = dir.str() + "/stored/";
    // The stored path ends with '/', so it names a folder and is skipped. The file inside it is
    // still restored.
    const std::string second =
        dir.write("b.QBU", archiveOf({{stored, ""}, {stored + "after.txt", "ok"}})).string();
    TBackupFile reader;
    EXPECT_TRUE(reader.Restore(second, ""));
    EXPECT_EQ(test::readFile(stored + "after.txt"), "ok");
    EXPECT_EQ(reader.SkippedList.size(), 1u);
}

} // namespace
} // namespace ulvex
