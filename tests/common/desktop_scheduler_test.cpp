/*
 * Tests DesktopSchedulerTick, which decides on one clock tick whether a line of the schedule table
 * fires. It takes the table after CalcSchedule has run on it, the local time, a
 * DesktopSchedulerMemory kept between ticks, and whether the service is installed or a run is in
 * progress. It returns an outcome, the fired row or -1, the run flags and a status text, and marks
 * the fired row in the Busy column. The Busy column lives in the table and the memory is a
 * separate object, so both carry state from one tick to the next.
 */
#include "common/desktop_scheduler.h"

#include "common/time_stamp.h"

#include <gtest/gtest.h>

namespace ulvex {
namespace {

// Seven weekdays from Monday, then the name for lines due on every day; the Day column of the
// schedule holds these same texts.
const ScheduleDayNames kDays = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                "Friday", "Saturday", "Sunday",   "Every day"};

// Active, day, time, full disk, incr disk, full FTP, incr FTP, busy, code, shut down.
Table scheduleTable()
{
    // Row 0 is the header; data rows 1 to 5 are the row numbers the ticks below expect.
    Table t = {
        {"Actief", "Day", "Time", "Full Disk", "Incr Disk", "Full FTP", "Incr FTP", "Busy", "Code",
         "Shut down"},
        {"Y", "Every day", "02:00", "Y", "N", "N", "N", "N", "", "N"}, // 1
        {"Y", "Monday", "02:00", "N", "Y", "N", "N", "N", "", "Y"},    // 2
        {"N", "Every day", "03:00", "Y", "Y", "Y", "Y", "N", "", "N"}, // 3 inactive
        {"Y", "Tuesday", "04:00", "N", "N", "N", "N", "N", "", "Y"},   // 4 shut-down only
        {"Y", "Sunday", "05:00", "N", "N", "Y", "Y", "N", "", "N"},    // 5
    };
    // Every table here goes through CalcSchedule before its first tick.
    CalcSchedule(t, kDays);
    return t;
}

using Outcome = SchedulerTickOutcome;

// 2026-12-14 is a Monday.
TEST(DesktopScheduler, TicksFollowTheClock)
{
    // One tick: its December 2026 date and clock time, the two conditions passed in, and the
    // outcome, row and status text it must give.
    struct Tick {
        const char* what;
        int day, hour, minute, second;
        bool serviceInstalled, runInProgress;
        Outcome outcome;
        int row;
        const char* statusText;
    };
    const Tick ticks[] = {
        {"before the minute", 14, 1, 59, 59, false, false, Outcome::NothingDue, -1, ""},
        {"Monday and every-day line due: the lower one fires", 14, 2, 0, 1, false, false,
         Outcome::Fired, 2, "DI +SD "},
        {"it is held back, the other due line fires", 14, 2, 0, 4, false, false, Outcome::Fired, 1,
         "DF "},
        {"one remembered line: they take turns in the minute", 14, 2, 0, 7, false, false,
         Outcome::Fired, 2, "DI +SD "},
        {"the minute is over", 14, 2, 1, 0, false, false, Outcome::NothingDue, -1, ""},
        {"every-day line on Tuesday", 15, 2, 0, 0, false, false, Outcome::Fired, 1, "DF "},
        {"fired today: held back", 15, 2, 0, 3, false, false, Outcome::NothingDue, -1, ""},
        {"shut-down only starts nothing", 15, 4, 0, 0, false, false, Outcome::FiredShutDownOnly,
         4, ""},
        {"the next day the same line fires again", 16, 2, 0, 0, false, false, Outcome::Fired, 1,
         "DF "},
        {"an inactive line never fires", 16, 3, 0, 0, false, false, Outcome::NothingDue, -1, ""},
        {"service installed: no scheduling", 17, 2, 0, 0, true, false, Outcome::ServiceInstalled,
         -1, ""},
        {"a run in progress: no scheduling", 17, 2, 0, 10, false, true, Outcome::RunInProgress, -1,
         ""},
        {"free again within the minute", 17, 2, 0, 30, false, false, Outcome::Fired, 1, "DF "},
        {"Sunday FTP line", 20, 5, 0, 0, false, false, Outcome::Fired, 5, "FF FI "},
        {"not on Saturday's date", 19, 5, 0, 0, false, false, Outcome::NothingDue, -1, ""},
    };

    Table schedule = scheduleTable();
    DesktopSchedulerMemory memory;
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.what);
        // A copy, to check that a tick which fires nothing leaves the table as it was.
        const Table before = schedule;
        const SchedulerTick tick =
            DesktopSchedulerTick(schedule, MakeLocalTime(2026, 12, t.day, t.hour, t.minute, t.second),
                                 memory, t.serviceInstalled, t.runInProgress);
        EXPECT_EQ(tick.outcome, t.outcome);
        EXPECT_EQ(tick.row, t.row);
        EXPECT_EQ(tick.statusText, t.statusText);
        // Only Fired arms the run timer; FiredShutDownOnly reports a row but starts no run.
        EXPECT_EQ(tick.armRunTimer(), t.outcome == Outcome::Fired);
        if (t.row < 0) {
            EXPECT_EQ(schedule, before);
            continue;
        }
        // After a firing Busy is Y on the fired row and N on every other data row; row 0, the
        // header, is skipped.
        for (std::size_t r = 1; r < schedule.size(); ++r)
            EXPECT_EQ(schedule[r][scBusy], static_cast<int>(r) == t.row ? "Y" : "N") << "row " << r;
    }
}

TEST(DesktopScheduler, FlagsOfTheFiredLine)
{
    Table schedule = scheduleTable();
    DesktopSchedulerMemory memory;
    const SchedulerTick tick =
        DesktopSchedulerTick(schedule, MakeLocalTime(2026, 12, 14, 2, 0), memory, false, false);
    EXPECT_FALSE(tick.flags.fullDisk);
    EXPECT_TRUE(tick.flags.incrDisk);
    EXPECT_FALSE(tick.flags.fullFtp);
    EXPECT_FALSE(tick.flags.incrFtp);
    EXPECT_TRUE(tick.flags.shutDown);
}

TEST(DesktopScheduler, AfterARestartTheMarkedLineMayFireAgain)
{
    Table schedule = scheduleTable();
    DesktopSchedulerMemory memory;
    const std::tm tuesday = MakeLocalTime(2026, 12, 15, 2, 0);
    ASSERT_EQ(DesktopSchedulerTick(schedule, tuesday, memory, false, false).row, 1);
    // The Busy column is saved with the list; the firing date is not.
    DesktopSchedulerMemory afterRestart;
    EXPECT_EQ(DesktopSchedulerTick(schedule, tuesday, afterRestart, false, false).row, 1);
}

TEST(DesktopScheduler, ALineWithoutTimeIsDueAtMidnight)
{
    // The header from scheduleTable plus one every-day line whose Time column is empty.
    Table schedule = {scheduleTable()[0], {"Y", "Every day", "", "N", "Y", "N", "N", "N", "", "N"}};
    CalcSchedule(schedule, kDays);
    DesktopSchedulerMemory memory;
    // 18 December 2026 is a Friday; two seconds past midnight the line without a time fires as row
    // 1.
    EXPECT_EQ(DesktopSchedulerTick(schedule, MakeLocalTime(2026, 12, 18, 0, 0, 2), memory, false,
                                   false)
                  .row,
              1);
}

TEST(DesktopScheduler, RunTextsOfBothForms)
{
    ScheduleRunFlags all{true, true, true, true, true};
    // Each set flag adds its code and a space, in the order full disk, incremental disk, full FTP,
    // incremental FTP, shut down.
    EXPECT_EQ(RunFlagsText(all, RunTextForm::Scheduler), "DF DI FF FI +SD ");
    // The command-line form has one more space before +SD.
    EXPECT_EQ(RunFlagsText(all, RunTextForm::CommandLine), "DF DI FF FI  +SD ");
    // With no flag set the text is empty.
    EXPECT_EQ(RunFlagsText({}, RunTextForm::CommandLine), "");
}

} // namespace
} // namespace ulvex
