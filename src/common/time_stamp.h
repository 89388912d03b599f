#pragma once

// Local date-and-time values as the shared files write them: broken-down
// local time, shifted by plain calendar arithmetic (as a wall clock reads,
// without daylight-saving jumps), and formatted into fixed-width stamps whose
// text order is time order.

#include <chrono>
#include <ctime>
#include <string>

namespace ulvex {

// The current local time, broken down.
std::tm LocalNow();

// A local time built from its parts (month 1-12); weekday and day of year are
// filled in.
std::tm MakeLocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// `time` moved by `delta` on the calendar: 2024-03-01 00:30 less one hour is
// 2024-02-29 23:30. Weekday and day of year are recomputed.
std::tm ShiftLocalTime(const std::tm& time, std::chrono::seconds delta);

// `time` formatted by a strftime pattern ("%Y_%m_%d__%H_%M").
std::string FormatLocalTime(const std::tm& time, const char* pattern);

// The ISO weekday of `time`: Monday 1 ... Sunday 7.
int IsoWeekday(const std::tm& time);

} // namespace ulvex
