#pragma once

// The desktop program's own scheduler, used while the service is not
// installed: one tick looks at the schedule list and the clock and says
// which line fires. The window's timer only calls DesktopSchedulerTick and
// acts on its answer.

#include "common/schedule_code.h"
#include "common/table.h"

#include <ctime>
#include <optional>
#include <string>

namespace ulvex {

// Interval of the scheduler tick and the delay of its first tick.
inline constexpr int kSchedulerTickMs = 3000;
inline constexpr int kSchedulerFirstTickMs = 1000;

// What the desktop scheduler keeps between ticks besides the table: the
// date on which the line marked "Y" in the Busy column fired. It lives only
// in memory, so after a restart the marked line may fire again.
struct DesktopSchedulerMemory {
    std::optional<std::tm> firingDate; // only year, month and day count
};

enum class SchedulerTickOutcome {
    ServiceInstalled, // the service schedules; refresh its state display instead
    RunInProgress,    // a run of this program is going on; nothing is checked
    NothingDue,       // no line fires now
    Fired,            // a line fired and asks for at least one backup: arm the runs
    FiredShutDownOnly // a line fired with only the shut-down flag: nothing starts
};

struct SchedulerTick {
    SchedulerTickOutcome outcome = SchedulerTickOutcome::NothingDue;
    int row = -1;                 // the table row that fired
    ScheduleRunFlags flags;       // its five run flags
    std::string statusText;       // status-bar text of the runs ("DI +SD " style, see below)
    bool armRunTimer() const { return outcome == SchedulerTickOutcome::Fired; }
};

// One tick at `now`. When a line fires, the Busy column of every row is set
// to "N" and that of the winner to "Y", and `memory` takes today's date.
// Codes are read from the Code column as CalcSchedule left them. A row is
// held back when it is marked "Y" in the Busy column and fired today; among
// the other due rows the last one wins.
SchedulerTick DesktopSchedulerTick(Table& schedule, const std::tm& now,
                                   DesktopSchedulerMemory& memory, bool serviceInstalled,
                                   bool runInProgress);

// The run codes of the chosen runs, each followed by a blank, in the order
// full disk ("DF"), incremental disk ("DI"), full FTP ("FF"), incremental FTP
// ("FI"); then "+SD " when the shutdown is chosen. The command line's form
// puts a blank before "+SD" (" +SD "); the scheduler's does not.
enum class RunTextForm { Scheduler, CommandLine };
std::string RunFlagsText(const ScheduleRunFlags& flags, RunTextForm form);

} // namespace ulvex
