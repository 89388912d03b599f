#pragma once

// Schedule lines, their twelve-character codes and the rule that says when a
// code is due.
//
// Code positions (from 1): 1 active, 2 day digit (1 Monday ... 7 Sunday,
// 8 every day, 0 unknown day), 3-7 time "hh:nn", 8 full disk, 9 incremental
// disk, 10 full FTP, 11 incremental FTP, 12 shut down; flags are "1" or "0".

#include "common/job_lists.h"
#include "common/table.h"

#include <array>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

// Columns of a schedule list row: ScheduleColumn of the job lists.
inline constexpr std::size_t kScheduleColumnCount = scColumnCount;
inline constexpr std::size_t kScheduleCodeLength = 12;
inline constexpr std::size_t kDueKeyLength = 7;

// The day names a Day cell is compared with, in code order: Monday ...
// Sunday, then every day (language texts 354 to 360 and 362).
using ScheduleDayNames = std::array<std::string, 8>;

// Computes the code of one schedule row and stores it in its Code cell. A
// short row is widened to all columns first. An empty Time cell gets
// midnight, "00:00"; a time written "h:nn" or "hh:nn:ss" is put in the
// five-character form. A time that cannot be read is kept in the cell, and
// the code gets "--:--" in its place, so it is never due.
std::string CalcScheduleCode(std::vector<std::string>& row, const ScheduleDayNames& dayNames);

// Recomputes the code of every data row of a schedule list (row 0 is the
// header row).
void CalcSchedule(Table& schedule, const ScheduleDayNames& dayNames);

// The two keys a code is compared with at `now`: "1", the ISO weekday and
// "hh:nn"; and the same with "8" as day digit.
struct DueKeys {
    std::string today;
    std::string everyDay;
};
DueKeys MakeDueKeys(const std::tm& now);

// True when the first seven characters of `code` equal either key.
bool IsDue(std::string_view code, const DueKeys& keys);

// What a code asks to run.
struct ScheduleRunFlags {
    bool fullDisk = false;
    bool incrDisk = false;
    bool fullFtp = false;
    bool incrFtp = false;
    bool shutDown = false;

    bool anyBackup() const { return fullDisk || incrDisk || fullFtp || incrFtp; }
};
ScheduleRunFlags RunFlagsOfCode(std::string_view code);

// The key that remembers which code fired on which date: the code followed
// by the date as "dd-mm".
std::string FiredKey(std::string_view code, const std::tm& now);

// The code that fires at `now` among `codes` (in list order): the last due
// code whose fired key differs from `lastFiredKey`. -1 when none does.
int FindCodeToFire(const std::vector<std::string>& codes, const std::tm& now, std::string_view lastFiredKey);

} // namespace ulvex
