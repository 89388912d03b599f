/*
 * Tests matching file names against masks in which * stands for any run of characters and ? for
 * exactly one. Letters are compared without regard to ASCII case, and "*.*" matches every name.
 */
#include "platform/file_mask.h"

#include <gtest/gtest.h>

namespace ulvex {
namespace {

TEST(FileMask, MatchesWildcardsWithoutRegardToAsciiCase)
{
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    };
    const Case cases[] = {
        {"letter.doc", "*.*", true},
        {"README", "*.*", true}, // "*.*" also takes names without a dot
        {".profile", "*.*", true},
        {"letter.doc", "*.doc", true},
        {"LETTER.DOC", "*.doc", true},
        {"letter.docx", "*.doc", false},
        {"letter.doc.bak", "*.doc", false},
        {"README", "*.", false},
        {"a.txt", "?.txt", true},
        {"ab.txt", "?.txt", false},
        {"report2024.csv", "report*.c?v", true},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*c", false},
        {"", "*", true},
        {"x", "", false},
        {"\xc3\xa9t\xc3\xa9.txt", "*.TXT", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesFileMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}

} // namespace
} // namespace ulvex
