// Small files are read ahead in batches when an archive file is restored.
// The record parser decides what may be read ahead; a restore that reads
// ahead must end exactly as one that reads entry by entry (as it does from
// a stream), damaged archives included.
#include "engine/entry_read_ahead.h"

#include "engine/backup_file.h"

#include "support/archive_bytes.h"
#include "support/engine_files.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace ulvex {
namespace {

namespace fs = std::filesystem;

std::span<const std::byte> bytesOf(const std::string& s)
{
    // A view without a copy: it is valid only while s lives, which covers the temporaries passed
    // inside a single call.
    return std::as_bytes(std::span(s.data(), s.size()));
}

TEST(EntryReadAhead, RecordParserReadsOnlyWholeSmallFileRecords)
{
    test::ArchiveBytes whole;
    // Name "a/b", date 7, marker, a raw chunk of 2 bytes, a raw chunk of 1 byte, then the zero
    // that ends the section.
    whole.str("a/b").i32(7).marker().i32(-2).raw("xy").i32(-1).raw("z").i32(0);
    const std::string record = whole.str();

    SmallEntryRecord parsed;
    // Bytes after the record are ignored, and size covers the record alone.
    ASSERT_EQ(parseSmallEntry(bytesOf(record + "next entry"), 16, parsed), RecordParse::Complete);
    EXPECT_EQ(parsed.name, "a/b");
    EXPECT_EQ(parsed.fileDate, 7);
    EXPECT_EQ(parsed.size, record.size());
    ASSERT_EQ(parsed.chunks.size(), 2u);
    // lengthOffset points at a chunk's length field, so its data begins 4 bytes later.
    EXPECT_EQ(record.substr(parsed.chunks[0].lengthOffset + 4, 2), "xy");
    EXPECT_EQ(parsed.chunks[1].length, -1);

    // Every proper prefix, the empty one included, asks for more bytes rather than failing.
    for (size_t cut = 0; cut < record.size(); ++cut)
        EXPECT_EQ(parseSmallEntry(bytesOf(record.substr(0, cut)), 16, parsed), RecordParse::NeedMore) << cut;

    const auto chunks = [](int count) {
        test::ArchiveBytes b;
        b.str("f").i32(0).marker();
        for (int i = 0; i < count; ++i)
            b.i32(-1).raw("c");
        return b.i32(0).str();
    };
    // With a limit of 16, a section of 15 chunks is still small. At 16 chunks, 16 * 16384 = 256
    // KiB, a whole block, it is not.
    EXPECT_EQ(parseSmallEntry(bytesOf(chunks(15)), 16, parsed), RecordParse::Complete);

    const struct {
        const char* what;
        std::string bytes;
    } others[] = {
        {"the end of the archive", test::ArchiveBytes().i32(0).str()},
        {"a negative name length", test::ArchiveBytes().i32(-3).raw("abc").str()},
        {"the stored file list", test::ArchiveBytes().str("FILE:LIST").i32(0).marker().i32(0).str()},
        {"a volume switch", test::ArchiveBytes().str("NEXT:DISK002").i32(0).i32(0).str()},
        {"a wrong section marker", test::ArchiveBytes().str("f").i32(0).raw("EC3").raw(std::string(1, '\0')).i32(0).str()},
        {"a chunk longer than a chunk can be", test::ArchiveBytes().str("f").i32(0).marker().i32(16385).str()},
        {"a raw chunk longer than a chunk can be", test::ArchiveBytes().str("f").i32(0).marker().i32(-16385).str()},
        {"a section of as many chunks as a block", chunks(16)},
    };
    for (const auto& other : others)
        EXPECT_EQ(parseSmallEntry(bytesOf(other.bytes), 16, parsed), RecordParse::NotSmall) << other.what;
}

// Many small files around two large ones, so that runs of small files are
// read ahead and the large files are read as before.
std::string makeArchive(const test::TempDir& dir)
{
    // Every ninth file is noise of i * 13 bytes and the others are text of i * 41 % 7000 bytes.
    // Two 700000-byte files after f080 and f081 are larger than a block.
    for (int i = 0; i < 240; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "src/f%03d", i);
        dir.write(name, i % 9 == 0 ? test::noiseBytes(static_cast<size_t>(i * 13), static_cast<std::uint32_t>(i))
                                   : test::textBytes(static_cast<size_t>(i * 41 % 7000)));
        if (i == 80 || i == 81)
            dir.write("src/g" + std::to_string(i), test::textBytes(700000));
    }
    TBackupFile writer;
    const std::string archive = dir.str() + "/Week.QBU";
    EXPECT_TRUE(writer.Backup({dir.str() + "/src/*.*"}, archive)) << writer.ErrorDetail();
    // Returns the archive's bytes; the archive file stays in dir.
    return test::readFile(archive);
}

struct RestoreOutcome {
    int errorCode = 0;
    std::string errorDetail;
    std::vector<std::string> events;
    std::map<std::string, std::string> files;
};

RestoreOutcome restoreInto(const std::string& dest, const std::function<bool(TBackupFile&)>& restore)
{
    RestoreOutcome outcome;
    TBackupFile reader;
    // Two threads, so any run is read on worker threads.
    reader.ThreadCount = 2;
    reader.OnFileRestored = [&](TBackupFile&, std::string& name, int&) {
        // The destination prefix is cut from restored names, so runs into different folders give
        // the same events.
        outcome.events.push_back("restored " + name.substr(dest.size()));
    };
    reader.OnProgress = [&](TBackupFile& e, const std::string&, TPercentage p, bool&) {
        outcome.events.push_back("progress " + std::to_string(p) + " " + std::to_string(e.BytesDone()));
    };
    // The callable's result is ignored; the outcome is judged by ErrorCode and ErrorDetail.
    restore(reader);
    outcome.errorCode = reader.ErrorCode();
    outcome.errorDetail = reader.ErrorDetail();
    // A run that fails early may not create the destination at all.
    if (fs::exists(dest))
        for (const auto& entry : fs::recursive_directory_iterator(dest))
            if (entry.is_regular_file())
                outcome.files[entry.path().string().substr(dest.size())] = test::readFile(entry.path());
    return outcome;
}

TEST(EntryReadAhead, ARestoreEndsAsWhenReadEntryByEntryEvenFromADamagedArchive)
{
    test::TempDir dir;
    const std::string archive = makeArchive(dir);
    // The first compressed chunk of f100 and f101, found by their names.
    const auto payloadOf = [&](const std::string& name) {
        const auto at = archive.find("/src/" + name);
        // The position of "/src/<name>" plus the name's length and five skips the path, then 4
        // bytes each for the date, the marker and the first chunk's length.
        return at + name.size() + 5 + 4 + 4 + 4;
    };
    std::string flipped = archive;
    // Changes one byte three bytes into f100's first compressed chunk.
    flipped[payloadOf("f100") + 3] ^= 0x55;
    std::string badLength = archive;
    // Overwrites f101's first chunk length with 20000, more than the 16384 a chunk may hold.
    badLength.replace(payloadOf("f101") - 4, 4, test::ArchiveBytes().i32(20000).str());
    const struct {
        const char* what;
        std::string bytes;
        bool fails;
    } cases[] = {
        {"a sound archive", archive, false},
        {"a chunk that does not inflate", flipped, true},
        {"a chunk length out of bounds", badLength, true},
        {"an archive cut in the first run of small files", archive.substr(0, archive.size() / 5), true},
        {"an archive cut in the second run of small files", archive.substr(0, archive.size() * 4 / 5), true},
        {"an archive cut just before its end", archive.substr(0, archive.size() - 3), true},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string damaged = dir.str() + "/damaged" + std::to_string(run) + ".QBU";
        std::ofstream(damaged, std::ios::binary) << c.bytes;
        const std::string fromFile = dir.str() + "/file" + std::to_string(run);
        const std::string fromStream = dir.str() + "/stream" + std::to_string(run);
        ++run;
        RestoreOutcome readAhead =
            restoreInto(fromFile, [&](TBackupFile& reader) { return reader.Restore(damaged, fromFile); });
        std::istringstream stream(c.bytes);
        const RestoreOutcome entryByEntry = restoreInto(fromStream, [&](TBackupFile& reader) {
            // Reading from a stream goes entry by entry, which is the reference that read-ahead
            // must match.
            reader.InStream = &stream;
            return reader.Restore(TBackupFile::StreamName, fromStream);
        });
        EXPECT_EQ(readAhead.errorCode != 0, c.fails);
        EXPECT_EQ(readAhead.errorCode, entryByEntry.errorCode);
        // The read-ahead detail names the archive file, so that path is replaced by StreamName
        // before comparing.
        if (const auto at = readAhead.errorDetail.find(damaged); at != std::string::npos)
            readAhead.errorDetail.replace(at, damaged.size(), TBackupFile::StreamName);
        EXPECT_EQ(readAhead.errorDetail, entryByEntry.errorDetail);
        EXPECT_EQ(readAhead.events, entryByEntry.events);
        EXPECT_TRUE(readAhead.files == entryByEntry.files);
        // Even the archive cut at one fifth restores more than ten files, so the comparison is not
        // made between two empty results.
        EXPECT_GT(readAhead.files.size(), 10u);
    }
}

} // namespace
} // namespace ulvex
