/*
 * Does calendar arithmetic on broken-down local times by treating their fields as points on a
 * plain timeline with no time zone. ToCalendarSeconds turns a std::tm into seconds, and
 * FromCalendarSeconds rebuilds every field from them. MakeLocalTime and ShiftLocalTime use this
 * round trip to get normalised fields, including weekday and day of year.
 */
#include "common/time_stamp.h"

#include <array>

namespace ulvex {
namespace {

using namespace std::chrono;

sys_seconds ToCalendarSeconds(const std::tm& time) {
    const year_month_day date{year{time.tm_year + 1900}, month{static_cast<unsigned>(time.tm_mon + 1)},
                              day{static_cast<unsigned>(time.tm_mday)}};
    // Hours, minutes and seconds are added as durations, so values past their range carry into the
    // next day.
    return sys_days{date} + hours{time.tm_hour} + minutes{time.tm_min} + seconds{time.tm_sec};
}

std::tm FromCalendarSeconds(sys_seconds moment) {
    const sys_days dayStart = floor<days>(moment);
    const year_month_day date{dayStart};
    const hh_mm_ss clock{moment - dayStart};
    std::tm result{};
    result.tm_year = static_cast<int>(date.year()) - 1900;
    result.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    result.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    result.tm_hour = static_cast<int>(clock.hours().count());
    result.tm_min = static_cast<int>(clock.minutes().count());
    result.tm_sec = static_cast<int>(clock.seconds().count());
    result.tm_wday = static_cast<int>(weekday{dayStart}.c_encoding());
    const sys_days yearStart{date.year() / January / 1};
    result.tm_yday = static_cast<int>((dayStart - yearStart).count());
    // Daylight saving is left undetermined, since this arithmetic ignores time zones.
    result.tm_isdst = -1;
    return result;
}

} // namespace

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm result{};
    ::localtime_r(&now, &result);
    return result;
}

std::tm MakeLocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return FromCalendarSeconds(ToCalendarSeconds(parts));
}

std::tm ShiftLocalTime(const std::tm& time, std::chrono::seconds delta) {
    return FromCalendarSeconds(ToCalendarSeconds(time) + delta);
}

std::string FormatLocalTime(const std::tm& time, const char* pattern) {
    std::array<char, 128> buffer{};
    const std::size_t length = std::strftime(buffer.data(), buffer.size(), pattern, &time);
    // strftime returns 0 when the text does not fit in 128 bytes, which gives an empty string.
    return std::string(buffer.data(), length);
}

int IsoWeekday(const std::tm& time) {
    return time.tm_wday == 0 ? 7 : time.tm_wday;
}

} // namespace ulvex
