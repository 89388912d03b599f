// The ulvexarc program, run as a user runs it.
#include "support/archive_bytes.h"
#include "support/engine_files.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace ulvex {
namespace {

namespace fs = std::filesystem;

const std::string Program = ULVEX_BINARY_DIR "/bin/ulvexarc";

class Ulvexarc : public ::testing::Test {
protected:
    test::TempDir dir;
    test::ScopedEnv dataDir{"ULVEXBACKUP_DATA_DIR", dir.str() + "/data"};
    std::string src = dir.str() + "/src/";
    std::string archive = dir.str() + "/a.QBU";

    void SetUp() override
    {
        dir.write("src/one.txt", test::textBytes(50000));
        dir.write("src/sub/two.bin", test::noiseBytes(70000, 1));
        dir.write("src/sub/empty", "");
        test::setModificationTime(src + "one.txt", test::localStamp(2023, 2, 3, 4, 5, 6));
    }

    test::ProcessResult run(const std::vector<std::string>& args) { return test::runProcess(Program, args); }
};

TEST_F(Ulvexarc, CreateTestListAndExtractRoundTrip)
{
    auto created = run({"create", "--title", "Nightly", "--file-list", "--volume-size", "65536", archive,
                        src + "*.* /s"});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    EXPECT_TRUE(fs::exists(dir.str() + "/a.002"));
    EXPECT_TRUE(created.err.empty()) << created.err; // quiet when not on a terminal

    auto tested = run({"test", archive});
    EXPECT_EQ(tested.exitCode, 0) << tested.err;

    auto listed = run({"list", archive});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("Title: Nightly"), std::string::npos);
    EXPECT_NE(listed.out.find("Files: 3"), std::string::npos);
    EXPECT_NE(listed.out.find(src + "one.txt\t2023-02-03 04:05:06\t50000"), std::string::npos) << listed.out;

    const std::string dest = dir.str() + "/r";
    auto extracted = run({"extract", "--dest", dest, "--full-path", archive});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    EXPECT_TRUE(test::readFile(dest + src + "one.txt") == test::textBytes(50000));
    EXPECT_TRUE(test::readFile(dest + src + "sub/two.bin") == test::noiseBytes(70000, 1));
    EXPECT_TRUE(fs::exists(dest + src + "sub/empty"));
    EXPECT_EQ(test::modificationTime(dest + src + "one.txt"), test::localStamp(2023, 2, 3, 4, 5, 6));

    // no-overwrite leaves the present file alone
    std::ofstream(dest + src + "one.txt") << "mine";
    EXPECT_EQ(run({"extract", "--dest", dest, "--full-path", "--mode", "no-overwrite", archive}).exitCode, 0);
    EXPECT_EQ(test::readFile(dest + src + "one.txt"), "mine");
}

TEST_F(Ulvexarc, IncrementalUsesTheStoreInTheDataFolder)
{
    ASSERT_EQ(run({"create", "--incremental", archive, src + "*.* /s"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(dir.str() + "/data/archiveflags.db"));
    ASSERT_EQ(run({"create", "--incremental", archive, src + "*.* /s"}).exitCode, 0);
    EXPECT_NE(run({"list", archive}).out.find("Files: 0"), std::string::npos);
    std::ofstream(src + "one.txt", std::ios::app) << "more";
    ASSERT_EQ(run({"create", "--incremental", "--exclude", "/SUB/", archive, src + "*.* /s"}).exitCode, 0);
    EXPECT_NE(run({"list", archive}).out.find("Files: 1"), std::string::npos);
}

TEST_F(Ulvexarc, FaultsAreOneLineWithExitStatus1)
{
    ASSERT_EQ(run({"create", archive, src + "*.* /s"}).exitCode, 0);
    std::string bytes = test::readFile(archive);
    dir.write("a.QBU", bytes.substr(0, bytes.size() / 2));

    auto tested = run({"test", archive});
    EXPECT_EQ(tested.exitCode, 1);
    EXPECT_NE(tested.err.find("ulvexarc: Invalid archive type"), std::string::npos) << tested.err;
    EXPECT_NE(tested.err.find("offset"), std::string::npos) << tested.err;

    auto missing = run({"extract", dir.str() + "/none.QBU"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Cannot read archive"), std::string::npos);

    auto unwritable = run({"create", dir.str() + "/no/such/dir/a.QBU", src + "one.txt"});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_NE(unwritable.err.find("Cannot write to archive"), std::string::npos);
}

TEST_F(Ulvexarc, UnsafeNamesAreReportedAndNotWritten)
{
    dir.write("evil.QBU", test::ArchiveBytes()
                              .header("", 4, 1)
                              .str("/x/../../../outside.txt").i32(0x50210000).rawSection("evil")
                              .i32(0)
                              .str());
    auto result = run({"extract", "--dest", dir.str() + "/r/deep", "--full-path", dir.str() + "/evil.QBU"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.err.find("skipped: "), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir.str() + "/outside.txt"));
}

TEST_F(Ulvexarc, ThreadCountChangesNoByteOfTheArchive)
{
    const std::string other = dir.str() + "/b.QBU";
    ASSERT_EQ(run({"create", "--threads", "1", archive, src + "*.* /s"}).exitCode, 0);
    ASSERT_EQ(run({"create", "--threads", "8", other, src + "*.* /s"}).exitCode, 0);
    EXPECT_TRUE(test::readFile(archive) == test::readFile(other));
    EXPECT_EQ(run({"test", "--threads", "3", other}).exitCode, 0);
    const std::string dest = dir.str() + "/r";
    ASSERT_EQ(run({"extract", "--threads", "2", "--dest", dest, "--full-path", other}).exitCode, 0);
    EXPECT_TRUE(test::readFile(dest + src + "sub/two.bin") == test::noiseBytes(70000, 1));
}

TEST_F(Ulvexarc, UsageErrorsExitWith2)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate", archive},
        {"create", archive},
        {"create", "--level", "turbo", archive, src},
        {"create", "--volume-size", "12k", archive, src},
        {"extract", "--mode", "sometimes", archive},
        {"list"},
        {"test", archive, "extra"},
        {"list", "--dest", "x", archive},
        {"create", "--threads", "0", archive, src},
        {"test", "--threads", "many", archive},
        {"list", "--threads", "2", archive},
    };
    for (const auto& args : cases) {
        auto result = run(args);
        EXPECT_EQ(result.exitCode, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(result.err.find("usage:"), std::string::npos);
    }
}

} // namespace
} // namespace ulvex
