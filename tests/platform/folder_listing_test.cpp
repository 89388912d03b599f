/*
 * Tests the folder helpers. listFolder returns one folder's files, folders or links to folders.
 * Its results are sorted by byte value and hidden dot names are flagged; in these tests only the
 * file listings vary the mask. scanFolder must find in one pass what the three listings find, and
 * read file states only when asked. Also tests the read-only attribute kept in the write bits,
 * SharedReadFile and its probe, which both refuse anything that is not a regular file, and
 * temporary files made under TMPDIR.
 */
#include "platform/file_attributes.h"
#include "platform/folder_listing.h"
#include "platform/shared_read.h"
#include "platform/temp_file.h"

#include "support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

namespace ulvex {
namespace {

// Keeps only the names, so listings compare as plain string lists.
std::vector<std::string> names(const std::vector<FolderEntry>& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.name);
    return out;
}

// Files, hidden ones, folders, a pipe and a link to a folder.
void writeListingTree(test::TempDir& dir, const std::string& hiddenFile, const std::string& pipe)
{
    dir.write("b.txt", "");
    dir.write("A.doc", "");
    dir.write(hiddenFile, "");
    dir.write("sub/x", "");
    dir.write(".cfg/y", "");
    ::mkfifo((dir.str() + "/" + pipe).c_str(), 0600);
    ::symlink("sub", (dir.str() + "/link").c_str());
}

TEST(FolderListing, SeparatesFilesAndFoldersInAStableOrder)
{
    test::TempDir dir;
    writeListingTree(dir, ".hidden", "pipe");

    const auto files = listFolder(dir.str(), "*.*", ListingKind::Files);
    // The pipe and the link to a folder are left out. ".hidden" sorts first because '.' comes
    // before 'A', and 'A' before 'b'.
    EXPECT_EQ(names(files), (std::vector<std::string>{".hidden", "A.doc", "b.txt"}));
    EXPECT_TRUE(files[0].attributes.hidden);
    EXPECT_FALSE(files[1].attributes.hidden);

    ::symlink("sub/x", (dir.str() + "/filelink").c_str());
    ::symlink("missing", (dir.str() + "/dangling").c_str());
    // Links to folders are not counted as folders. Links to files and dangling links are not
    // counted either.
    EXPECT_EQ(names(listFolder(dir.str(), "*.*", ListingKind::Folders)), (std::vector<std::string>{".cfg", "sub"}));
    const auto links = listFolder(dir.str(), "*.*", ListingKind::FolderLinks);
    EXPECT_EQ(names(links), (std::vector<std::string>{"link"}));
    EXPECT_TRUE(links[0].link);
    const auto withLink = listFolder(dir.str(), "*.*", ListingKind::Files);
    // A link to a file counts as a file; the dangling link is left out.
    EXPECT_EQ(names(withLink), (std::vector<std::string>{".hidden", "A.doc", "b.txt", "filelink"}));
    // The upper-case mask still finds b.txt.
    EXPECT_EQ(names(listFolder(dir.str(), "*.TXT", ListingKind::Files)), (std::vector<std::string>{"b.txt"}));
    // A missing folder gives an empty list, not a failure.
    EXPECT_TRUE(listFolder(dir.str() + "/missing", "*.*", ListingKind::Files).empty());
}

// The one-pass scan must find exactly what the three listings find, whatever
// the kind of entry, and read file states only when asked.
TEST(FolderListing, OnePassScanFindsWhatTheListingsFind)
{
    test::TempDir dir;
    // With ".txt" names, the hidden file and the pipe also match *.TXT, so the mask cannot hide
    // the entry kind.
    writeListingTree(dir, ".hidden.txt", "pipe.txt");
    // Rewrites b.txt with five bytes for the size check below.
    dir.write("b.txt", "12345");
    ::symlink("sub/x", (dir.str() + "/filelink.txt").c_str());
    ::symlink("missing", (dir.str() + "/dangling.txt").c_str());

    for (const char* mask : {"*.*", "*.TXT", "b*", "nothing"}) {
        SCOPED_TRACE(mask);
        for (const bool withState : {false, true}) {
            const FolderScan scan = scanFolder(dir.str(), mask, withState);
            std::vector<std::string> files;
            for (const ScannedFile& f : scan.files) {
                files.push_back(f.name);
                EXPECT_EQ(f.state.has_value(), withState) << f.name;
            }
            EXPECT_EQ(files, names(listFolder(dir.str(), mask, ListingKind::Files)));
            // Folders and folder links are compared with the "*.*" listings for every mask, so the
            // mask filters only files.
            EXPECT_EQ(names(scan.folders), names(listFolder(dir.str(), "*.*", ListingKind::Folders)));
            EXPECT_EQ(scan.folderLinks, names(listFolder(dir.str(), "*.*", ListingKind::FolderLinks)));
        }
    }
    const FolderScan scan = scanFolder(dir.str(), "b.txt", true);
    ASSERT_EQ(scan.files.size(), 1u);
    // The state carries the file's size and the same inode that archiveFileState reads.
    EXPECT_EQ(scan.files[0].state->size, 5);
    EXPECT_EQ(scan.files[0].state->inode, archiveFileState(dir.str() + "/b.txt")->inode);
    EXPECT_TRUE(scanFolder(dir.str() + "/missing", "*.*", true).files.empty());
}

TEST(FileAttributes, ReadOnlyFollowsTheWriteBits)
{
    test::TempDir dir;
    const std::string path = dir.write("f", "x").string();
    EXPECT_FALSE(readFileAttributes(path)->readOnly);
    ASSERT_TRUE(setReadOnlyAttribute(path, true));
    struct stat st{};
    ::stat(path.c_str(), &st);
    // Setting read-only clears all three write bits.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_TRUE(readFileAttributes(path)->readOnly);
    ASSERT_TRUE(setReadOnlyAttribute(path, false));
    EXPECT_FALSE(readFileAttributes(path)->readOnly);
    EXPECT_TRUE(fileExists(path));
    // fileExists is false for a folder; folderExists covers that case.
    EXPECT_FALSE(fileExists(dir.str()));
    EXPECT_TRUE(folderExists(dir.str()));
}

TEST(SharedRead, ReadsSizeAndBytesAndRefusesWhatIsNoRegularFile)
{
    test::TempDir dir;
    const std::string path = dir.write("f", "hello").string();
    SharedReadFile file;
    ASSERT_TRUE(file.open(path));
    EXPECT_EQ(file.size(), 5);
    std::byte buf[16];
    // The second read is at end of file and gives 0.
    EXPECT_EQ(file.read(buf), 5);
    EXPECT_EQ(file.read(buf), 0);

    ::mkfifo((dir.str() + "/pipe").c_str(), 0600);
    // Opening a pipe for reading could wait for a writer, so it must be refused without waiting.
    EXPECT_FALSE(file.open(dir.str() + "/pipe")); // must not block either
    EXPECT_FALSE(file.open(dir.str()));
    EXPECT_FALSE(file.open(dir.str() + "/missing"));
}

// The probe that measures files before a backup must agree with open().
TEST(SharedRead, ProbeAgreesWithOpening)
{
    test::TempDir dir;
    const std::string path = dir.write("f", "hello").string();
    const std::string unreadable = dir.write("secret", "x").string();
    ::chmod(unreadable.c_str(), 0200);
    ::mkfifo((dir.str() + "/pipe").c_str(), 0600);
    ::symlink("f", (dir.str() + "/link").c_str());

    // The probe must succeed exactly when opening does. The link to f is followed and measured
    // like f itself.
    for (const std::string& p : {path, unreadable, dir.str() + "/pipe", dir.str(), dir.str() + "/missing",
                                 dir.str() + "/link"}) {
        SharedReadFile file;
        const bool opened = file.open(p);
        const auto probed = probeReadableFile(p);
        EXPECT_EQ(probed.has_value(), opened) << p;
        if (opened && probed) {
            EXPECT_EQ(probed->size, file.size()) << p;
            EXPECT_EQ(probed->date, file.dosDateTime()) << p;
        }
    }
}

TEST(TempFile, CreatesAUniqueFidFileInTmpdir)
{
    test::TempDir dir;
    test::ScopedEnv tmp("TMPDIR", dir.str());
    const auto a = writeTempFile("FID", ".tmp", "line\r\n");
    const auto b = writeTempFile("FID", ".tmp", "");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    const std::string name = fileNamePart(*a);
    EXPECT_EQ(name.substr(0, 3), "FID");
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
    EXPECT_EQ(std::filesystem::path(*a).parent_path(), dir.path());
    EXPECT_EQ(test::readFile(*a), "line\r\n");

    // A TMPDIR that does not exist gives no file.
    test::ScopedEnv gone("TMPDIR", dir.str() + "/missing");
    EXPECT_FALSE(writeTempFile("FID", ".tmp", "x"));
}

} // namespace
} // namespace ulvex
