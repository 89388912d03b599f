// The writer's settings, events, errors and stops.
#include "engine/backup_file.h"

#include "support/archive_bytes.h"
#include "support/engine_files.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace ulvex {
namespace {

namespace fs = std::filesystem;

// Records every event as one line of text.
struct EventLog {
    // Lines are appended in the order the handlers run, so tests can compare the whole sequence or
    // look at its last entry.
    std::vector<std::string> lines;

    // Sets all four handlers at once. A test that assigns one of them afterwards replaces the
    // logging for that event only, as the tests below do with OnProgress and OnCounter.
    void attach(TBackupFile& engine)
    {
        // The third argument is either a folder pattern or a stage text such as "-1", "-2" or
        // "-3", as the expected lines below show; it is logged as it comes.
        engine.OnCounter = [this](TBackupFile&, int d, int f, const std::string& dir) {
            lines.push_back("counter " + std::to_string(d) + " " + std::to_string(f) + " " + dir);
        };
        engine.OnProgress = [this](TBackupFile&, const std::string& name, TPercentage p, bool&) {
            // Only the file name part is kept. An empty name therefore gives "progress  0" with
            // two spaces, which is how run-wide progress shows in the expected lines.
            lines.push_back("progress " + fs::path(name).filename().string() + " " + std::to_string(p));
        };
        engine.OnNeedDisk = [this](TBackupFile&, std::uint16_t id, bool&) {
            lines.push_back("disk " + std::to_string(id));
        };
        engine.OnError = [this](TBackupFile&, int code, const std::string& text) {
            lines.push_back("error " + std::to_string(code) + " " + text);
        };
    }
};

// Each test gets a fresh temporary folder, engine and log. root ends with a slash so that patterns
// such as root + "*.* /s" can be appended directly.
class BackupWriter : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string root = dir.str() + "/d/";
    std::string archive = dir.str() + "/a.QBU";
    TBackupFile engine;
    EventLog log;

    // Reads the whole archive and compares its last bytes. A tail longer than the archive gives
    // false instead of an out-of-range compare.
    bool archiveEndsWith(const std::string& tail)
    {
        const std::string bytes = test::readFile(archive);
        return bytes.size() >= tail.size() && bytes.compare(bytes.size() - tail.size(), tail.size(), tail) == 0;
    }
};

TEST_F(BackupWriter, FreshInstanceHasTheDocumentedSettings)
{
    EXPECT_EQ(engine.Version(), "5.10");
    EXPECT_EQ(engine.BackupMode(), bmAll);
    EXPECT_EQ(engine.CompressionLevel, clFastest);
    EXPECT_EQ(engine.RestoreMode, rmAll);
    EXPECT_EQ(engine.MaxSize, 0);
    EXPECT_FALSE(engine.SetArchiveFlag || engine.RestoreFullPath || engine.SaveFileID);
    EXPECT_TRUE(engine.BackupTitle.empty() && engine.SkippedList.empty() && engine.ExcludeList.empty());

    // Choosing bmIncremental turns SetArchiveFlag on. Going back to bmAll leaves the flag as it
    // is, and setting the mode already in force does not touch the flag at all.
    engine.setBackupMode(bmIncremental);
    EXPECT_TRUE(engine.SetArchiveFlag);
    engine.setBackupMode(bmAll);
    EXPECT_TRUE(engine.SetArchiveFlag); // left as it was
    engine.SetArchiveFlag = false;
    engine.setBackupMode(bmAll); // same value: nothing happens
    EXPECT_FALSE(engine.SetArchiveFlag);
}

TEST_F(BackupWriter, EventsOfASuccessfulRunComeInTheirOrder)
{
    // Two files: 20000 bytes of text in a subfolder and one empty file, so the scan reports one
    // folder and the byte totals come only from a.txt.
    dir.write("d/sub/a.txt", test::textBytes(20000));
    dir.write("d/b.txt", "");
    engine.SetArchiveFlag = true;
    log.attach(engine);
    // ASSERT, because the event comparison below only means something for a run that finished.
    ASSERT_TRUE(engine.Backup({root + "*.* /s"}, archive));
    // "progress a.txt 82" is 16384 of 20000 bytes, which is 81.92 rounded up to 82. The empty
    // b.txt raises no progress of its own between its "-2" and "-3" stages.
    const std::vector<std::string> expected = {
        "counter 0 0 ",
        "counter 1 0 " + root + "sub/*.*",
        "counter 1 2 -1",
        "progress  0",
        "counter 0 1 -1",
        "counter 0 2 -1",
        "counter 0 1 -2",
        "progress a.txt 82",
        "progress a.txt 100",
        "counter 0 1 -3",
        "counter 0 2 -2",
        "counter 0 2 -3",
        "progress  100",
    };
    EXPECT_EQ(log.lines, expected);
    // The empty file still counts as a file, so the count is 2 while both byte totals are 20000.
    EXPECT_EQ(engine.FileCount(), 2);
    EXPECT_EQ(engine.FilesDone(), 2);
    EXPECT_EQ(engine.TotalBytes(), 20000);
    EXPECT_EQ(engine.BytesDone(), 20000);
    EXPECT_EQ(engine.ErrorCode(), 0);
}

TEST_F(BackupWriter, FileThatCannotBeOpenedForItsEntryStopsWithError1)
{
    // A write-only kernel attribute: a regular file that even root cannot
    // open for reading.
    const std::string writeOnly = "/sys/bus/cpu/uevent";
    // Skips when the kernel attribute is absent, for example outside Linux or in a container
    // without /sys.
    if (!fs::is_regular_file(writeOnly) || ::access(writeOnly.c_str(), F_OK) != 0)
        GTEST_SKIP() << "no write-only attribute to stand for an unreadable file";
    // If this process can open the attribute for reading, it cannot stand for an unreadable file,
    // so the test is skipped.
    if (const int fd = ::open(writeOnly.c_str(), O_RDONLY); fd >= 0) {
        ::close(fd);
        GTEST_SKIP() << writeOnly << " can be read here";
    }
    // The first file is larger than what the reader may hold in flight, so
    // the reader has not reached the second when the first is written.
    const std::string big = dir.write("d/big.bin", test::noiseBytes(4 << 20, 3)).string();
    const std::string a = dir.write("d/a.txt", "aaa").string();
    engine.ThreadCount = 1;
    log.attach(engine);
    bool swapped = false;
    // Replaces the logging OnProgress, so only counter, disk and error events reach the log. The
    // swap happens on the first progress event for big, after a.txt has already been measured as a
    // three-byte regular file.
    engine.OnProgress = [&](TBackupFile&, const std::string& name, TPercentage, bool&) {
        if (name == big && !swapped) {
            swapped = true; // measured and found, but no longer readable
            fs::remove(a);
            fs::create_symlink(writeOnly, a);
        }
    };
    EXPECT_FALSE(engine.Backup({big, a}, archive));
    EXPECT_EQ(engine.ErrorCode(), beCannotReadFile);
    EXPECT_EQ(log.lines.back(), "error 1 Cannot read file");
    // Only big.bin was finished before the failure on a.txt.
    EXPECT_EQ(engine.FilesDone(), 1);
    // The entry stays without its date; no end marker.
    EXPECT_TRUE(archiveEndsWith(test::ArchiveBytes().str(a).str()));
}

TEST_F(BackupWriter, ArchiveProblemsAreError4)
{
    const std::string a = dir.write("d/a.txt", "aaa").string();
    struct Case {
        std::string archive;
        std::int64_t maxSize;
    };
    // A folder that does not exist, a volume size of 1000, and 65535, one below the 65536 that the
    // volume tests use. Each must fail before any archive file exists.
    const Case cases[] = {
        {dir.str() + "/missing/a.QBU", 0},
        {archive, 1000}, // too small for a chunk: refused before anything is made
        {archive, 65535},
    };
    for (const Case& c : cases) {
        // The same engine is reused for every case, so the log is cleared and MaxSize is set again
        // each time.
        log.lines.clear();
        log.attach(engine);
        engine.MaxSize = c.maxSize;
        EXPECT_FALSE(engine.Backup({a}, c.archive));
        EXPECT_EQ(engine.ErrorCode(), beCannotWriteArchive);
        EXPECT_EQ(log.lines.back(), "error 4 Cannot write to archive");
        EXPECT_FALSE(fs::exists(c.archive));
    }
}

TEST_F(BackupWriter, FileListThatCannotBeWrittenIsError7AndLeavesOnlyTheHeader)
{
    const std::string a = dir.write("d/a.txt", "aaa").string();
    // Points TMPDIR at a folder that does not exist, so the temporary file needed when SaveFileID
    // is set cannot be created.
    test::ScopedEnv tmp("TMPDIR", dir.str() + "/no-such-folder");
    engine.SaveFileID = true;
    log.attach(engine);
    EXPECT_FALSE(engine.Backup({a}, archive));
    EXPECT_EQ(engine.ErrorCode(), beCannotCreateTempFile);
    EXPECT_EQ(log.lines.back(), "error 7 Cannot create temporary file to save the file IDs");
    // Only the header is left: empty title, 3 bytes in total (the "aaa" of a.txt) and 1 file.
    EXPECT_EQ(test::readFile(archive), test::ArchiveBytes().header("", 3, 1).str());
}

TEST_F(BackupWriter, ARunNeedingVolume1000StopsWithError4)
{
    // One incompressible file of 48 KiB + 1 listed often: every copy crosses
    // a volume boundary at least once with 64 KiB volumes.
    const std::string f = dir.write("d/n.bin", test::noiseBytes(3 * 16384 + 1, 7)).string();
    engine.MaxSize = 65536;
    std::uint16_t lastDisk = 0;
    engine.OnNeedDisk = [&](TBackupFile&, std::uint16_t id, bool&) { lastDisk = id; };
    EXPECT_FALSE(engine.Backup(std::vector<std::string>(1100, f), archive));
    EXPECT_EQ(engine.ErrorCode(), beCannotWriteArchive);
    // Disk 999 is the last one asked for. Once a thousandth volume is needed, the run stops with
    // error 4 instead of raising another disk event.
    EXPECT_EQ(lastDisk, 999);
    EXPECT_TRUE(fs::exists(dir.str() + "/a.999"));
    // Builds three-digit volume names: for i = 2, "1002".substr(1) gives "002", so a.002 to a.999
    // are removed.
    for (int i = 2; i <= 999; ++i)
        fs::remove(dir.str() + "/a." + std::to_string(1000 + i).substr(1));
}

TEST_F(BackupWriter, CancelDuringTheScanCreatesNothingAndRaisesNoMoreEvents)
{
    dir.write("d/s1/a.txt", "a");
    dir.write("d/s2/b.txt", "b");
    log.attach(engine);
    // Replaces the logged counter with one that records only the place. It cancels on the first
    // event with d == 1, the event that reports a subfolder during the scan.
    engine.OnCounter = [&](TBackupFile& e, int d, int, const std::string& where) {
        log.lines.push_back("counter " + where);
        if (d == 1)
            e.Cancel();
    };
    EXPECT_FALSE(engine.Backup({root + "*.* /s"}, archive));
    EXPECT_FALSE(fs::exists(archive));
    // One "-1" counter still arrives after the cancel and nothing comes after it. No archive is
    // created and no error code is set.
    EXPECT_EQ(log.lines.back(), "counter -1");
    EXPECT_EQ(engine.ErrorCode(), 0);
}

TEST_F(BackupWriter, CancelWhileMeasuringLeavesTheHeaderOnly)
{
    const std::string a = dir.write("d/a.txt", "aaa").string();
    const std::string b = dir.write("d/b.txt", "bb").string();
    // Cancels on the "-1" event at position 2, which comes while files are being measured.
    engine.OnCounter = [](TBackupFile& e, int, int pos, const std::string& stage) {
        if (stage == "-1" && pos == 2)
            e.Cancel();
    };
    EXPECT_FALSE(engine.Backup({a, b}, archive));
    // The file at the position where the stop came is still measured.
    EXPECT_EQ(test::readFile(archive), test::ArchiveBytes().header("", 5, 2).str());
    EXPECT_EQ(engine.ErrorCode(), 0);
}

TEST_F(BackupWriter, StopFromAHandlerEndsTheSectionButWritesNoEndMarker)
{
    const std::string a = dir.write("d/a.txt", test::noiseBytes(40000, 3)).string();
    // Clearing cont on the first progress for a named file stops the run after that file's first
    // chunk.
    engine.OnProgress = [](TBackupFile&, const std::string& name, TPercentage, bool& cont) {
        if (!name.empty())
            cont = false;
    };
    EXPECT_FALSE(engine.Backup({a}, archive));
    const std::string bytes = test::readFile(archive);
    // Header, entry, marker, one raw chunk, Terminator: nothing else.
    EXPECT_EQ(bytes.size(), 20u + 4 + a.size() + 4 + 4 + 4 + 16384 + 4);
    // A single zero closes the section. No second zero follows to end the archive.
    EXPECT_TRUE(archiveEndsWith(test::ArchiveBytes().i32(0).str()));
    EXPECT_EQ(engine.ErrorCode(), 0);
}

TEST_F(BackupWriter, RefusedDiskEndsTheArchiveWithTheSwitchRecord)
{
    const std::string a = dir.write("d/a.bin", test::noiseBytes(70000, 4)).string();
    engine.MaxSize = 65536;
    // 70000 bytes cannot fit into one 65536-byte volume, so a second disk is asked for, and the
    // handler refuses it.
    engine.OnNeedDisk = [](TBackupFile&, std::uint16_t, bool& cont) { cont = false; };
    EXPECT_FALSE(engine.Backup({a}, archive));
    // The first volume ends with a zero and then the "NEXT:DISK002" switch record, and the refused
    // volume is never created.
    EXPECT_TRUE(archiveEndsWith(test::ArchiveBytes().i32(0).str("NEXT:DISK002").str()));
    EXPECT_FALSE(fs::exists(dir.str() + "/a.002"));
}

TEST_F(BackupWriter, CancelFromAnotherThreadStopsTheRun)
{
    const std::string a = dir.write("d/a.bin", test::noiseBytes(100000, 5)).string();
    int chunks = 0;
    engine.OnProgress = [&](TBackupFile& e, const std::string& name, TPercentage, bool&) {
        // The canceller runs on its own thread and is joined inside the handler, so the cancel is
        // in effect before the first progress event returns.
        if (!name.empty() && ++chunks == 1)
            std::thread([&e] { e.Cancel(); }).join();
    };
    EXPECT_FALSE(engine.Backup({a}, archive));
    // No further progress event for the file arrives after the cancel.
    EXPECT_EQ(chunks, 1);
}

TEST_F(BackupWriter, FileThatShrinksWhileReadIsGivenUpAfterFourEmptyReads)
{
    // Far larger than what the reader may hold in flight, so reads after the
    // shrink find nothing.
    const std::size_t size = 8 << 20;
    const std::string a = dir.write("d/a.bin", test::noiseBytes(size, 6)).string();
    const std::string b = dir.write("d/b.txt", "after").string();
    // One thread, and a check on BytesDone so that the truncation happens right after the first
    // 16384 bytes have been written.
    engine.ThreadCount = 1;
    engine.OnProgress = [&](TBackupFile& e, const std::string& name, TPercentage, bool&) {
        if (name == a && e.BytesDone() == 16384)
            fs::resize_file(a, 0);
    };
    ASSERT_TRUE(engine.Backup({a, b}, archive));
    // The shrunken file is reported in SkippedList, yet the run succeeds and b.txt is still
    // stored.
    EXPECT_EQ(engine.SkippedList, std::vector<std::string>{"File changed while reading: " + a});
    EXPECT_EQ(engine.FilesDone(), 2);

    TBackupFile reader;
    test::TempDir out;
    ASSERT_TRUE(reader.Restore(archive, out.str()));
    // What was read before the shrink, in whole blocks of the source.
    const auto restored = fs::file_size(out.path() / "a.bin");
    // Whatever was read before the shrink is kept. The restored size is above 0, below 4 MiB and a
    // whole number of 256 KiB blocks, and it matches the start of the source bytes.
    EXPECT_GT(restored, 0u);
    EXPECT_LT(restored, size / 2);
    EXPECT_EQ(restored % (256u * 1024), 0u);
    EXPECT_EQ(test::readFile(out.path() / "a.bin"), test::noiseBytes(size, 6).substr(0, restored));
    EXPECT_EQ(test::readFile(out.path() / "b.txt"), "after");
}

TEST_F(BackupWriter, FilesThatCannotBeMeasuredAreSkippedAndDropped)
{
    const std::string a = dir.write("d/a.txt", "aaa").string();
    const std::string gone = root + "gone.txt";
    dir.write("d/gone.txt", "x");
    // The "-1" stage comes after the scan has listed gone.txt, so the file disappears before it
    // can be measured.
    engine.OnCounter = [&](TBackupFile&, int, int, const std::string& stage) {
        if (stage == "-1")
            fs::remove(gone);
    };
    ASSERT_TRUE(engine.Backup({root + "*.*"}, archive));
    // The vanished file is listed by its path, left out of FileCount, and does not make the run
    // fail.
    EXPECT_EQ(engine.SkippedList, std::vector<std::string>{gone});
    EXPECT_EQ(engine.FileCount(), 1);
    EXPECT_EQ(engine.FilesDone(), 1);
}

TEST_F(BackupWriter, FilesOf2GiBAndMoreAreStoredWhole)
{
    // A sparse file: little disk, fast to compress.
    const std::string big = root + "big.bin";
    fs::create_directories(root);
    // 2^31 + 1 = 2147483649 bytes, one byte more than a signed 32-bit size can hold.
    const std::int64_t size = (std::int64_t{1} << 31) + 1;
    {
        // Writes one byte and then extends the file, so the rest is a sparse hole of zeros.
        std::ofstream(big).put('\0');
        fs::resize_file(big, static_cast<std::uintmax_t>(size));
    }
    ASSERT_TRUE(engine.Backup({big}, archive));
    EXPECT_EQ(engine.TotalBytes(), size);
    TBackupFile reader;
    ASSERT_TRUE(reader.TestArchive(archive)) << reader.ErrorDetail();
    // Testing the archive reports every byte of the file.
    EXPECT_EQ(reader.BytesDone(), size);
}

TEST_F(BackupWriter, WritesToAStreamWithTheSameBytes)
{
    const std::string a = dir.write("d/a.txt", test::textBytes(30000)).string();
    ASSERT_TRUE(engine.Backup({a}, archive));
    std::stringstream stream;
    // With OutStream set, naming StreamName as the target writes to the stream instead of a file.
    // The bytes must equal the file archive written just before.
    engine.OutStream = &stream;
    ASSERT_TRUE(engine.Backup({a}, TBackupFile::StreamName));
    EXPECT_TRUE(stream.str() == test::readFile(archive));

    TBackupFile reader;
    reader.InStream = &stream;
    // Moves the read position to the start before the reader uses the same stringstream.
    stream.seekg(0);
    test::TempDir out;
    ASSERT_TRUE(reader.Restore(TBackupFile::StreamName, out.str()));
    EXPECT_EQ(test::readFile(out.path() / "a.txt"), test::textBytes(30000));
}

} // namespace
} // namespace ulvex
