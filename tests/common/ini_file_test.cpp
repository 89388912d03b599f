/*
 * Tests IniFile, which parses INI text into sections of key and value lines, looks names up
 * without regard to ASCII case, reads strings, ints and bools with a default, and writes changes
 * back while leaving every other line as it was. When a section name appears twice, lookups use
 * the first and erasing removes both. The tests also cover byte order marks, values that must
 * survive writing and parsing, line breaks inside values, damaged input, and loading and saving
 * files with CR LF line ends.
 */
#include "common/ini_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace ulvex {
namespace {

// Holds a comment line, blanks around the equals sign and value, a blank line, and a second
// General section in lower case after FTP.
const char* const kSample =
    "; settings\r\n"
    "[General]\r\n"
    "path=/var/lib/x/\r\n"
    "Count = 3 \r\n"
    "\r\n"
    "[FTP]\r\n"
    "Passive1=1\r\n"
    "Host1=ftp.example.org\r\n"
    "[general]\r\n"
    "path=shadowed\r\n";

TEST(IniFile, LookupIgnoresAsciiCaseAndBlanks)
{
    IniFile ini = IniFile::parse(kSample);
    // Section and key names match without regard to case; path comes from the first General, not
    // the shadowed one.
    EXPECT_EQ(ini.readString("GENERAL", "PATH", "?"), "/var/lib/x/");
    EXPECT_EQ(ini.readInt("general", "count", 0), 3);
    EXPECT_TRUE(ini.readBool("ftp", "passive1", false));
    EXPECT_EQ(ini.readString("FTP", "missing", "dflt"), "dflt");
    EXPECT_EQ(ini.readString("Nope", "path", "dflt"), "dflt");
    // The lower-case [general] is not listed, so a repeated section counts once under its first
    // spelling.
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"General", "FTP"}));
    EXPECT_EQ(ini.keyCount("FTP"), 2u);
}

TEST(IniFile, ByteOrderMarkDoesNotHideTheFirstSection)
{
    // The UTF-8 byte order mark before the first header is skipped.
    IniFile ini = IniFile::parse("\xEF\xBB\xBF[Nederlands]\r\n8=Back-up naar schijf\r\n");
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"Nederlands"}));
    EXPECT_EQ(ini.readString("Nederlands", "8"), "Back-up naar schijf");
}

// Found by fuzzing: with a second mark the header stayed hidden, a value set
// in that section went into a new one at the end, and once written out (the
// text then began with the mark) the hidden header came back first and
// shadowed the value.
TEST(IniFile, RepeatedByteOrderMarksDoNotHideTheFirstSection)
{
    IniFile ini = IniFile::parse("\xEF\xBB\xBF\xEF\xBB\xBF[General]\r\npath=/x/\r\n");
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"General"}));
    // The value must land in the existing General section and still be found after writing out and
    // parsing again.
    ini.writeString("General", "Fuzz", "changed");
    const IniFile again = IniFile::parse(ini.text());
    EXPECT_EQ(again.readString("General", "Fuzz"), "changed");
    EXPECT_EQ(again.readString("General", "path"), "/x/");
}

TEST(IniFile, UpdateKeepsUntouchedLinesInPlace)
{
    IniFile ini = IniFile::parse(kSample);
    EXPECT_EQ(ini.readString("General", "path"), "/var/lib/x/");
    // A write in other case changes the existing line, which keeps its own spelling path.
    ini.writeString("general", "PATH", "/new/");
    // A new key goes after the last key of its section, before the blank line that follows it.
    ini.writeInt("General", "Extra", 6);
    EXPECT_EQ(ini.readInt("GENERAL", "extra", 0), 6);
    ini.writeInt("General", "EXTRA", 7);
    // A new section is added at the end, and true is written as 1.
    ini.writeBool("Misc", "Flag", true);
    // The comment, the blank line, the spacing of Count = 3 and the shadowed [general] all stay as
    // they were.
    EXPECT_EQ(ini.text(),
              "; settings\r\n"
              "[General]\r\n"
              "path=/new/\r\n"
              "Count = 3 \r\n"
              "Extra=7\r\n"
              "\r\n"
              "[FTP]\r\n"
              "Passive1=1\r\n"
              "Host1=ftp.example.org\r\n"
              "[general]\r\n"
              "path=shadowed\r\n"
              "[Misc]\r\n"
              "Flag=1\r\n");
}

TEST(IniFile, EraseRemovesSectionOrKey)
{
    IniFile ini = IniFile::parse(kSample);
    ini.eraseKey("ftp", "HOST1");
    EXPECT_FALSE(ini.hasKey("FTP", "Host1"));
    EXPECT_TRUE(ini.hasKey("FTP", "Passive1"));
    // Afterwards path is found in neither General nor general, so every matching section is
    // removed.
    ini.eraseSection("GENERAL");
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"FTP"}));
    EXPECT_FALSE(ini.hasKey("General", "path"));
}

TEST(IniFile, ValuesRoundTripExactly)
{
    // Empty text, outer blanks, quotes, an equals sign, a semicolon, brackets and a tab; each must
    // read back exactly.
    const std::string values[] = {"", "plain", "  padded  ", "\"quoted\"", "a=b", "x;y",
                                  "[not a section]", "tab\tinside"};
    IniFile ini;
    for (std::size_t i = 0; i < std::size(values); ++i)
        ini.writeString("S", "k" + std::to_string(i), values[i]);
    IniFile back = IniFile::parse(ini.text());
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(back.readString("S", "k" + std::to_string(i), "?"), values[i]);
}

TEST(IniFile, LineBreaksCannotSplitAValue)
{
    IniFile ini;
    ini.writeString("S", "k", "one\r\n[Evil]\r\nx=1");
    IniFile back = IniFile::parse(ini.text());
    // CR and LF each become a space, so the value stays on one line and [Evil] never becomes a
    // section.
    EXPECT_EQ(back.readString("S", "k"), "one  [Evil]  x=1");
    EXPECT_FALSE(back.hasSection("Evil"));
}

struct NumberCase {
    const char* text;
    int expected;
};

TEST(IniFile, NumbersThatAreNotWholeReadAsDefault)
{
    // An optional single sign and surrounding blanks are accepted; anything else, a value beyond
    // int or an empty value gives the default -1 passed to readInt.
    const NumberCase cases[] = {
        {"12", 12},       {"-4", -4},         {"+5", 5},           {" 8 ", 8},
        {"2000000000", 2000000000},            {"12abc", -1},       {"abc", -1},
        {"", -1},         {"1.5", -1},        {"99999999999", -1}, {"0x10", -1},
        {"--1", -1},      {"+-1", -1},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        IniFile ini = IniFile::parse(std::string("[S]\nn=") + c.text + "\n");
        EXPECT_EQ(ini.readInt("S", "n", -1), c.expected);
    }
    IniFile ini = IniFile::parse("[S]\nt=2\nf=0\nbad=yes\n");
    // readBool reads a number, 2 as true and 0 as false; text that is not a number gives the
    // default.
    EXPECT_TRUE(ini.readBool("S", "t", false));
    EXPECT_FALSE(ini.readBool("S", "f", true));
    EXPECT_TRUE(ini.readBool("S", "bad", true));
    EXPECT_FALSE(ini.readBool("S", "bad", false));
}

TEST(IniFile, DamagedTextIsReadAsFarAsPossible)
{
    // A header without its closing bracket still opens a section named Broken.
    std::string text = "[A]\r\nk=v\r\n[Broken\r\nx=1\r\n";
    // A NUL byte inside a value; the length 7 is given so the string does not stop at it.
    text += std::string("n=a\0b\r\n", 7);
    // A 10 MiB value on one line.
    text += "long=" + std::string(10 * 1024 * 1024, 'z') + "\r\n";
    // The text ends after a key with no value and no line break.
    text += "[B]\r\ntruncated=";
    IniFile ini = IniFile::parse(text);
    EXPECT_EQ(ini.readString("A", "k"), "v");
    EXPECT_EQ(ini.readString("Broken", "x"), "1");
    EXPECT_EQ(ini.readString("Broken", "n"), std::string("a\0b", 3));
    EXPECT_EQ(ini.readString("Broken", "long").size(), 10u * 1024 * 1024);
    // The cut-off key exists with an empty value, so the default is not used.
    EXPECT_EQ(ini.readString("B", "truncated", "d"), "");
}

TEST(IniFile, SavesAndLoadsFiles)
{
    test::TempDir dir;
    auto file = dir.path() / "x.cfg";
    IniFile ini;
    // Loading a file that is not there reports Missing.
    EXPECT_EQ(ini.load(file), FileReadStatus::Missing);
    ini.writeString("S", "k", "v");
    ASSERT_TRUE(ini.save(file));
    // Saved text uses CR LF line ends.
    EXPECT_EQ(test::readFile(file), "[S]\r\nk=v\r\n");
    IniFile back;
    ASSERT_EQ(back.load(file), FileReadStatus::Ok);
    EXPECT_EQ(back.readString("s", "K"), "v");
    // Saving into a folder that does not exist fails.
    EXPECT_FALSE(ini.save(dir.path() / "no" / "such" / "x.cfg"));
}

} // namespace
} // namespace ulvex
