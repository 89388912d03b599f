/*
 * Checks that readWholeFile returns every byte of a file, tells a missing path from one that
 * cannot be read, and leaves the output string untouched on either failure.
 */
#include "platform/whole_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace ulvex {
namespace {

TEST(WholeFile, ReadsEveryByteAcrossBufferBoundaries)
{
    test::TempDir dir;
    std::string bytes(200000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 300);
    const auto file = dir.write("data.bin", bytes);
    // Starting from "old" shows the content is replaced, not appended to.
    std::string content = "old";
    ASSERT_EQ(readWholeFile(file, content), FileReadStatus::Ok);
    EXPECT_EQ(content, bytes);
    ASSERT_EQ(readWholeFile(dir.write("empty", ""), content), FileReadStatus::Ok);
    EXPECT_EQ(content, "");
}

TEST(WholeFile, TellsMissingFromUnreadableAndKeepsTheContent)
{
    test::TempDir dir;
    const auto file = dir.write("plain.txt", "text");
    const struct {
        std::filesystem::path path;
        FileReadStatus status;
    } cases[] = {
        {dir.path() / "none.txt", FileReadStatus::Missing},
        {file / "below-a-file", FileReadStatus::Missing},
        {dir.path(), FileReadStatus::Failed},
    };
    for (const auto& c : cases) {
        std::string content = "kept";
        std::string error;
        EXPECT_EQ(readWholeFile(c.path, content, &error), c.status) << c.path;
        EXPECT_EQ(content, "kept") << c.path;
        // Only a Failed read fills the error text.
        EXPECT_EQ(error.empty(), c.status == FileReadStatus::Missing) << c.path << ": " << error;
    }
}

} // namespace
} // namespace ulvex
