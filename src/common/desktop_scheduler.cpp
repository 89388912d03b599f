/*
 * Decides on each timer tick which schedule row, if any, fires. The firing is recorded in the
 * table's Busy column and in DesktopSchedulerMemory, so the same row does not fire twice on one
 * date. RunFlagsText turns the fired row's flags into status text.
 */
#include "common/desktop_scheduler.h"

namespace ulvex {

namespace {

bool sameDate(const std::tm& a, const std::tm& b)
{
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

std::string_view cell(const TableRow& row, std::size_t column)
{
    return column < row.size() ? std::string_view(row[column]) : std::string_view();
}

// A row is skipped only when it carries "Y" and the remembered firing date equals today's date; a
// "Y" left over from an earlier day can fire again.
bool heldBack(const TableRow& row, const std::tm& now, const DesktopSchedulerMemory& memory)
{
    return cell(row, scBusy) == "Y" && memory.firingDate && sameDate(*memory.firingDate, now);
}

void markFired(Table& schedule, std::size_t winner)
{
    // Row 0 is the header and is left alone; short rows are first padded so that the Busy cell
    // exists.
    for (std::size_t r = 1; r < schedule.size(); ++r) {
        TableRow& row = schedule[r];
        if (row.size() <= scBusy)
            row.resize(scColumnCount);
        row[scBusy] = r == winner ? "Y" : "N";
    }
}

} // namespace

SchedulerTick DesktopSchedulerTick(Table& schedule, const std::tm& now,
                                   DesktopSchedulerMemory& memory, bool serviceInstalled,
                                   bool runInProgress)
{
    SchedulerTick tick;
    if (serviceInstalled) {
        tick.outcome = SchedulerTickOutcome::ServiceInstalled;
        return tick;
    }
    if (runInProgress) {
        tick.outcome = SchedulerTickOutcome::RunInProgress;
        return tick;
    }

    const DueKeys keys = MakeDueKeys(now);
    int winner = -1;
    for (std::size_t r = 1; r < schedule.size(); ++r) {
        const TableRow& row = schedule[r];
        if (IsDue(cell(row, scCode), keys) && !heldBack(row, now, memory))
            winner = static_cast<int>(r);
    }
    // When no row is due, the default NothingDue outcome is returned, and the table and memory
    // stay unchanged.
    if (winner < 0)
        return tick;

    markFired(schedule, static_cast<std::size_t>(winner));
    memory.firingDate = now;
    tick.row = winner;
    tick.flags = RunFlagsOfCode(cell(schedule[static_cast<std::size_t>(winner)], scCode));
    // A row whose code asks only for the shut-down gets no status text, and armRunTimer stays
    // false.
    if (tick.flags.anyBackup()) {
        tick.outcome = SchedulerTickOutcome::Fired;
        tick.statusText = RunFlagsText(tick.flags, RunTextForm::Scheduler);
    } else {
        tick.outcome = SchedulerTickOutcome::FiredShutDownOnly;
    }
    return tick;
}

std::string RunFlagsText(const ScheduleRunFlags& flags, RunTextForm form)
{
    std::string text;
    if (flags.fullDisk)
        text += "DF ";
    if (flags.incrDisk)
        text += "DI ";
    if (flags.fullFtp)
        text += "FF ";
    if (flags.incrFtp)
        text += "FI ";
    // For example, full disk plus shut-down reads "DF +SD " in the scheduler form and "DF  +SD "
    // in the command-line form.
    if (flags.shutDown)
        text += form == RunTextForm::CommandLine ? " +SD " : "+SD ";
    return text;
}

} // namespace ulvex
