// Reading archives back: round trips, restore rules, damaged archives.
#include "engine/archive_format.h"
#include "engine/backup_file.h"
#include "engine/restore_target.h"
#include "platform/dos_time.h"

#include "support/archive_bytes.h"
#include "support/engine_files.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace ulvex {
namespace {

namespace fs = std::filesystem;

// A small tree of files of awkward sizes, with known modification times.
class Corpus {
public:
    // The root ends in a slash so relative names append directly; the sizes cover an empty file,
    // one byte, exactly one chunk, one byte past a chunk, large text, large noise and a file that
    // is half text, half noise.
    explicit Corpus(const test::TempDir& dir) : root_(dir.str() + "/src/")
    {
        add("empty", "");
        add("one", "1");
        add("piece", test::noiseBytes(16384, 1));
        add("piece_plus", test::noiseBytes(16385, 2));
        add("sub/text.txt", test::textBytes(150000));
        add("sub/noise.bin", test::noiseBytes(200000, 3));
        add("sub/deeper/mixed", test::textBytes(30000) + test::noiseBytes(30000, 4));
        int i = 0;
        for (auto& [rel, content] : files_)
            test::setModificationTime(root_ + rel, test::localStamp(2020, 1 + i % 12, 1 + i, 10, i, 2 * i)), ++i;
    }

    const std::string& root() const { return root_; }
    const std::map<std::string, std::string>& files() const { return files_; }

private:
    void add(const std::string& rel, const std::string& content)
    {
        // Parent folders are made first so nested names such as sub/deeper/mixed can be written.
        fs::create_directories(fs::path(root_ + rel).parent_path());
        std::ofstream(root_ + rel, std::ios::binary) << content;
        files_[rel] = content;
    }

    std::string root_;
    std::map<std::string, std::string> files_;
};

// restoredRoot must end in a separator, since each relative name is appended to it directly; dates
// are compared as DOS date-times, not as raw file times.
void expectRestored(const Corpus& corpus, const std::string& restoredRoot)
{
    for (const auto& [rel, content] : corpus.files()) {
        const std::string restored = restoredRoot + rel;
        // Compared with == inside EXPECT_TRUE, so a failure names the file without printing its
        // contents.
        EXPECT_TRUE(test::readFile(restored) == content) << rel;
        EXPECT_EQ(fileDosDateTime(restored), fileDosDateTime(corpus.root() + rel)) << rel;
    }
}

// The parameter is the writer's MaxSize.
class RoundTrip : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(RoundTrip, EveryFileComesBackWithItsDateAcrossVolumes)
{
    test::TempDir dir;
    Corpus corpus(dir);
    const std::string archive = dir.str() + "/Week.QBU";
    TBackupFile writer;
    writer.MaxSize = GetParam();
    writer.SaveFileID = true;
    std::vector<unsigned> written;
    writer.OnNeedDisk = [&](TBackupFile&, std::uint16_t id, bool&) { written.push_back(id); };
    // "*.* /s" selects every file below the corpus root, subfolders included.
    ASSERT_TRUE(writer.Backup({corpus.root() + "*.* /s"}, archive)) << writer.ErrorDetail();

    for (size_t i = 0; i < written.size(); ++i) {
        // Requested volume ids start at 2 and rise by one per switch.
        EXPECT_EQ(written[i], i + 2);
        const std::string volume = dir.str() + "/Week." + archive::volumeDigits(written[i]);
        ASSERT_TRUE(fs::exists(volume));
        EXPECT_LE(static_cast<std::int64_t>(fs::file_size(volume)), GetParam());
    }
    // A MaxSize of 0 is not checked as a size limit on the first volume.
    if (GetParam() != 0) {
        EXPECT_LE(static_cast<std::int64_t>(fs::file_size(archive)), GetParam());
    }

    TBackupFile reader;
    std::vector<unsigned> asked;
    reader.OnNeedDisk = [&](TBackupFile&, std::uint16_t id, bool&) { asked.push_back(id); };
    // With RestoreFullPath the stored absolute path is kept below dest, so each file lands at dest
    // + corpus.root() + its relative name.
    reader.RestoreFullPath = true;
    const std::string dest = dir.str() + "/restored";
    ASSERT_TRUE(reader.Restore(archive, dest)) << reader.ErrorDetail();
    // The reader asks for the same volumes in the same order as the writer did, even though all of
    // them are present.
    EXPECT_EQ(asked, written);
    // FilesDone counts only the corpus files; the FILE:LIST entry that SaveFileID adds is not
    // counted.
    EXPECT_EQ(reader.FilesDone(), static_cast<std::int64_t>(corpus.files().size()));
    expectRestored(corpus, dest + corpus.root());

    // The same reader object also passes TestArchive after a full restore.
    EXPECT_TRUE(reader.TestArchive(archive)) << reader.ErrorDetail();
}

// 0 gives no size check; 65536 forces the most switches, and the larger sizes fewer.
INSTANTIATE_TEST_SUITE_P(VolumeSizes, RoundTrip, ::testing::Values(0, 65536, 100000, 250000));

TEST(RestoreTarget, PathFollowsDestinationAndFullPathSetting)
{
    struct Case {
        const char* stored;
        const char* dest;
        bool fullPath;
        const char* target;
    };
    // Without full path only the file name joins dest, and a trailing slash on dest gives no
    // doubled separator; an empty dest leaves the stored path as it is, whatever the full-path
    // setting.
    const Case cases[] = {
        {"/data/sub/a.txt", "/r", false, "/r/a.txt"},
        {"/data/sub/a.txt", "/r/", false, "/r/a.txt"},
        {"/data/sub/a.txt", "/r", true, "/r/data/sub/a.txt"},
        {"/data/sub/a.txt", "", false, "/data/sub/a.txt"},
        {"/data/sub/a.txt", "", true, "/data/sub/a.txt"},
        {"rel/a.txt", "/r", true, "/r/rel/a.txt"}, // nothing to drop
    };
    for (const Case& c : cases)
        EXPECT_EQ(restoreTargetPath(c.stored, c.dest, c.fullPath), c.target) << c.stored << " " << c.dest;

    // The second argument is the full-path setting: with it, a ".." component anywhere counts as
    // escaping; without it only the final name is judged.
    EXPECT_TRUE(escapesDestination("/data/../../etc/passwd", true));
    EXPECT_TRUE(escapesDestination("/data/..", false));
    // Names that merely contain two dots, such as "..x" or "a..b", are not ".." components.
    EXPECT_FALSE(escapesDestination("/data/..x/a..b", true));
    EXPECT_FALSE(escapesDestination("/data/../a.txt", false)); // only the name is used
    // The explicit length of 11 keeps the NUL byte inside the string; a "..\0" component is still
    // judged as escaping.
    EXPECT_TRUE(escapesDestination(std::string("/data/..\0/x", 11), true));
}

// Each test archives one file, src/a.txt, holding "archived" with a fixed modification time.
class Restoring : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string src = dir.str() + "/src/";
    std::string dest = dir.str() + "/dest/";
    std::string archive = dir.str() + "/a.QBU";
    std::time_t archived = test::localStamp(2022, 6, 1, 12, 0, 0);

    void makeArchive(bool saveFileId = false)
    {
        dir.write("src/a.txt", "archived");
        test::setModificationTime(src + "a.txt", archived);
        TBackupFile writer;
        writer.SaveFileID = saveFileId;
        ASSERT_TRUE(writer.Backup({src + "a.txt"}, archive));
    }
};

TEST_F(Restoring, ModeDecidesByTargetPresenceAndAge)
{
    makeArchive();
    enum Target { Missing, Older, Newer };
    struct Case {
        TRestoreMode mode;
        Target target;
        bool restored;
    };
    // Only the listed pairs are checked; for example, rmNoOverwrite leaves an older target alone,
    // while rmNewer replaces it.
    const Case cases[] = {
        {rmAll, Missing, true},           {rmAll, Newer, true},
        {rmNoOverwrite, Missing, true},   {rmNoOverwrite, Older, false},
        {rmNewer, Missing, true},         {rmNewer, Older, true},
        {rmNewer, Newer, false},          {rmExisting, Missing, false},
        {rmExisting, Newer, true},        {rmExistingNewer, Missing, false},
        {rmExistingNewer, Older, true},   {rmExistingNewer, Newer, false},
    };
    for (const Case& c : cases) {
        // dest is cleared for each case, so a file restored by an earlier case cannot count as a
        // present target.
        fs::remove_all(dest);
        if (c.target != Missing) {
            dir.write("dest/a.txt", "present");
            // An older target is one hour before the archived time and a newer one is one hour
            // after it.
            test::setModificationTime(dest + "a.txt", archived + (c.target == Older ? -3600 : 3600));
        }
        TBackupFile reader;
        reader.RestoreMode = c.mode;
        ASSERT_TRUE(reader.Restore(archive, dest));
        // A restore is recognised by the content: "archived" comes from the archive, "present"
        // from the target written above.
        const bool restored = test::readFile(dest + "a.txt") == "archived";
        EXPECT_EQ(restored, c.restored) << "mode " << c.mode << " target " << c.target;
        EXPECT_EQ(reader.FilesDone(), c.restored ? 1 : 0);
        // Each case is either restored or skipped by mode, never both, as FilesDone and
        // skippedByMode show.
        EXPECT_EQ(reader.RestoreTally().skippedByMode, c.restored ? 0 : 1);
    }
}

TEST_F(Restoring, AFileThatCannotBeWrittenIsReportedAndTheRunGoesOn)
{
    // A hand-built archive of three raw sections; the header's total of 9 is 3 + 3 + 5 bytes for
    // "one", "two" and "three".
    const std::string bytes = test::ArchiveBytes()
                                  .header("", 9, 3)
                                  .str("/x/blocked.txt").i32(0x50210000).rawSection("one")
                                  .str("/y/c.txt").i32(0x50210000).rawSection("two")
                                  .str("/x/fine.txt").i32(0x50210000).rawSection("three")
                                  .i32(0)
                                  .str();
    dir.write("a.QBU", bytes);
    // A folder sits at the first file's target path, so the file cannot be opened for writing.
    fs::create_directories(dest + "x/blocked.txt"); // a folder where the file goes
    // A regular file sits where the folder dest/y must be created, so the second file cannot be
    // placed.
    dir.write("dest/y", "a file where a folder goes");
    TBackupFile reader;
    reader.RestoreFullPath = true;
    std::vector<int> errors;
    reader.OnError = [&](TBackupFile&, int code, const std::string&) { errors.push_back(code); };
    // Restore returns false for the run, yet still goes on to write the third file.
    EXPECT_FALSE(reader.Restore(archive, dest));
    // Two files fail, but OnError is raised once, with beCannotReadFile.
    EXPECT_EQ(errors, std::vector<int>{beCannotReadFile});
    EXPECT_EQ(test::readFile(dest + "x/fine.txt"), "three");
    EXPECT_EQ(reader.FilesDone(), 1);
    // Both failures are tallied as failed, not as skipped.
    EXPECT_EQ(reader.RestoreTally().failed, 2);
    EXPECT_EQ(reader.RestoreTally().skipped(), 0);
    ASSERT_EQ(reader.SkippedList.size(), 2u);
    EXPECT_EQ(reader.SkippedList[0], "Cannot write file: " + dest + "x/blocked.txt (Is a directory)");
    // Only the start of the second message is checked; the text after the folder path is not
    // compared.
    EXPECT_EQ(reader.SkippedList[1].rfind("Cannot create folder: " + dest + "y/", 0), 0u) << reader.SkippedList[1];
}

TEST_F(Restoring, HandlersCanRedirectAFileAndSeeItsOpenTarget)
{
    makeArchive(true);
    TBackupFile reader;
    std::vector<std::string> asked, finished;
    // The handler receives the target path already joined to dest, the archived DOS date and
    // doRestore set to true; changing name moves the restore to another path.
    reader.OnRestoreFile = [&](TBackupFile&, std::string& name, DosDateTime fa, bool& doRestore) {
        asked.push_back(name);
        EXPECT_EQ(fa, toDosDateTime(archived));
        EXPECT_TRUE(doRestore);
        name = dest + "elsewhere/renamed.txt";
    };
    // OnFileRestored receives the changed name and a non-negative file descriptor.
    reader.OnFileRestored = [&](TBackupFile&, std::string& name, int& fd) {
        finished.push_back(name);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(fs::file_size(name), 8u); // written out before the handler runs
    };
    ASSERT_TRUE(reader.Restore(archive, dest));
    // The file list entry never reaches the handler and is never written.
    EXPECT_EQ(asked, std::vector<std::string>{dest + "a.txt"});
    EXPECT_EQ(finished, std::vector<std::string>{dest + "elsewhere/renamed.txt"});
    EXPECT_EQ(test::readFile(dest + "elsewhere/renamed.txt"), "archived");
    // The redirected file gets the archived modification time.
    EXPECT_EQ(test::modificationTime(dest + "elsewhere/renamed.txt"), archived);
    EXPECT_FALSE(fs::exists(dest + "a.txt"));
    // Only the folder "elsewhere" exists in dest.
    EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 1);
}

TEST_F(Restoring, ArchiveInfoReadsHeaderAndStoredList)
{
    makeArchive(true);
    TBackupFile reader;
    // The list is pre-filled to show that ReadArchiveInfo replaces its contents rather than
    // appending.
    std::vector<std::string> list{"old"};
    std::string title = "x";
    // The title "x" is overwritten with the archive's empty title.
    ASSERT_TRUE(reader.ReadArchiveInfo(archive, &list, title));
    EXPECT_EQ(title, "");
    EXPECT_EQ(reader.FileCount(), 1);
    const std::string line = src + "a.txt\t" + std::to_string(toDosDateTime(archived)) + "=8";
    EXPECT_EQ(list, std::vector<std::string>{line});
    // TotalBytes is 8 content bytes plus the list line and its CRLF, which the returned line no
    // longer carries.
    EXPECT_EQ(reader.TotalBytes(), 8 + static_cast<std::int64_t>(line.size()) + 2);

    TBackupFile writer;
    writer.BackupTitle = "no list";
    // This archive has a title and, without SaveFileID, no list entry.
    ASSERT_TRUE(writer.Backup({src + "a.txt"}, archive));
    list = {"kept"};
    ASSERT_TRUE(reader.ReadArchiveInfo(archive, &list, title));
    EXPECT_EQ(title, "no list");
    // With no stored list the vector is left as it was.
    EXPECT_EQ(list, std::vector<std::string>{"kept"});

    // For a missing archive ReadArchiveInfo returns false and clears the title, while ErrorCode
    // stays 0.
    EXPECT_FALSE(reader.ReadArchiveInfo(dir.str() + "/missing.QBU", &list, title));
    EXPECT_EQ(title, "");
    EXPECT_EQ(reader.ErrorCode(), 0);
}

TEST_F(Restoring, NamesThatWouldLeaveTheDestinationAreSkipped)
{
    // Header total 6 is 4 + 2 bytes for "evil" and "ok"; the first name climbs two levels above
    // /x.
    const std::string bytes = test::ArchiveBytes()
                                  .header("", 6, 2)
                                  .str("/x/../../escaped.txt").i32(0x50210000).rawSection("evil")
                                  .str("/x/fine.txt").i32(0x50210000).rawSection("ok")
                                  .i32(0)
                                  .str();
    dir.write("a.QBU", bytes);
    TBackupFile reader;
    reader.RestoreFullPath = true;
    // The destination is dest/inner, so the escaping name would land in dest or higher; both
    // places are checked below.
    ASSERT_TRUE(reader.Restore(archive, dest + "inner"));
    EXPECT_EQ(test::readFile(dest + "inner/x/fine.txt"), "ok");
    EXPECT_FALSE(fs::exists(dest + "escaped.txt"));
    EXPECT_FALSE(fs::exists(dir.str() + "/escaped.txt"));
    ASSERT_EQ(reader.SkippedList.size(), 1u);
    EXPECT_NE(reader.SkippedList[0].find("/x/../../escaped.txt"), std::string::npos);
    // The rejected name is listed in SkippedList and tallied as skippedUnsafe, and Restore still
    // returns true.
    EXPECT_EQ(reader.RestoreTally().skippedUnsafe, 1);
}

// 150000 noise bytes at a MaxSize of 65536 need at least three volumes, which SetUp checks through
// Week.003.
class Volumes : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string archive = dir.str() + "/Week.QBU";
    std::string content = test::noiseBytes(150000, 9);

    void SetUp() override
    {
        const std::string f = dir.write("src/big", content).string();
        TBackupFile writer;
        writer.MaxSize = 65536;
        ASSERT_TRUE(writer.Backup({f}, archive));
        ASSERT_TRUE(fs::exists(dir.str() + "/Week.003"));
    }
};

TEST_F(Volumes, NeedDiskIsRaisedEvenWhenTheVolumeIsThere)
{
    TBackupFile reader;
    std::vector<unsigned> asked;
    // The handler never sets the bool to false, so the reader keeps going.
    reader.OnNeedDisk = [&](TBackupFile&, std::uint16_t id, bool&) { asked.push_back(id); };
    ASSERT_TRUE(reader.Restore(archive, dir.str() + "/out"));
    EXPECT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[0], 2u);
    EXPECT_TRUE(test::readFile(dir.str() + "/out/big") == content);
}

TEST_F(Volumes, AMissingVolumeIsAskedForUntilItIsThere)
{
    fs::rename(dir.str() + "/Week.002", dir.str() + "/hidden");
    TBackupFile reader;
    int asked = 0;
    // Only requests for volume 2 are counted; the volume comes back on the third request, so the
    // reader keeps asking while the handler leaves the bool true.
    reader.OnNeedDisk = [&](TBackupFile&, std::uint16_t id, bool&) {
        if (id != 2)
            return;
        if (++asked == 3)
            fs::rename(dir.str() + "/hidden", dir.str() + "/Week.002");
    };
    ASSERT_TRUE(reader.Restore(archive, dir.str() + "/out"));
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(test::readFile(dir.str() + "/out/big") == content);
}

TEST_F(Volumes, WithoutAHandlerAMissingVolumeIsError3AndARefusalStopsQuietly)
{
    // With no OnNeedDisk handler, a missing volume is error 3 with the text "Cannot read archive".
    fs::remove(dir.str() + "/Week.002");
    TBackupFile reader;
    std::vector<int> errors;
    reader.OnError = [&](TBackupFile&, int code, const std::string& text) {
        errors.push_back(code);
        EXPECT_EQ(text, "Cannot read archive");
    };
    EXPECT_FALSE(reader.Restore(archive, dir.str() + "/out"));
    EXPECT_EQ(errors, std::vector<int>{3});

    TBackupFile refusing;
    // Setting the bool to false stops the restore; Restore returns false and ErrorCode stays 0.
    refusing.OnNeedDisk = [](TBackupFile&, std::uint16_t, bool& cont) { cont = false; };
    EXPECT_FALSE(refusing.Restore(archive, dir.str() + "/out"));
    EXPECT_EQ(refusing.ErrorCode(), 0);
}

// A good archive of 40000 text bytes and 20000 noise bytes, with a file list, is kept in good for
// tests to damage.
class DamagedArchive : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string archive = dir.str() + "/a.QBU";
    std::string good;

    void SetUp() override
    {
        const std::string a = dir.write("src/a.txt", test::textBytes(40000)).string();
        const std::string b = dir.write("src/b.bin", test::noiseBytes(20000, 1)).string();
        TBackupFile writer;
        writer.SaveFileID = true;
        ASSERT_TRUE(writer.Backup({a, b}, archive));
        good = test::readFile(archive);
    }

    // Overwrites the archive with bytes, expects Restore to fail and returns its error code.
    int restoreError(const std::string& bytes, TRestoreMode mode = rmAll)
    {
        dir.write("a.QBU", bytes);
        TBackupFile reader;
        reader.RestoreMode = mode;
        EXPECT_FALSE(reader.Restore(archive, dir.str() + "/out"));
        return reader.ErrorCode();
    }
};

TEST_F(DamagedArchive, EveryTruncationIsReportedNeverACrash)
{
    // Every length is tried over the first 200 bytes, then every 97th byte, up to the full size
    // minus one.
    for (size_t len = 0; len < good.size(); len += (len < 200 ? 1 : 97)) {
        const std::string cut = good.substr(0, len);
        EXPECT_NE(restoreError(cut), 0) << len;
        TBackupFile tester;
        // restoreError left the cut bytes at the archive path, so TestArchive reads the same
        // truncation.
        EXPECT_FALSE(tester.TestArchive(archive)) << len;
        // ErrorDetail names an offset for every truncation.
        EXPECT_NE(tester.ErrorDetail().find("offset"), std::string::npos) << len << tester.ErrorDetail();
    }
}

TEST_F(DamagedArchive, ABadMarkerIsError1WhenRestoredAnd5WhenPassedOver)
{
    // The first file's marker, after header, list entry and first name.
    std::string bytes = good;
    // Finds the second occurrence of "EC2" and replaces its first byte.
    const size_t listEnd = bytes.find("EC2", bytes.find("EC2") + 1);
    bytes[listEnd] = 'X';
    // In rmAll mode a.txt is restored, and the bad marker gives beCannotReadFile.
    EXPECT_EQ(restoreError(bytes), beCannotReadFile);

    dir.write("out/a.txt", "newer");
    // A target dated far later makes rmNewer pass over a.txt, and the same bad marker then gives
    // beInvalidArchive.
    test::setModificationTime(dir.str() + "/out/a.txt", test::localStamp(2040, 1, 1, 0, 0, 0));
    EXPECT_EQ(restoreError(bytes, rmNewer), beInvalidArchive);
}

TEST_F(DamagedArchive, ImpossibleLengthsAreAnInvalidArchive)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    // head declares one file of 1 byte, so each case's lengths are checked against the header that
    // follows.
    const std::string head = test::ArchiveBytes().header("", 1, 1).str();
    const Case cases[] = {
        {"chunk too long", head + test::ArchiveBytes().str("/f").i32(0).marker().i32(16385).str() + std::string(16385, 'x')},
        {"raw chunk too long", head + test::ArchiveBytes().str("/f").i32(0).marker().i32(-16385).str()},
        {"most negative chunk", head + test::ArchiveBytes().str("/f").i32(0).marker().i32(INT32_MIN).str()},
        {"negative name length", head + test::ArchiveBytes().i32(-5).str()},
        {"name too long", head + test::ArchiveBytes().i32(65536).str() + std::string(65536, 'n')},
        {"negative title length", test::ArchiveBytes().i32(-1).i64(0).i64(0).i32(0).str()},
    };
    for (const Case& c : cases) {
        dir.write("a.QBU", c.bytes);
        TBackupFile tester;
        EXPECT_FALSE(tester.TestArchive(archive)) << c.what;
        EXPECT_EQ(tester.ErrorCode(), beInvalidArchive) << c.what;
        // Restore is checked only for a nonzero code, and not for the title case.
        if (std::string(c.what) != "negative title length") {
            EXPECT_NE(restoreError(c.bytes), 0) << c.what;
        }
    }
}

TEST_F(DamagedArchive, VolumeSwitchesThatDoNotGoForwardAreAnInvalidArchive)
{
    // Each would make a reader open the same volumes again without end.
    const std::string first = test::ArchiveBytes().header("", 1, 1).str("/f").i32(0).marker().i32(0).str();
    // A continuing volume: a marker, an empty section, then a switch to volume 2 again.
    const std::string again = test::ArchiveBytes().marker().i32(0).str("NEXT:DISK002").str();
    struct Case {
        const char* what;
        std::string firstVolume;
    };
    const Case cases[] = {
        {"back to the first volume", first + test::ArchiveBytes().str("NEXT:DISK001").str()},
        {"volume 2 switching to itself", first + test::ArchiveBytes().str("NEXT:DISK002").str()},
    };
    // Volumes 002 and 001 both hold the continuing bytes, so following the switches would never
    // reach an archive end.
    dir.write("a.002", again);
    dir.write("a.001", again);
    for (const Case& c : cases) {
        EXPECT_EQ(restoreError(c.firstVolume), beInvalidArchive) << c.what;
        TBackupFile tester;
        // The empty handler leaves the bool true, so the tester keeps following switches until it
        // rejects one.
        tester.OnNeedDisk = [](TBackupFile&, std::uint16_t, bool&) {};
        EXPECT_FALSE(tester.TestArchive(archive)) << c.what;
        EXPECT_EQ(tester.ErrorCode(), beInvalidArchive) << c.what;
    }
}

TEST_F(DamagedArchive, ACorruptCompressedChunkIsError6)
{
    std::string bytes = good;
    // Starting after the a.txt name, finds the zlib header that level-1 streams begin with, which
    // marks the first compressed chunk of the text file.
    const size_t chunk = bytes.find(std::string("\x78\x01", 2), bytes.find("a.txt"));
    ASSERT_NE(chunk, std::string::npos);
    // Flips two bytes 20 bytes into that stream, inside the deflate data.
    bytes[chunk + 20] ^= 0x55;
    bytes[chunk + 21] ^= 0x55;
    EXPECT_EQ(restoreError(bytes), beCompressionError);
    TBackupFile tester;
    EXPECT_FALSE(tester.TestArchive(archive));
    EXPECT_EQ(tester.ErrorCode(), beCompressionError);
}

TEST_F(DamagedArchive, AnUnreadableHeaderIsError3ForRestoreAnd5ForInfo)
{
    // Three bytes are too short for a header.
    dir.write("a.QBU", "abc");
    TBackupFile reader;
    std::vector<int> errors;
    reader.OnError = [&](TBackupFile&, int code, const std::string&) { errors.push_back(code); };
    EXPECT_FALSE(reader.Restore(archive, dir.str() + "/out"));
    std::string title;
    std::vector<std::string> list;
    EXPECT_FALSE(reader.ReadArchiveInfo(archive, &list, title));
    // Restore reports beCannotReadArchive, ReadArchiveInfo reports beInvalidArchive, one call each
    // in that order.
    EXPECT_EQ(errors, (std::vector<int>{beCannotReadArchive, beInvalidArchive}));
}

TEST_F(DamagedArchive, CancelStopsARestoreWithoutAnError)
{
    TBackupFile reader;
    int progress = 0;
    reader.OnProgress = [&](TBackupFile& e, const std::string& name, TPercentage, bool&) {
        // Cancels on the first progress call that names a file; progress staying at 1 shows no
        // later call named another file.
        if (!name.empty() && ++progress == 1)
            e.Cancel();
    };
    EXPECT_FALSE(reader.Restore(archive, dir.str() + "/out"));
    // A cancelled restore returns false with ErrorCode 0.
    EXPECT_EQ(reader.ErrorCode(), 0);
    EXPECT_EQ(progress, 1);
}

} // namespace
} // namespace ulvex
