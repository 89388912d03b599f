// Byte layouts of written archives, compared with hand-built golden bytes.
#include "engine/backup_file.h"
#include "platform/dos_time.h"

#include "support/archive_bytes.h"
#include "support/engine_files.h"
#include "support/temp_dir.h"

#include <libdeflate.h>

#include <gtest/gtest.h>

namespace ulvex {
namespace {

// The chunk payload an independent libdeflate call makes of `data` at the
// fastest level, as a zlib stream.
std::string zlibStream(const std::string& data)
{
    // The expected compressed chunks are built with level 1, the fastest libdeflate level, so any
    // engine chunk made at another level would differ from these bytes and fail the comparison.
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
    // The bound is the largest output libdeflate can produce for this input, so compression cannot
    // run out of room; the string is cut to the real size below.
    std::string out(libdeflate_zlib_compress_bound(compressor, data.size()), '\0');
    const size_t size = libdeflate_zlib_compress(compressor, data.data(), data.size(), out.data(), out.size());
    libdeflate_free_compressor(compressor);
    // libdeflate returns 0 when the stream does not fit; that is reported as a test failure, while
    // an empty string is still returned.
    EXPECT_GT(size, 0u);
    out.resize(size);
    return out;
}

// test::firstDifference yields the text "same" for equal inputs, so on a mismatch EXPECT_EQ prints
// whatever other text it returns instead of both byte strings.
#define EXPECT_SAME_BYTES(actual, expected) EXPECT_EQ(test::firstDifference((actual), (expected)), "same")

// Each test gets a fresh temporary folder and one fixed modification time, so every date field in
// the expected bytes is the known dosStamp.
class ArchiveLayout : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string archive = dir.str() + "/out/a.QBU";
    std::time_t stamp = test::localStamp(2021, 3, 4, 5, 6, 8);
    // The value each file's date field is expected to hold, derived once from stamp.
    DosDateTime dosStamp = toDosDateTime(stamp);
    TBackupFile engine;

    // Backup writes into out/, so the folder must exist first; further volumes such as a.002 land
    // beside the archive there.
    void SetUp() override { std::filesystem::create_directories(dir.path() / "out"); }

    std::string file(const std::string& rel, const std::string& content)
    {
        // dir.write returns the full path of the new file; that path is also the name the engine
        // stores in the archive, which is why tests pass it straight to str() in the expected
        // bytes.
        const std::string path = dir.write(rel, content).string();
        test::setModificationTime(path, stamp);
        return path;
    }
};

TEST_F(ArchiveLayout, BackupOfNothingIsHeaderAndEndMarker)
{
    ASSERT_TRUE(engine.Backup({}, archive));
    // An empty selection still succeeds: a header with an empty title, 0 total bytes and 0 files,
    // followed by a zero int32 that ends the archive.
    EXPECT_SAME_BYTES(test::readFile(archive), test::ArchiveBytes().header("", 0, 0).i32(0).str());
}

TEST_F(ArchiveLayout, TitleIsStoredWithItsLength)
{
    // The title holds non-ASCII bytes; the expected header holds exactly the same bytes behind
    // their length.
    engine.BackupTitle = "Week 12 \xe9t\xe9";
    ASSERT_TRUE(engine.Backup({}, archive));
    EXPECT_SAME_BYTES(test::readFile(archive), test::ArchiveBytes().header("Week 12 \xe9t\xe9", 0, 0).i32(0).str());
}

TEST_F(ArchiveLayout, EmptyFileIsNameDateAndAnEmptySection)
{
    const std::string path = file("src/empty", "");
    ASSERT_TRUE(engine.Backup({path}, archive));
    // After the name and date comes a marker, then one zero that ends the file's section and a
    // second zero that ends the archive; an empty file has no chunks at all.
    EXPECT_SAME_BYTES(test::readFile(archive),
              test::ArchiveBytes().header("", 0, 1).str(path).i32(dosStamp).marker().i32(0).i32(0).str());
    EXPECT_EQ(engine.FilesDone(), 1);
}

TEST_F(ArchiveLayout, FileOfTwoFullChunksHasNoEmptyChunkAtItsEnd)
{
    // 16384 bytes is one full chunk, so 32768 bytes make exactly two chunks.
    const std::string piece(16384, '\0');
    const std::string path = file("src/zeros", piece + piece);
    ASSERT_TRUE(engine.Backup({path}, archive));
    // Both pieces are identical, so both chunks carry the same compressed stream and length.
    const std::string z = zlibStream(piece);
    test::ArchiveBytes expected;
    expected.header("", 32768, 1).str(path).i32(dosStamp).marker();
    expected.i32(static_cast<std::int32_t>(z.size())).raw(z).i32(static_cast<std::int32_t>(z.size())).raw(z);
    // The first zero ends the file's section and the second ends the archive; no zero-length chunk
    // follows the two full ones.
    expected.i32(0).i32(0);
    EXPECT_SAME_BYTES(test::readFile(archive), expected.str());
}

TEST_F(ArchiveLayout, IncompressiblePieceIsStoredRawAndASmallOneCompressed)
{
    // A full piece of noise does not fit 16384 bytes once wrapped: raw. The
    // short last piece fits as a stored deflate block: compressed.
    const std::string noise = test::noiseBytes(20000, 1);
    // 20000 bytes split into a full piece of 16384 and a last piece of 3616.
    const std::string path = file("src/noise", noise);
    ASSERT_TRUE(engine.Backup({path}, archive));
    test::ArchiveBytes expected;
    expected.header("", 20000, 1).str(path).i32(dosStamp).marker();
    // A negative length marks a raw chunk of that many bytes; the 3616-byte tail follows as a
    // compressed chunk.
    expected.i32(-16384).raw(std::string_view(noise).substr(0, 16384)).chunk(zlibStream(noise.substr(16384)));
    expected.i32(0).i32(0);
    EXPECT_SAME_BYTES(test::readFile(archive), expected.str());
}

TEST_F(ArchiveLayout, FileListEntryComesFirstAndIsNotCounted)
{
    const std::string path = file("src/abc", "abc");
    // SaveFileID makes the engine write a FILE:LIST entry before the real files.
    engine.SaveFileID = true;
    ASSERT_TRUE(engine.Backup({path}, archive));

    // Each list line is the path, a tab, the decimal DOS date, "=" and the size, ended by CRLF;
    // here the size is 3.
    const std::string list = path + "\t" + std::to_string(dosStamp) + "=3\r\n";
    const std::string bytes = test::readFile(archive);
    // The header's total counts the list's bytes as well: 3 bytes of "abc" plus the length of the
    // list line, while the file count stays 1.
    const std::string head = test::ArchiveBytes().header("", 3 + static_cast<std::int64_t>(list.size()), 1)
                                 .str("FILE:LIST").str();
    // The 4 bytes after head are the list entry's date field, which is skipped in the comparison.
    ASSERT_GT(bytes.size(), head.size() + 4);
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    // The list entry's date is the temporary file's; the rest is fixed.
    const std::string zList = zlibStream(list), zAbc = zlibStream("abc");
    test::ArchiveBytes tail;
    tail.marker().i32(static_cast<std::int32_t>(zList.size())).raw(zList).i32(0);
    tail.str(path).i32(dosStamp).marker().i32(static_cast<std::int32_t>(zAbc.size())).raw(zAbc).i32(0).i32(0);
    // Compares everything after that date: the list entry's marker, chunk and terminator, then the
    // real file's entry and the archive end.
    EXPECT_SAME_BYTES(bytes.substr(head.size() + 4), tail.str());
    // FileCount and FilesDone count only the real file, not the list entry.
    EXPECT_EQ(engine.FileCount(), 1);
    EXPECT_EQ(engine.FilesDone(), 1);
}

TEST_F(ArchiveLayout, VolumeSwitchEndsTheVolumeAndTheNextContinuesTheFile)
{
    const std::string noise = test::noiseBytes(70000, 2);
    const std::string path = file("src/noise", noise);
    engine.MaxSize = 65536;
    std::vector<unsigned> disks;
    // Records each disk id the writer asks for; the bool is left unchanged, so writing goes on.
    engine.OnNeedDisk = [&](TBackupFile&, std::uint16_t id, bool&) { disks.push_back(id); };
    ASSERT_TRUE(engine.Backup({path}, archive));
    // 70000 bytes need one further volume, numbered 2.
    EXPECT_EQ(disks, std::vector<unsigned>{2});

    // Three raw chunks fit below 65536 - 16484; then the Terminator and the
    // switch record close the first volume.
    test::ArchiveBytes first;
    first.header("", 70000, 1).str(path).i32(dosStamp).marker();
    for (int i = 0; i < 3; ++i)
        first.i32(-16384).raw(std::string_view(noise).substr(static_cast<size_t>(i) * 16384, 16384));
    // The first volume ends with a section terminator, then a name record that points to volume 2.
    first.i32(0).str("NEXT:DISK002");
    EXPECT_SAME_BYTES(test::readFile(archive), first.str());
    // The whole first volume, switch record included, stays within MaxSize.
    EXPECT_LE(first.str().size(), 65536u);

    test::ArchiveBytes second;
    // Volume 2 opens with a marker and continues the same file without repeating its name or date;
    // the fourth piece starts at 3 × 16384 = 49152.
    second.marker().i32(-16384).raw(std::string_view(noise).substr(49152, 16384));
    // The remaining 70000 - 65536 = 4464 bytes fit one compressed chunk, then the section and
    // archive terminators follow.
    second.chunk(zlibStream(noise.substr(65536))).i32(0).i32(0);
    // Volume 2 takes the archive's name with its extension replaced by 002.
    EXPECT_SAME_BYTES(test::readFile(dir.str() + "/out/a.002"), second.str());
}

} // namespace
} // namespace ulvex
