/*
 * Checks that CutSlotTexts cuts a slot's name and base folder to 100 characters while leaving
 * short texts alone, and that ParseFtpPort gives a port only for plain decimal text up to 65535.
 */
#include "common/ftp_server_slot.h"

#include <gtest/gtest.h>

namespace ulvex {
namespace {

TEST(FtpSlotFields, TextsAreCutTo100AndPortsMustBeWholeNumbers)
{
    FtpServerSlot slot;
    slot.name = std::string(150, 'n');
    slot.baseDir = std::string(101, '/');
    slot.password = "short";
    CutSlotTexts(slot);
    EXPECT_EQ(slot.name.size(), 100u);
    EXPECT_EQ(slot.baseDir.size(), 100u);
    EXPECT_EQ(slot.password, "short");

    EXPECT_EQ(ParseFtpPort("21"), 21);
    EXPECT_EQ(ParseFtpPort("65535"), 65535);
    // Blanks on either side or inside, letters, a sign, zero, 65536 and a number too large for an
    // int all give no value.
    for (const char* bad : {"", " 21", "21 ", "2 1", "abc", "21a", "-21", "0", "65536", "99999999999"})
        EXPECT_FALSE(ParseFtpPort(bad).has_value()) << bad;
}

} // namespace
} // namespace ulvex
