// Compressing and inflating on worker threads: the same archive and the same
// events for any number of threads, and archives made by zlib still restore.
#include "engine/backup_file.h"
#include "platform/dos_time.h"

#include "support/archive_bytes.h"
#include "support/engine_files.h"
#include "support/temp_dir.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace ulvex {
namespace {

namespace fs = std::filesystem;

// A tree of every kind of file the writer meets: large text, noise, exact
// chunk and block sizes, empty files and many small ones.
void writeMixedTree(test::TempDir& dir)
{
    // Sizes include exactly one 16384-byte chunk, exactly one 256 KiB block, and a file that
    // switches between text and noise twice.
    dir.write("src/big.txt", test::textBytes(1500000));
    dir.write("src/noise.bin", test::noiseBytes(700000, 7));
    dir.write("src/chunk", test::noiseBytes(16384, 8));
    dir.write("src/block", test::textBytes(256 * 1024));
    dir.write("src/empty", "");
    dir.write("src/mixed", test::textBytes(40000) + test::noiseBytes(40000, 9) + test::textBytes(40000));
    // i * 37 % 5000 bytes: file 0 is empty and file 136 has 5032 % 5000 = 32 bytes.
    for (int i = 0; i < 300; ++i)
        dir.write("src/small/f" + std::to_string(i), test::textBytes(static_cast<size_t>(i * 37 % 5000)));
}

// Every event of a run as text, and whether each came on the calling thread.
struct Recorder {
    std::vector<std::string> lines;
    bool allOnCaller = true;
    // Captured when the Recorder is built, which is on the test's thread that later calls Backup
    // or Restore.
    std::thread::id caller = std::this_thread::get_id();

    void note(std::string line)
    {
        // Once any event arrives on another thread, allOnCaller stays false for good.
        allOnCaller = allOnCaller && std::this_thread::get_id() == caller;
        lines.push_back(std::move(line));
    }

    void attach(TBackupFile& engine)
    {
        engine.OnCounter = [this](TBackupFile&, int d, int f, const std::string& dir) {
            note("counter " + std::to_string(d) + " " + std::to_string(f) + " " + dir);
        };
        engine.OnProgress = [this](TBackupFile& e, const std::string& name, TPercentage p, bool&) {
            // BytesDone is recorded too, so runs with different thread counts must report the same
            // byte counts at every progress event.
            note("progress " + name + " " + std::to_string(p) + " " + std::to_string(e.BytesDone()));
        };
        engine.OnNeedDisk = [this](TBackupFile&, std::uint16_t id, bool&) { note("disk " + std::to_string(id)); };
        engine.OnError = [this](TBackupFile&, int code, const std::string&) { note("error " + std::to_string(code)); };
        // Restored names include the destination folder, which differs per run; withoutText
        // removes it before comparing.
        engine.OnFileRestored = [this](TBackupFile&, std::string& name, int&) { note("restored " + name); };
    }
};

std::vector<std::string> withoutText(std::vector<std::string> lines, const std::string& text)
{
    // Searches again from the start after each erase. With text "/tmp/r02", "restored /tmp/r02/x"
    // becomes "restored /x".
    for (std::string& line : lines)
        for (auto at = line.find(text); at != std::string::npos; at = line.find(text))
            line.erase(at, text.size());
    return lines;
}

// All volumes of an archive, in order, as one string.
std::string volumesOf(const std::string& folder)
{
    // Paths are sorted by name. Each volume's file name is put before its bytes, so two results
    // are equal only if the volume names and every byte match.
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(folder))
        paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::string all;
    for (const fs::path& p : paths)
        all += p.filename().string() + ":" + test::readFile(p);
    return all;
}

TEST(EngineThreads, ArchiveAndEventsAreTheSameForAnyThreadCount)
{
    test::TempDir dir;
    writeMixedTree(dir);
    const std::string src = dir.str() + "/src/";
    // For each level, the one-thread run is the baseline that the two- and eight-thread runs must
    // match.
    for (TCompressionLevel level : {clFastest, clMax}) {
        std::string firstArchive;
        std::vector<std::string> firstBackupEvents, firstRestoreEvents;
        for (unsigned threads : {1u, 2u, 8u}) {
            SCOPED_TRACE("level " + std::to_string(level) + ", threads " + std::to_string(threads));
            // A separate folder per level and thread count, so volumesOf sees only this run's
            // volumes.
            const std::string out = dir.str() + "/out" + std::to_string(level) + std::to_string(threads);
            fs::create_directories(out);
            TBackupFile writer;
            writer.ThreadCount = threads;
            writer.CompressionLevel = level;
            // 300000-byte volumes split the tree over several files; the baseline checks below
            // that at least Week.003 exists.
            writer.MaxSize = 300000;
            Recorder backup;
            backup.attach(writer);
            ASSERT_TRUE(writer.Backup({src + "*.* /s"}, out + "/Week.QBU")) << writer.ErrorDetail();
            EXPECT_TRUE(backup.allOnCaller);

            TBackupFile reader;
            reader.ThreadCount = threads;
            // With RestoreFullPath, each file is restored under dest followed by its full source
            // path, which is how it is found below.
            reader.RestoreFullPath = true;
            Recorder restore;
            restore.attach(reader);
            const std::string dest = dir.str() + "/r" + std::to_string(level) + std::to_string(threads);
            ASSERT_TRUE(reader.Restore(out + "/Week.QBU", dest)) << reader.ErrorDetail();
            EXPECT_TRUE(restore.allOnCaller);
            for (const auto& entry : fs::recursive_directory_iterator(src))
                if (entry.is_regular_file())
                    ASSERT_TRUE(test::readFile(dest + entry.path().string()) == test::readFile(entry.path()))
                        << entry.path();
            EXPECT_TRUE(reader.TestArchive(out + "/Week.QBU")) << reader.ErrorDetail();

            const std::string archive = volumesOf(out);
            if (threads == 1) {
                firstArchive = archive;
                firstBackupEvents = backup.lines;
                firstRestoreEvents = restore.lines;
                EXPECT_GT(backup.lines.size(), 300u);
                EXPECT_NE(archive.find("Week.003:"), std::string::npos) << "more volumes wanted";
                continue;
            }
            EXPECT_TRUE(archive == firstArchive) << "archives differ";
            EXPECT_EQ(backup.lines, firstBackupEvents);
            // Restored targets carry the destination of their run.
            const std::string firstDest = dir.str() + "/r" + std::to_string(level) + "1";
            EXPECT_EQ(withoutText(restore.lines, dest), withoutText(firstRestoreEvents, firstDest));
        }
    }
}

TEST(EngineThreads, CancelFromAnotherThreadStopsEveryThread)
{
    test::TempDir dir;
    // 16 MiB of noise with four threads, so the cancel arrives while much of the file is still
    // unread.
    const std::string big = dir.write("src/big.bin", test::noiseBytes(16 << 20, 5)).string();
    TBackupFile writer;
    writer.ThreadCount = 4;
    std::thread canceller;
    writer.OnProgress = [&](TBackupFile& e, const std::string& name, TPercentage, bool&) {
        // The canceller is started only once, on the first progress for big, and is joined after
        // Backup returns.
        if (name == big && !canceller.joinable())
            canceller = std::thread([&e] { e.Cancel(); });
    };
    EXPECT_FALSE(writer.Backup({big}, dir.str() + "/a.QBU"));
    canceller.join();
    EXPECT_EQ(writer.ErrorCode(), 0);
    // Cancelling is not an error, and fewer bytes than the file holds were written.
    EXPECT_LT(writer.BytesDone(), 16 << 20);
}

// Files of up to one chunk are read by the workers into room kept at the
// size they had when measured. One that changed after it was measured is
// still stored as it is when read, however many threads run.
TEST(EngineThreads, SmallFilesChangedAfterMeasuringAreStoredAsRead)
{
    struct Change {
        const char* name;
        std::string measured;
        // An empty optional means the file is removed after measuring instead of rewritten.
        std::optional<std::string> read; // nothing: deleted
    };
    const Change changes[] = {
        {"grown", test::textBytes(1000), test::textBytes(100000) + test::noiseBytes(20000, 3)},
        {"grownByOne", test::textBytes(1000), test::textBytes(1001)},
        {"shrunk", test::textBytes(5000), test::textBytes(10)},
        {"emptied", test::textBytes(5000), ""},
        {"filled", "", test::textBytes(3000)},
        {"deleted", test::textBytes(100), std::nullopt},
        {"unchanged", test::noiseBytes(16384, 4), test::noiseBytes(16384, 4)},
    };
    for (unsigned threads : {1u, 2u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        test::TempDir dir;
        for (const Change& change : changes)
            dir.write(std::string("src/") + change.name, change.measured);
        TBackupFile writer;
        writer.ThreadCount = threads;
        // The scan's total comes first; the next counter events follow the
        // measuring of every file, before any is read.
        int totals = 0;
        // The short-circuit counts only "-1" events. The first is the scan's total, and the files
        // are changed on the second, after measuring.
        writer.OnCounter = [&](TBackupFile&, int, int, const std::string& folder) {
            if (folder != "-1" || ++totals != 2)
                return;
            for (const Change& change : changes) {
                const std::string path = dir.str() + "/src/" + change.name;
                if (change.read)
                    dir.write(std::string("src/") + change.name, *change.read);
                else
                    fs::remove(path);
            }
        };
        std::vector<int> errors;
        writer.OnError = [&](TBackupFile&, int code, const std::string&) { errors.push_back(code); };
        ASSERT_TRUE(writer.Backup({dir.str() + "/src/*.*"}, dir.str() + "/a.QBU")) << writer.ErrorDetail();
        // Eight "-1" events in all: the scan's total plus one for each of the seven files.
        EXPECT_EQ(totals, 1 + static_cast<int>(std::size(changes)));
        // Files that grew, shrank or vanished raise no error event.
        EXPECT_TRUE(errors.empty());

        TBackupFile reader;
        reader.RestoreFullPath = true;
        const std::string dest = dir.str() + "/r";
        ASSERT_TRUE(reader.Restore(dir.str() + "/a.QBU", dest)) << reader.ErrorDetail();
        for (const Change& change : changes) {
            const fs::path restored = dest + dir.str() + "/src/" + change.name;
            SCOPED_TRACE(change.name);
            // The deleted file is simply absent after restore, and every other file holds the
            // bytes present when it was read.
            EXPECT_EQ(fs::exists(restored), change.read.has_value());
            if (change.read)
                EXPECT_TRUE(test::readFile(restored) == *change.read);
        }
    }
}

// A zlib stream of `data` made with the given settings.
std::string zlibStream(std::string_view data, int level, int windowBits, int memLevel, int strategy)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, memLevel, strategy), Z_OK);
    // Room for deflateBound plus 64 bytes, to cover the extra bytes the sync flush adds.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // Half the input, a sync flush (an empty stored block), then the rest.
    z.avail_in = static_cast<uInt>(data.size() / 2);
    EXPECT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
    // deflate has already moved next_in past the first half, so adding the rest lets Z_FINISH
    // consume the remainder.
    z.avail_in += static_cast<uInt>(data.size() - data.size() / 2);
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Trims the buffer to the bytes deflate actually wrote.
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

TEST(EngineThreads, ArchivesWrittenWithZlibStillRestore)
{
    // An archive as the zlib-based writer made it, with chunks from every
    // level and window size and strategy a zlib writer may have used.
    struct Setting {
        int level, windowBits, memLevel, strategy;
    };
    const Setting settings[] = {
        {1, 15, 8, Z_DEFAULT_STRATEGY}, {6, 15, 8, Z_DEFAULT_STRATEGY}, {9, 15, 9, Z_DEFAULT_STRATEGY},
        {0, 15, 8, Z_DEFAULT_STRATEGY}, {6, 9, 1, Z_FILTERED},          {6, 12, 8, Z_HUFFMAN_ONLY},
        {6, 15, 8, Z_RLE},              {6, 15, 8, Z_FIXED},
    };
    // 65536 bytes of text plus 3000 of noise: four full chunks and one of 3000 bytes, 68536 bytes
    // in all.
    const std::string content = test::textBytes(16384 * 4) + test::noiseBytes(3000, 2);
    test::TempDir dir;
    const std::time_t stamp = test::localStamp(2019, 6, 7, 8, 9, 10);
    const std::string name = "/old/data.txt";
    test::ArchiveBytes bytes;
    // Title, byte total 2 * 68536 = 137072, and 2 files.
    bytes.header("zlib era", static_cast<std::int64_t>(content.size()) * 2, 2);
    for (int copy = 0; copy < 2; ++copy) {
        // Each entry is its name, its DOS date and time, then the section marker.
        bytes.str(name + std::to_string(copy)).i32(toDosDateTime(stamp)).marker();
        size_t at = 0;
        for (size_t i = 0; at < content.size(); ++i, at += 16384) {
            // Copy 0 uses settings 0 to 4 and copy 1 uses 4, 5, 6, 7 and 0, so every setting
            // appears at least once.
            const Setting& s = settings[(i + 4 * static_cast<size_t>(copy)) % std::size(settings)];
            const std::string_view piece = std::string_view(content).substr(at, 16384);
            const std::string z = zlibStream(piece, s.level, s.windowBits, s.memLevel, s.strategy);
            // Output over 16384 bytes is stored raw, with the length negated, as a raw chunk.
            if (z.size() <= 16384)
                bytes.chunk(z);
            else
                bytes.i32(-static_cast<std::int32_t>(piece.size())).raw(piece);
        }
        // A zero ends each entry's section, and the second zero after the loop ends the archive.
        bytes.i32(0);
    }
    bytes.i32(0);
    const std::string archive = dir.str() + "/old.QBU";
    {
        std::ofstream(archive, std::ios::binary) << bytes.str();
    }
    for (unsigned threads : {1u, 2u}) {
        TBackupFile reader;
        reader.ThreadCount = threads;
        reader.RestoreFullPath = true;
        const std::string dest = dir.str() + "/r" + std::to_string(threads);
        ASSERT_TRUE(reader.Restore(archive, dest)) << reader.ErrorDetail();
        for (int copy = 0; copy < 2; ++copy) {
            const std::string restored = dest + name + std::to_string(copy);
            EXPECT_TRUE(test::readFile(restored) == content);
            // The stamp has an even number of seconds, so DOS time's two-second resolution keeps
            // it exact.
            EXPECT_EQ(test::modificationTime(restored), stamp);
        }
        EXPECT_TRUE(reader.TestArchive(archive)) << reader.ErrorDetail();
        EXPECT_EQ(reader.BytesDone(), static_cast<std::int64_t>(content.size()) * 2);
    }
}

} // namespace
} // namespace ulvex
