/*
 * Tests the formatting and file handling behind backup reports. Report lines are built from a
 * label padded to a fixed column and numbers grouped in threes. Report files are named after the
 * minute they start, with a counter when that minute already has one, and are deleted once older
 * than a number of days. Times are given as std::tm values from MakeLocalTime, so every name and
 * cutoff is fixed and nothing depends on the clock.
 */
#include "common/report_file.h"

#include "common/time_stamp.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <set>

namespace ulvex {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(PadLabelTest, ValueAlwaysStartsInColumn43) {
    // Empty, short, 39-, 40-, 41- and 200-character labels all come out 42 characters long: the
    // label cut to 40, a fill up to column 40, then ": ", so the value starts in column 43.
    const std::string labels[] = {"", "x", "** Backupreport", "** Service logged in as", std::string(39, 'L'),
                                  std::string(40, 'L'), std::string(41, 'L'), std::string(200, 'L')};
    for (const std::string& label : labels) {
        const std::string padded = PadLabel(label);
        ASSERT_EQ(padded.size(), 42u) << label;
        EXPECT_EQ(padded.substr(40), ": ");
        EXPECT_EQ(padded.substr(0, std::min<std::size_t>(label.size(), 40)), label.substr(0, 40));
    }
}

TEST(PadLabelTest, FillAlternatesDotsAndBlanksByLength) {
    // 15 characters: the fill starts with a dot and ends with a dot in column 40.
    EXPECT_EQ(PadLabel("** Backupreport"), "** Backupreport. . . . . . . . . . . . .: ");
    // Dots sit in the even columns, counting from 1, so column 40 is always a dot. The fill after
    // "ab" therefore starts with a blank, and an empty label's fill starts with one in column 1.
    EXPECT_EQ(PadLabel("ab"), "ab . . . . . . . . . . . . . . . . . . .: ");
    EXPECT_EQ(PadLabel(""), " . . . . . . . . . . . . . . . . . . . .: ");
}

TEST(PadLabelTest, MultiByteCharactersTakeOneColumn) {
    // Length counts UTF-8 characters, not bytes: this two-byte character takes one column.
    const std::string e = "\xC3\xA9"; // é
    // 15 characters in 16 bytes: filled like any 15-character label.
    EXPECT_EQ(PadLabel("** Backupr" + e + "port"), "** Backupr" + e + "port. . . . . . . . . . . . .: ");
    // The cut after 40 characters keeps the sequence whole.
    EXPECT_EQ(PadLabel(std::string(39, 'a') + e + "tail"), std::string(39, 'a') + e + ": ");
    // Forty one-byte characters already fill the label, so the multi-byte character after them is
    // dropped whole.
    EXPECT_EQ(PadLabel(std::string(40, 'a') + e), std::string(40, 'a') + ": ");
}

TEST(FormatThousandsTest, GroupsOfThree) {
    const struct {
        std::int64_t value;
        std::string text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.000"},
        {1234567, "1.234.567"},
        {100000, "100.000"},
        {-1234, "-1.234"},
        {-999, "-999"},
        {std::numeric_limits<std::int64_t>::max(), "9.223.372.036.854.775.807"},
        {std::numeric_limits<std::int64_t>::min(), "-9.223.372.036.854.775.808"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatThousands(c.value, "."), c.text);
    // The separator is an argument; a comma gives the same grouping.
    EXPECT_EQ(FormatThousands(1234567, ","), "1,234,567");
}

TEST(FormatThousandsTest, LocaleWithoutSeparatorFallsBackToDot) {
    // With LC_ALL set to C for this scope the locale offers no grouping separator, so the
    // one-argument form must fall back to a dot.
    test::ScopedEnv all("LC_ALL", "C");
    EXPECT_EQ(FormatThousands(1234567), "1.234.567");
}

TEST(ReportFileNameTest, NamesAndTheirForm) {
    // The local time is taken to the minute, zero-padded, with two underscores between date and
    // time; seconds are dropped.
    EXPECT_EQ(ReportFileName(MakeLocalTime(2024, 1, 31, 14, 5, 9)), "BackupReport_2024_01_31__14_05.rep");

    const struct {
        std::string name;
        // A report name may carry one "_" plus digits before ".rep". Prefix and extension are
        // case-sensitive. A single underscore between date and time, an unpadded field, an empty
        // or non-digit suffix, or anything after ".rep" is rejected.
        bool isReport;
    } cases[] = {
        {"BackupReport_2024_01_31__14_05.rep", true},
        {"BackupReport_2024_01_31__14_05_2.rep", true},
        {"BackupReport_2024_01_31__14_05_17.rep", true},
        {"BackupReport_2024_01_31__14_05_.rep", false},
        {"BackupReport_2024_01_31__14_05_x.rep", false},
        {"BackupReport_2024_01_31_14_05.rep", false},
        {"BackupReport_2024_01_31__14_5.rep", false},
        {"BackupReport_2024_01_31__14_05.REP", false},
        {"backupreport_2024_01_31__14_05.rep", false},
        {"BackupReport_.rep", false},
        {"BackupReport_2024_01_31__14_05.rep.txt", false},
        {"notes.rep", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsReportFileName(c.name), c.isReport) << c.name;
}

TEST(ReportFileNameTest, LaterReportsOfTheSameMinuteGetANumber) {
    TempDir dir;
    const std::tm start = MakeLocalTime(2024, 1, 31, 14, 5, 9);
    // The first report of a minute takes the plain name; later ones take "_2", "_3" and so on,
    // whatever their seconds.
    const std::string first = NewReportFilePath(dir.str(), start);
    EXPECT_EQ(first, (dir.path() / "BackupReport_2024_01_31__14_05.rep").string());
    dir.write("BackupReport_2024_01_31__14_05.rep", "   \r\n");

    // A trailing slash on the folder gives the same path.
    const std::string second = NewReportFilePath(dir.str() + "/", MakeLocalTime(2024, 1, 31, 14, 5, 40));
    EXPECT_EQ(second, (dir.path() / "BackupReport_2024_01_31__14_05_2.rep").string());
    dir.write("BackupReport_2024_01_31__14_05_2.rep", "   \r\n");

    // Asking again for 14:05:09 gives _3, because both earlier names now exist; 14:06 starts
    // without a number again.
    EXPECT_EQ(NewReportFilePath(dir.str(), start), (dir.path() / "BackupReport_2024_01_31__14_05_3.rep").string());
    EXPECT_EQ(NewReportFilePath(dir.str(), MakeLocalTime(2024, 1, 31, 14, 6)),
              (dir.path() / "BackupReport_2024_01_31__14_06.rep").string());
}

TEST(RemoveOldReportsTest, DeletesReportsOlderThanTheAgeLimit) {
    TempDir dir;
    // Now is 2024-01-31 14:05 and reports older than 10 days go: the cutoff
    // name is BackupReport_2024_01_21__14_05.rep.
    const std::set<std::string> removed = {
        "BackupReport_2023_12_31__23_59.rep",
        "BackupReport_2024_01_21__14_04.rep",
        "BackupReport_2024_01_21__14_04_2.rep",
    };
    // Reports at the cutoff minute stay, so only strictly older names go. Names that are not
    // report names stay whatever date they carry.
    const std::set<std::string> kept = {
        "BackupReport_2024_01_21__14_05.rep",   // exactly at the cutoff
        "BackupReport_2024_01_21__14_05_2.rep", // same minute, later report
        "BackupReport_2024_01_30__08_00.rep",
        "BackupReport_2020_01_01__00_00.txt",
        "BackupReport_2020_01_01.rep",
        "Other_2020_01_01__00_00.rep",
        "mailretry.txt",
    };
    for (const auto& name : removed) dir.write(name, "report");
    for (const auto& name : kept) dir.write(name, "keep");
    // A folder bearing a report name is not removed, and neither is its content.
    dir.write("BackupReport_2020_01_01__00_00.rep/inner.rep", "a folder of that name");
    // Write permission is taken from this old report; it must still exist afterwards, and it is
    // not counted.
    const fs::path readOnly = dir.write("BackupReport_2020_01_02__00_00.rep", "locked");
    fs::permissions(readOnly, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    // At 14:05:30 with a ten-day limit the cutoff name is for 2024-01-21 14:05, so seconds play no
    // part; only the three files in removed are counted.
    EXPECT_EQ(RemoveOldReports(dir.str(), 10, MakeLocalTime(2024, 1, 31, 14, 5, 30)), 3);
    for (const auto& name : removed) EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir.path() / name)) << name;
    EXPECT_TRUE(fs::exists(dir.path() / "BackupReport_2020_01_01__00_00.rep/inner.rep"));
    EXPECT_TRUE(fs::exists(readOnly));
}

TEST(RemoveOldReportsTest, MissingFolderRemovesNothing) {
    TempDir dir;
    // A folder that does not exist removes nothing and returns 0.
    EXPECT_EQ(RemoveOldReports((dir.path() / "missing").string(), 10, MakeLocalTime(2024, 1, 31)), 0);
}

} // namespace
} // namespace ulvex
