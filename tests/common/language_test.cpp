/*
 * Tests LanguageTexts, which fills a table of numbered texts, the help texts and a help-document
 * path from one section of a language file, together with the helpers around it.
 * setCurrentLanguage picks the section. LoadLanguage then reads the file with a highest text
 * number and a default help document, and text(n) returns the loaded text or a "// missing text n
 * //" placeholder. The first tests use small files in temporary folders to pin down placeholders,
 * reloading, case, bounds, the helpfile rule and damaged input. Later tests check the shipped file
 * against the numbers the programs use, and then installLanguageFiles, which copies language and
 * help files into a data folder.
 */
#include "common/language.h"

#include "common/ini_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ulvex {
namespace {

namespace fs = std::filesystem;

// Read from the data folder under ULVEX_SOURCE_DIR, so these tests check the file as it sits in
// the sources.
const fs::path kShippedFile = fs::path(ULVEX_SOURCE_DIR) / "data" / "ulvexbackup.lan";

// Two small languages; English holds keys that Dutch lacks, so a table that
// kept anything from an earlier load would show it.
const char* const kTwoLanguages =
    "[Nederlands]\r\n"
    "helpfile=hulp.rtf\r\n"
    "help5=Hulp bij schijf\r\n"
    "8=Back-up naar schijf\r\n"
    "[English]\r\n"
    "helpfile=help_en.rtf\r\n"
    "help5=Disk help\r\n"
    "help9=Report help\r\n"
    "8=Backup to disk\r\n"
    "9=Restore from disk\r\n"
    "382=last\r\n";

// The default help document passed to every load; helpfile values are resolved in its folder,
// which is the test's temporary folder.
fs::path defaultHelp(const test::TempDir& dir)
{
    return dir.path() / "ulvexbackuphelp.rtf";
}

TEST(LanguageTexts, NoLanguageFileLeavesPlaceholdersAndDefaultDocument)
{
    test::TempDir dir;
    LanguageTexts texts;
    // With no file, LoadLanguage returns false but still sizes the table to 383 placeholders (0
    // through 382). It keeps the default help document and empty help texts, and the current
    // language stays at its default, Nederlands.
    EXPECT_FALSE(texts.LoadLanguage(dir.path() / "ulvexbackup.lan", 382, defaultHelp(dir)));
    EXPECT_EQ(texts.text(259), "// missing text 259 //");
    EXPECT_EQ(texts.text(0), "// missing text 0 //");
    EXPECT_EQ(texts.texts().size(), 383u);
    EXPECT_EQ(texts.helpDocument(), defaultHelp(dir));
    EXPECT_EQ(texts.helpText(5), "");
    EXPECT_EQ(texts.currentLanguage(), "Nederlands");
}

TEST(LanguageTexts, SectionWithOnlyKey10ChangesOnlyText10)
{
    test::TempDir dir;
    fs::path file = dir.write("ulvexbackup.lan", "[Nederlands]\r\n10=Tien\r\n");
    LanguageTexts texts;
    // Only key 10 is set, and its neighbours 9 and 11 keep their placeholders: keys fill slots by
    // their number, not by their position in the file.
    ASSERT_TRUE(texts.LoadLanguage(file, 382, defaultHelp(dir)));
    EXPECT_EQ(texts.text(10), "Tien");
    EXPECT_EQ(texts.text(11), "// missing text 11 //");
    EXPECT_EQ(texts.text(9), "// missing text 9 //");
    EXPECT_EQ(texts.helpDocument(), defaultHelp(dir)); // no "helpfile" key
    // kHelpTextCount help texts are numbered from 1; the file names none, so every one is empty.
    for (int n = 1; n <= kHelpTextCount; ++n)
        EXPECT_EQ(texts.helpText(n), "") << n;
}

TEST(LanguageTexts, SwitchingTwiceEqualsLoadingTheSecondLanguageOnce)
{
    test::TempDir dir;
    fs::path file = dir.write("ulvexbackup.lan", kTwoLanguages);

    LanguageTexts switched;
    switched.setCurrentLanguage("English");
    // English fills text 9 and help9, which Dutch lacks. The Dutch reload must clear them, so the
    // table must end up equal to a single Dutch load.
    ASSERT_TRUE(switched.LoadLanguage(file, 382, defaultHelp(dir)));
    EXPECT_EQ(switched.text(9), "Restore from disk");
    switched.setCurrentLanguage("Nederlands");
    ASSERT_TRUE(switched.LoadLanguage(file, 382, defaultHelp(dir)));

    LanguageTexts once;
    once.setCurrentLanguage("Nederlands");
    ASSERT_TRUE(once.LoadLanguage(file, 382, defaultHelp(dir)));

    // texts() exposes the whole table, so this covers every number, not only 8 and 9.
    EXPECT_EQ(switched.texts(), once.texts());
    EXPECT_EQ(switched.text(9), "// missing text 9 //");
    EXPECT_EQ(switched.text(8), "Back-up naar schijf");
    for (int n = 1; n <= kHelpTextCount; ++n)
        EXPECT_EQ(switched.helpText(n), once.helpText(n)) << n;
    EXPECT_EQ(switched.helpText(9), "");
    // The Dutch helpfile value replaces the English one, resolved beside the default document.
    EXPECT_EQ(switched.helpDocument(), dir.path() / "hulp.rtf");
    EXPECT_EQ(switched.helpDocument(), once.helpDocument());
}

TEST(LanguageTexts, LanguageThatIsNoSectionKeepsPlaceholdersButCountsAsLoaded)
{
    test::TempDir dir;
    fs::path file = dir.write("ulvexbackup.lan", kTwoLanguages);
    LanguageTexts texts;
    texts.setCurrentLanguage("Klingon");
    // A language with no section still returns true because the file was read; every text stays a
    // placeholder and the default help document is kept.
    EXPECT_TRUE(texts.LoadLanguage(file, 382, defaultHelp(dir)));
    EXPECT_EQ(texts.text(8), "// missing text 8 //");
    EXPECT_EQ(texts.helpDocument(), defaultHelp(dir));
}

TEST(LanguageTexts, SectionAndKeysMatchWithoutRegardToCase)
{
    test::TempDir dir;
    fs::path file = dir.write("ulvexbackup.lan", "[English]\r\nHELPFILE=en.rtf\r\nHelp2=two\r\n");
    LanguageTexts texts;
    // Section names, the helpfile key and help keys all match without regard to case.
    texts.setCurrentLanguage("ENGLISH");
    ASSERT_TRUE(texts.LoadLanguage(file, 382, defaultHelp(dir)));
    EXPECT_EQ(texts.helpText(2), "two");
    EXPECT_EQ(texts.helpDocument(), dir.path() / "en.rtf");
}

TEST(LanguageTexts, HighestNumberBoundsTheTable)
{
    test::TempDir dir;
    fs::path file = dir.write("ulvexbackup.lan", kTwoLanguages);
    LanguageTexts texts;
    texts.setCurrentLanguage("English");
    // A highest number of 8 gives nine slots (0 to 8). Key 9 in the file is skipped, and any
    // number outside the table, -1 included, gives its placeholder.
    ASSERT_TRUE(texts.LoadLanguage(file, 8, defaultHelp(dir)));
    EXPECT_EQ(texts.texts().size(), 9u);
    EXPECT_EQ(texts.text(8), "Backup to disk");
    EXPECT_EQ(texts.text(9), "// missing text 9 //"); // in the file, outside the table
    EXPECT_EQ(texts.text(-1), "// missing text -1 //");

    // A negative highest number yields an empty table, and the load still succeeds.
    ASSERT_TRUE(texts.LoadLanguage(file, -5, defaultHelp(dir)));
    EXPECT_TRUE(texts.texts().empty());
}

TEST(LanguageTexts, EmptyLanguageNameMeansTheDefaultLanguage)
{
    LanguageTexts texts;
    texts.setCurrentLanguage("English");
    // An empty name restores the default language instead of being stored.
    texts.setCurrentLanguage("");
    EXPECT_EQ(texts.currentLanguage(), "Nederlands");
}

// The help document is the default document's folder joined with a plain
// file name; anything that would lead out of that folder, or name the folder
// itself, keeps the default document.
TEST(LanguageTexts, HelpFileValueNamesADocumentBesideTheDefault)
{
    // Each pair is a helpfile line and the name expected in the temporary folder. Spaces around
    // the value are trimmed. An empty value, a path leading upward or starting at the root, ".."
    // itself and a name with a folder part all keep the default document.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"helpfile=help_en.rtf\r\n", "help_en.rtf"},
        {"helpfile = spaced.rtf \r\n", "spaced.rtf"},
        {"", "ulvexbackuphelp.rtf"},
        {"helpfile=\r\n", "ulvexbackuphelp.rtf"},
        {"helpfile=../../etc/passwd\r\n", "ulvexbackuphelp.rtf"},
        {"helpfile=/etc/passwd\r\n", "ulvexbackuphelp.rtf"},
        {"helpfile=..\r\n", "ulvexbackuphelp.rtf"},
        {"helpfile=sub/help.rtf\r\n", "ulvexbackuphelp.rtf"},
    };
    test::TempDir dir;
    for (const auto& [line, expected] : cases) {
        // The file is rewritten and a fresh LanguageTexts is used for each case, so no result
        // carries over.
        fs::path file = dir.write("ulvexbackup.lan", "[Nederlands]\r\n" + line + "1=x\r\n");
        LanguageTexts texts;
        ASSERT_TRUE(texts.LoadLanguage(file, 382, defaultHelp(dir))) << line;
        EXPECT_EQ(texts.helpDocument(), dir.path() / expected) << line;
    }
}

TEST(LanguageTexts, DamagedFilesReadWhatCanBeRead)
{
    using namespace std::string_literals;
    // A 10 MiB line, far longer than any real text, that the reader must get past.
    const std::string hugeLine(10 * 1024 * 1024, 'x');
    // Key 12 is the probe. A last line with no line end does not spoil the earlier ones. A NUL
    // byte inside a value is kept, but a NUL inside the section name stops it matching. A header
    // without its closing bracket still opens the section. "12==" gives the value "=". Lines with
    // no key or no '=' are passed over.
    const std::vector<std::pair<std::string, std::string>> cases = {
        // content, expected text 12 ("" when it must stay a placeholder)
        {"[Nederlands]\r\n12=twaalf\r\n13=der", "twaalf"},
        {"[Nederlands]\r\n12=twa\0lf\r\n"s, "twa\0lf"s},
        {"[Neder\0lands]\r\n12=nul\r\n"s, ""},
        {"[Nederlands]\r\n99=" + hugeLine + "\r\n12=na lange regel\r\n", "na lange regel"},
        {"[Nederlands\r\n12=open kop\r\n", "open kop"},
        {"[Nederlands]\r\n=\r\n==\r\n12\r\n12==\r\n", "="},
        {"\xff\xfe\x00\x01garbage\r\n\x1b[2J"s, ""},
        {"", ""},
    };
    test::TempDir dir;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [content, expected] = cases[i];
        fs::path file = dir.write("ulvexbackup.lan", content);
        LanguageTexts texts;
        // Every damaged file still counts as loaded and keeps the full 383-slot table; the
        // unreadable-bytes case and the empty file leave text 12 a placeholder.
        EXPECT_TRUE(texts.LoadLanguage(file, 382, defaultHelp(dir))) << i;
        EXPECT_EQ(texts.text(12), expected.empty() ? "// missing text 12 //" : expected) << i;
        EXPECT_EQ(texts.texts().size(), 383u) << i;
        // languageNames must not throw on any of these contents either.
        EXPECT_NO_THROW(languageNames(file)) << i;
    }
}

TEST(LanguageTexts, UnreadableOrOversizedFileCountsAsPresentWithPlaceholders)
{
    test::TempDir dir;
    // A folder named like a language file cannot be read as one. A file one byte over
    // kMaxLanguageFileBytes is not read even though its first bytes form a valid section.
    fs::create_directory(dir.path() / "folder.lan");
    fs::path big = dir.write("big.lan", "[Nederlands]\r\n12=groot\r\n");
    fs::resize_file(big, kMaxLanguageFileBytes + 1); // sparse: nothing is written

    for (const fs::path& file : {dir.path() / "folder.lan", big}) {
        LanguageTexts texts;
        // Both still make LoadLanguage return true with placeholders, and languageNames finds no
        // section in either.
        EXPECT_TRUE(texts.LoadLanguage(file, 382, defaultHelp(dir))) << file;
        EXPECT_EQ(texts.text(12), "// missing text 12 //") << file;
        EXPECT_TRUE(languageNames(file).empty()) << file;
    }
}

TEST(LanguageNames, SectionsInFileOrderEachOnce)
{
    test::TempDir dir;
    // "[Deutsch]" counts although it holds no keys, while "[english]" repeats English in another
    // case and is not listed twice.
    fs::path file = dir.write("ulvexbackup.lan",
                              "[Nederlands]\r\n1=a\r\n[English]\r\n1=b\r\n[Deutsch]\r\n"
                              "[english]\r\n1=c\r\n");
    EXPECT_EQ(languageNames(file), (std::vector<std::string>{"Nederlands", "English", "Deutsch"}));
    // A missing file gives an empty list rather than an error.
    EXPECT_TRUE(languageNames(dir.path() / "missing.lan").empty());
}

// ---- The shipped language file -------------------------------------------

// Every number the programs use, by use; the ranges are inclusive.
const std::vector<std::pair<int, int>> kUsedNumbers = {
    // captions, hints and column headers of the main window and its pages
    {8, 14}, {17, 27}, {30, 34}, {38, 41}, {44, 54}, {56, 57}, {161, 162},
    {168, 176}, {178, 181}, {183, 188}, {211, 211}, {213, 227}, {229, 232},
    {234, 254}, {260, 268}, {271, 274}, {284, 304}, {306, 327}, {330, 336},
    {339, 339}, {342, 342}, {354, 360}, {362, 382},
    // the file selection dialog
    {133, 159},
    // messages, statuses and report lines of the desktop program
    {62, 62}, {66, 67}, {72, 74}, {76, 92}, {94, 99}, {101, 102}, {104, 118},
    {124, 129}, {132, 132}, {212, 213}, {230, 230}, {255, 259}, {269, 270},
    {275, 277}, {280, 281}, {293, 293}, {303, 304}, {328, 329}, {337, 338},
    {340, 341}, {347, 353}, {361, 361},
    // the program update
    {189, 189}, {193, 194}, {278, 278},
    // the encryption of an FTP server
    {195, 205},
    // the service's reports
    {8, 8}, {66, 67}, {72, 72}, {76, 86}, {118, 118}, {212, 213}, {230, 230},
    {259, 259}, {361, 361},
};

// Expands the inclusive ranges into one set, so numbers listed under several uses, such as 8 or
// 66, are checked once.
std::set<int> usedNumbers()
{
    std::set<int> numbers;
    for (auto [first, last] : kUsedNumbers)
        for (int n = first; n <= last; ++n)
            numbers.insert(n);
    return numbers;
}

// Loads one language of the shipped file up to kHighestLanguageText. The help path only supplies
// the folder that helpfile is resolved in. A failed load is recorded as a failure, but the texts
// are still returned.
LanguageTexts loadShipped(const std::string& language)
{
    LanguageTexts texts;
    texts.setCurrentLanguage(language);
    EXPECT_TRUE(texts.LoadLanguage(kShippedFile, kHighestLanguageText,
                                   "/opt/ulvex/ulvexbackuphelp.rtf"));
    return texts;
}

TEST(ShippedLanguageFile, HoldsDutchThenEnglishWithCrLfLines)
{
    // Only Nederlands and English, in that order.
    EXPECT_EQ(languageNames(kShippedFile), (std::vector<std::string>{"Nederlands", "English"}));
    std::string content = test::readFile(kShippedFile);
    ASSERT_FALSE(content.empty());
    // Flags any LF without a CR before it and any CR without an LF after it, reporting the byte
    // offset.
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\n') {
            ASSERT_TRUE(i > 0 && content[i - 1] == '\r') << "bare LF at byte " << i;
        }
        if (content[i] == '\r') {
            ASSERT_TRUE(i + 1 < content.size() && content[i + 1] == '\n') << "bare CR at byte " << i;
        }
    }
}

// Runs each TEST_P below once per shipped language.
class ShippedLanguage : public ::testing::TestWithParam<std::string> {};

TEST_P(ShippedLanguage, EveryUsedNumberHasARealSingleLineText)
{
    LanguageTexts texts = loadShipped(GetParam());
    // Each used number needs a real text: not its placeholder, not empty, and free of CR or LF.
    // Every help text must also be filled.
    for (int n : usedNumbers()) {
        std::string text = texts.text(n);
        EXPECT_NE(text, missingTextPlaceholder(n)) << n;
        EXPECT_FALSE(text.empty()) << n;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << n;
    }
    for (int n = 1; n <= kHelpTextCount; ++n)
        EXPECT_FALSE(texts.helpText(n).empty()) << "help" << n;
}

// A misspelt key would leave its text a placeholder without anyone noticing.
TEST_P(ShippedLanguage, HoldsOnlyKeysTheLoaderReads)
{
    // Reading through IniFile directly shows the keys as they are written. This check is stricter
    // than the loader, which ignores case: it wants lower-case "helpfile" and "help".
    IniFile ini;
    ASSERT_EQ(ini.load(kShippedFile), FileReadStatus::Ok);
    std::set<std::string> seen;
    for (const auto& [key, value] : ini.sectionEntries(GetParam())) {
        // Each key may appear once within the language's section.
        EXPECT_TRUE(seen.insert(key).second) << "duplicate key " << key;
        if (key == "helpfile")
            continue;
        std::string_view number = key;
        if (number.starts_with("help"))
            number.remove_prefix(4);
        std::optional<long long> n = parseWholeNumber(number);
        // A key that lost its "help" prefix is shorter than the original, which marks it as a help
        // key.
        bool isHelp = number.size() != key.size();
        // Printing the number back and comparing it with the key text lets only the plain form
        // pass, so "08" or "+8" is rejected. Help keys must lie in 1 to kHelpTextCount, others in
        // 0 to kHighestLanguageText.
        EXPECT_TRUE(n && std::to_string(*n) == number &&
                    (isHelp ? *n >= 1 && *n <= kHelpTextCount : *n >= 0 && *n <= kHighestLanguageText))
            << "unexpected key " << key;
    }
}

TEST_P(ShippedLanguage, NamesItsOwnHelpDocument)
{
    LanguageTexts texts = loadShipped(GetParam());
    // The helpfile value must be a plain .rtf name resolved beside the default, and the two
    // languages must name different documents.
    EXPECT_EQ(texts.helpDocument().parent_path(), "/opt/ulvex");
    EXPECT_EQ(texts.helpDocument().extension(), ".rtf");
    LanguageTexts other = loadShipped(GetParam() == "English" ? "Nederlands" : "English");
    EXPECT_NE(texts.helpDocument(), other.helpDocument());
}

// Texts that callers continue with a separator and a value, or read as
// labels cut to 40 characters, must fit that use.
TEST_P(ShippedLanguage, TextsFitTheWayTheyAreJoined)
{
    LanguageTexts texts = loadShipped(GetParam());
    // Padded report labels of the service: short, and no colon of their own.
    for (int n : {8, 66, 72, 78, 80, 81, 83, 85, 118, 212, 213, 230, 361}) {
        std::string text = texts.text(n);
        EXPECT_LE(text.size(), 40u) << n;
        EXPECT_NE(text.back(), ':') << n;
    }
    // Continued by ": ", ", " or "..." or a number: no closing punctuation.
    for (int n : {62, 82, 87, 90, 98, 102, 113, 132, 255, 293, 370, 381}) {
        char last = texts.text(n).back();
        EXPECT_TRUE(last != '.' && last != ':' && last != ';') << n;
    }
    // The day column compares cells with these texts: they must differ.
    std::set<std::string> days;
    // 354 to 360 and 362 must give eight different texts; two equal ones would make a day cell
    // match the wrong entry.
    for (int n : {354, 355, 356, 357, 358, 359, 360, 362})
        days.insert(texts.text(n));
    EXPECT_EQ(days.size(), 8u);
}

// Gives the parameterised tests their two runs, one per section name.
INSTANTIATE_TEST_SUITE_P(BothLanguages, ShippedLanguage,
                         ::testing::Values("Nederlands", "English"));

TEST(ShippedLanguageFile, WeekdaysAreTheNamesTheScheduleConverts)
{
    const char* const dutch[] = {"Maandag", "Dinsdag", "Woensdag", "Donderdag",
                                 "Vrijdag", "Zaterdag", "Zondag"};
    const char* const english[] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                   "Friday", "Saturday", "Sunday"};
    LanguageTexts nl = loadShipped("Nederlands");
    LanguageTexts en = loadShipped("English");
    for (int i = 0; i < 7; ++i) {
        // lang::Monday is the Monday text, and the six numbers after it run in order to Sunday,
        // spelt exactly as the schedule translation recognises them.
        EXPECT_EQ(nl.text(lang::Monday + i), dutch[i]);
        EXPECT_EQ(en.text(lang::Monday + i), english[i]);
    }
}

// ---- Installing the shipped files ----------------------------------------

TEST(InstallLanguageFiles, CopiesWhatIsMissingAndKeepsWhatIsThere)
{
    test::TempDir program;
    test::TempDir data;
    // Three sections each name a help document; the third one's value leads to the parent folder.
    program.write("ulvexbackup.lan",
                  "[Nederlands]\r\nhelpfile=ulvexbackuphelp.rtf\r\n"
                  "[English]\r\nhelpfile=help_en.rtf\r\n"
                  "[Evil]\r\nhelpfile=../escape.rtf\r\n");
    program.write("ulvexbackuphelp.rtf", "{\\rtf1 nl}");
    program.write("help_en.rtf", "{\\rtf1 en}");
    data.write("help_en.rtf", "user's own");
    fs::path dataFolder = data.path() / "new" / "folder";
    fs::create_directories(dataFolder);
    // This help_en.rtf in the data folder must not be overwritten, so copied lists only the
    // language file and the Dutch help document, in that order.
    fs::copy_file(data.path() / "help_en.rtf", dataFolder / "help_en.rtf");

    LanguageInstallResult result = installLanguageFiles(program.path(), dataFolder);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.copied, (std::vector<std::string>{"ulvexbackup.lan", "ulvexbackuphelp.rtf"}));
    EXPECT_EQ(test::readFile(dataFolder / "ulvexbackup.lan"),
              test::readFile(program.path() / "ulvexbackup.lan"));
    EXPECT_EQ(test::readFile(dataFolder / "ulvexbackuphelp.rtf"), "{\\rtf1 nl}");
    EXPECT_EQ(test::readFile(dataFolder / "help_en.rtf"), "user's own");
    // The help name that leads upward is neither copied beside the data folder nor listed.
    EXPECT_FALSE(fs::exists(dataFolder.parent_path() / "escape.rtf"));

    // A second run finds everything in place.
    LanguageInstallResult again = installLanguageFiles(program.path(), dataFolder);
    EXPECT_TRUE(again.ok());
    // Nothing is copied again when every target already exists.
    EXPECT_TRUE(again.copied.empty());
}

TEST(InstallLanguageFiles, CreatesTheDataFolderAndPassesOverMissingSources)
{
    test::TempDir program;
    test::TempDir data;
    fs::path dataFolder = data.path() / "a" / "b";
    // The data folder, two levels down, does not exist yet and gets created. The help document the
    // file names is absent from the program folder and is passed over without failing the result.
    program.write("ulvexbackup.lan", "[Nederlands]\r\nhelpfile=absent.rtf\r\n");

    LanguageInstallResult result = installLanguageFiles(program.path(), dataFolder);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.copied, (std::vector<std::string>{"ulvexbackup.lan"}));
    EXPECT_TRUE(fs::exists(dataFolder / "ulvexbackup.lan"));

    test::TempDir empty;
    // An empty program folder copies nothing and still reports success.
    LanguageInstallResult none = installLanguageFiles(empty.path(), data.path() / "c");
    EXPECT_TRUE(none.ok());
    EXPECT_TRUE(none.copied.empty());
}

TEST(InstallLanguageFiles, ReportsATargetThatCannotBeWritten)
{
    test::TempDir program;
    test::TempDir data;
    program.write("ulvexbackup.lan", "[Nederlands]\r\n");
    // A plain file where a parent folder must go makes the target impossible to create, so ok() is
    // false and nothing is listed as copied.
    fs::path blocked = data.write("blocked", "a file, not a folder");

    LanguageInstallResult result = installLanguageFiles(program.path(), blocked / "sub");
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.copied.empty());
}

TEST(InstallLanguageFiles, InstalledShippedFileLoads)
{
    test::TempDir data;
    // Installs from the source data folder and loads the copies. English resolves to
    // ulvexbackuphelp.rtf and Dutch to ulvexbackuphelp_NL.rtf, both in the data folder.
    LanguageInstallResult result = installLanguageFiles(kShippedFile.parent_path(), data.path());
    EXPECT_TRUE(result.ok());
    LanguageTexts texts;
    texts.setCurrentLanguage("English");
    ASSERT_TRUE(texts.LoadLanguage(data.path() / "ulvexbackup.lan", kHighestLanguageText,
                                   data.path() / "ulvexbackuphelp.rtf"));
    EXPECT_EQ(texts.text(lang::DiskBackup), "Backup to disk");
    EXPECT_EQ(texts.helpDocument(), data.path() / "ulvexbackuphelp.rtf");
    texts.setCurrentLanguage("Nederlands");
    ASSERT_TRUE(texts.LoadLanguage(data.path() / "ulvexbackup.lan", kHighestLanguageText,
                                   data.path() / "ulvexbackuphelp.rtf"));
    EXPECT_EQ(texts.helpDocument(), data.path() / "ulvexbackuphelp_NL.rtf");
}

} // namespace
} // namespace ulvex
