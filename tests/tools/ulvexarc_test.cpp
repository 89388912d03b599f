// The ulvexarc program, run as a user runs it.
#include "support/archive_bytes.h"
#include "support/engine_files.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace ulvex {
namespace {

namespace fs = std::filesystem;

const std::string Program = ULVEX_BINARY_DIR "/bin/ulvexarc";

// Each test gets a fresh folder, a data folder inside it through ULVEXBACKUP_DATA_DIR, and three
// source files; dataDir, src and archive are declared after dir because their initializers use its
// path.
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
        // Only one.txt gets a fixed time, so listings and extraction can be checked against
        // 2023-02-03 04:05:06 exactly.
        test::setModificationTime(src + "one.txt", test::localStamp(2023, 2, 3, 4, 5, 6));
    }

    // An empty workingFolder runs in the test's own folder; tests with relative entries pass dir.
    test::ProcessResult run(const std::vector<std::string>& args, const std::string& workingFolder = {})
    {
        return test::runProcess(Program, args, workingFolder);
    }
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The summary line a run ended with (the last line of its output).
std::string summaryLine(const std::string& out)
{
    // rfind takes the last "Summary: "; with no newline after it, find returns npos, and npos -
    // start exceeds what remains, so substr runs to the end.
    const auto start = out.rfind("Summary: ");
    return start == std::string::npos ? std::string() : out.substr(start, out.find('\n', start) - start);
}

TEST_F(Ulvexarc, CreateTestListAndExtractRoundTrip)
{
    // The 70000 noise bytes cannot fit in a 65536-byte volume, so a.002 must exist; "*.* /s" is a
    // single argument, mask and subfolder switch together.
    auto created = run({"create", "--title", "Nightly", "--file-list", "--volume-size", "65536", archive,
                        src + "*.* /s"});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    EXPECT_TRUE(fs::exists(dir.str() + "/a.002"));
    EXPECT_TRUE(created.err.empty()) << created.err; // quiet when not on a terminal

    auto tested = run({"test", archive});
    EXPECT_EQ(tested.exitCode, 0) << tested.err;
    // 120000 is 50000 + 70000 + 0, the sizes written in SetUp.
    EXPECT_EQ(summaryLine(tested.out), "Summary: 3 files sound, 120000 bytes, 0 failed");

    auto listed = run({"list", archive});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("Title: Nightly"), std::string::npos);
    EXPECT_NE(listed.out.find("Files: 3"), std::string::npos);
    EXPECT_NE(listed.out.find(src + "one.txt\t2023-02-03 04:05:06\t50000"), std::string::npos) << listed.out;

    const std::string dest = dir.str() + "/r";
    auto extracted = run({"extract", "--dest", dest, archive});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    EXPECT_EQ(summaryLine(extracted.out), "Summary: 3 restored, 0 skipped, 0 failed");
    EXPECT_TRUE(test::readFile(dest + src + "one.txt") == test::textBytes(50000));
    EXPECT_TRUE(test::readFile(dest + src + "sub/two.bin") == test::noiseBytes(70000, 1));
    EXPECT_TRUE(fs::exists(dest + src + "sub/empty"));
    EXPECT_EQ(test::modificationTime(dest + src + "one.txt"), test::localStamp(2023, 2, 3, 4, 5, 6));

    // no-overwrite leaves the present file alone
    std::ofstream(dest + src + "one.txt") << "mine";
    // Every target already exists, so no-overwrite must skip all three entries.
    auto kept = run({"extract", "--dest", dest, "--full-path", "--mode", "no-overwrite", archive});
    EXPECT_EQ(kept.exitCode, 0);
    EXPECT_EQ(summaryLine(kept.out), "Summary: 0 restored, 3 skipped (3 by mode no-overwrite), 0 failed");
    EXPECT_EQ(test::readFile(dest + src + "one.txt"), "mine");
}

TEST_F(Ulvexarc, ListOffersToWalkTheEntriesOfAnArchiveWithoutStoredList)
{
    // Without --file-list no list is stored, so plain list only points to --entries, which walks
    // the entries themselves.
    ASSERT_EQ(run({"create", archive, src}).exitCode, 0);
    auto listed = run({"list", archive});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_TRUE(contains(listed.out, "holds no stored file list")) << listed.out;
    EXPECT_TRUE(contains(listed.out, "list --entries")) << listed.out;

    auto walked = run({"list", "--entries", archive});
    EXPECT_EQ(walked.exitCode, 0) << walked.err;
    EXPECT_TRUE(contains(walked.out, src + "one.txt\t2023-02-03 04:05:06\t50000\n")) << walked.out;
    EXPECT_TRUE(contains(walked.out, src + "sub/two.bin\t")) << walked.out;
    EXPECT_TRUE(contains(walked.out, src + "sub/empty\t")) << walked.out;
}

// Each ENTRY form of create: what is stored, the exit status and the message.
TEST_F(Ulvexarc, CreateEntryForms)
{
    struct Case {
        const char* what;
        std::vector<std::string> entries;
        int exitCode;
        std::string message;             // part of standard error; empty: none
        std::vector<std::string> stored; // paths the archive holds; empty: no archive
    };
    const std::string one = src + "one.txt", two = src + "sub/two.bin", empty = src + "sub/empty";
    // Runs use dir as working folder, so "src/" and "src/one.txt" name the fixture files; a
    // failing entry beside a good one gives exit 1 yet an archive with the good files, while a
    // lone failing entry leaves none.
    const std::vector<Case> cases = {
        {"bare folder", {dir.str() + "/src"}, 0, "", {one, two, empty}},
        {"bare folder, relative", {"src/"}, 0, "", {one, two, empty}},
        {"folder with mask", {src + "*.txt"}, 0, "", {one}},
        {"mask with subfolders", {src + "*.bin /s"}, 0, "", {two}},
        {"relative file", {"src/one.txt"}, 0, "", {one}},
        {"missing path", {dir.str() + "/nothing"}, 1, "/nothing: no such file or folder", {}},
        {"missing relative path", {"src/none.txt", "src/one.txt"}, 1, "src/none.txt: no such file or folder", {one}},
        {"mask in a missing folder", {dir.str() + "/gone/*.*"}, 1, "no such folder " + dir.str() + "/gone", {}},
        {"mask matching nothing", {src + "*.doc", src + "one.txt"}, 1, "*.doc: matches no file", {one}},
        {"separate /s", {src + "*.*", "/s"}, 1, "\"/s\" is an argument of its own", {one}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the archive first makes the existence check reflect this case alone.
        fs::remove(archive);
        std::vector<std::string> args = {"create", archive};
        args.insert(args.end(), c.entries.begin(), c.entries.end());
        const auto result = run(args, dir.str());
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        if (c.message.empty()) {
            EXPECT_TRUE(result.err.empty()) << result.err;
        } else {
            EXPECT_TRUE(contains(result.err, "ulvexarc: ") && contains(result.err, c.message)) << result.err;
        }
        if (c.stored.empty()) {
            EXPECT_FALSE(fs::exists(archive));
            continue;
        }
        // When some entries failed but others were stored, the message must say the archive still
        // holds the others.
        if (c.exitCode != 0) {
            EXPECT_TRUE(contains(result.err, "the archive holds the files of the others")) << result.err;
        }
        const auto walked = run({"list", "--entries", archive});
        size_t lines = 0;
        // Each path must start a line and be followed by a tab, so it is not matched inside a
        // longer path.
        for (const std::string& path : c.stored)
            EXPECT_TRUE(contains(walked.out, "\n" + path + "\t")) << path << " not in\n" << walked.out;
        for (char ch : walked.out)
            lines += ch == '\n';
        // For "folder with mask" stored is {one}, so exactly 4 lines are expected; an extra stored
        // file would make 5.
        EXPECT_EQ(lines, 3 + c.stored.size()) << walked.out; // title, counts, one line per file
    }
}

TEST_F(Ulvexarc, ScanNamesLinksToFoldersAndStoresTheContentOfLinkedFiles)
{
    dir.write("elsewhere/far.txt", "far");
    // Links to a folder and to / must be reported and not followed; the link to a file must be
    // stored as a regular file with one.txt's content.
    ASSERT_EQ(::symlink((dir.str() + "/elsewhere").c_str(), (src + "sub/to-folder").c_str()), 0);
    ASSERT_EQ(::symlink((src + "one.txt").c_str(), (src + "to-file").c_str()), 0);
    ASSERT_EQ(::symlink("/", (src + "root").c_str()), 0);

    const auto created = run({"create", archive, src});
    EXPECT_EQ(created.exitCode, 0) << created.err;
    EXPECT_TRUE(contains(created.err, "skipped: link to a folder, not followed: " + src + "sub/to-folder\n"))
        << created.err;
    EXPECT_TRUE(contains(created.err, "skipped: link to a folder, not followed: " + src + "root\n"))
        << created.err;

    const std::string dest = dir.str() + "/r";
    ASSERT_EQ(run({"extract", "--dest", dest, archive}).exitCode, 0);
    EXPECT_FALSE(fs::exists(dest + src + "sub/to-folder"));
    EXPECT_FALSE(fs::exists(dest + src + "root"));
    // is_symlink looks at the entry itself, so this proves to-file was restored as a plain file.
    EXPECT_FALSE(fs::is_symlink(dest + src + "to-file"));
    EXPECT_TRUE(test::readFile(dest + src + "to-file") == test::textBytes(50000));
}

// extract: where files go, what is passed over and why, and the summary.
TEST_F(Ulvexarc, ExtractArgumentForms)
{
    // A second one.txt under sub gives --flat a name clash.
    dir.write("src/sub/one.txt", "the other one");
    // The archive is made once, after the extra file, so every case extracts the same four files.
    ASSERT_EQ(run({"create", archive, src}).exitCode, 0);
    const std::string r = dir.str() + "/r";
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::vector<std::string> args;
        int exitCode;
        std::string summary; // the last line of standard output; empty: none
        std::string message; // part of standard error
        std::function<void()> check;
    };
    // prepare runs before the command and check after; "no --dest" first changes src/one.txt, then
    // confirms the usage error left it alone, and "--to-original-paths" then restores it.
    const std::vector<Case> cases = {
        {"no --dest", [&] { std::ofstream(src + "one.txt") << "changed"; },
         {"extract", archive}, 2, "", "extract needs --dest DIR",
         [&] { EXPECT_EQ(test::readFile(src + "one.txt"), "changed"); }},
        {"--to-original-paths", [] {}, {"extract", "--to-original-paths", archive}, 0,
         "Summary: 4 restored, 0 skipped, 0 failed", "",
         [&] { EXPECT_TRUE(test::readFile(src + "one.txt") == test::textBytes(50000)); }},
        {"--flat with a clash", [] {}, {"extract", "--dest", r, "--flat", archive}, 0,
         "Summary: 3 restored, 1 skipped (1 name clash), 0 failed",
         "name clash, not restored: " + src + "one.txt (" + r + "/one.txt was restored from " + src + "sub/one.txt",
         [&] {
             EXPECT_EQ(test::readFile(r + "/one.txt"), "the other one");
             EXPECT_TRUE(test::readFile(r + "/two.bin") == test::noiseBytes(70000, 1));
             EXPECT_TRUE(fs::exists(r + "/empty"));
         }},
        {"unwritable destination", [&] { dir.write("afile", "x"); },
         {"extract", "--dest", dir.str() + "/afile/r", archive}, 1,
         "Summary: 0 restored, 0 skipped, 0 failed; nothing extracted: no destination folder",
         "cannot create the destination folder " + dir.str() + "/afile/r",
         [&] { EXPECT_EQ(test::readFile(dir.str() + "/afile"), "x"); }},
        {"folder in the way", [&] { fs::create_directories(r + src + "sub/two.bin/x"); },
         {"extract", "--dest", r, archive}, 1, "Summary: 3 restored, 0 skipped, 1 failed",
         "Cannot write file: " + r + src + "sub/two.bin (Is a directory)",
         [&] {
             EXPECT_TRUE(fs::exists(r + src + "sub/two.bin/x"));
             EXPECT_TRUE(test::readFile(r + src + "one.txt") == test::textBytes(50000)) << "the run went on";
         }},
        {"file where a folder belongs", [&] { dir.write("r" + src + "sub", "a file"); },
         {"extract", "--dest", r, archive}, 1, "Summary: 1 restored, 0 skipped, 3 failed",
         "Cannot create folder: " + r + src + "sub/",
         [&] {
             EXPECT_EQ(test::readFile(r + src + "sub"), "a file");
             EXPECT_TRUE(test::readFile(r + src + "one.txt") == test::textBytes(50000));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all on a missing r is no error; it clears what the previous case extracted or
        // prepared.
        fs::remove_all(r);
        c.prepare();
        // These cases run in the test's own working folder, since every path is absolute.
        const auto result = run(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(summaryLine(result.out), c.summary) << result.out;
        if (!c.message.empty()) {
            EXPECT_TRUE(contains(result.err, c.message)) << result.err;
        }
        // Every failure must come from the destination side, never from reading the archive.
        EXPECT_FALSE(contains(result.err, "Cannot read file")) << result.err;
        c.check();
    }
}

TEST_F(Ulvexarc, IncrementalUsesTheStoreInTheDataFolder)
{
    // The first incremental run records state in archiveflags.db; the second finds nothing changed
    // and stores 0 files.
    ASSERT_EQ(run({"create", "--incremental", archive, src + "*.* /s"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(dir.str() + "/data/archiveflags.db"));
    ASSERT_EQ(run({"create", "--incremental", archive, src + "*.* /s"}).exitCode, 0);
    EXPECT_NE(run({"list", archive}).out.find("Files: 0"), std::string::npos);
    // Appending makes one.txt the only changed file, so the third run must store exactly 1.
    std::ofstream(src + "one.txt", std::ios::app) << "more";
    ASSERT_EQ(run({"create", "--incremental", "--exclude", "/SUB/", archive, src + "*.* /s"}).exitCode, 0);
    EXPECT_NE(run({"list", archive}).out.find("Files: 1"), std::string::npos);
}

TEST_F(Ulvexarc, FaultsAreOneLineWithExitStatus1)
{
    ASSERT_EQ(run({"create", archive, src + "*.* /s"}).exitCode, 0);
    // Half the bytes make a truncated archive; test must exit 1 with an error naming an offset.
    std::string bytes = test::readFile(archive);
    dir.write("a.QBU", bytes.substr(0, bytes.size() / 2));

    auto tested = run({"test", archive});
    EXPECT_EQ(tested.exitCode, 1);
    EXPECT_NE(tested.err.find("ulvexarc: Invalid archive type"), std::string::npos) << tested.err;
    EXPECT_NE(tested.err.find("offset"), std::string::npos) << tested.err;

    auto missing = run({"extract", "--dest", dir.str() + "/r", dir.str() + "/none.QBU"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Cannot read archive"), std::string::npos);

    // The archive's folder does not exist, so writing fails with exit 1.
    auto unwritable = run({"create", dir.str() + "/no/such/dir/a.QBU", src + "one.txt"});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_NE(unwritable.err.find("Cannot write to archive"), std::string::npos);
}

TEST_F(Ulvexarc, UnsafeNamesAreReportedAndNotWritten)
{
    // One entry whose name climbs three levels: joined as is to r/deep, it would land at
    // dir/outside.txt.
    dir.write("evil.QBU", test::ArchiveBytes()
                              .header("", 4, 1)
                              .str("/x/../../../outside.txt").i32(0x50210000).rawSection("evil")
                              .i32(0)
                              .str());
    auto result = run({"extract", "--dest", dir.str() + "/r/deep", dir.str() + "/evil.QBU"});
    // An unsafe name counts as skipped, not failed, so the exit status stays 0.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(contains(result.err, "Unsafe name not restored: /x/../../../outside.txt")) << result.err;
    EXPECT_EQ(summaryLine(result.out), "Summary: 0 restored, 1 skipped (1 unsafe name), 0 failed");
    // Nothing may appear where the name points.
    EXPECT_FALSE(fs::exists(dir.str() + "/outside.txt"));
}

TEST_F(Ulvexarc, ThreadCountChangesNoByteOfTheArchive)
{
    const std::string other = dir.str() + "/b.QBU";
    ASSERT_EQ(run({"create", "--threads", "1", archive, src + "*.* /s"}).exitCode, 0);
    ASSERT_EQ(run({"create", "--threads", "8", other, src + "*.* /s"}).exitCode, 0);
    // Archives made with 1 and 8 threads must be byte-identical; test and extract then use yet
    // other counts.
    EXPECT_TRUE(test::readFile(archive) == test::readFile(other));
    EXPECT_EQ(run({"test", "--threads", "3", other}).exitCode, 0);
    const std::string dest = dir.str() + "/r";
    ASSERT_EQ(run({"extract", "--threads", "2", "--dest", dest, "--full-path", other}).exitCode, 0);
    EXPECT_TRUE(test::readFile(dest + src + "sub/two.bin") == test::noiseBytes(70000, 1));
}

TEST_F(Ulvexarc, UsageErrorsExitWith2)
{
    // Each case must exit 2 with usage text: no command, an unknown one, missing or extra
    // arguments, bad option values, options the command does not take, extract without --dest, and
    // destination options that exclude each other.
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
        {"extract", archive},
        {"extract", "--dest", "x", "--to-original-paths", archive},
        {"extract", "--to-original-paths", "--flat", archive},
    };
    for (const auto& args : cases) {
        auto result = run(args);
        // A failing case is shown by its command word; the empty case prints nothing.
        EXPECT_EQ(result.exitCode, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(result.err.find("usage:"), std::string::npos);
    }
}

} // namespace
} // namespace ulvex
