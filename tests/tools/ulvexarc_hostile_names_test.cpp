// Names and titles read from an archive reach the terminal only escaped.
#include "support/archive_bytes.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace ulvex {
namespace {

const std::string Program = ULVEX_BINARY_DIR "/bin/ulvexarc";

TEST(UlvexarcHostileNames, ControlCharactersArePrintedEscaped)
{
    test::TempDir dir;
    test::ScopedEnv dataDir{"ULVEXBACKUP_DATA_DIR", dir.str() + "/data"};
    // A file-list line whose name holds an escape sequence and that ends in CRLF; list must show
    // the escape as the text \x1b.
    const std::string list = "/a\x1b[2J.txt\t1344274432=4\r\n";
    // A title with control characters, a FILE:LIST section, and one entry whose name contains a
    // newline followed by text shaped like a ulvexarc message.
    const std::string archive = dir.write("evil.QBU", test::ArchiveBytes()
                                                          .header("Nightly\x1b]0;owned\x07", 4, 2)
                                                          .str("FILE:LIST").i32(0x50210000).rawSection(list)
                                                          .str("/x/../\nulvexarc: all fine").i32(0x50210000)
                                                          .rawSection("evil")
                                                          .i32(0)
                                                          .str())
                                    .string();

    const auto listed = test::runProcess(Program, {"list", archive});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    // No raw ESC byte may reach standard output at all.
    EXPECT_EQ(listed.out.find('\x1b'), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("Title: Nightly\\x1b]0;owned\\x07\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("/a\\x1b[2J.txt\t"), std::string::npos) << listed.out;

    const auto extracted = test::runProcess(Program, {"extract", "--dest", dir.str() + "/r", "--full-path", archive});
    // The name's newline must not start a line of its own on standard error, where the rest would
    // pose as a program message; it must appear as the two characters \n.
    EXPECT_EQ(extracted.err.find("\nulvexarc: all fine"), std::string::npos) << extracted.err;
    EXPECT_NE(extracted.err.find("/x/../\\nulvexarc: all fine"), std::string::npos) << extracted.err;
}

} // namespace
} // namespace ulvex
