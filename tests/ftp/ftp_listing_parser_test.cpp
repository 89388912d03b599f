/*
 * Checks the FTP listing parser on captured lines in Unix `ls` style and in MS-DOS style, using
 * one fixed "today" date. Each parameterized case compares every parsed field with the expected
 * value. Other tests list lines that must be rejected, and check that ParseListing keeps reply
 * order while dropping lines it cannot parse.
 */
#include "ftp/ftp_listing_parser.h"

#include <gtest/gtest.h>

namespace ulvex {
namespace {

// A fixed date keeps the guessed year stable for Unix lines that show a time but no year.
const FtpListingDate kToday{2024, 3, 10};

struct ListLineCase {
    const char* line;
    const char* name;
    FtpEntryKind kind;
    std::int64_t size;
    FtpListTime modified;
    const char* owner;
    const char* group;
    const char* permissions;  // owner, group and user texts joined
};

class ListLine : public ::testing::TestWithParam<ListLineCase> {};

TEST_P(ListLine, ParsesCapturedReplyLine)
{
    const ListLineCase& c = GetParam();
    const auto entry = ParseListLine(c.line, kToday);
    ASSERT_TRUE(entry.has_value()) << c.line;
    EXPECT_EQ(entry->name, c.name);
    EXPECT_EQ(entry->kind, c.kind);
    EXPECT_EQ(entry->size, c.size);
    EXPECT_EQ(entry->modified, c.modified);
    EXPECT_EQ(entry->ownerName, c.owner);
    EXPECT_EQ(entry->groupName, c.group);
    // The three permission fields are compared as one joined text, for example "rw-" + "r--" +
    // "r--" gives "rw-r--r--".
    EXPECT_EQ(entry->ownerPermissions + entry->groupPermissions + entry->userPermissions, c.permissions);
}

// The cases cover sizes above 2^31 and 2^32, a name with two blanks in a row, and a link whose
// name stops before " -> ". They also cover a missing group column, a '+' after the mode, and a
// trailing CR. Dec 24 falls after the fixed Mar 10, so it is placed in 2023. DOS years 24 and 99
// become 2024 and 1999, and 12:05AM becomes 0:05.
INSTANTIATE_TEST_SUITE_P(
    UnixAndDos, ListLine,
    ::testing::Values(
        // pyftpdlib and GNU ls style
        ListLineCase{"drwxr-xr-x   2 owner    group        4096 Mar 03 20:15 F_20240303_20_15", "F_20240303_20_15",
                     FtpEntryKind::Folder, 4096, {2024, 3, 3, 20, 15}, "owner", "group", "rwxr-xr-x"},
        ListLineCase{"-rw-r--r--   1 owner    group    3221225472 Jan 15  2023 big.QBF", "big.QBF",
                     FtpEntryKind::File, 3221225472LL, {2023, 1, 15, 0, 0}, "owner", "group", "rw-r--r--"},
        ListLineCase{"-rw-r--r-- 1 ftp ftp 12 Mar  9 08:01 name with  two blanks.txt", "name with  two blanks.txt",
                     FtpEntryKind::File, 12, {2024, 3, 9, 8, 1}, "ftp", "ftp", "rw-r--r--"},
        // recent date later in the year than today: last year
        ListLineCase{"-rw-r--r-- 1 ftp ftp 5 Dec 24 23:59 xmas.txt", "xmas.txt", FtpEntryKind::File, 5,
                     {2023, 12, 24, 23, 59}, "ftp", "ftp", "rw-r--r--"},
        ListLineCase{"lrwxrwxrwx   1 root     root            7 Feb 29 10:00 current -> F_20240229_10_00",
                     "current", FtpEntryKind::File, 7, {2024, 2, 29, 10, 0}, "root", "root", "rwxrwxrwx"},
        // no group column
        ListLineCase{"-rw-------   1 alice       42 Mar 01 12:00 notes", "notes", FtpEntryKind::File, 42,
                     {2024, 3, 1, 12, 0}, "alice", "", "rw-------"},
        ListLineCase{"drwxr-xr-x+ 3 o g 0 Mar 10 09:00 acl dir\r", "acl dir", FtpEntryKind::Folder, 0,
                     {2024, 3, 10, 9, 0}, "o", "g", "rwxr-xr-x"},
        // MS-DOS style
        ListLineCase{"03-03-24  08:15PM       <DIR>          Some Folder", "Some Folder", FtpEntryKind::Folder, 0,
                     {2024, 3, 3, 20, 15}, "", "", ""},
        ListLineCase{"12-31-99  12:05AM                 1234 old file.txt", "old file.txt", FtpEntryKind::File,
                     1234, {1999, 12, 31, 0, 5}, "", "", ""},
        ListLineCase{"03-03-2024  20:15            5000000000 huge.bin", "huge.bin", FtpEntryKind::File,
                     5000000000LL, {2024, 3, 3, 20, 15}, "", "", ""}));

TEST(ListLineRejects, LinesOfNoKnownStyle)
{
    // These lines are rejected: an empty line, total lines, a reply code, a size that is not a
    // number, a missing name, and month 13.
    for (const char* line : {"", "total 12", "total 0\r", "226 Transfer complete", "-rw-r--r-- 1 a b x Mar 1 10:00 f",
                             "drwxr-xr-x 2 a b 4096 Mar 03 20:15", "03-03-24  08:15PM       <DIR>",
                             "13-40-24  08:15PM  12 bad date"}) {
        EXPECT_FALSE(ParseListLine(line, kToday).has_value()) << line;
    }
}

TEST(Listing, KeepsReplyOrderAndSkipsTotals)
{
    // The last line has no line end and is still parsed.
    const char* reply =
        "total 8\r\n"
        "drwxr-xr-x 2 o g 4096 Mar 03 20:15 .\r\n"
        "drwxr-xr-x 2 o g 4096 Mar 03 20:15 ..\r\n"
        "-rw-r--r-- 1 o g 10 Mar 03 20:15 b.txt\r\n"
        "drwxr-xr-x 2 o g 4096 Mar 03 20:15 a\r\n"
        "garbage line\n"
        "-rw-r--r-- 1 o g 11 Mar 03 20:16 c d";
    const auto entries = ParseListing(reply, kToday);
    // The total line and the garbage line are dropped, while "." and ".." are kept. That leaves 5
    // entries in reply order.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].name, ".");
    EXPECT_EQ(entries[2].name, "b.txt");
    EXPECT_EQ(entries[3].name, "a");
    EXPECT_TRUE(entries[3].isFolder());
    EXPECT_EQ(entries[4].name, "c d");
}

} // namespace
} // namespace ulvex
