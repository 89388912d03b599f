#include "common/safe_name.h"
#include "common/text_scrambling.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ulvex {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(SafeNameTest, KeepsOnlyAsciiLettersAndDigits) {
    const struct {
        std::string text, safe;
    } cases[] = {
        {"Backup Server #1", "Backup_Server__1"},
        {"/home/sam/a b.txt", "_home_sam_a_b_txt"},
        {"", ""},
        {"AZaz09", "AZaz09"},
        {"caf\xC3\xA9", "caf__"}, // each byte of a UTF-8 letter
        {std::string("a\0b", 3), "a_b"},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeName(c.text), c.safe) << c.text;
}

TEST(Crc16TextTest, KnownValuesAsFiveDigits) {
    const struct {
        std::string text, crc;
    } cases[] = {
        {"", "00000"},
        {"abc", "38712"},       // 0x9738
        {"123456789", "47933"}, // 0xBB3D, the CRC-16/ARC check value
        {"\x01", "49345"},      // 0xC0C1: a small value keeps five digits
    };
    for (const auto& c : cases) EXPECT_EQ(Crc16Text(c.text), c.crc) << c.text;
}

TEST(Crc16TextTest, OnlyTheFirst255CharactersCount) {
    const std::string base(255, 'x');
    // Text past 255 characters is ignored, while a change within the first 255 alters the result.
    EXPECT_EQ(Crc16Text(base + "tail"), Crc16Text(base));
    EXPECT_NE(Crc16Text(base.substr(1) + "y"), Crc16Text(base));
}

TEST(ScrambleTextTest, RoundTripsEveryKindOfText) {
    std::string allBytes;
    for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
    const std::string texts[] = {"a", "secret", "p@ss w0rd!", allBytes, std::string(300, 'q'), "\xC3\xA9t\xC3\xA9"};
    for (const std::string& text : texts) {
        const std::string scrambled = ScrambleText(text);
        // Five characters plus two per byte, so 300 q's give 605 characters.
        EXPECT_EQ(scrambled.size(), 5 + 2 * text.size());
        EXPECT_EQ(UnscrambleText(scrambled), text) << text;
    }
}

TEST(ScrambleTextTest, OneCharacterGivesSevenRearrangedCharacters) {
    const std::string scrambled = ScrambleText("A");
    ASSERT_EQ(scrambled.size(), 7u);
    // The output must differ from the plain layout of Crc16Text of "41" followed by "41", which
    // shows the seven characters were reordered.
    EXPECT_NE(scrambled, Crc16Text("41") + "41") << "the characters were not rearranged";
    EXPECT_EQ(UnscrambleText(scrambled), "A");
}

TEST(ScrambleTextTest, EmptyStaysEmpty) {
    // Empty input gives empty output, not five check digits.
    EXPECT_EQ(ScrambleText(""), "");
    EXPECT_EQ(UnscrambleText(""), "");
}

TEST(ScrambleTextTest, AlteredOrForeignTextGivesQuestionMarks) {
    std::string altered = ScrambleText("account");
    // Alter every character in turn: a single changed digit never passes.
    for (std::size_t i = 0; i < altered.size(); ++i) {
        std::string copy = altered;
        // Each position is switched to a different digit, '7' or '8'.
        copy[i] = copy[i] == '7' ? '8' : '7';
        if (copy == altered) continue;
        EXPECT_EQ(UnscrambleText(copy), "??") << "position " << i;
    }
    for (const char* foreign : {"x", "1234", "plain password", "00000G1"})
        EXPECT_EQ(UnscrambleText(foreign), "??") << foreign;
}

} // namespace
} // namespace ulvex
