/*
 * Tests the twelve-character schedule code: an active digit, a day digit, the HH:MM time and five
 * 0/1 flags for full disk, incremental disk, full FTP, incremental FTP and shut down. The day
 * digit is the day name's position in kDays counted from 1, or 0 for a name not in the list.
 * CalcScheduleCode builds the code from a table row and writes it back into that row. MakeDueKeys
 * and IsDue match the first seven characters against the clock, FindCodeToFire and FiredKey stop a
 * due line from firing twice on one date, and RunFlagsOfCode reads the last five characters back
 * as run flags.
 */
#include "common/schedule_code.h"

#include "common/time_stamp.h"

#include <gtest/gtest.h>

namespace ulvex {
namespace {

// Eight names in the order the day digit counts them: Monday is 1, Sunday 7 and "Every day" 8.
const ScheduleDayNames kDays = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                "Friday", "Saturday", "Sunday",  "Every day"};

// Columns: Actief, Day, Time, Full Disk, Incr Disk, Full FTP, Incr FTP, Busy,
// Code, Shut down.
TableRow Line(std::string active, std::string day, std::string time, std::string flags, std::string shutDown) {
    // Builds a full schedule row. flags must hold four characters, one per backup column. Busy is
    // "N" and Code starts empty, so each check sees the code that was filled in.
    return {active, day, time, flags.substr(0, 1), flags.substr(1, 1), flags.substr(2, 1), flags.substr(3, 1),
            "N",    "",  shutDown};
}

TEST(ScheduleCodeTest, CodesOfLines) {
    // Worked case: Monday at 14:30 with NYYN and shut down Y gives 1, 1, "14:30", 0110, 1, so
    // "1114:3001101". Readable times are rewritten in the cell as HH:MM. An unreadable time puts
    // "--:--" in the code and leaves the cell as typed.
    const struct {
        TableRow row;
        std::string code;
        std::string timeCell;
    } cases[] = {
        {Line("Y", "Every day", "02:00", "YNNN", "N"), "1802:0010000", "02:00"},
        {Line("Y", "Monday", "14:30", "NYYN", "Y"), "1114:3001101", "14:30"},
        {Line("Y", "Sunday", "23:59", "NNNY", "N"), "1723:5900010", "23:59"},
        {Line("N", "Friday", "08:15", "YYYY", "Y"), "0508:1511111", "08:15"},
        {Line("Y", "Maandag", "08:15", "YNNN", "N"), "1008:1510000", "08:15"},   // another language
        {Line("Y", "monday", "08:15", "YNNN", "N"), "1008:1510000", "08:15"},    // case counts
        {Line("Y", "Tuesday", "", "YNNN", "N"), "1200:0010000", "00:00"},         // empty: midnight
        {Line("Y", "Tuesday", "7:05", "YNNN", "N"), "1207:0510000", "07:05"},     // short form
        {Line("Y", "Tuesday", "07:05:30", "YNNN", "N"), "1207:0510000", "07:05"}, // with seconds
        {Line("Y", "Tuesday", "02:001", "YNNN", "N"), "12--:--10000", "02:001"},  // unreadable
        {Line("Y", "Tuesday", "24:00", "YNNN", "N"), "12--:--10000", "24:00"},
        {Line("y", "Tuesday", "01:00", "yYnN", "x"), "0201:0001000", "01:00"}, // only "Y" is yes
    };
    for (const auto& c : cases) {
        // The row is copied because CalcScheduleCode rewrites its Code and Time cells, and the
        // next two checks read them.
        TableRow row = c.row;
        EXPECT_EQ(CalcScheduleCode(row, kDays), c.code) << c.row[scDay] << " " << c.row[scTime];
        EXPECT_EQ(row[scCode], c.code);
        EXPECT_EQ(row[scTime], c.timeCell);
    }
}

TEST(ScheduleCodeTest, ShortRowsAreWidenedAndTheHeaderIsLeftAlone) {
    Table schedule = {{"Actief", "Day", "Time", "Full Disk", "Incr Disk", "Full FTP", "Incr FTP", "Busy", "Code",
                       "Shut down"},
                      {"Y", "Every day"},
                      Line("Y", "Monday", "06:00", "NYNN", "N")};
    // Row 0 is the header and keeps "Code". The two-cell row is padded to kScheduleColumnCount;
    // its missing time counts as midnight and its missing flags as 0, which gives "1800:0000000".
    CalcSchedule(schedule, kDays);
    EXPECT_EQ(schedule[0][scCode], "Code");
    ASSERT_EQ(schedule[1].size(), kScheduleColumnCount);
    EXPECT_EQ(schedule[1][scCode], "1800:0000000");
    EXPECT_EQ(schedule[2][scCode], "1106:0001000");
}

TEST(ScheduleCodeTest, DueKeysUseIsoWeekdays) {
    const struct {
        std::tm now;
        std::string today;
    } cases[] = {
        {MakeLocalTime(2024, 1, 1, 2, 0, 59), "1102:00"},   // a Monday
        {MakeLocalTime(2024, 1, 7, 23, 5), "1723:05"},      // a Sunday
        {MakeLocalTime(2024, 2, 29, 0, 0), "1400:00"},      // a Thursday
    };
    for (const auto& c : cases) {
        // today is "1", the ISO weekday digit and HH:MM with the seconds dropped; everyDay puts 8
        // in place of the weekday. For example, Monday 02:00:59 gives "1102:00" and "1802:00".
        const DueKeys keys = MakeDueKeys(c.now);
        EXPECT_EQ(keys.today, c.today);
        EXPECT_EQ(keys.everyDay, "18" + c.today.substr(2));
    }
}

TEST(ScheduleCodeTest, DueWhenTheFirstSevenCharactersMatchEitherKey) {
    const DueKeys mondayAtTwo = MakeDueKeys(MakeLocalTime(2024, 1, 1, 2, 0, 30));
    EXPECT_TRUE(IsDue("1802:0010000", mondayAtTwo));
    EXPECT_TRUE(IsDue("1102:0000011", mondayAtTwo));
    EXPECT_FALSE(IsDue("1202:0010000", mondayAtTwo)) << "Tuesday";
    EXPECT_FALSE(IsDue("0802:0010000", mondayAtTwo)) << "inactive";
    EXPECT_FALSE(IsDue("1002:0010000", mondayAtTwo)) << "unknown day";
    EXPECT_FALSE(IsDue("1802:0110000", mondayAtTwo)) << "another minute";
    // A code shorter than seven characters, or an empty one, is never due.
    EXPECT_FALSE(IsDue("1802:0", mondayAtTwo));
    EXPECT_FALSE(IsDue("", mondayAtTwo));
}

TEST(ScheduleCodeTest, EachDueLineFiresOncePerDate) {
    const std::vector<std::string> codes = {"1102:0010000", "1802:0001000", "1803:0010000"};
    const std::tm monday = MakeLocalTime(2024, 1, 1, 2, 0, 5);
    const std::tm mondayLater = MakeLocalTime(2024, 1, 1, 2, 0, 15);
    const std::tm tuesday = MakeLocalTime(2024, 1, 2, 2, 0, 5);

    // Both the Monday line and the every-day line are due: the lower fires first.
    EXPECT_EQ(FindCodeToFire(codes, monday, ""), 1);
    // Ten seconds later the every-day line is held back, so the other one fires.
    const std::string fired = FiredKey(codes[1], monday);
    // The fired key is the code followed by the date of now, here 01-01 for 1 January.
    EXPECT_EQ(fired, "1802:000100001-01");
    EXPECT_EQ(FindCodeToFire(codes, mondayLater, fired), 0);
    EXPECT_EQ(FindCodeToFire(codes, mondayLater, FiredKey(codes[0], monday)), 1);
    // The next day the every-day line fires again.
    EXPECT_EQ(FindCodeToFire(codes, tuesday, fired), 1);
    // At 02:01 neither 02:00 line is due and index 2 waits for 03:00, so -1 means nothing fires.
    EXPECT_EQ(FindCodeToFire(codes, MakeLocalTime(2024, 1, 2, 2, 1), ""), -1);
}

TEST(ScheduleCodeTest, RunFlagsComeFromPositionsEightToTwelve) {
    // Characters 8 to 12 map in order to full disk, incremental disk, full FTP, incremental FTP
    // and shut down, here 1, 0, 1, 0, 1.
    const ScheduleRunFlags flags = RunFlagsOfCode("1802:0010101");
    EXPECT_TRUE(flags.fullDisk);
    EXPECT_FALSE(flags.incrDisk);
    EXPECT_TRUE(flags.fullFtp);
    EXPECT_FALSE(flags.incrFtp);
    EXPECT_TRUE(flags.shutDown);
    EXPECT_TRUE(flags.anyBackup());

    const ScheduleRunFlags onlyShutDown = RunFlagsOfCode("1802:0000001");
    // anyBackup looks only at the four backup flags, so a code that only shuts down has no backup.
    EXPECT_FALSE(onlyShutDown.anyBackup());
    EXPECT_TRUE(onlyShutDown.shutDown);

    // Positions missing from a cut-off code read as off.
    const ScheduleRunFlags truncated = RunFlagsOfCode("1802:001");
    EXPECT_TRUE(truncated.fullDisk);
    EXPECT_FALSE(truncated.shutDown);
}

TEST(TimeStampTest, CalendarShiftsCrossMonthsYearsAndLeapDays) {
    const struct {
        std::tm from;
        long long seconds;
        std::string expected;
    } cases[] = {
        {MakeLocalTime(2024, 3, 1, 0, 30), -3600, "2024-02-29 23:30:00"},
        {MakeLocalTime(2023, 3, 1, 0, 30), -3600, "2023-02-28 23:30:00"},
        {MakeLocalTime(2024, 1, 1, 0, 0), -1, "2023-12-31 23:59:59"},
        {MakeLocalTime(2024, 1, 31, 10, 0, 1), -1440 * 60, "2024-01-30 10:00:01"},
        {MakeLocalTime(2024, 12, 31, 23, 59, 59), 1, "2025-01-01 00:00:00"},
    };
    for (const auto& c : cases) {
        const std::tm shifted = ShiftLocalTime(c.from, std::chrono::seconds(c.seconds));
        EXPECT_EQ(FormatLocalTime(shifted, "%Y-%m-%d %H:%M:%S"), c.expected);
    }
    // Six days after Monday 1 January 2024 is Sunday, which IsoWeekday numbers 7.
    EXPECT_EQ(IsoWeekday(ShiftLocalTime(MakeLocalTime(2024, 1, 1), std::chrono::hours(24 * 6))), 7);
}

} // namespace
} // namespace ulvex
